#pragma once

// The console's RDP registers and RSP memories that a renderer state capture saves and a restore
// writes back: the host's images, as the renderer application was given them. The frame state reaches
// them through this interface; the application implements it.

#include "re64/frame/state_io_records.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace RE64 {

class ConsoleCaptureSource {
public:
    struct Console {
        // In StateIO::CoreRegister order; null where the host gave none.
        std::array<uint32_t*, static_cast<size_t>(StateIO::CoreRegister::Count)> registers{};
        uint8_t* dmem = nullptr;
        uint8_t* imem = nullptr;
    };

    virtual Console captureConsole() const = 0;

protected:
    ~ConsoleCaptureSource() = default;
};

} // namespace RE64

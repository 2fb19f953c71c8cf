#pragma once

// The renderer's snapshot of the fourteen VI registers and what follows from them: the framebuffer
// the scan-out reads, its pixel size, the visible picture size, gamma, scale and offset. A plain
// value: copied into presents, compared between screen updates and saved with renderer states.

#include <array>
#include <cstdint>

namespace RE64 {

struct VI {
    // Words in the console's register order.
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t current = 0;
    uint32_t burst = 0;
    uint32_t v_sync = 0;
    uint32_t h_sync = 0;
    uint32_t leap = 0;
    uint32_t h_start = 0;
    uint32_t v_start = 0;
    uint32_t v_burst = 0;
    uint32_t x_scale = 0;
    uint32_t y_scale = 0;

    static constexpr uint32_t RegisterCount = 14;

    struct Size {
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator==(const Size&) const = default;
    };

    // Builds the snapshot from the registers in register order, with the masks the hardware applies:
    // origin to 24 bits, width to 12 bits, intr, current and v_sync to 10 bits, the others whole.
    static VI fromRegisters(const uint32_t* registers);

    // (left, top, width, height) as fractions of the framebuffer: the whole of it.
    std::array<float, 4> viewRectangle() const;
    std::array<float, 4> cropRectangle() const;
    // 1/2.2 in single precision with gamma correction on, else 1.0.
    float gamma() const;
    // Same picture geometry: width, horizontal and vertical video ranges, scales and offsets. The
    // status word and the origin are left out, so a flip between framebuffers stays compatible.
    bool compatibleWith(const VI& other) const;
    // A pixel type is set and the horizontal video start is not 0.
    bool visible() const;
    // The RDP pixel-size code: 2 for 16-bit, 3 for 32-bit, else 0.
    uint8_t fbSiz() const;
    // The framebuffer's start: the origin points one line (two on an interlaced odd field) past it.
    uint32_t fbAddress() const;
    // The picture size in framebuffer pixels; all zero when the registers give no picture.
    Size fbSize() const;
    float xScaleFloat() const;
    float yScaleFloat() const;
    float xOffsetFloat() const;
    float yOffsetFloat() const;

    bool operator==(const VI&) const = default;
};

static_assert(sizeof(VI) == VI::RegisterCount * sizeof(uint32_t), "VI is the fourteen register words");

} // namespace RE64

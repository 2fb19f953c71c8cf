#pragma once

// What the renderer application's tests share: a console core over buffers of the test's own, the
// render hooks writing into the call log, and output capture around set-up.

#include "application_doubles.hpp"
#include "re64/app/application.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace re64_test {

// The console's memory and registers as a host keeps them.
struct ConsoleImage {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
    uint32_t miInterrupt = 0;
    uint32_t registers[22] = {};
    // The VI registers in the console's register order.
    std::array<uint32_t, RE64::VI::RegisterCount> vi{};

    static void checkInterrupts() {}

    RE64::Application::Core core(SDL_Window* window) {
        RE64::Application::Core core;
        core.window = window;
        core.RDRAM = rdram.data();
        core.MI_INTR_REG = &miInterrupt;
        uint32_t** viPointers[] = {&core.VI_STATUS_REG,  &core.VI_ORIGIN_REG,  &core.VI_WIDTH_REG,
                                   &core.VI_INTR_REG,    &core.VI_CURRENT_REG, &core.VI_BURST_REG,
                                   &core.VI_V_SYNC_REG,  &core.VI_H_SYNC_REG,  &core.VI_LEAP_REG,
                                   &core.VI_H_START_REG, &core.VI_V_START_REG, &core.VI_V_BURST_REG,
                                   &core.VI_X_SCALE_REG, &core.VI_Y_SCALE_REG};
        for (size_t i = 0; i < vi.size(); ++i) {
            *viPointers[i] = &vi[i];
        }
        core.checkInterrupts = &ConsoleImage::checkInterrupts;
        return core;
    }
};

// Components over the recording driver of `report`, which must outlive them.
inline std::unique_ptr<RecordingComponents> recordingComponents(std::shared_ptr<CallLog> log,
                                                                rhi::RecordingInterfaceReport& report) {
    return std::make_unique<RecordingComponents>(std::move(log), [&report](SDL_Window*) {
        return std::unique_ptr<rhi::RenderInterface>(std::make_unique<rhi::RecordingInterface>(report));
    });
}

// The init and deinit render hooks append "hook.init" and "hook.deinit" to this log while it is set;
// the init hook throws when `initHookThrows` is set.
void installLoggingHooks(std::shared_ptr<CallLog> log, bool initHookThrows = false);
void removeHooks();

// A configuration that touches no folder and no configuration file.
inline RE64::ApplicationConfiguration quietConfiguration() {
    RE64::ApplicationConfiguration configuration;
    configuration.detectDataPath = false;
    configuration.useConfigurationFile = false;
    return configuration;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a call wrote to standard output and standard error.
struct Captured {
    std::string out;
    std::string err;
};

template <typename Body>
Captured captureOutput(Body body) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    body();
    Captured captured;
    captured.err = testing::internal::GetCapturedStderr();
    captured.out = testing::internal::GetCapturedStdout();
    return captured;
}

} // namespace re64_test

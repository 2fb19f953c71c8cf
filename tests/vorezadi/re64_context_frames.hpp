#pragma once

// Work for the renderer context's state-operation tests, given to the renderer as the graphics
// thread gives it: the VI showing one framebuffer, frame tasks that fill it (each presents early),
// and functions run at the renderer barrier. Graphics thread only.
#include "re64/app/application.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"

#include <re64/host/re64_context.hpp>

#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vorezadi_test {

inline constexpr uint32_t Framebuffer = 0x100000;

// A function run at the barrier, with whatever it needs captured.
inline void run_at_barrier(RE64::RE64Context& context, const std::function<void()>& body) {
    context.run_state_operation([](void* user) { (*static_cast<const std::function<void()>*>(user))(); },
                                const_cast<std::function<void()>*>(&body));
}

// The text of the std::runtime_error the call throws; empty when it returns or throws anything else.
inline std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    } catch (...) {
        return "(another exception)";
    }
    return "";
}

// The VI shows a 320-pixel RGBA16 framebuffer at Framebuffer, as a game sets its registers.
inline void show_framebuffer(RE64::Application& app) {
    // The origin points one line past the start, as the console's VI reads it.
    const uint32_t registers[] = {0x0000324E, Framebuffer + 640, 320,        0x20D,      0,
                                  0x03E52239, 0x20D,             0xC15,      0x0C150C15, 0x006C02EC,
                                  0x002501FF, 0x000E0204,        0x200,      0x400};
    uint32_t* const* targets[] = {&app.core.VI_STATUS_REG,  &app.core.VI_ORIGIN_REG,  &app.core.VI_WIDTH_REG,
                                  &app.core.VI_INTR_REG,    &app.core.VI_CURRENT_REG, &app.core.VI_BURST_REG,
                                  &app.core.VI_V_SYNC_REG,  &app.core.VI_H_SYNC_REG,  &app.core.VI_LEAP_REG,
                                  &app.core.VI_H_START_REG, &app.core.VI_V_START_REG, &app.core.VI_V_BURST_REG,
                                  &app.core.VI_X_SCALE_REG, &app.core.VI_Y_SCALE_REG};
    for (size_t i = 0; i < std::size(registers); ++i) {
        **targets[i] = registers[i];
    }
    app.updateScreen();
}

inline uint64_t presented(RE64::PresentQueue& presents) {
    std::lock_guard lock(presents.presentIdMutex);
    return presents.presentedId;
}

// One frame task filling the shown framebuffer, as the dummy workload does (inside a scissor over
// the whole image); it presents early.
inline void fill_frame(RE64::Application& app) {
    RE64::State& state = *app.state->state();
    if (!app.state->prepareNextWorkload(false)) {
        throw std::runtime_error("the workload queue stopped");
    }
    app.state->beginTask(true);
    state.listProcessBegin();
    state.rdp->setColorImage(0, 2, 320, Framebuffer);
    state.rdp->setScissor(0, 0, 0, 1280, 960);
    state.rdp->setOtherMode(0x00382C30, 0);
    state.rdp->fillRect(0, 0, 1280, 960);
    state.fullSync();
    state.listProcessEnd();
}

} // namespace vorezadi_test

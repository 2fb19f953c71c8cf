#pragma once

// The renderer's frame state as the context's per-frame operations reach it.

#include "re64/app/application.hpp"
#include "re64/state/state.hpp"

#include <stdexcept>

namespace RE64 {

// The frame state component of a running renderer; std::logic_error once the renderer has ended.
inline RE64::FrameStateComponent& frame_state_component(RE64::Application& app) {
    if (app.state == nullptr) {
        throw std::logic_error("The renderer has ended: it takes no more frame work");
    }
    return *app.state;
}

// The frame state behind the component (the production component and the tests' walk states have
// one); std::logic_error when there is none.
inline RE64::State& frame_state(RE64::FrameStateComponent& component) {
    RE64::State* state = component.state();
    if (state == nullptr) {
        throw std::logic_error("The renderer's frame state component has no frame state");
    }
    return *state;
}

} // namespace RE64

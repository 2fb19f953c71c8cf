#pragma once

// A graphics task's render metadata, as the console OS layer hands it over, given to the frame state.

#include "dazaredovir/renderer.hpp"

namespace RE64 {

struct State;

// Copies the task's scrolling-texture ranges, camera samples and matrix generations into the state
// for the run that follows.
void applyTaskMetadata(State& state, const dazaredovir::renderer::GraphicsTaskMetadata& metadata);

} // namespace RE64

#pragma once

// The controller layer's seam for tests that run in one process with others.

namespace dazaredovir::detail {

// Back to the state before any osContInit: no channel is reported or read.
void forget_controller_init();

} // namespace dazaredovir::detail

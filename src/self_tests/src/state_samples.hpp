#pragma once

#include "rhi/render_interface.hpp"

namespace dwg::self_tests {

// The "state" mode of the UI renderer test: renderer save states keep GPU textures losslessly in
// their packed form, store multisampled textures' later samples as differences from the first, read
// their older expanded form and refuse damaged records. Every colour and depth format they support,
// at one and four samples, on `device`. Prints a line per format and sample count, then the pass
// line; returns `passed` or throws with the failed check's message.
int run_state_samples(rhi::RenderDevice& device);

} // namespace dwg::self_tests

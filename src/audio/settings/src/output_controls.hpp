#pragma once

// The sound tab's element-creation handler: builds the output-device section under the parent, in
// the context open on the calling thread.

#include "vorezadi/element.hpp"
#include "vorezadi/ui_context.hpp"

namespace dwg::audio_settings {

void build_output_controls(vorezadi::ContextId context, vorezadi::Element* parent);

} // namespace dwg::audio_settings

#pragma once

// What the layout scope hooks share: the calling thread's scope state and the trace seam.

#include "enhancements/layout_scope_hooks.hpp"

namespace dwg::enhancements::layout {

struct ThreadScopes {
    LayoutScopeState carried;
    // Not carried by the sidecar: set only when the scope's opening block went in, so that its
    // close is written only then.
    bool hud_layout_written = false;
    bool guidance_written = false;
    bool starfield_written = false;
};

ThreadScopes& scopes();

void trace(LayoutTracePoint point, const uint8_t* rdram, const recomp_context* ctx, uint32_t a, uint32_t b,
           uint32_t c = 0);

} // namespace dwg::enhancements::layout

#include "layout_scopes.hpp"

#include <atomic>

namespace dwg::enhancements {

namespace {

thread_local layout::ThreadScopes thread_scopes;
std::atomic<LayoutTrace> layout_trace{nullptr};

} // namespace

layout::ThreadScopes& layout::scopes() { return thread_scopes; }

void layout::trace(LayoutTracePoint point, const uint8_t* rdram, const recomp_context* ctx, uint32_t a, uint32_t b,
                   uint32_t c) {
    if (const LayoutTrace traced = layout_trace.load()) {
        traced(point, rdram, ctx, a, b, c);
    }
}

LayoutScopeState layout_scope_state() { return thread_scopes.carried; }

void restore_layout_scope_state(const LayoutScopeState& state) { thread_scopes = {state, false, false, false}; }

bool layout_scopes_at_rest() {
    const layout::ThreadScopes& s = thread_scopes;
    const LayoutScopeState& c = s.carried;
    return !c.weapon_panel_scope_active && !c.weapon_panel_content_scope_active && !c.queued_pickup_text_scope_active &&
           !c.queued_pickup_text_aligned && !c.hud_number_filter_active && !c.physical_transition_scope_active &&
           !c.weapon_selection_scissor_scope_active && !s.hud_layout_written && !s.guidance_written &&
           !s.starfield_written;
}

void set_layout_trace(LayoutTrace trace) { layout_trace.store(trace); }

} // namespace dwg::enhancements

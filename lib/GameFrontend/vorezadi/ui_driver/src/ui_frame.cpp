// The prepare and draw hooks: one UI frame per present, on the present thread.

#include "frame_failures.hpp"
#include "ui_frame.hpp"
#include "vorezadi/frame_requests.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/render_hooks.hpp"
#include "vorezadi/ui_actions.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_input.hpp"
#include "vorezadi/ui_state.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "recomp/game_status.hpp"

#include <uikit/context.hpp>
#include <uikit/render.hpp>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace vorezadi {

namespace {

// Present thread only, like both hooks.
bool prepared_ui_frame = false;
// DWG_UI_FRAME_TRACE: one line per prepared frame, numbered, with the queued events it took and the
// steady clock when it was prepared.
const bool frame_trace = std::getenv("DWG_UI_FRAME_TRACE") != nullptr;
uint64_t traced_frames = 0;
uikit::Vector2i frame_size{0, 0};

// Each shown context's queued updates, bottom to top. Update handlers may show or hide contexts:
// the walk goes by position over the stack as it is now, so it never reaches a removed entry.
void process_shown_updates(UIState& state) {
    for (size_t i = 0; i < state.shown_contexts.size(); ++i) {
        const ContextId id = state.shown_contexts[i].context;
        id.open();
        detail::run_guarded("context_updates", [id] { id.process_updates(); });
        id.close();
    }
}

// Whether the frame left work for the next one: an element update queued again (an animation's next
// step), or a held direction that repeats.
bool frame_left_work(const UIState& state) {
    if (controller_repeat_held()) {
        return true;
    }
    for (const ShownContext& shown : state.shown_contexts) {
        shown.context.open();
        const bool queued = shown.context.has_queued_updates();
        shown.context.close();
        if (queued) {
            return true;
        }
    }
    return false;
}

// Lays out and renders the shown contexts; true when the frame was prepared whole. The render
// interface's frame bracket is closed again whatever failed inside it.
bool render_frame(UIState& state, uint32_t width, uint32_t height) {
    uikit::Context& context = state.context();
    // One dp per pixel at 1080 pixels of height.
    context.set_density_independent_pixel_ratio(static_cast<float>(height) / 1080.0f);
    const bool through_owner = state.draws_through_owner();
    if (through_owner && !detail::run_guarded("frame_prepare", [&] {
            state.render_owner().prepare(static_cast<int32_t>(width), static_cast<int32_t>(height));
        })) {
        return false;
    }
    const uikit::Vector2i size{static_cast<int>(width), static_cast<int>(height)};
    if (size != frame_size) {
        context.set_dimensions(size);
        frame_size = size;
    }
    const bool drawn = detail::run_guarded("engine_update", [&] { context.update(); }) &&
                       detail::run_guarded("engine_render", [&] { uikit::render(context); });
    const bool closed =
        !through_owner || detail::run_guarded("frame_finish", [&] { state.render_owner().finish_prepare(); });
    return drawn && closed;
}

} // namespace

void detail::forget_frame_size() { frame_size = {0, 0}; }

void prepare_hook(uint32_t width, uint32_t height) {
    prepared_ui_frame = false;
    const FrameScope scope;
    take_frame_request();
    detail::run_guarded("background_input", apply_background_input_mode);
    // Held for the whole frame: UI actions and handlers that lock it again enter recursively.
    UiStateLock frame;
    if (get_ui_state() == nullptr) {
        return;
    }
    // The window is never empty before a game runs: with nothing else shown, the launcher is.
    const ContextId launcher = get_launcher_context_id();
    if (launcher != no_context && !is_any_context_shown() && !dazaredovir::is_game_started()) {
        show_context(launcher, "");
    }
    int events = 0;
    detail::run_guarded("events", [&events] { events = process_ui_events(*get_ui_state()); });
    run_ui_actions([](std::exception_ptr failure) { detail::report_frame_failure("action", failure); });
    detail::run_guarded("update_callback", run_ui_update_callback);
    // An action may have changed the state or the stack.
    UIState* state = get_ui_state();
    if (state == nullptr || state->shown_contexts.empty()) {
        return;
    }
    if (const ContextId shown_launcher = get_launcher_context_id();
        shown_launcher != no_context && is_context_shown(shown_launcher)) {
        detail::run_guarded("launcher_update", update_launcher_menu);
    }
    process_shown_updates(*state);
    prepared_ui_frame = render_frame(*state, width, height);
    if (!prepared_ui_frame || frame_left_work(*state)) {
        request_frame();
    }
    if (frame_trace && prepared_ui_frame) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(stderr, "DWG_UI_FRAME_TRACE frame=%" PRIu64 " events=%d steady_ns=%lld\n", ++traced_frames, events,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stderr);
    }
}

bool draw_hook(rhi::RenderCommandList* command_list, rhi::RenderFramebuffer* framebuffer) {
    if (!prepared_ui_frame) {
        return false;
    }
    // No lock: the state changes only in the init and deinit hooks, and the renderer calls deinit
    // after the present thread has ended. A failure stays in the UI, like the prepare hook's.
    UIState* state = get_ui_state();
    if (state == nullptr) {
        return false;
    }
    // A state built on an engine render interface has drawn there already: nothing to record.
    if (!state->draws_through_owner()) {
        return true;
    }
    return detail::run_guarded("draw", [&] { state->render_owner().draw(command_list, framebuffer); });
}

} // namespace vorezadi

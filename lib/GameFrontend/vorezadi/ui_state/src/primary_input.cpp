// The primary input mode: whether the mouse or the keyboard and controllers drive the UI, and the
// cursor that follows from it.

#include "vorezadi/ui_state.hpp"

#include <uikit/document.hpp>

#include <atomic>

namespace vorezadi {

namespace {

// Shown until a frame decides the mode; read by the input layer on the main thread.
std::atomic<bool> cursor_enabled{true};

constexpr std::string_view mouse_active_attribute = "mouse-active";

} // namespace

bool get_cursor_visible() { return cursor_enabled.load(); }

void set_cursor_visible(bool visible) { cursor_enabled.store(visible); }

ContextId UIState::topmost_mouse_capturing_context() const {
    for (auto it = shown_contexts.rbegin(); it != shown_contexts.rend(); ++it) {
        if (it->context.captures_mouse()) {
            return it->context;
        }
    }
    return no_context;
}

void UIState::update_primary_input(bool mouse_interacted, bool non_mouse_interacted) {
    mouse_active_changed = false;
    if (non_mouse_interacted) {
        if (mouse_active) {
            mouse_active = false;
            mouse_active_changed = true;
        }
        input_mode_known = true;
        set_cursor_visible(false);
    } else if (mouse_interacted) {
        if (!mouse_active) {
            mouse_active = true;
            mouse_active_changed = true;
        }
        input_mode_known = true;
        set_cursor_visible(true);
    } else if (input_mode_known) {
        set_cursor_visible(mouse_active);
    }

    // The style sheet styles mouse mode from the attribute.
    const ContextId top = topmost_mouse_capturing_context();
    if (top == no_context) {
        return;
    }
    uikit::Document* document = top.get_document();
    uikit::Element* frame = document != nullptr ? document->element_by_id("window") : nullptr;
    if (frame == nullptr) {
        return;
    }
    if (mouse_active) {
        if (!frame->has_attribute(mouse_active_attribute)) {
            frame->set_attribute(mouse_active_attribute, "");
        }
    } else {
        frame->remove_attribute(mouse_active_attribute);
    }
}

} // namespace vorezadi

// The shown-context stack and the documents of the engine context, served to the UI core through
// its state calls.

#include "shown_context_calls.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/frame_requests.hpp"
#include "vorezadi/message_box.hpp"
#include "vorezadi/ui_state.hpp"

#include <uikit/document.hpp>
#include <uikit/style.hpp>

#include <algorithm>
#include <stdexcept>

namespace vorezadi {

namespace {

using Lock = UiStateLock;

// Every call here that takes the lock sets the open context aside first (`OpenContextSetAside`), the
// questions too: a thread that asks them with its context open would otherwise wait for the frame
// while the frame waits for its context; the focusing below runs with no context open.
bool on_stack(const UIState& state, ContextId id) {
    return std::any_of(state.shown_contexts.begin(), state.shown_contexts.end(),
                       [id](const ShownContext& shown) { return shown.context == id; });
}

void show(ContextId id, std::string_view) {
    OpenContextSetAside aside;
    request_frame();
    Lock lock;
    UIState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    if (on_stack(*state, id)) {
        message_box("Attemped to show the same context twice");
    }
    uikit::Document* document = id.get_document();
    state->shown_contexts.push_back({id, document});
    id.set_shown(true);
    document->pull_to_front();
    // The engine focuses the document; the UI's own choice comes after.
    document->show();
    if (!state->mouse_active) {
        if (Element* autofocus = id.get_autofocus_element()) {
            // The engine asks the computed display whether an element may take focus; a button
            // shown again since the last frame counts only once restyled, so a refusal is retried
            // after a restyle (restyling every time would settle styles the frame still changes).
            if (!autofocus->focus()) {
                uikit::update_style(*document);
                autofocus->focus();
            }
        }
    }
}

void hide(ContextId id) {
    OpenContextSetAside aside;
    request_frame();
    Lock lock;
    UIState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    // A context that is not shown (or no longer exists) is left alone.
    if (!on_stack(*state, id)) {
        message_box("Attemped to hide a context that isn't shown");
        return;
    }
    const ContextId mouse_top = state->topmost_mouse_capturing_context();
    std::erase_if(state->shown_contexts, [id](const ShownContext& shown) { return shown.context == id; });
    id.set_shown(false);
    id.get_document()->hide();
    if (mouse_top != id) {
        return;
    }
    // Focus goes back where it was in the context now on top, whatever the input mode.
    const ContextId below = state->topmost_mouse_capturing_context();
    if (below == no_context) {
        return;
    }
    Element* last = below.get_last_focused_element();
    if (last != nullptr && last->is_focusable() == 1) {
        last->focus();
    } else if (Element* autofocus = below.get_autofocus_element()) {
        autofocus->focus();
    }
}

void hide_all() {
    OpenContextSetAside aside;
    request_frame();
    Lock lock;
    UIState* state = get_ui_state();
    if (state == nullptr) {
        return;
    }
    // Taken first: hiding may run handlers that show or hide again.
    const std::vector<ShownContext> shown = std::move(state->shown_contexts);
    state->shown_contexts.clear();
    for (const ShownContext& entry : shown) {
        entry.context.set_shown(false);
        entry.document->hide();
    }
}

bool is_shown(ContextId id) {
    OpenContextSetAside aside;
    Lock lock;
    const UIState* state = get_ui_state();
    return state != nullptr && on_stack(*state, id);
}

bool is_any_shown() {
    OpenContextSetAside aside;
    Lock lock;
    const UIState* state = get_ui_state();
    return state != nullptr && !state->shown_contexts.empty();
}

bool is_top_input(ContextId id) {
    OpenContextSetAside aside;
    Lock lock;
    const UIState* state = get_ui_state();
    if (state == nullptr) {
        return false;
    }
    for (auto it = state->shown_contexts.rbegin(); it != state->shown_contexts.rend(); ++it) {
        if (it->context.captures_input()) {
            return it->document == id.get_document();
        }
    }
    return false;
}

UIState& state_for_documents() {
    UIState* state = get_ui_state();
    if (state == nullptr) {
        throw std::logic_error("No UI state: there is no engine context to make a UI document in");
    }
    return *state;
}

} // namespace

UiStateCalls detail::shown_context_calls() {
    UiStateCalls calls;
    calls.create_empty_document = [] {
        OpenContextSetAside aside;
        Lock lock;
        return state_for_documents().context().create_document("body");
    };
    calls.load_document = [](const std::filesystem::path& path) {
        OpenContextSetAside aside;
        Lock lock;
        return state_for_documents().context().load_document(file::path_to_utf8(path));
    };
    calls.show_context = show;
    calls.is_context_shown = is_shown;
    calls.is_any_context_shown = is_any_shown;
    calls.is_top_input_context = is_top_input;
    calls.hide_context = hide;
    calls.hide_all_contexts = hide_all;
    return calls;
}

} // namespace vorezadi

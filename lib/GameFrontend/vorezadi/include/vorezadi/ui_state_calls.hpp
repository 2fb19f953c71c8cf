#pragma once

// What the UI core asks of the UI state: the engine context that holds every UI document and the
// stack of shown contexts (ui_state.hpp, which installs these functions when a state is installed).
// Until then there is no UI state: no context is shown, showing and hiding do nothing, and making a
// document throws std::logic_error (there is no engine context to make it in). Installed before
// contexts are created, read afterwards without a lock.

#include "vorezadi/ui_context.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace uikit {
class Document;
} // namespace uikit

namespace vorezadi {

struct UiStateCalls {
    std::function<uikit::Document*()> create_empty_document;
    // Null when the file does not load.
    std::function<uikit::Document*(const std::filesystem::path&)> load_document;
    std::function<void(ContextId, std::string_view)> show_context;
    std::function<bool(ContextId)> is_context_shown;
    std::function<bool()> is_any_context_shown;
    std::function<bool(ContextId)> is_top_input_context;
    std::function<void(ContextId)> hide_context;
    std::function<void()> hide_all_contexts;
};

// Empty slots take the no-UI-state behaviour above; a default-constructed struct restores it.
void install_ui_state_calls(UiStateCalls calls);

uikit::Document* create_empty_document();
uikit::Document* load_document(const std::filesystem::path& path);
// Puts the context on top of the shown stack and shows its document; the name is not used.
void show_context(ContextId id, std::string_view name);
bool is_context_shown(ContextId id);
bool is_any_context_shown();
// Whether the topmost shown context that captures input has this context's document.
bool is_top_input_context(ContextId id);
// Takes every entry of the context off the stack and hides its document; a context that is not on
// the stack is reported through the message box and left alone.
void hide_context(ContextId id);
void hide_all_contexts();

} // namespace vorezadi

#pragma once

// What context creation and destruction ask of the UI state: the engine context that holds every
// UI document and the stack of shown contexts. The UI state installs its functions when it starts.
// Until then there is no UI state: no context is shown, hiding does nothing, and making a document
// throws std::logic_error (there is no engine context to make it in). Installed before contexts are
// created, read afterwards without a lock.

#include "vorezadi/ui_context.hpp"

#include <filesystem>
#include <functional>

namespace uikit {
class Document;
} // namespace uikit

namespace vorezadi {

struct UiStateCalls {
    std::function<uikit::Document*()> create_empty_document;
    // Null when the file does not load.
    std::function<uikit::Document*(const std::filesystem::path&)> load_document;
    std::function<bool(ContextId)> is_context_shown;
    std::function<void(ContextId)> hide_context;
    std::function<void()> hide_all_contexts;
};

// Empty slots take the no-UI-state behaviour above; a default-constructed struct restores it.
void install_ui_state_calls(UiStateCalls calls);

uikit::Document* create_empty_document();
uikit::Document* load_document(const std::filesystem::path& path);
bool is_context_shown(ContextId id);
void hide_context(ContextId id);
void hide_all_contexts();

} // namespace vorezadi

#pragma once

// What the UI core asks of the UI state: the engine context that holds every UI document, the
// stack of shown contexts and the named images (ui_state.hpp, which installs these functions when a
// state is installed). Until then there is no UI state: no context is shown, showing and hiding do
// nothing, and making a document or queueing or releasing an image throws std::logic_error (there is
// no engine context to make it in, no renderer to hold it). Installed before contexts are created,
// read afterwards without a lock.

#include "vorezadi/ui_context.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
    std::function<void(const std::string&, const std::vector<char>&)> queue_image_from_bytes_file;
    std::function<void(const std::string&, const std::vector<char>&, uint32_t, uint32_t)>
        queue_image_from_bytes_rgba32;
    std::function<void(const std::string&)> release_image;
};

// Empty slots take the no-UI-state behaviour above; a default-constructed struct restores it.
void install_ui_state_calls(UiStateCalls calls);
// The installed calls, so a test can wrap some of them and install the result.
const UiStateCalls& installed_ui_state_calls();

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

// Named images, any thread: image-file bytes (PNG or DDS) or raw RGBA8 pixels registered under a
// name that image elements use as their source, and the release of a name. A name released and
// registered again by one thread shows the new image, never an empty one. The checks and failures
// are the installed state's (vorezadi/ui_state.hpp).
void queue_image_from_bytes_file(const std::string& name, const std::vector<char>& bytes);
void queue_image_from_bytes_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                                   uint32_t height);
void release_image(const std::string& name);

} // namespace vorezadi

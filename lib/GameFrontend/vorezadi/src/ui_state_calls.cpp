#include "vorezadi/ui_state_calls.hpp"

#include <stdexcept>
#include <utility>

namespace vorezadi {

namespace {

UiStateCalls& installed() {
    static UiStateCalls calls;
    return calls;
}

} // namespace

void install_ui_state_calls(UiStateCalls calls) { installed() = std::move(calls); }

const UiStateCalls& installed_ui_state_calls() { return installed(); }

uikit::Document* create_empty_document() {
    if (!installed().create_empty_document) {
        throw std::logic_error("No UI state: there is no engine context to create a UI document in");
    }
    return installed().create_empty_document();
}

uikit::Document* load_document(const std::filesystem::path& path) {
    if (!installed().load_document) {
        throw std::logic_error("No UI state: there is no engine context to load " + path.string() + " into");
    }
    return installed().load_document(path);
}

void show_context(ContextId id, std::string_view name) {
    if (installed().show_context) {
        installed().show_context(id, name);
    }
}

bool is_context_shown(ContextId id) { return installed().is_context_shown && installed().is_context_shown(id); }

bool is_any_context_shown() { return installed().is_any_context_shown && installed().is_any_context_shown(); }

bool is_top_input_context(ContextId id) {
    return installed().is_top_input_context && installed().is_top_input_context(id);
}

void hide_context(ContextId id) {
    if (installed().hide_context) {
        installed().hide_context(id);
    }
}

void hide_all_contexts() {
    if (installed().hide_all_contexts) {
        installed().hide_all_contexts();
    }
}

void queue_image_from_bytes_file(const std::string& name, const std::vector<char>& bytes) {
    if (!installed().queue_image_from_bytes_file) {
        throw std::logic_error("No UI state: a UI image needs one");
    }
    installed().queue_image_from_bytes_file(name, bytes);
}

void queue_image_from_bytes_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                                   uint32_t height) {
    if (!installed().queue_image_from_bytes_rgba32) {
        throw std::logic_error("No UI state: a UI image needs one");
    }
    installed().queue_image_from_bytes_rgba32(name, bytes, width, height);
}

void release_image(const std::string& name) {
    if (!installed().release_image) {
        throw std::logic_error("No UI state: releasing a UI image needs one");
    }
    installed().release_image(name);
}

} // namespace vorezadi

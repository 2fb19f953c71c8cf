#include "context_state.hpp"

#include "vorezadi/frame_requests.hpp"
#include "vorezadi/message_box.hpp"

#include <dazaredovir/error_handling.hpp>

#include <uikit/context.hpp>
#include <uikit/document.hpp>

#include <array>
#include <string>

namespace vorezadi {

namespace detail {

ContextState& context_state() {
    // Kept to the end of the process: the UI's shutdown destroys every context while the engine
    // still runs, and records torn down after it would reach into a gone engine.
    static ContextState* const state = new ContextState;
    return *state;
}

OpenedContext& opened_context() {
    thread_local OpenedContext opened;
    return opened;
}

Context& require_open(ContextId self, ContextErrorType none_open, ContextErrorType other_open) {
    const OpenedContext& opened = opened_context();
    if (opened.id == no_context) {
        context_error(self, none_open);
    }
    if (opened.id != self) {
        context_error(self, other_open);
    }
    return *opened.record;
}

Context* find_context(ContextId id) { return context_state().contexts.find(id.slot_id); }

void close_opened_context() {
    OpenedContext& opened = opened_context();
    opened.record->lock.unlock();
    opened.record = nullptr;
    opened.id = no_context;
    // Whatever was changed with the context open shows in the next frame.
    if (!inside_frame()) {
        request_frame();
    }
}

} // namespace detail

using detail::context_state;
using detail::opened_context;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr std::array<const char*, context_error_count> context_error_messages{{
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
}};

// Rewrites the capture byte from the counts; the caller holds the state lock.
void publish_capture_flags(detail::ContextState& state) {
    const uint8_t flags = (state.input_capture_count != 0 ? detail::capturing_input_bit : 0) |
                          (state.mouse_capture_count != 0 ? detail::capturing_mouse_bit : 0);
    state.capture_flags.store(flags, std::memory_order_release);
}

// A context's contribution to a count changes from `before` to `after`.
void recount(std::size_t& count, bool before, bool after) {
    count = count - (before ? 1 : 0) + (after ? 1 : 0);
}

// The record of `id` under the state lock, or the fatal `error` when it does not resolve. The
// caller holds the lock.
detail::Context& resolve_or_fail(ContextId id, ContextErrorType error) {
    detail::Context* record = detail::find_context(id);
    if (record == nullptr) {
        context_error(id, error);
    }
    return *record;
}

} // namespace

const char* context_error_message(ContextErrorType type) {
    const auto index = static_cast<uint32_t>(type);
    return index < context_error_count ? context_error_messages[index] : "Unknown UI context error";
}

void context_error(ContextId, ContextErrorType type) {
    const std::string text = std::string("Fatal error in mod - ") + context_error_message(type) + ".";
    message_box(text.c_str());
    dazaredovir::error_handling::quick_exit("lib/GameFrontend/vorezadi/src/core/ui_context", 175, "context_error", 1);
}

void ContextId::open() const {
    detail::OpenedContext& opened = opened_context();
    if (opened.id != no_context) {
        context_error(*this, ContextErrorType::OpenWithOtherOpen);
    }
    detail::Context* record;
    {
        Lock lock(context_state().state_lock);
        record = detail::find_context(*this);
    }
    if (record == nullptr) {
        context_error(*this, ContextErrorType::OpenInvalid);
    }
    // Never waited for under the state lock.
    record->lock.lock();
    opened.record = record;
    opened.id = *this;
}

bool ContextId::open_if_not_already() const {
    if (opened_context().id == *this) {
        return false;
    }
    open();
    return true;
}

void ContextId::close() const {
    detail::require_open(*this, ContextErrorType::CloseWithoutOpen, ContextErrorType::CloseWrongContext);
    detail::close_opened_context();
}

ContextId try_close_current_context() {
    const ContextId current = opened_context().id;
    if (current != no_context) {
        detail::close_opened_context();
    }
    return current;
}

bool has_open_context() { return opened_context().id != no_context; }

ContextId get_current_context() {
    const ContextId current = opened_context().id;
    if (current == no_context) {
        context_error(no_context, ContextErrorType::GetCurrentWithoutOpen);
    }
    return current;
}

bool ContextId::captures_input() const {
    Lock lock(context_state().state_lock);
    const detail::Context* record = detail::find_context(*this);
    return record != nullptr && record->captures_input;
}

bool ContextId::captures_mouse() const {
    Lock lock(context_state().state_lock);
    const detail::Context* record = detail::find_context(*this);
    return record != nullptr && record->captures_mouse;
}

void ContextId::set_captures_input(bool captures) const {
    detail::ContextState& state = context_state();
    Lock lock(state.state_lock);
    if (detail::Context* record = detail::find_context(*this)) {
        recount(state.input_capture_count, record->shown && record->captures_input, record->shown && captures);
        record->captures_input = captures;
        publish_capture_flags(state);
    }
}

void ContextId::set_captures_mouse(bool captures) const {
    detail::ContextState& state = context_state();
    Lock lock(state.state_lock);
    if (detail::Context* record = detail::find_context(*this)) {
        recount(state.mouse_capture_count, record->shown && record->captures_mouse, record->shown && captures);
        record->captures_mouse = captures;
        publish_capture_flags(state);
    }
}

void ContextId::set_shown(bool shown) const {
    detail::ContextState& state = context_state();
    Lock lock(state.state_lock);
    if (detail::Context* record = detail::find_context(*this)) {
        recount(state.input_capture_count, record->shown && record->captures_input, shown && record->captures_input);
        recount(state.mouse_capture_count, record->shown && record->captures_mouse, shown && record->captures_mouse);
        record->shown = shown;
        publish_capture_flags(state);
    }
}

bool is_context_capturing_input() {
    return (context_state().capture_flags.load(std::memory_order_acquire) & detail::capturing_input_bit) != 0;
}

bool is_context_capturing_mouse() {
    return (context_state().capture_flags.load(std::memory_order_acquire) & detail::capturing_mouse_bit) != 0;
}

uikit::Document* ContextId::get_document() const {
    Lock lock(context_state().state_lock);
    return resolve_or_fail(*this, ContextErrorType::GetDocumentInvalid).document;
}

Document* ContextId::get_root_element() const {
    Lock lock(context_state().state_lock);
    return &*resolve_or_fail(*this, ContextErrorType::GetDocumentInvalid).root;
}

Element* ContextId::get_autofocus_element() const {
    Lock lock(context_state().state_lock);
    return resolve_or_fail(*this, ContextErrorType::GetAutofocusInvalid).autofocus_element;
}

void ContextId::set_autofocus_element(Element* element) const {
    Lock lock(context_state().state_lock);
    resolve_or_fail(*this, ContextErrorType::SetAutofocusInvalid).autofocus_element = element;
}

Element* ContextId::get_last_focused_element() const {
    Lock lock(context_state().state_lock);
    return resolve_or_fail(*this, ContextErrorType::GetDocumentInvalid).root->get_last_focused_element();
}

Element* ContextId::get_focused_element() const {
    detail::Context& record = detail::require_open(*this, ContextErrorType::CreateResourceWithoutOpen,
                                                   ContextErrorType::CreateResourceWrongContext);
    uikit::Document* document = get_document();
    uikit::Context* engine_context = document != nullptr ? document->context() : nullptr;
    uikit::Element* focused = engine_context != nullptr ? engine_context->focus_element() : nullptr;
    if (focused == nullptr) {
        return nullptr;
    }
    // An engine element without an id matches nothing: the root's table entry also has an empty
    // id, and navigation must not start outside the tree.
    const std::string_view focused_id = focused->id();
    if (focused_id.empty()) {
        return nullptr;
    }
    Element* found = nullptr;
    record.resources.for_each([&](slotmap::Key, const std::unique_ptr<Style>& resource) {
        if (found == nullptr && resource && resource->is_element()) {
            auto* element = static_cast<Element*>(resource.get());
            if (element->get_id() == focused_id) {
                found = element;
            }
        }
    });
    return found;
}

ContextId get_context_from_document(uikit::Document* document) {
    detail::ContextState& state = context_state();
    Lock lock(state.state_lock);
    const auto found = state.document_owners.find(document);
    return found == state.document_owners.end() ? no_context : found->second;
}

} // namespace vorezadi

#pragma once

// UI contexts: one engine document, the tree of elements built on it, the styles they use, and the
// flags that say whether it is shown and takes input while shown. A context is named by a ContextId
// (the slot-map key layout) that stays valid until the context is destroyed and never names a later
// context by accident.
//
// Any thread may build or change a context, but only after opening it: a thread has at most one
// context open, opening locks that context's own mutex, and every operation that creates, finds or
// destroys resources works on the context open on the calling thread. Misuse is a fatal context
// error: a message box "Fatal error in mod - <message>." and the end of the process with status 1.
//
// Locks: one global recursive lock guards the context table, the document owners and the capture
// counts, and is held only for short lookups; a thread that has a context open may take it, never
// the other way round (except `destroy_all_contexts`, which runs when no other thread has a context
// open). The capture questions read one atomic byte and take no lock.

#include "vorezadi/resource_id.hpp"

#include <slotmap/key.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace uikit {
class Document;
} // namespace uikit

namespace vorezadi {

class Document;
class Element;
class Style;

enum class ContextErrorType : uint32_t {
    OpenWithOtherOpen,
    OpenInvalid,
    CloseWithoutOpen,
    CloseWrongContext,
    DestroyInvalid,
    GetCurrentWithoutOpen,
    CreateResourceWithoutOpen,
    CreateResourceWrongContext,
    UpdateWithoutOpen,
    UpdateWrongContext,
    SetTextWithoutOpen,
    SetTextWrongContext,
    GetResourceWithoutOpen,
    GetResourceFailed,
    DestroyResourceWithoutOpen,
    DestroyResourceWrongContext,
    DestroyResourceNotInContext,
    GetDocumentInvalid,
    GetAutofocusInvalid,
    SetAutofocusInvalid,
    InternalError,
};

inline constexpr uint32_t context_error_count = 21;

// The message of an error type; "Unknown UI context error" for any other value.
const char* context_error_message(ContextErrorType type);

struct ContextId {
    uint32_t slot_id = slotmap::no_key;

    friend bool operator==(ContextId, ContextId) = default;

    // Opening and closing on the calling thread.
    void open() const;
    // False (and nothing done) when this context is already the one open on the thread.
    bool open_if_not_already() const;
    void close() const;

    // Flags, under the global lock; a ContextId that does not resolve reads false and is ignored.
    bool captures_input() const;
    bool captures_mouse() const;
    void set_captures_input(bool captures) const;
    void set_captures_mouse(bool captures) const;
    // Marks the context shown or hidden for the capture counts; the document is not touched.
    void set_shown(bool shown) const;

    // Accessors of any context (fatal when the id does not resolve).
    uikit::Document* get_document() const;
    Document* get_root_element() const;
    Element* get_autofocus_element() const;
    void set_autofocus_element(Element* element) const;
    Element* get_last_focused_element() const;
    // The element whose id is the engine's focused element's, in the open context; null when no
    // element matches or the focused element has no id.
    Element* get_focused_element() const;

    // Resources of the open context (Resources and element updates).
    ResourceId create_resource_impl(bool is_element) const;
    // The element `id` names in this context, which must be the one open on the thread; null once
    // that element was destroyed (a later resource never answers to an earlier id) or when the id
    // names no element. For holders of ids into pages that other code may tear down.
    Element* find_element(ResourceId id) const;
    Style* add_resource_impl(ResourceId id, std::unique_ptr<Style>&& resource) const;
    Style* create_style() const;
    void destroy_resource(ResourceId id) const;
    void destroy_resource(Element* element) const;
    void destroy_resource(Style* style) const;
    // Destroys every child of the root, then every loose element.
    void clear_children() const;
    // An element that no owning parent will destroy (a child of a wrapper); the context destroys it.
    void add_loose_element(Element* element) const;
    void queue_element_update(ResourceId id) const;
    // Raw markup; the caller escapes.
    void queue_set_text(Element* element, std::string&& text) const;
    // Delivers one Update event per queued element, then applies the queued texts in order.
    void process_updates() const;
    // Whether element updates or texts are queued for the next process_updates.
    bool has_queued_updates() const;
};

inline constexpr ContextId no_context{slotmap::no_key};

// Closes the context open on the calling thread and returns it; no_context (and nothing done) when
// none is open.
ContextId try_close_current_context();

// Sets aside the context open on the calling thread for the scope and opens it again afterwards,
// also after an exception: a thread must never wait for the UI state's lock with a context open
// (the frame holds that lock and opens contexts).
class OpenContextSetAside {
public:
    OpenContextSetAside() : previous_(try_close_current_context()) {}
    ~OpenContextSetAside() {
        if (previous_ != no_context) {
            previous_.open();
        }
    }
    OpenContextSetAside(const OpenContextSetAside&) = delete;
    OpenContextSetAside& operator=(const OpenContextSetAside&) = delete;

private:
    ContextId previous_;
};

// Whether a context is open on the calling thread.
bool has_open_context();
ContextId get_current_context();
bool is_context_capturing_input();
bool is_context_capturing_mouse();
// The context that owns an engine document; no_context when none does.
ContextId get_context_from_document(uikit::Document* document);

// Shows "Fatal error in mod - <message>." and ends the process with status 1; never returns.
[[noreturn]] void context_error(ContextId id, ContextErrorType type);

// Creating and destroying contexts. A created context is closed and not shown.
// A new empty document in the UI's engine context, its relative paths resolved against the assets
// folder, hidden.
ContextId create_context();
// Around a document the caller has: std::invalid_argument when another context owns it already.
ContextId create_context(uikit::Document* document);
// From a markup file loaded into the UI's engine context; the context keeps its placeholder
// document when the file does not load.
ContextId create_context(const std::filesystem::path& path);
ContextId create_context_impl(uikit::Document* document);
// Hides the context when shown, destroys its resources and erases it; fatal when it does not resolve.
void destroy_context(ContextId id);
// Destroys every context; only while no other thread has a context open (UI shutdown), and
// never with a context open on the calling thread (fatal, as for opening one).
void destroy_all_contexts();

} // namespace vorezadi

template <>
struct std::hash<vorezadi::ContextId> {
    std::size_t operator()(vorezadi::ContextId c) const noexcept { return std::hash<uint32_t>{}(c.slot_id); }
};

#pragma once

// The records behind UI contexts, shared by the sources that open, fill and destroy them.

#include "vorezadi/document.hpp"
#include "vorezadi/style.hpp"
#include "vorezadi/ui_context.hpp"

#include <slotmap/slotmap.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace uikit {
class Document;
} // namespace uikit

namespace vorezadi::detail {

// One context. Members go in reverse order: the queues, the loose list, the root Document, then
// the resources still in the table, each in slot order.
struct Context {
    std::mutex lock; // held by the thread that has the context open
    // Everything below is used only by the thread that holds `lock`, except the flags, which the
    // global state lock guards.
    slotmap::SlotMap<std::unique_ptr<Style>> resources;
    uikit::Document* document = nullptr; // not owned
    std::optional<Document> root;        // made as soon as its id is reserved
    ResourceId root_id;
    Element* autofocus_element = nullptr;  // guarded by the global state lock
    std::vector<Element*> loose_elements;  // not owned; an element leaves the list when destroyed
    std::unordered_set<ResourceId> pending_updates;
    std::vector<std::pair<std::string, ResourceId>> pending_texts;
    bool shown = false;         // guarded by the global state lock
    bool captures_input = true; // guarded by the global state lock
    bool captures_mouse = true; // guarded by the global state lock
};

struct ContextState {
    std::recursive_mutex state_lock;
    slotmap::SlotMap<Context> contexts;                           // guarded by state_lock
    std::size_t input_capture_count = 0;                          // guarded by state_lock
    std::size_t mouse_capture_count = 0;                          // guarded by state_lock
    std::atomic<uint8_t> capture_flags{0};                        // written under state_lock, read without
    std::unordered_map<uikit::Document*, ContextId> document_owners; // guarded by state_lock
};

inline constexpr uint8_t capturing_input_bit = 1;
inline constexpr uint8_t capturing_mouse_bit = 2;

ContextState& context_state();

// The calling thread's open context; both are set and cleared together.
struct OpenedContext {
    Context* record = nullptr;
    ContextId id = no_context;
};
OpenedContext& opened_context();

// The context open on the thread, which must be `self`: the first error when none is open, the
// second when another one is.
Context& require_open(ContextId self, ContextErrorType none_open, ContextErrorType other_open);

// The record of `id`, or null; the caller holds the state lock.
Context* find_context(ContextId id);

// Unlocks the open context and clears the thread's pair.
void close_opened_context();

// Takes every child of the root and every loose element out of the open context's tree, each through
// its destroy_resource; leaves the loose list empty.
void clear_open_context(ContextId self);

} // namespace vorezadi::detail

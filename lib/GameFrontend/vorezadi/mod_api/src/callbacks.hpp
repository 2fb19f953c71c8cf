#pragma once

// The mods UI's callback queue: what an element's event becomes for the guest thread that drains it.

#include <vorezadi/event.hpp>
#include <vorezadi/resource_id.hpp>
#include <vorezadi/ui_callback.hpp>

#include <array>
#include <cstdint>

namespace vorezadi::mod_api {

struct QueuedCallback {
    ResourceId element;
    Event event;         // a whole copy, a text's own bytes included
    UICallback callback;
};

// The 16-byte event record a callback receives, as four guest words.
using EventRecord = std::array<uint32_t, 4>;

// Queues one delivery from the calling thread; never blocks.
void enqueue_ui_callback(ResourceId element, const Event& event, const UICallback& callback);

// Fills the record for the event (zero where the kind has no field); false for the kinds that are
// never delivered (none, text, navigate, mouse button and unknown values).
bool convert_event(const Event& event, EventRecord& record);

} // namespace vorezadi::mod_api

#pragma once

// Mod callbacks bound to elements. They never run on the UI's thread: each event an element hears
// is queued with its callbacks for the game thread, which the mods UI drains.

#include "vorezadi/event.hpp"
#include "vorezadi/resource_id.hpp"
#include "vorezadi/ui_context.hpp"

#include <cstdint>

namespace vorezadi {

struct UICallback {
    ContextId context;     // where the mod bound it
    uint32_t callback = 0; // guest address of the mod function
    uint32_t userdata = 0; // guest address handed back to it
};

// Copies the element id, the whole event and the callback into one record of the mods UI's queue;
// never blocks, reports nothing.
void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback);

} // namespace vorezadi

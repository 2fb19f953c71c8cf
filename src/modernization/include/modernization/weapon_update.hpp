#pragma once

// The weapon hooks' per-update bookkeeping, never saved: what each port's main beam hit in the
// current hit update, whether chain arcs take part, whether the game's hit update is open, and the
// flame contact in progress on this thread.

#include <array>
#include <cstdint>

namespace dwg::modernization::weapons {

struct ShockerContacts {
    std::array<uint32_t, 256> objects{}; // no duplicates
    uint32_t count = 0;
    std::array<bool, 3> arc_hit{};
};

struct Ignition {
    uint32_t target = 0;
    bool accepted = false;
};

struct UpdateState {
    std::array<ShockerContacts, 4> contacts{};
    bool chain_processing = false;
    bool hit_update_active = false;
};

// The one per-update record; touched only by guest threads, one at a time.
UpdateState& update_state();

// The flame contact in progress on the calling thread; null when idle.
Ignition*& current_ignition();

struct State;
// The live record as the hooks change it (the save path reads it through state()).
State& hook_state();

// The contact bit of a guest object address (already checked by the pointer rule).
bool contact_marked(uint32_t object);
void mark_contact(uint32_t object);

} // namespace dwg::modernization::weapons

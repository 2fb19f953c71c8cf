#include "modernization/game_bindings.hpp"

#include <stdexcept>

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::modernization {

namespace {

uint32_t current_game(const uint8_t* rdram) { return guest::read_u32(rdram, globals::current_game); }

// Where a new binding of a record goes: a free binding, else one whose metadata is committed in its
// slot and whose record is neither in play nor being saved, so nothing unsaved is lost.
GameBinding* binding_to_take(const uint8_t* rdram) {
    for (GameBinding& binding : save_metadata.bindings) {
        if (binding.owner == 0) return &binding;
    }
    const uint32_t playing = current_game(rdram);
    for (GameBinding& binding : save_metadata.bindings) {
        if (binding.slot >= 0 && binding.owner != playing && binding.owner != save_metadata.pending_save_game) {
            return &binding;
        }
    }
    return nullptr;
}

} // namespace

GameBinding* binding_of(uint32_t owner) {
    for (GameBinding& binding : save_metadata.bindings) {
        if (binding.owner == owner) return &binding;
    }
    return nullptr;
}

int32_t game_record_slot(const uint8_t* rdram, uint32_t record) {
    const int8_t slot = guest::read_s8(rdram, record + game_record_slot_byte);
    return slot >= 0 && slot < save_slot_count ? slot : -1;
}

GameBinding& bind_game(const uint8_t* rdram, uint32_t owner, int32_t slot) {
    save_metadata.metadata_revision++;
    GameBinding* target = owner != 0 ? binding_of(owner) : nullptr;
    if (target == nullptr) {
        target = binding_to_take(rdram);
    }
    if (target == nullptr) {
        throw std::runtime_error("QoL save bindings exhausted by live unsaved owners");
    }
    target->owner = owner;
    target->slot = slot;
    target->metadata = slot >= 0 && slot < save_slot_count ? save_metadata.slots[slot] : SlotMetadata{};
    return *target;
}

GameBinding* active_binding(const uint8_t* rdram) {
    const uint32_t game = current_game(rdram);
    if (!guest::valid(game, 4)) {
        return nullptr;
    }
    const int32_t slot = game_record_slot(rdram, game);
    GameBinding* binding = binding_of(game);
    if (binding == nullptr) {
        return &bind_game(rdram, game, slot);
    }
    // A record that now holds another slot (or none) plays with that slot's metadata, except while
    // it is being saved: the save ties it to its new slot.
    if (binding->slot == -1 || binding->slot == slot || game == save_metadata.pending_save_game) {
        return binding;
    }
    return &bind_game(rdram, game, slot);
}

WeaponShortcuts weapon_shortcuts(const uint8_t* rdram, unsigned character) {
    if (character >= shortcut_character_count) {
        return {};
    }
    std::lock_guard lock(metadata_mutex);
    const GameBinding* binding = active_binding(rdram);
    if (binding == nullptr) {
        return {};
    }
    return {binding->metadata.weapon_shortcuts[character], binding->metadata.quick_throwables[character]};
}

} // namespace dwg::modernization

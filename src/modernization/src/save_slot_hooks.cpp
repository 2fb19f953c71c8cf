// The save transaction hooks over the bindings and the committed slots.

#include "modernization/save_slot_hooks.hpp"

#include <mutex>
#include <stdexcept>

#include "modernization/game_bindings.hpp"
#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/metadata_file.hpp"

namespace {

namespace mod = dwg::modernization;
namespace guest = dwg::guest;

// The clear and erase routines leave these in s0 and s4 when they succeeded.
constexpr uint64_t cleared_slot_status = 127;
constexpr uint64_t erased_all_status = 8;
// The load routine's frame words holding the slot and the record it filled.
constexpr uint32_t load_slot_word = 0x30;
constexpr uint32_t load_record_word = 0x34;

uint32_t reg32(uint64_t reg) { return static_cast<uint32_t>(reg); }

bool usable_slot(uint32_t slot) { return slot < static_cast<uint32_t>(mod::save_slot_count); }

// A record whose slot byte can be read.
bool readable_record(uint32_t record) { return guest::valid(record, 4); }

// A record the game copies as a whole.
bool whole_record(uint32_t record) { return guest::valid(record, mod::game_record_size, 4); }

void free_binding(mod::GameBinding& binding) { binding = mod::GameBinding{}; }

} // namespace

extern "C" void dwg_begin_default_game(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t record = reg32(ctx->r4);
    if (!guest::valid(record, mod::game_record_size)) {
        throw std::runtime_error("Invalid new-game metadata owner");
    }
    std::lock_guard lock(mod::metadata_mutex);
    mod::bind_game(rdram, record, -1);
}

extern "C" void dwg_finish_game_load(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t sp = reg32(ctx->r29);
    if (!guest::valid(sp + load_slot_word, 8, 4)) {
        return;
    }
    const uint32_t slot = guest::read_u32(rdram, sp + load_slot_word);
    const uint32_t record = guest::read_u32(rdram, sp + load_record_word);
    if (!usable_slot(slot) || !readable_record(record) ||
        mod::game_record_slot(rdram, record) != static_cast<int32_t>(slot)) {
        return;
    }
    std::lock_guard lock(mod::metadata_mutex);
    mod::bind_game(rdram, record, static_cast<int32_t>(slot));
}

extern "C" void dwg_copy_game_binding(uint8_t* rdram, uint32_t source, uint32_t destination) {
    if (rdram == nullptr || !whole_record(source) || !whole_record(destination) ||
        destination != guest::read_u32(rdram, mod::globals::current_game)) {
        throw std::runtime_error("Invalid native save selection copy");
    }
    std::lock_guard lock(mod::metadata_mutex);
    const mod::GameBinding* from = mod::binding_of(source);
    const int32_t destination_slot = mod::game_record_slot(rdram, destination);
    // The destination carries the source's unsaved progress only when both are tied to a slot and
    // the source still holds the slot its binding names.
    if (from == nullptr || from->slot < 0 || mod::game_record_slot(rdram, source) != from->slot ||
        destination_slot == -1) {
        mod::bind_game(rdram, destination, -1);
        return;
    }
    const mod::SlotMetadata progress = from->metadata;
    mod::bind_game(rdram, destination, destination_slot).metadata = progress;
}

extern "C" void dwg_begin_game_save(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t slot = reg32(ctx->r4);
    const uint32_t record = reg32(ctx->r5);
    std::lock_guard lock(mod::metadata_mutex);
    mod::save_metadata.pending_save_game = record;
    mod::save_metadata.pending_save_slot = static_cast<int32_t>(slot);
    if (!usable_slot(slot) || !readable_record(record)) {
        return;
    }
    if (mod::binding_of(record) == nullptr) {
        mod::bind_game(rdram, record, mod::game_record_slot(rdram, record));
    }
}

extern "C" void dwg_finish_game_save(uint8_t* rdram, recomp_context*) {
    std::lock_guard lock(mod::metadata_mutex);
    mod::SaveMetadataState& state = mod::save_metadata;
    const int32_t slot = state.pending_save_slot;
    const uint32_t record = state.pending_save_game;
    if (slot >= 0 && slot < mod::save_slot_count && readable_record(record)) {
        mod::GameBinding* saved = mod::binding_of(record);
        if (saved == nullptr) {
            saved = &mod::bind_game(rdram, record, slot);
        }
        state.slots[slot] = saved->metadata;
        saved->slot = slot;
        for (mod::GameBinding& binding : state.bindings) {
            if (&binding != saved && binding.owner != 0 && binding.slot == slot) {
                binding.metadata = saved->metadata;
            }
        }
        mod::persist_locked();
    }
    state.pending_save_slot = -1;
    state.pending_save_game = 0;
}

extern "C" void dwg_end_game_save(uint8_t*, recomp_context*) {
    std::lock_guard lock(mod::metadata_mutex);
    mod::save_metadata.pending_save_slot = -1;
    mod::save_metadata.pending_save_game = 0;
}

extern "C" void dwg_begin_game_clear(uint8_t*, recomp_context* ctx) {
    std::lock_guard lock(mod::metadata_mutex);
    mod::save_metadata.pending_clear_slot = static_cast<int32_t>(reg32(ctx->r4));
}

extern "C" void dwg_finish_game_clear(uint8_t*, recomp_context* ctx) {
    std::lock_guard lock(mod::metadata_mutex);
    mod::SaveMetadataState& state = mod::save_metadata;
    const int32_t slot = state.pending_clear_slot;
    if (ctx->r16 != cleared_slot_status || slot < 0 || slot >= mod::save_slot_count) {
        return;
    }
    state.slots[slot] = mod::SlotMetadata{};
    for (mod::GameBinding& binding : state.bindings) {
        if (binding.slot == slot) free_binding(binding);
    }
    mod::persist_locked();
    state.pending_clear_slot = -1;
}

extern "C" void dwg_finish_all_game_clear(uint8_t*, recomp_context* ctx) {
    if (ctx->r20 != erased_all_status) {
        return;
    }
    std::lock_guard lock(mod::metadata_mutex);
    mod::save_metadata.slots = {};
    for (mod::GameBinding& binding : mod::save_metadata.bindings) {
        free_binding(binding);
    }
    mod::persist_locked();
}

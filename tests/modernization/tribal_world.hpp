#pragma once

// A small game world for the Tribal hooks: a game record in play bound to a save slot, a level
// record, the per-region Tribal totals and one squad actor, laid out in the harness's guest memory
// at fixed places, with the metadata loaded from a scratch folder so persisting writes a real file.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <mutex>
#include <string>

#include "fake_routine.hpp"
#include "guest_memory.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/game_globals.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/tribal_classifier.hpp"
#include "test_support/files.hpp"

namespace tribal_world {

namespace mod = dwg::modernization;

inline hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

inline constexpr uint32_t game = 0x80200000u;
inline constexpr uint32_t level_record = 0x80210000u;
inline constexpr uint32_t totals_table = 0x80211000u;
inline constexpr uint32_t stack_pointer = 0x80300000u;
inline constexpr int bound_slot = 1;

inline uint32_t rescued_mask(uint32_t level) { return game + 0x5C + 2 * level; }
inline uint32_t lost_mask(uint32_t level) { return game + 0xDC + 2 * level; }
inline uint32_t region_count_byte(uint32_t region) { return game + 0x334 + 8 * region; }

inline uint16_t half(uint32_t address) {
    const uint8_t* rdram = memory().rdram();
    uint16_t value;
    std::memcpy(&value, rdram + ((address & 0x1FFFFFFFu) ^ 2u), sizeof value);
    return value;
}

inline uint8_t byte(uint32_t address) { return memory().rdram()[(address & 0x1FFFFFFFu) ^ 3u]; }

// The counters the game shows for the region: rescued, lost, remaining.
inline std::string counters() {
    return std::to_string(byte(game + 4)) + "," + std::to_string(byte(game + 5)) + "," + std::to_string(byte(game + 6));
}

inline void set_total(uint32_t region, int8_t total) { memory().store_byte(totals_table + region, static_cast<uint8_t>(total)); }

inline void enter_level(uint32_t region, uint32_t level) {
    memory().store_byte(level_record + 0x102, static_cast<uint8_t>(region));
    memory().store_byte(level_record + 0x103, static_cast<uint8_t>(level));
}

// The recorded rescues of (region, level) in the game's binding.
inline uint16_t& recorded(mod::GameBinding& binding, uint32_t region, uint32_t level) {
    return binding.metadata.rescue_words[64 * (region + 1) + level];
}

inline mod::GameBinding& binding_locked() { return *mod::binding_of(game); }

// The classifier answering 1 for the listed types.
inline void classify_tribals(std::initializer_list<uint32_t> tribals) {
    hook_harness::FakeRoutine classifier;
    classifier.runs([tribals](uint8_t*, recomp_context* ctx) {
        ctx->r2 = 0;
        for (uint32_t type : tribals) {
            if (static_cast<uint32_t>(ctx->r4) == type) ctx->r2 = 1;
        }
    });
    mod::initialize_tribal_classifier(classifier.function());
}

// The world every test starts from: the game record (slot byte 1, bound to slot 1) in play in
// region 2, whose level record names level 5 of region 2; every region's total 0.
class World {
public:
    World() {
        memory().clear();
        if (!mod::initialize_save_metadata(folder_.path())) throw std::runtime_error("metadata start-up failed");
        memory().store_word(mod::globals::current_game, game);
        memory().store_word(mod::globals::current_level, level_record);
        memory().store_word(mod::globals::tribal_totals, totals_table);
        memory().store_half(mod::globals::current_region, 2);
        memory().store_byte(game + 3, bound_slot);
        enter_level(2, 5);
        std::lock_guard lock(mod::metadata_mutex);
        mod::bind_game(memory().rdram(), game, bound_slot);
    }
    // The writer must be done with the scratch folder before it goes.
    ~World() { mod::flush_save_metadata(); }

    const std::filesystem::path& folder() const { return folder_.path(); }

    // The slots as the file holds them once written.
    mod::SlotImages written_slots() const {
        mod::flush_save_metadata();
        const auto slots = mod::decode_metadata(dwg::test::read_file_bytes(folder_.path() / mod::metadata_file_name));
        return slots.value_or(mod::SlotImages{});
    }

private:
    dwg::test::TempFolder folder_{"dwg-tribals"};
};

} // namespace tribal_world

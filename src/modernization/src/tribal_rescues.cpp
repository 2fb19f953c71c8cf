#include "modernization/tribal_rescues.hpp"

#include <algorithm>
#include <bit>
#include <mutex>
#include <optional>

#include "modernization/game_bindings.hpp"
#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/tribal_hooks.hpp"
#include "modernization/tribal_records.hpp"

namespace dwg::modernization {

std::array<TribalReconciliation, game_binding_count> tribal_reconciliation{};

void clear_tribal_reconciliation_locked() { tribal_reconciliation = {}; }

namespace {

uint32_t counters_of(const uint8_t* rdram, uint32_t game) {
    return uint32_t{guest::read_u8(rdram, game + tribal::rescued_counter)} << 16 |
           uint32_t{guest::read_u8(rdram, game + tribal::lost_counter)} << 8 |
           guest::read_u8(rdram, game + tribal::remaining_counter);
}

void write_counters(uint8_t* rdram, uint32_t game, int rescued, int lost, int remaining) {
    guest::write_u8(rdram, game + tribal::rescued_counter, static_cast<uint8_t>(rescued));
    guest::write_u8(rdram, game + tribal::lost_counter, static_cast<uint8_t>(lost));
    guest::write_u8(rdram, game + tribal::remaining_counter, static_cast<uint8_t>(remaining));
}

// Nothing the merge depends on changed since the entry was written for this level.
bool unchanged(const TribalReconciliation& entry, const uint8_t* rdram, uint32_t game, uint32_t region,
               uint32_t level, uint32_t tribal_index, int32_t total, bool complete) {
    if (entry.game != game || entry.region != region ||
        entry.metadata_revision != save_metadata.metadata_revision ||
        entry.tribal_option_revision != tribal_option_revision() || entry.counters != counters_of(rdram, game) ||
        entry.total != total || entry.complete != complete) {
        return false;
    }
    const uint16_t rescued = guest::read_u16(rdram, tribal::rescued_mask_at(game, level));
    const uint16_t lost = guest::read_u16(rdram, tribal::lost_mask_at(game, level));
    if (rescued != entry.rescued[level] || lost != entry.lost[level]) return false;
    return !complete || (rescued >> tribal_index & 1u) != 0;
}

} // namespace

void reconcile_tribals(uint8_t* rdram, uint32_t region, int32_t level, uint32_t tribal_index) {
    if (region >= tribal::region_count || !persistent_tribal_rescues()) return;
    const auto game = tribal::current_game_record(rdram, tribal::game_readable);
    if (!game) return;

    std::lock_guard lock(metadata_mutex);
    GameBinding* binding = active_binding(rdram);
    if (binding == nullptr) return;
    TribalReconciliation& entry = tribal_reconciliation[binding - save_metadata.bindings.data()];

    const auto totals = tribal::read_totals(rdram);
    const int32_t total = totals ? std::max<int32_t>(totals->per_region[region], 0) : 0;
    const bool complete = total > 0 && guest::read_u8(rdram, tribal::region_rescued_at(*game, region)) == total;

    if (level >= 0 && level < static_cast<int32_t>(tribal::level_count) &&
        unchanged(entry, rdram, *game, region, static_cast<uint32_t>(level), tribal_index, total, complete)) {
        return;
    }

    const bool current_region = guest::read_u16(rdram, globals::current_region) == region;
    bool binding_changed = false;
    int rescued_tally = 0;
    int lost_tally = 0;
    for (uint32_t i = 0; i < tribal::level_count; ++i) {
        uint16_t& saved = binding->metadata.rescue_words[tribal::rescue_word_index(region, i)];
        uint16_t merged = saved | guest::read_u16(rdram, tribal::rescued_mask_at(*game, i));
        uint16_t lost = 0;
        if (complete && static_cast<int32_t>(i) == level) {
            merged |= static_cast<uint16_t>(1u << tribal_index);
        } else if (!complete) {
            lost = static_cast<uint16_t>(~merged & guest::read_u16(rdram, tribal::lost_mask_at(*game, i)));
            lost_tally += std::popcount(lost);
        }
        if (current_region && merged != saved) {
            saved = merged;
            binding_changed = true;
        }
        guest::write_u16(rdram, tribal::rescued_mask_at(*game, i), merged);
        guest::write_u16(rdram, tribal::lost_mask_at(*game, i), lost);
        entry.rescued[i] = merged;
        entry.lost[i] = lost;
        rescued_tally += std::popcount(merged);
    }
    if (total != 0) {
        if (complete) {
            write_counters(rdram, *game, total, 0, 0);
        } else {
            const int rescued = std::min(rescued_tally, total);
            const int lost = std::min(total - rescued, lost_tally);
            write_counters(rdram, *game, rescued, lost, total - rescued - lost);
        }
    }
    if (binding_changed && binding->slot >= 0) {
        save_metadata.slots[binding->slot] = binding->metadata;
        persist_locked();
    }
    entry.game = *game;
    entry.region = region;
    entry.metadata_revision = save_metadata.metadata_revision;
    entry.tribal_option_revision = tribal_option_revision();
    entry.counters = counters_of(rdram, *game);
    entry.total = total;
    entry.complete = complete;
}

} // namespace dwg::modernization

namespace {

namespace mod = dwg::modernization;
namespace guest = dwg::guest;
namespace tribal = dwg::modernization::tribal;

constexpr uint32_t tribal_index_word = 0x18; // in the status routines' frames
constexpr uint32_t status_word = 0x1C;
constexpr uint32_t rescued_status = 1;

// The Tribal index the frame word at sp + `word` holds; empty when the word is unreadable.
std::optional<uint32_t> frame_word(const uint8_t* rdram, const recomp_context* ctx, uint32_t word) {
    const auto address = static_cast<uint32_t>(ctx->r29) + word;
    if (!guest::valid(address, 4, 4)) return std::nullopt;
    return guest::read_u32(rdram, address);
}

} // namespace

extern "C" void dwg_restore_persistent_tribals(uint8_t* rdram, recomp_context* ctx) {
    const auto level_record = static_cast<uint32_t>(ctx->r2);
    if (!guest::valid(level_record, tribal::level_readable)) return;
    const auto index = frame_word(rdram, ctx, tribal_index_word);
    if (!index) return;
    const uint32_t level = guest::read_u8(rdram, level_record + tribal::level_id);
    if (level >= tribal::level_count) return; // no level, or one the game keeps no masks for
    mod::reconcile_tribals(rdram, guest::read_u8(rdram, level_record + tribal::level_region),
                           static_cast<int32_t>(level), *index & 0xFu);
}

extern "C" void dwg_restore_tribal_region(uint8_t* rdram) {
    mod::reconcile_tribals(rdram, guest::read_u16(rdram, mod::globals::current_region), -1, 0);
}

extern "C" void dwg_record_tribal_rescue(uint8_t* rdram, recomp_context* ctx) {
    const auto status = frame_word(rdram, ctx, status_word);
    const auto index = frame_word(rdram, ctx, tribal_index_word);
    if (!status || *status != rescued_status || !index) return;
    const uint32_t tribal_index = *index & 0xFu;
    const auto level_record = tribal::current_level_record(rdram);
    if (!level_record) return;
    const uint32_t level = guest::read_u8(rdram, *level_record + tribal::level_id);
    if (level >= tribal::level_count) return;
    const auto game = tribal::current_game_record(rdram, tribal::rescued_masks + 2 * level + 2);
    if (!game || (guest::read_u16(rdram, tribal::rescued_mask_at(*game, level)) >> tribal_index & 1u) == 0) return;
    const uint32_t region = guest::read_u16(rdram, mod::globals::current_region);
    if (!mod::persistent_tribal_rescues() || region >= tribal::region_count) return;

    std::lock_guard lock(mod::metadata_mutex);
    mod::GameBinding* binding = mod::active_binding(rdram);
    if (binding == nullptr) return;
    uint16_t& recorded = binding->metadata.rescue_words[tribal::rescue_word_index(region, level)];
    const auto bit = static_cast<uint16_t>(1u << tribal_index);
    if ((recorded & bit) != 0) return;
    recorded |= bit;
    if (binding->slot >= 0) {
        mod::save_metadata.slots[binding->slot] = binding->metadata;
        mod::persist_locked();
    }
}

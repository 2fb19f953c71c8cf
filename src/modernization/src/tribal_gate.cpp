// The relaxed final gate: opens once final_tribal_requirement percent of all Tribals are rescued,
// counting the save slot's recorded rescues too, and stays open for that slot afterwards.

#include "modernization/tribal_hooks.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <mutex>

#include "modernization/game_bindings.hpp"
#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/guidance_text.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/tribal_records.hpp"

namespace {

namespace mod = dwg::modernization;
namespace guest = dwg::guest;
namespace tribal = dwg::modernization::tribal;

void write_tribals_line(uint8_t* rdram, int rescued, int required) {
    char line[40];
    std::snprintf(line, sizeof line, "TRIBALS %d/%d", rescued, required);
    mod::append_debug_hud_line(rdram, line, mod::guidance_style_info);
}

// The rescued Tribals of every region: the game record's masks of the current region and the
// binding's recorded rescues (when persistent rescues are on), each region at least the game's own
// count of it and at most its total.
int rescued_tribals(const uint8_t* rdram, uint32_t game, const tribal::Totals& totals, const mod::GameBinding* binding) {
    const bool recorded = binding != nullptr && mod::persistent_tribal_rescues();
    const uint32_t current_region = guest::read_u16(rdram, mod::globals::current_region);
    int count = 0;
    for (uint32_t region = 0; region < tribal::region_count; ++region) {
        int raw = 0;
        for (uint32_t level = 0; level < tribal::level_count; ++level) {
            uint16_t mask = recorded ? binding->metadata.rescue_words[tribal::rescue_word_index(region, level)] : 0;
            if (region == current_region) mask |= guest::read_u16(rdram, tribal::rescued_mask_at(game, level));
            raw += std::popcount(mask);
        }
        raw = std::max<int>(raw, guest::read_u8(rdram, tribal::region_rescued_at(game, region)));
        count += std::min<int>(raw, std::max<int>(totals.per_region[region], 0));
    }
    return count;
}

} // namespace

extern "C" void dwg_override_final_tribal_gate(uint8_t* rdram, recomp_context* ctx) {
    if (ctx->r2 != 0) return;
    std::lock_guard lock(mod::metadata_mutex);
    mod::GameBinding* binding = mod::active_binding(rdram);
    if (binding != nullptr && binding->metadata.final_gate_unlocked) {
        ctx->r2 = 1;
        return;
    }
    const int percent = static_cast<int>(mod::final_tribal_requirement());
    const auto totals = tribal::read_totals(rdram);
    const auto counted = totals ? tribal::all_tribals(*totals) : std::nullopt;
    if (!counted) return;
    const int all = *counted;
    const int required = percent == 100 ? all : mod::required_tribal_count(all, mod::final_tribal_requirement());
    if (all <= 0 || required <= 0) return;

    const auto game = tribal::current_game_record(rdram, tribal::game_readable);
    if (!game) {
        write_tribals_line(rdram, 0, required);
        return;
    }
    const int rescued = rescued_tribals(rdram, *game, *totals, binding);
    write_tribals_line(rdram, rescued, required);
    if (percent >= 100 || rescued < required) return;
    ctx->r2 = 1;
    if (binding != nullptr && !binding->metadata.final_gate_unlocked) {
        binding->metadata.final_gate_unlocked = true;
        if (binding->slot >= 0) {
            mod::save_metadata.slots[binding->slot] = binding->metadata;
            mod::persist_locked();
        }
    }
}

#include "guest_memory/guest_memory.hpp"
#include "modernization/tribal_classifier.hpp"
#include "native_hud/hud_draw.hpp"
#include "native_hud/hud_resources.hpp"
#include "native_hud/native_data.hpp"
#include "native_hud/room_counters.hpp"

#include <bit>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t current_level_pointer = 0x800FB118u;
constexpr uint32_t current_game_pointer = 0x800FD7D4u;
constexpr uint32_t object_list_word = 0x800A38E4u;
constexpr uint32_t object_count_word = 0x800FE9F0u;
constexpr uint32_t placement_list_words = 0x800F2CD8u; // two addresses, then two byte lengths
constexpr uint32_t most_objects = 0x200000u;
constexpr uint32_t longest_placement_list = 0x2FF0u;
constexpr uint32_t shortest_record = 10u;
constexpr uint32_t shortest_award_record = 20u;
constexpr uint32_t tribal_icon_item = 46u;
constexpr uint32_t collectible_keys = 18u;

// Usable with every byte up to `address + (8 MiB − 1 − max_offset)`, i.e. its offset at most
// `max_offset`.
bool usable_to(uint32_t address, uint32_t max_offset, uint32_t alignment = 1) {
    return guest::valid(address, guest::rdram_size - max_offset, alignment);
}

void add(native_data::PickupSet& to, const native_data::PickupSet& from) {
    to.keys |= from.keys;
    to.parts |= from.parts;
    to.gizmet_parts |= from.gizmet_parts;
}

// Bit i of `mask` for every Tribal index living in the object list; false on any unreadable entry.
bool scan_tribals(const uint8_t* rdram, uint32_t list, uint32_t count, uint16_t& mask) {
    if (count > most_objects) return false;
    if (count != 0 && !guest::valid(list, 4 * count, 4)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t object = guest::read_u32(rdram, list + 4 * i);
        if (!usable_to(object, 0x7FFF94u, 4)) return false;
        const uint32_t definition = guest::read_u32(rdram, object + 0x68);
        if (!usable_to(definition, 0x7FFF9Bu, 4)) return false;
        if (modernization::is_tribal_actor_type(guest::read_u16(rdram, definition + 0x2C))) {
            mask = static_cast<uint16_t>(mask | 1u << (guest::read_u8(rdram, definition + 0x64) & 0xFu));
        }
    }
    return true;
}

// The pickups of one placement list; false on a fault (a list or record cut short).
bool scan_placements(const uint8_t* rdram, uint32_t list, uint32_t length, const native_data::Definitions& d,
                     native_data::PickupSet& found) {
    if (length == 0) return true;
    if (length > longest_placement_list || length < shortest_record || !guest::valid(list, length, 2)) return false;
    for (uint32_t offset = 0; offset < length;) {
        const uint32_t remaining = length - offset;
        if (remaining < shortest_record) return false;
        const uint32_t record = list + offset;
        const uint32_t size = guest::read_u8(rdram, record + 2);
        if (size < shortest_record || size % 2 != 0 || size > remaining) return false;
        const uint16_t type = guest::read_u16(rdram, record);
        if (type < d.actor_pickups.size()) {
            const native_data::ActorPickups& actor = d.actor_pickups[type];
            add(found, actor.pickups);
            if (actor.kind != 0) {
                if (size < shortest_award_record) return false;
                if (actor.kind == 2) {
                    add(found, d.chest_awards[guest::read_u8(rdram, record + 10)]);
                } else {
                    add(found, d.route_awards[guest::read_u8(rdram, record + 14)]);
                }
            }
        }
        offset += size;
    }
    return true;
}

} // namespace

RoomCounters read_counters(const uint8_t* rdram, uint32_t character) {
    RoomCounters rc;
    if (usable_to(character, 0x7FFFECu, 2)) {
        const int16_t tokens = guest::read_s16(rdram, character + 0x12);
        if (tokens >= 0 && tokens <= 32000) {
            rc.tokens = tokens;
            rc.tokens_valid = true;
        }
    }
    const uint32_t level = guest::read_u32(rdram, current_level_pointer);
    const uint32_t game = guest::read_u32(rdram, current_game_pointer);
    if (!usable_to(level, 0x7FFEFCu) || !usable_to(game, 0x7FFEA4u, 2)) return rc;
    const uint32_t level_id = guest::read_u8(rdram, level + 0x103);
    if (level_id > 63) return rc;
    const uint32_t list = guest::read_u32(rdram, object_list_word);
    const uint32_t count = guest::read_u32(rdram, object_count_word);
    TribalMetadata& cache = tribal_metadata();
    const bool same_key = cache.valid && cache.rdram == rdram && cache.level_record == level &&
                          cache.object_list == list && cache.object_count == count;
    if (!same_key) {
        cache = TribalMetadata{true, rdram, level, list, count, 0, false};
        uint16_t mask = 0;
        if (!scan_tribals(rdram, list, count, mask)) return rc;
        cache.mask = mask;
        cache.complete = true;
    }
    if (!cache.complete) return rc;
    const uint32_t rescued = guest::read_u16(rdram, game + 0x5C + 2 * level_id);
    const uint32_t lost = guest::read_u16(rdram, game + 0xDC + 2 * level_id);
    const uint32_t mask = cache.mask;
    rc.tribals = std::popcount(mask);
    rc.rescued = std::popcount(rescued & mask);
    rc.missing = std::popcount(~rescued & mask);
    rc.lost = std::popcount(~rescued & mask & lost);
    rc.tribals_valid = true;
    return rc;
}

AreaPickups read_area_pickups(const uint8_t* rdram, uint32_t character) {
    const uint32_t game = guest::read_u32(rdram, current_game_pointer);
    if (!usable_to(game, 0x7FFFCAu) || !usable_to(character, 0x7FFF97u)) return {};
    const std::array<uint32_t, 2> lists = {guest::read_u32(rdram, placement_list_words),
                                           guest::read_u32(rdram, placement_list_words + 4)};
    const std::array<uint32_t, 2> lengths = {guest::read_u32(rdram, placement_list_words + 8),
                                             guest::read_u32(rdram, placement_list_words + 12)};
    const uint16_t level = guest::read_u16(rdram, hud_words::current_level);
    AreaMetadata& cache = area_metadata();
    const bool same_key = cache.valid && cache.rdram == rdram && cache.lists == lists && cache.lengths == lengths &&
                          cache.level == level;
    if (!same_key) {
        const native_data::Definitions& d = native_data::get();
        native_data::PickupSet found;
        bool complete = scan_placements(rdram, lists[0], lengths[0], d, found) &&
                        scan_placements(rdram, lists[1], lengths[1], d, found);
        if (complete && level == d.event_reward_level) add(found, d.event_reward);
        if (!complete) found = {};
        cache = AreaMetadata{true, rdram, lists, lengths, level, found.parts, found.keys, found.gizmet_parts, complete};
    }
    if (!cache.complete) return {cache.parts, cache.keys, cache.gizmet_parts, false};
    const uint32_t parts_collected =
        guest::read_u8(rdram, game + 0x34) | (guest::read_u8(rdram, game + 0x35) & 0xFu) << 8;
    AreaPickups ap{static_cast<uint16_t>(cache.parts & ~parts_collected), cache.keys, cache.gizmet_parts, true};
    for (uint32_t k = 0; k < collectible_keys; ++k) {
        if ((guest::read_u8(rdram, character + 0x66 + k / 8) & (0x80u >> (k % 8))) != 0) ap.keys &= ~(1u << k);
    }
    ap.gizmet_parts = static_cast<uint8_t>(ap.gizmet_parts & ~((guest::read_u8(rdram, game + 0x35) >> 4) & 7u));
    return ap;
}

uint32_t read_tribal_icon(const uint8_t* rdram, int index) {
    if (index < 0 || guest::read_u8(rdram, hud_words::item_loaded + tribal_icon_item) == 0) return 0;
    const uint32_t object = guest::read_u32(rdram, hud_words::item_objects + 4 * tribal_icon_item);
    if (!guest::valid(object, 0x14, 4) || index >= guest::read_s16(rdram, object + 2)) return 0;
    const uint32_t list = guest::read_u32(rdram, object + 16);
    const auto i = static_cast<uint32_t>(index);
    if (!guest::valid(list, 4 * (i + 1), 4)) return 0;
    return guest::read_u32(rdram, list + 4 * i);
}

} // namespace dwg::hud

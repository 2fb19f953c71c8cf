#include "modernization/game_state.hpp"

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::modernization {

namespace g = globals;

namespace {

// A player whose records cannot be followed counts as driven by a cinematic, which keeps the
// gameplay hooks idle instead of acting on unknown data.
bool player_in_cinematic(const uint8_t* rdram, uint32_t player_object) {
    if (!guest::valid(player_object, g::object_readable, 4)) return true;
    const uint32_t record = guest::read_u32(rdram, player_object + g::object_controller);
    if (!guest::valid(record, g::player_readable, 4)) return true;
    return guest::read_u32(rdram, record + g::player_cinematic_control) != 0;
}

} // namespace

bool cinematic_active(const uint8_t* rdram) {
    for (uint32_t word : g::cinematic_words) {
        if (guest::read_u32(rdram, word) != 0) return true;
    }
    const uint32_t count = guest::read_u32(rdram, g::player_count);
    if (count > g::max_players) return true;
    if (count == 0) return false;
    const uint32_t list = guest::read_u32(rdram, g::player_list);
    if (!guest::valid(list, 4 * count, 4)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        if (player_in_cinematic(rdram, guest::read_u32(rdram, list + 4 * i))) return true;
    }
    return false;
}

bool game_flag(const uint8_t* rdram, uint32_t game_record, uint32_t flag) {
    const uint32_t byte_address = game_record + g::game_flags + flag / 8;
    if (!guest::valid(byte_address, 1)) return false;
    return (guest::read_u8(rdram, byte_address) >> (flag & 7u)) & 1u;
}

SequenceKind current_sequence_kind(const uint8_t* rdram) {
    if (guest::read_u8(rdram, g::frontend_mode) == g::frontend_travel) return SequenceKind::travel;
    const uint32_t game = guest::read_u32(rdram, g::current_game);
    if (!guest::valid(game, 1)) return SequenceKind::none;
    if (game_flag(rdram, game, g::flag_landing_sequence) || game_flag(rdram, game, g::flag_landing_sequence_alt)) {
        return SequenceKind::landing;
    }
    return SequenceKind::none;
}

dazaredovir::AudioActivity audio_activity(const uint8_t* rdram) {
    if (guest::read_u8(rdram, g::idle_guard_byte) != 0) return activity::idle;
    if (guest::read_u8(rdram, g::pause_byte) != 0) return activity::paused;
    if (guest::read_u32(rdram, g::gameplay_mode_word) != 0 || guest::read_u8(rdram, g::frontend_mode) != g::frontend_gameplay) {
        return activity::outside_gameplay;
    }
    if (cinematic_active(rdram)) return activity::cinematic;
    return activity::gameplay;
}

} // namespace dwg::modernization

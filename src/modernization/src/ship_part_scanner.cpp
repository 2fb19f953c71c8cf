#include "modernization/ship_part_scanner.hpp"

#include "modernization/game_globals.hpp"
#include "modernization/game_state.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/guidance_text.hpp"
#include "modernization/options.hpp"

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

namespace dwg::modernization {

namespace ship_parts {
namespace {

namespace g = globals;

constexpr uint32_t next_character = 0x800A3260u; // s16
constexpr uint32_t level_readable = 0x104;
constexpr uint32_t level_id = 0x103;             // u8 of the level record, 255 = none
constexpr uint32_t game_readable = 0x36;
constexpr uint32_t object_position = 0x0C;       // f32 x, y, z

// Collectable definition and object.
constexpr uint32_t definition_readable = 8;
constexpr uint32_t definition_class = 4; // u8 0, u8 4: a ship part
constexpr uint32_t definition_type = 5;
constexpr uint32_t definition_flag = 6;
constexpr uint32_t definition_spare = 7;
constexpr uint32_t collectable_readable = 0x8C;
constexpr uint32_t collectable_live = 0x88; // word, non-zero while the collectable is in play
constexpr uint8_t first_part_flag = 32;

// The first player object and its player record.
constexpr uint32_t player_object_readable = 0x170;
constexpr uint32_t player_record_readable = 0x106;
constexpr uint32_t player_heading = 0x104; // u16, 65,536 per turn

constexpr uint32_t last_character = 2;
constexpr float near_squared = 62500.0f;
constexpr float mid_squared = 640000.0f;
constexpr float radians_to_turn_units = 10430.378f;

thread_local ShipPartScannerState scanner;

struct Position {
    float x = 0, y = 0, z = 0;
};

bool finite(const Position& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Position position_of(const uint8_t* rdram, uint32_t object) {
    return {guest::read_f32(rdram, object + object_position), guest::read_f32(rdram, object + object_position + 4),
            guest::read_f32(rdram, object + object_position + 8)};
}

// The current level id, 255 when the level pointer fails the rule.
uint8_t current_level(const uint8_t* rdram) {
    const std::optional<uint32_t> level = guest::read_pointer(rdram, g::current_level, level_readable);
    return level ? guest::read_u8(rdram, *level + level_id) : uint8_t{255};
}

void empty_for_level(ShipPartScannerState& state, uint8_t level) {
    for (TrackedShipPart& entry : state.tracked) entry = TrackedShipPart{};
    state.level = level;
    state.audio_target = 255;
    state.audio_countdown = 0;
}

void advance(ShipPartScannerState& state) {
    if (++state.frame == 0) reset_ship_part_scanner_entries(state);
}

void silence(ShipPartScannerState& state) {
    state.audio_target = 255;
    state.audio_countdown = 0;
}

bool unlocked(const uint8_t* rdram, uint32_t game, uint8_t kind) {
    switch (kind) {
    case 0:
    case 4: return true;
    case 1: return game_flag(rdram, game, 95);
    case 2: return game_flag(rdram, game, 89);
    case 3: return game_flag(rdram, game, 88);
    default: return false;
    }
}

bool reachable_by(const ShipPartObjective& row, int32_t character) {
    return character >= 0 && character <= static_cast<int32_t>(last_character) && (row.character_mask >> character & 1u) != 0;
}

bool idle(const uint8_t* rdram, ShipPartScanner mode, uint8_t level) {
    return mode == ShipPartScanner::off || level == 255 || guest::read_u8(rdram, g::frontend_mode) != g::frontend_gameplay ||
           guest::read_u32(rdram, g::gameplay_mode_word) != 0 || guest::read_u8(rdram, g::pause_byte) != 0 ||
           guest::read_u8(rdram, g::idle_guard_byte) != 0 || guest::read_u8(rdram, g::health_guard_byte) != 0 ||
           guest::read_u32(rdram, g::recharge_guard_word) != 0 || cinematic_active(rdram);
}

struct Player {
    Position position;
    uint16_t heading = 0;
    uint32_t game = 0;
};

std::optional<Player> first_player(const uint8_t* rdram) {
    if (guest::read_u32(rdram, g::player_count) == 0) return std::nullopt;
    const std::optional<uint32_t> list = guest::read_pointer(rdram, g::player_list, 4);
    if (!list) return std::nullopt;
    const uint32_t object = guest::read_u32(rdram, *list);
    if (!guest::valid(object, player_object_readable)) return std::nullopt;
    const std::optional<uint32_t> game = guest::read_pointer(rdram, g::current_game, game_readable);
    if (!game) return std::nullopt;
    const Position position = position_of(rdram, object);
    if (!finite(position)) return std::nullopt;
    const uint32_t record = guest::read_u32(rdram, object + g::object_controller);
    if (!guest::valid(record, player_record_readable)) return std::nullopt;
    return Player{position, guest::read_u16(rdram, record + player_heading), *game};
}

const char* distance_class(float squared) {
    return squared <= near_squared ? "NEAR" : squared <= mid_squared ? "MID" : "FAR";
}

int32_t ping_interval(float squared) { return squared <= near_squared ? 15 : squared <= mid_squared ? 30 : 60; }

const char* arrow(const Player& player, const TrackedShipPart& target) {
    const float dx = target.x - player.position.x;
    const float dz = target.z - player.position.z;
    if (std::hypot(dx, dz) < 0.001f) return "<>";
    const long turn = std::lroundf(std::atan2(dx, dz) * radians_to_turn_units);
    const auto d = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(turn) + player.heading - 0x8000u));
    if (d >= -0x2000 && d <= 0x2000) return "^^";
    return d < 0 ? ">>" : "<<";
}

const char* characters_of(uint8_t mask) {
    switch (mask) {
    case 1: return "SAYLA";
    case 2: return "CORRA";
    case 3: return "CORRA OR SAYLA";
    case 4: return "PELLAM";
    default: return "ANOTHER CHARACTER";
    }
}

// What the next missing part needs, when none is in reach.
void write_hint(uint8_t* rdram, uint32_t game, int32_t character) {
    int best_priority = 4;
    const ShipPartObjective* best = nullptr;
    for (const ShipPartObjective& row : ship_part_objectives) {
        if (game_flag(rdram, game, row.flag)) continue;
        int priority = 0;
        if (!reachable_by(row, character) || row.kind > 4) priority = 3;
        else if (row.kind == 4) priority = 1;
        else if (row.kind != 0) priority = unlocked(rdram, game, row.kind) ? 0 : 2;
        if (priority < best_priority) {
            best_priority = priority;
            best = &row;
        }
    }
    if (best == nullptr) return;
    const std::string name = best->name;
    switch (best_priority) {
    case 3:
        append_debug_hud_line(rdram, "SCAN " + name + " | NEED " + characters_of(best->character_mask), guidance_style_alert);
        break;
    case 2: append_debug_hud_line(rdram, "SCAN " + name + " | NEED " + best->need, guidance_style_alert); break;
    case 1:
        append_debug_hud_line(rdram, "SCAN " + name + " | MAP " + best->map, guidance_style_info);
        append_debug_hud_line(rdram, std::string("NEED ") + best->need + " -> " + best->talk_label, guidance_style_alert);
        break;
    default:
        if (best->talk != 0)
            append_debug_hud_line(rdram, "SCAN " + name + " | TALK " + best->talk_label, guidance_style_alert);
        else
            append_debug_hud_line(rdram, "SCAN " + name + " | " + best->map, guidance_style_alert);
        break;
    }
}

bool visual(ShipPartScanner mode) { return mode == ShipPartScanner::visual || mode == ShipPartScanner::audio_visual; }
bool audible(ShipPartScanner mode) { return mode == ShipPartScanner::audio || mode == ShipPartScanner::audio_visual; }

} // namespace
} // namespace ship_parts

ShipPartScannerState& ship_part_scanner_state() { return ship_parts::scanner; }

void reset_ship_part_scanner_entries(ShipPartScannerState& state) {
    for (TrackedShipPart& entry : state.tracked) entry = TrackedShipPart{};
    state.frame = 1;
}

} // namespace dwg::modernization

namespace dwg::modernization::ship_parts {

// The hooks keep C linkage; defined here so that their bodies see this file's helpers first.
extern "C" void dwg_track_ship_part_collectable(uint8_t* rdram, recomp_context* ctx) {
    if (ship_part_scanner() == ShipPartScanner::off) return;
    const auto definition = static_cast<uint32_t>(ctx->r20);
    const auto object = static_cast<uint32_t>(ctx->r9);
    if (!guest::valid(definition, definition_readable)) return;
    if (guest::read_u8(rdram, definition + definition_class) != 0 || guest::read_u8(rdram, definition + definition_type) != 4 ||
        guest::read_u8(rdram, definition + definition_spare) != 0)
        return;
    if (!guest::valid(object, collectable_readable) || guest::read_u32(rdram, object + collectable_live) == 0) return;
    const uint8_t flag = guest::read_u8(rdram, definition + definition_flag);
    if (flag < first_part_flag || flag >= first_part_flag + ship_part_count) return;
    const uint8_t level = current_level(rdram);
    if (level == 255) return;
    const std::optional<uint32_t> game = guest::read_pointer(rdram, globals::current_game, game_readable);
    if (!game || game_flag(rdram, *game, flag)) return;
    const Position position = position_of(rdram, object);
    if (!finite(position)) return;

    if (level != scanner.level) empty_for_level(scanner, level);
    scanner.tracked[flag - first_part_flag] = {level, object, position.x, position.y, position.z, scanner.frame};
}

extern "C" int dwg_update_ship_part_scanner(uint8_t* rdram, recomp_context*) {
    const ShipPartScanner mode = ship_part_scanner();
    const uint8_t level = current_level(rdram);
    if (level != scanner.level) empty_for_level(scanner, level);
    if (idle(rdram, mode, level)) {
        silence(scanner);
        advance(scanner);
        return 0;
    }
    const std::optional<Player> player = first_player(rdram);
    if (!player) {
        advance(scanner);
        return 0;
    }

    const int32_t character = guest::read_s16(rdram, next_character);
    const ShipPartObjective* target_row = nullptr;
    const TrackedShipPart* target = nullptr;
    float nearest = FLT_MAX;
    for (uint32_t row = 0; row < ship_part_count; ++row) {
        const ShipPartObjective& objective = ship_part_objectives[row];
        const TrackedShipPart& entry = scanner.tracked[row];
        if (entry.level != level || entry.frame != scanner.frame) continue;
        if (game_flag(rdram, player->game, objective.flag) || !reachable_by(objective, character)) continue;
        if (!unlocked(rdram, player->game, objective.kind)) continue;
        const float dx = entry.x - player->position.x, dy = entry.y - player->position.y, dz = entry.z - player->position.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        if (std::isfinite(squared) && squared < nearest) {
            nearest = squared;
            target_row = &objective;
            target = &entry;
        }
    }

    int sound = 0;
    if (target == nullptr) {
        silence(scanner);
        if (visual(mode)) write_hint(rdram, player->game, character);
    } else {
        if (visual(mode)) {
            append_debug_hud_line(rdram,
                                  std::string("SCAN ") + arrow(*player, *target) + " " + target_row->name + " " +
                                      distance_class(nearest),
                                  guidance_style_alert);
        }
        if (!audible(mode)) {
            silence(scanner);
        } else if (target_row->flag != scanner.audio_target || scanner.audio_countdown == 0) {
            scanner.audio_target = target_row->flag;
            scanner.audio_countdown = ping_interval(nearest);
            sound = ship_part_ping_sound;
        } else {
            --scanner.audio_countdown;
        }
    }
    advance(scanner);
    return sound;
}

} // namespace dwg::modernization::ship_parts

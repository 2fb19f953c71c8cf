// The ship-part scanner on a fake world: collectables reporting themselves each frame, the first
// player, the game record's flags and the debug-text buffer. The ping cadence by distance class,
// the direction arrow, the guidance and hint lines with their styles, what collected parts and the
// idle guards do, and pointers outside guest memory.

#include <gtest/gtest.h>

#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"
#include "modernization/ship_part_scanner.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ship_part_scanner_test {

namespace guest = dwg::guest;
namespace g = dwg::modernization::globals;
using namespace dwg::modernization;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t level_record = 0x80300000u;
constexpr uint32_t game_record = 0x80310000u;
constexpr uint32_t player_list = 0x80320000u;
constexpr uint32_t player_object = 0x80330000u;
constexpr uint32_t player_record = 0x80340000u;
constexpr uint32_t definitions = 0x80350000u;
constexpr uint32_t collectables = 0x80360000u;
constexpr uint32_t next_character = 0x800A3260u;
constexpr uint8_t level = 7;

using Line = std::pair<std::string, uint8_t>; // text, style

void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }

void set_game_flag(uint32_t flag, bool on = true) {
    const uint32_t address = game_record + 0x30 + flag / 8;
    const uint8_t byte = guest::read_u8(memory().rdram(), address);
    memory().store_byte(address, static_cast<uint8_t>(on ? byte | 1u << (flag & 7) : byte & ~(1u << (flag & 7))));
}

class ShipPartScannerTest : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        ship_part_scanner_state() = ShipPartScannerState{};
        set_ship_part_scanner(ShipPartScanner::audio);
        set_guidance_text(true);
        memory().store_word(g::current_level, level_record);
        memory().store_byte(level_record + 0x103, level);
        memory().store_word(g::current_game, game_record);
        memory().store_byte(g::frontend_mode, g::frontend_gameplay);
        memory().store_word(g::player_count, 1);
        memory().store_word(g::player_list, player_list);
        memory().store_word(player_list, player_object);
        memory().store_word(player_object + 0x68, player_record);
        memory().store_half(player_record + 0x104, 0x8000); // facing +z
        memory().store_half(next_character, 0);
        memory().store_word(g::debug_text_cursor, g::debug_text_first);
        place_player(0, 0, 0);
    }
    void TearDown() override {
        set_ship_part_scanner(ShipPartScanner::off);
        set_guidance_text(false);
    }

    uint8_t* rdram() { return memory().rdram(); }

    void place_player(float x, float y, float z) {
        store_float(player_object + 0x0C, x);
        store_float(player_object + 0x10, y);
        store_float(player_object + 0x14, z);
    }
    // The collectable of a row, reporting itself while the game updates it.
    void place_part(uint32_t row, float x, float y, float z) {
        const uint32_t definition = definitions + 0x10 * row;
        const uint32_t object = collectables + 0x100 * row;
        memory().store_byte(definition + 4, 0);
        memory().store_byte(definition + 5, 4);
        memory().store_byte(definition + 6, static_cast<uint8_t>(32 + row));
        memory().store_byte(definition + 7, 0);
        memory().store_word(object + 0x88, 1);
        store_float(object + 0x0C, x);
        store_float(object + 0x10, y);
        store_float(object + 0x14, z);
        reporting.push_back(row);
    }
    void track(uint32_t row) {
        GuestContext ctx;
        ctx.set("s4", definitions + 0x10 * row).set("t1", collectables + 0x100 * row);
        dwg_track_ship_part_collectable(rdram(), ctx.get());
    }
    // One game frame: each placed collectable reports, then the scanner updates.
    int frame() {
        for (uint32_t row : reporting) track(row);
        GuestContext ctx;
        return dwg_update_ship_part_scanner(rdram(), ctx.get());
    }
    std::vector<Line> lines() {
        std::vector<Line> found;
        const uint32_t end = memory().load_word(g::debug_text_cursor);
        for (uint32_t at = g::debug_text_first; at < end;) {
            std::string text;
            for (uint32_t c = at + 18; guest::read_u8(rdram(), c) != 0; ++c) text += static_cast<char>(guest::read_u8(rdram(), c));
            found.emplace_back(text, guest::read_u8(rdram(), at + 15));
            at += 18 + static_cast<uint32_t>(text.size()) + 1;
        }
        return found;
    }
    void clear_lines() { memory().store_word(g::debug_text_cursor, g::debug_text_first); }

    std::vector<uint32_t> reporting;
};

TEST_F(ShipPartScannerTest, TheLabelsAreUpperCaseAndShortAndEmptyWhereNothingIsNeeded) {
    for (uint32_t row = 0; row < ship_part_count; ++row) {
        SCOPED_TRACE(row);
        const ShipPartObjective& objective = ship_part_objectives[row];
        EXPECT_EQ(objective.flag, 32 + row);
        for (const char* label : {objective.name, objective.map, objective.need, objective.talk_label}) {
            EXPECT_LE(std::strlen(label), 17u) << label;
            for (const char* c = label; *c != 0; ++c) EXPECT_FALSE(*c >= 'a' && *c <= 'z') << label;
        }
        EXPECT_GT(std::strlen(objective.name), 0u);
        EXPECT_GT(std::strlen(objective.map), 0u);
        const bool no_need = row == 6 || row == 7 || row == 9;
        EXPECT_EQ(std::strlen(objective.need) == 0, no_need);
        EXPECT_EQ(std::strlen(objective.talk_label) == 0, no_need || row == 8 || row == 10);
    }
    const uint8_t rows[][4] = {{32, 7, 4, 2}, {33, 7, 2, 3}, {34, 7, 1, 1}, {35, 1, 4, 2}, {36, 1, 4, 2}, {37, 3, 4, 4},
                               {38, 1, 0, 0}, {39, 2, 0, 0}, {40, 4, 1, 0}, {41, 1, 0, 0}, {42, 7, 1, 0}, {43, 7, 3, 1}};
    for (uint32_t row = 0; row < ship_part_count; ++row) {
        const ShipPartObjective& o = ship_part_objectives[row];
        EXPECT_EQ((std::vector<uint8_t>{o.flag, o.character_mask, o.kind, o.talk}),
                  (std::vector<uint8_t>(rows[row], rows[row] + 4)))
            << row;
    }
}

TEST_F(ShipPartScannerTest, PingsFasterTheCloserThePartAndKeepsItsCountdownWhenMoving) {
    place_part(0, 0, 0, 200); // NEAR: every 16th update
    EXPECT_EQ(frame(), ship_part_ping_sound);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(frame(), 0) << i;
    EXPECT_EQ(frame(), ship_part_ping_sound);

    // 500 units away (MID): the running countdown goes on, the next ping starts the longer one.
    place_player(0, 0, -300);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(frame(), 0) << i;
    EXPECT_EQ(frame(), ship_part_ping_sound);
    EXPECT_EQ(ship_part_scanner_state().audio_countdown, 30);
    EXPECT_EQ(frame(), 0);

    // A nearer part takes over and pings at once.
    set_game_flag(89); // the fuel cell's unlock
    place_part(1, 0, 0, -250);
    EXPECT_EQ(frame(), ship_part_ping_sound);
    EXPECT_EQ(ship_part_scanner_state().audio_target, 33);
    EXPECT_TRUE(lines().empty()) << "audio only";
}

TEST_F(ShipPartScannerTest, APartFarAwayPingsEverySixtyUpdates) {
    place_part(0, 900, 0, 0);
    EXPECT_EQ(frame(), ship_part_ping_sound);
    EXPECT_EQ(ship_part_scanner_state().audio_countdown, 60);
}

TEST_F(ShipPartScannerTest, VisualModeWritesTheArrowNameAndClass) {
    set_ship_part_scanner(ShipPartScanner::visual);
    struct Case {
        const char* what;
        float x, y, z;
        const char* line;
    };
    const Case cases[] = {
        {"straight ahead", 0, 0, 200, "SCAN ^^ HULL PLATE NEAR"},
        {"standing on it", 0, 40, 0, "SCAN <> HULL PLATE NEAR"},
        {"to the left", 500, 0, 0, "SCAN << HULL PLATE MID"},
        {"to the right", -900, 0, 0, "SCAN >> HULL PLATE FAR"},
        {"behind", 0, 0, -250, "SCAN >> HULL PLATE NEAR"},
        {"just inside the cone", 199, 0, 201, "SCAN ^^ HULL PLATE MID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reporting.clear();
        clear_lines();
        place_part(0, c.x, c.y, c.z);
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(lines(), (std::vector<Line>{{c.line, 230}}));
    }
}

TEST_F(ShipPartScannerTest, AudioVisualModeDoesBoth) {
    set_ship_part_scanner(ShipPartScanner::audio_visual);
    place_part(0, 0, 0, 200);
    EXPECT_EQ(frame(), ship_part_ping_sound);
    EXPECT_EQ(lines(), (std::vector<Line>{{"SCAN ^^ HULL PLATE NEAR", 230}}));
}

TEST_F(ShipPartScannerTest, VisualModeWithoutGuidanceWritesNothingButKeepsTheEntries) {
    set_ship_part_scanner(ShipPartScanner::visual);
    set_guidance_text(false);
    place_part(0, 0, 0, 200);
    const auto before = memory().snapshot();
    track(0);
    GuestContext ctx;
    EXPECT_EQ(dwg_update_ship_part_scanner(rdram(), ctx.get()), 0);
    EXPECT_TRUE(memory().changes_since(before).empty());
    const TrackedShipPart& entry = ship_part_scanner_state().tracked[0];
    EXPECT_EQ(entry.level, level);
    EXPECT_EQ(entry.object, collectables);
    EXPECT_EQ(entry.z, 200.0f);
    EXPECT_EQ(entry.frame, 1u);
    EXPECT_EQ(ship_part_scanner_state().frame, 2u);
}

TEST_F(ShipPartScannerTest, ACollectedPartIsNeitherTrackedNorHinted) {
    set_ship_part_scanner(ShipPartScanner::audio_visual);
    for (uint32_t row = 0; row < ship_part_count; ++row) set_game_flag(32 + row, row != 2);
    place_part(0, 0, 0, 200);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(ship_part_scanner_state().tracked[0].level, 255);
    // The hint passes over it (it would come first) to the one part still missing, locked.
    EXPECT_EQ(lines(), (std::vector<Line>{{"SCAN NAV COMPUTER | NEED DOME OPENED", 230}}));
}

TEST_F(ShipPartScannerTest, AStaleReportIsNoTarget) {
    place_part(0, 0, 0, 200);
    track(0);
    reporting.clear();
    GuestContext ctx;
    EXPECT_EQ(dwg_update_ship_part_scanner(rdram(), ctx.get()), ship_part_ping_sound);
    EXPECT_EQ(dwg_update_ship_part_scanner(rdram(), ctx.get()), 0) << "not reported in this frame";
    EXPECT_EQ(ship_part_scanner_state().audio_target, 255);
}

TEST_F(ShipPartScannerTest, WithoutAReachablePartTheHintNamesWhatTheNextOneNeeds) {
    set_ship_part_scanner(ShipPartScanner::visual);
    struct Case {
        const char* what;
        std::vector<uint32_t> missing; // rows whose flag is clear
        int16_t character;
        std::vector<uint32_t> unlocks; // game flags set
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"nobody can reach it", {0}, 3, {}, {{"SCAN HULL PLATE | NEED ANOTHER CHARACTER", 230}}},
        {"Sayla's part", {3}, 1, {}, {{"SCAN THRUSTER NOZZLE | NEED SAYLA", 230}}},
        {"Corra's part", {7}, 0, {}, {{"SCAN LANDING STRUT | NEED CORRA", 230}}},
        {"Corra's or Sayla's part", {5}, 2, {}, {{"SCAN POWER COUPLING | NEED CORRA OR SAYLA", 230}}},
        {"Pellam's part", {8}, 0, {}, {{"SCAN SENSOR ARRAY | NEED PELLAM", 230}}},
        {"locked", {2}, 0, {}, {{"SCAN NAV COMPUTER | NEED DOME OPENED", 230}}},
        {"somewhere else",
         {0},
         0,
         {},
         {{"SCAN HULL PLATE | MAP CRASH SITE", 218}, {"NEED SIGNAL BEACON -> RADIO OPERATOR", 230}}},
        {"unlocked, someone knows", {1}, 0, {89}, {{"SCAN FUEL CELL | TALK FERRYMAN", 230}}},
        {"unlocked, nobody tells", {11}, 0, {88}, {{"SCAN IGNITION CORE | TALK ELDER", 230}}},
        {"free to find", {6}, 0, {}, {{"SCAN HEAT SHIELD | SCORCHED PLAINS", 230}}},
        {"open before elsewhere", {0, 6}, 0, {}, {{"SCAN HEAT SHIELD | SCORCHED PLAINS", 230}}},
        {"elsewhere before locked", {2, 3}, 0, {}, {{"SCAN THRUSTER NOZZLE | MAP LAVA VENTS", 218}, {"NEED HEAT SUIT -> FORGE KEEPER", 230}}},
        {"locked before unreachable", {7, 10}, 0, {}, {{"SCAN WIRING LOOM | NEED DOME OPENED", 230}}},
        {"the first row on a tie", {9, 6}, 0, {}, {{"SCAN HEAT SHIELD | SCORCHED PLAINS", 230}}},
        {"all collected", {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_lines();
        for (uint32_t row = 0; row < ship_part_count; ++row) set_game_flag(32 + row);
        for (uint32_t flag : {88u, 89u, 95u}) set_game_flag(flag, false);
        for (uint32_t row : c.missing) set_game_flag(32 + row, false);
        for (uint32_t flag : c.unlocks) set_game_flag(flag);
        memory().store_half(next_character, static_cast<uint16_t>(c.character));
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(lines(), c.lines);
    }
}

TEST_F(ShipPartScannerTest, TheIdleGuardsSilenceTheScanner) {
    struct Case {
        const char* what;
        uint32_t address;
        uint32_t value;
        bool word;
    };
    const Case cases[] = {
        {"frontend mode", g::frontend_mode, 5, false},
        {"gameplay mode", g::gameplay_mode_word, 1, true},
        {"paused", g::pause_byte, 1, false},
        {"guard byte 0x800A3294", g::idle_guard_byte, 1, false},
        {"guard byte 0x800A4FC4", g::health_guard_byte, 1, false},
        {"guard word 0x800A3328", g::recharge_guard_word, 1, true},
        {"cinematic", g::cinematic_words[2], 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reporting.clear();
        ship_part_scanner_state() = ShipPartScannerState{};
        set_ship_part_scanner(ShipPartScanner::audio_visual);
        place_part(0, 0, 0, 200);
        ASSERT_EQ(frame(), ship_part_ping_sound);
        clear_lines();
        if (c.word)
            memory().store_word(c.address, c.value);
        else
            memory().store_byte(c.address, static_cast<uint8_t>(c.value));
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(ship_part_scanner_state().audio_target, 255);
        EXPECT_EQ(ship_part_scanner_state().audio_countdown, 0);
        EXPECT_TRUE(lines().empty());
        if (c.word)
            memory().store_word(c.address, 0);
        else
            memory().store_byte(c.address, c.address == g::frontend_mode ? g::frontend_gameplay : 0);
        EXPECT_EQ(frame(), ship_part_ping_sound) << "pings at once after the guard";
    }
}

TEST_F(ShipPartScannerTest, ANewLevelEmptiesTheEntries) {
    place_part(0, 0, 0, 200);
    EXPECT_EQ(frame(), ship_part_ping_sound);
    memory().store_byte(level_record + 0x103, level + 1);
    GuestContext ctx;
    EXPECT_EQ(dwg_update_ship_part_scanner(rdram(), ctx.get()), 0);
    EXPECT_EQ(ship_part_scanner_state().level, level + 1);
    EXPECT_EQ(ship_part_scanner_state().tracked[0].level, 255);
    EXPECT_EQ(ship_part_scanner_state().audio_target, 255);
}

TEST_F(ShipPartScannerTest, TheFrameCounterWrapsToAFullReset) {
    place_part(0, 0, 0, 200);
    ship_part_scanner_state().frame = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(frame(), ship_part_ping_sound);
    EXPECT_EQ(ship_part_scanner_state().frame, 1u);
    EXPECT_EQ(ship_part_scanner_state().tracked[0].level, 255);
    EXPECT_EQ(ship_part_scanner_state().level, level);
}

TEST_F(ShipPartScannerTest, PointersOutsideGuestMemoryAreNeverFollowed) {
    set_ship_part_scanner(ShipPartScanner::audio_visual);
    place_part(0, 0, 0, 200);
    const uint32_t outside[] = {0x807FFFF8u, 0x00300000u, 0xC0300000u};
    const uint32_t pointers[] = {g::current_level, g::current_game, g::player_list, player_list, player_object + 0x68};
    for (const uint32_t pointer : pointers) {
        for (const uint32_t address : outside) {
            SCOPED_TRACE(testing::Message() << std::hex << pointer << " -> " << address);
            const uint32_t kept = memory().load_word(pointer);
            memory().store_word(pointer, address);
            clear_lines();
            EXPECT_EQ(frame(), 0);
            EXPECT_TRUE(lines().empty());
            EXPECT_TRUE(memory().stray_bytes().empty());
            memory().store_word(pointer, kept);
        }
    }
    // A collectable or definition outside guest memory reports nothing.
    ship_part_scanner_state() = ShipPartScannerState{};
    for (const uint32_t address : outside) {
        GuestContext ctx;
        ctx.set("s4", address).set("t1", collectables);
        dwg_track_ship_part_collectable(rdram(), ctx.get());
        ctx.set("s4", definitions).set("t1", address);
        dwg_track_ship_part_collectable(rdram(), ctx.get());
    }
    EXPECT_EQ(ship_part_scanner_state().tracked[0].level, 255);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

} // namespace ship_part_scanner_test

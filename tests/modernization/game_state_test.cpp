// The game-state predicates: cinematic control from the cinematic words and the players' records,
// the sequence kind, the game record's flag bits and the audio activity's order of precedence (and
// the save states' link that reports it after a restore). A damaged pointer gives the answer that
// keeps the hooks idle and reads nothing outside RDRAM.

#include <gtest/gtest.h>

#include "guest_memory.hpp"
#include "modernization/game_globals.hpp"
#include "modernization/game_state.hpp"
#include "modernization/restored_audio_activity.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace game_state_test {

using namespace dwg::modernization;
namespace g = dwg::modernization::globals;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
const uint8_t* rdram() { return memory().rdram(); }

constexpr uint32_t list_at = 0x80200000u;
constexpr uint32_t first_object = 0x80201000u;  // 0x100 bytes apart
constexpr uint32_t first_record = 0x80210000u;  // 0x1000 bytes apart
constexpr uint32_t game_record = 0x80300000u;

class GameState : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        memory().store_byte(g::frontend_mode, g::frontend_gameplay);
    }

    // `count` players, each object with its player record, none driven by a cinematic.
    static void place_players(uint32_t count) {
        memory().store_word(g::player_list, list_at);
        memory().store_word(g::player_count, count);
        for (uint32_t i = 0; i < count; ++i) {
            memory().store_word(list_at + 4 * i, first_object + 0x100 * i);
            memory().store_word(first_object + 0x100 * i + g::object_controller, first_record + 0x1000 * i);
        }
    }
};

TEST_F(GameState, CinematicFromPlayerCountAndList) {
    EXPECT_FALSE(cinematic_active(rdram())) << "no players";
    place_players(4);
    EXPECT_FALSE(cinematic_active(rdram())) << "four players, none in a cinematic";
    memory().store_word(g::player_count, 5);
    EXPECT_TRUE(cinematic_active(rdram())) << "more players than the game has";
    memory().store_word(g::player_count, 1);
    memory().store_word(g::player_list, 0);
    EXPECT_TRUE(cinematic_active(rdram())) << "a null list with one player";
}

TEST_F(GameState, CinematicFromAnyCinematicWordOrAnyPlayersControlWord) {
    for (uint32_t word : g::cinematic_words) {
        SCOPED_TRACE(word);
        memory().clear();
        memory().store_word(word, 1);
        EXPECT_TRUE(cinematic_active(rdram()));
    }
    for (uint32_t player = 0; player < 3; ++player) {
        SCOPED_TRACE(player);
        memory().clear();
        place_players(3);
        memory().store_word(first_record + 0x1000 * player + g::player_cinematic_control, 0x100);
        EXPECT_TRUE(cinematic_active(rdram()));
    }
    // A non-zero word just beside the control word does not count.
    memory().clear();
    place_players(1);
    memory().store_word(first_record + g::player_cinematic_control + 4, 1);
    memory().store_word(first_record + g::player_cinematic_control - 4, 1);
    EXPECT_FALSE(cinematic_active(rdram()));
}

TEST_F(GameState, DamagedPlayerPointersCountAsCinematic) {
    struct Case {
        const char* what;
        uint32_t list_entry_word; // where the bad word goes
        uint32_t bad;
    };
    const uint32_t object_word = list_at;
    const uint32_t record_word = first_object + g::object_controller;
    const std::vector<Case> cases = {
        {"list null", g::player_list, 0},
        {"list 0x7FFFFFFF", g::player_list, 0x7FFFFFFFu},
        {"list 0xC0000000", g::player_list, 0xC0000000u},
        {"list too near the end for two words", g::player_list, 0x807FFFFCu},
        {"list unaligned", g::player_list, list_at + 2},
        {"object null", object_word, 0},
        {"object 0x7FFFFFFF", object_word, 0x7FFFFFFFu},
        {"object 0xC0000000", object_word, 0xC0000000u},
        {"object with too few bytes", object_word, 0x807FFFA0u},
        {"object unaligned", object_word, first_object + 1},
        {"record null", record_word, 0},
        {"record 0x7FFFFFFF", record_word, 0x7FFFFFFFu},
        {"record 0xC0000000", record_word, 0xC0000000u},
        {"record with too few bytes", record_word, 0x807FFD00u},
        {"record unaligned", record_word, first_record + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().clear();
        place_players(2);
        memory().store_word(c.list_entry_word, c.bad);
        EXPECT_TRUE(cinematic_active(rdram()));
    }
    // A record that only just fits is followed.
    memory().clear();
    place_players(1);
    memory().store_word(first_object + g::object_controller, 0x80800000u - g::player_readable);
    EXPECT_FALSE(cinematic_active(rdram()));
    memory().store_word(0x80800000u - 4, 7);
    EXPECT_TRUE(cinematic_active(rdram()));
}

TEST_F(GameState, GameFlagsAreBitsOfTheRecordsFlagBytes) {
    memory().store_byte(game_record + 0x3B, 0x04);
    EXPECT_TRUE(game_flag(rdram(), game_record, 90));
    for (uint32_t flag : {88u, 89u, 91u, 95u, 82u, 98u}) {
        SCOPED_TRACE(flag);
        EXPECT_FALSE(game_flag(rdram(), game_record, flag));
    }
    memory().store_byte(game_record + 0x30, 0x81);
    EXPECT_TRUE(game_flag(rdram(), game_record, 0));
    EXPECT_TRUE(game_flag(rdram(), game_record, 7));
    EXPECT_FALSE(game_flag(rdram(), game_record, 1));
}

TEST_F(GameState, GameFlagOfAnInvalidRecordIsFalse) {
    struct Case {
        const char* what;
        uint32_t record;
        uint32_t flag;
    };
    const std::vector<Case> cases = {
        {"null", 0, 0},
        {"0x7FFFFFFF", 0x7FFFFFFFu, 0},
        {"0xC0000000", 0xC0000000u, 0},
        {"flag byte just past 8 MiB", 0x80800000u - 0x30u, 0},
        {"a flag number that carries the byte out of RDRAM", game_record, 0x7FFFFFFFu},
        {"a record that wraps to the bottom of the address space", 0xFFFFFFF0u, 0},
    };
    memory().store_byte(0x807FFFFFu, 0xFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(game_flag(rdram(), c.record, c.flag));
    }
    EXPECT_TRUE(game_flag(rdram(), 0x80800000u - 0x31u, 0)) << "the last byte of RDRAM";
}

TEST_F(GameState, SequenceKind) {
    memory().store_word(g::current_game, game_record);
    EXPECT_EQ(current_sequence_kind(rdram()), SequenceKind::none);
    for (uint8_t bits : {0x01, 0x02, 0x03}) {
        SCOPED_TRACE(bits);
        memory().store_byte(game_record + 0x3C, bits);
        EXPECT_EQ(current_sequence_kind(rdram()), SequenceKind::landing);
    }
    memory().store_byte(game_record + 0x3C, 0xFC);
    EXPECT_EQ(current_sequence_kind(rdram()), SequenceKind::none) << "other flags of the byte";
    for (uint8_t bits : {0x00, 0x03}) {
        SCOPED_TRACE(bits);
        memory().store_byte(game_record + 0x3C, bits);
        memory().store_byte(g::frontend_mode, g::frontend_travel);
        EXPECT_EQ(current_sequence_kind(rdram()), SequenceKind::travel);
    }
    memory().store_byte(g::frontend_mode, g::frontend_gameplay);
    for (uint32_t bad : {0u, 0x7FFFFFFFu, 0xC0000000u, 0x80800000u - 0x3Cu}) {
        SCOPED_TRACE(bad);
        memory().store_word(g::current_game, bad);
        EXPECT_EQ(current_sequence_kind(rdram()), SequenceKind::none);
    }
}

TEST_F(GameState, AudioActivityByPrecedence) {
    struct Case {
        const char* what;
        bool idle_guard, pause, gameplay_word;
        uint8_t frontend;
        bool cinematic;
        dazaredovir::AudioActivity expected;
    };
    const std::vector<Case> cases = {
        {"ordinary play", false, false, false, 16, false, activity::gameplay},
        {"guard and pause", true, true, true, 3, true, activity::idle},
        {"guard alone", true, false, false, 16, false, activity::idle},
        {"pause over menu and cinematic", false, true, true, 5, true, activity::paused},
        {"gameplay word", false, false, true, 16, true, activity::outside_gameplay},
        {"frontend not in gameplay", false, false, false, 5, true, activity::outside_gameplay},
        {"cinematic", false, false, false, 16, true, activity::cinematic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().clear();
        memory().store_byte(g::idle_guard_byte, c.idle_guard ? 1 : 0);
        memory().store_byte(g::pause_byte, c.pause ? 0x80 : 0);
        memory().store_word(g::gameplay_mode_word, c.gameplay_word ? 0x10000 : 0);
        memory().store_byte(g::frontend_mode, c.frontend);
        memory().store_word(g::cinematic_words[2], c.cinematic ? 1 : 0);
        EXPECT_EQ(audio_activity(rdram()), c.expected);
    }
    EXPECT_EQ(static_cast<uint32_t>(activity::gameplay), 1u);
    EXPECT_EQ(static_cast<uint32_t>(activity::paused), 2u);
    EXPECT_EQ(static_cast<uint32_t>(activity::outside_gameplay), 4u);
    EXPECT_EQ(static_cast<uint32_t>(activity::cinematic), 5u);
    EXPECT_EQ(static_cast<uint32_t>(activity::idle), 6u);
}

// The save states' link answers the phase the memory shows, every time: a restore always reports.
TEST_F(GameState, TheRestoredAudioActivityIsTheMemorysPhase) {
    RestoredAudioActivity link;
    memory().store_byte(g::pause_byte, 0x80);
    EXPECT_EQ(link.restored_activity(rdram()), std::optional(activity::paused));
    memory().store_byte(g::pause_byte, 0);
    memory().store_byte(g::idle_guard_byte, 1);
    EXPECT_EQ(link.restored_activity(rdram()), std::optional(activity::idle));
}

} // namespace game_state_test

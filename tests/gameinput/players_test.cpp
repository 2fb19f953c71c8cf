#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "test_support/fresh_process.hpp"
#include "gameinput/players.hpp"
#include "player_state.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::InputDevice;
using gameinput::Player;
using gameinput::detail::PlayerState;
using gameinput::detail::with_player_state;
namespace players = gameinput::players;

// Each test starts from and leaves an empty table in multiplayer mode.
class PlayerTable : public ::testing::Test {
protected:
    void SetUp() override { with_player_state([](PlayerState& state) { state = PlayerState{}; }); }
    void TearDown() override { with_player_state([](PlayerState& state) { state = PlayerState{}; }); }

    static void commit(std::initializer_list<Player> committed, std::initializer_list<Player> pending = {}) {
        with_player_state([&](PlayerState& state) {
            state.player_count = 0;
            for (const Player& player : committed) {
                state.players[state.player_count++] = player;
            }
            state.pending_count = 0;
            for (const Player& player : pending) {
                state.pending_players[state.pending_count++] = player;
            }
        });
    }
};

TEST(PlayerTableStart, InitialRecord) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    EXPECT_FALSE(players::is_single_player_mode());
    EXPECT_EQ(players::get_number_of_assigned_players(), 0u);
    EXPECT_EQ(players::get_max_number_of_players(), 4u);
    EXPECT_FALSE(players::has_enough_players_assigned()); // one player needed
    for (int index = 0; index < gameinput::max_player_count; ++index) {
        EXPECT_EQ(players::get_player(index, false), Player{}) << index;
        EXPECT_EQ(players::get_player(index, true), Player{}) << index;
        EXPECT_FALSE(players::get_player_is_assigned(index, false));
        EXPECT_EQ(players::get_player_input_device(index, false), InputDevice::None);
    }
}

TEST_F(PlayerTable, GetPlayerRefusesIndicesOutsideTheTable) {
    for (const int index : {-1, 128, 129, INT_MIN, INT_MAX}) {
        for (const bool pending : {false, true}) {
            SCOPED_TRACE(std::to_string(index) + (pending ? " pending" : " committed"));
            gameinput_test::expect_error<std::out_of_range>([=] { (void)players::get_player(index, pending); },
                                                            "player " + std::to_string(index) + " is outside 0..127");
        }
    }
    EXPECT_NO_THROW((void)players::get_player(127, true));
}

TEST_F(PlayerTable, AssignedPlayersAndTheirDevices) {
    gameinput_test::VirtualPad pad(0x1001, 0x0001, "Table Pad");
    const Player keyboard_player{nullptr, true, std::chrono::nanoseconds(5)};
    const Player pad_player{pad.controller(), false, {}};
    const Player both{pad.controller(), true, {}};
    const Player neither{};
    commit({keyboard_player, pad_player, both, neither}, {pad_player});
    // A stale slot past the count.
    with_player_state([&](PlayerState& state) { state.players[4] = pad_player; });

    EXPECT_EQ(players::get_number_of_assigned_players(), 4u);
    EXPECT_EQ(players::get_player(0, false), keyboard_player);
    EXPECT_EQ(players::get_player(0, true), pad_player);
    const struct {
        int index;
        bool pending;
        bool assigned;
        InputDevice device;
    } rows[] = {
        {0, false, true, InputDevice::Keyboard},  {1, false, true, InputDevice::Controller},
        {2, false, true, InputDevice::Controller}, {3, false, true, InputDevice::None},
        {4, false, false, InputDevice::None},      {-1, false, false, InputDevice::None},
        {128, false, false, InputDevice::None},    {0, true, true, InputDevice::Controller},
        {1, true, false, InputDevice::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.index) + (row.pending ? " pending" : " committed"));
        EXPECT_EQ(players::get_player_is_assigned(row.index, row.pending), row.assigned);
        EXPECT_EQ(players::get_player_input_device(row.index, row.pending), row.device);
    }
}

TEST_F(PlayerTable, DetachingAControllerClearsEverySlotHoldingIt) {
    gameinput_test::VirtualPad first(0x1001, 0x0002, "Detach Pad A");
    gameinput_test::VirtualPad second(0x1001, 0x0003, "Detach Pad B");
    commit({{first.controller(), false, {}}, {first.controller(), true, {}}, {second.controller(), false, {}}},
           {{second.controller(), false, {}}, {first.controller(), false, {}}});
    // Slots past the counts are cleared too.
    with_player_state([&](PlayerState& state) {
        state.players[100] = {first.controller(), false, {}};
        state.pending_players[127] = {first.controller(), true, {}};
    });

    players::detach_controller(nullptr);
    EXPECT_EQ(players::get_player(0, false).controller, first.controller());

    players::detach_controller(first.controller());
    EXPECT_EQ(players::get_number_of_assigned_players(), 3u);
    EXPECT_EQ(players::get_player(0, false), Player{});
    EXPECT_EQ(players::get_player(1, false), (Player{nullptr, true, {}}));
    EXPECT_EQ(players::get_player(2, false).controller, second.controller());
    EXPECT_EQ(players::get_player(1, true), Player{});
    EXPECT_EQ(players::get_player(0, true).controller, second.controller());
    EXPECT_EQ(players::get_player(100, false), Player{});
    EXPECT_EQ(players::get_player(127, true), (Player{nullptr, true, {}}));
    // The detached players keep their numbers: one is left with nothing, one with the keyboard.
    EXPECT_EQ(players::get_player_input_device(0, false), InputDevice::None);
    EXPECT_EQ(players::get_player_input_device(1, false), InputDevice::Keyboard);
    EXPECT_EQ(players::get_player_input_device(2, false), InputDevice::Controller);
}

TEST_F(PlayerTable, PlayerCounts) {
    players::set_player_count_range(2, 3);
    EXPECT_EQ(players::get_max_number_of_players(), 3u);
    commit({{nullptr, true, {}}});
    EXPECT_FALSE(players::has_enough_players_assigned());
    commit({{nullptr, true, {}}, {nullptr, false, {}}});
    EXPECT_TRUE(players::has_enough_players_assigned());
    players::set_min_number_of_players(3);
    EXPECT_FALSE(players::has_enough_players_assigned());
    players::set_max_number_of_players(8);
    EXPECT_EQ(players::get_max_number_of_players(), 8u);

    players::set_single_player_mode(true);
    EXPECT_TRUE(players::is_single_player_mode());
    EXPECT_EQ(players::get_max_number_of_players(), 1u);
    players::set_single_player_mode(false);
    EXPECT_FALSE(players::is_single_player_mode());
    EXPECT_EQ(players::get_max_number_of_players(), 8u);
}

// A count past the table would offer cards for players the table cannot hold, whose reads throw.
TEST_F(PlayerTable, CountsAreHeldWithinTheTable) {
    players::set_max_number_of_players(200);
    EXPECT_EQ(players::get_max_number_of_players(), 128u);
    const int last = static_cast<int>(players::get_max_number_of_players()) - 1;
    EXPECT_NO_THROW(players::get_player(last, false));
    players::set_player_count_range(300, 1000);
    EXPECT_EQ(players::get_max_number_of_players(), 128u);
    players::set_max_number_of_players(4);
    EXPECT_EQ(players::get_max_number_of_players(), 4u);
}

} // namespace

#pragma once

// The player table a modal case starts from, whatever an earlier case of the process committed:
// single-player mode, no close request pending, and player 0 on the single-player profiles (a
// committed assignment gives player 0 a multiplayer keyboard profile).

#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

namespace vorezadi_test {

inline void start_single_player() {
    gameinput::players::reset_for_tests();
    gameinput::players::set_single_player_mode(true);
    gameinput::profiles::set_input_profile_for_player(0, gameinput::profiles::get_sp_keyboard_profile_index(),
                                                      gameinput::InputDevice::Keyboard);
    gameinput::profiles::set_input_profile_for_player(0, gameinput::profiles::get_sp_controller_profile_index(),
                                                      gameinput::InputDevice::Controller);
}

} // namespace vorezadi_test

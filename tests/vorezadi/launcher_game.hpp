#pragma once

// What the UI's init hook needs to build the launcher in tests that are not about it: the
// program's name for its title and one supported game, whose ROM is not stored.

#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/programconfig.hpp>

#include <recomp/game.hpp>

namespace vorezadi_test {

inline void offer_launcher_game() {
    vorezadi::programconfig::set_program_name("Starmoor Recompiled");
    recomp::GameEntry game;
    game.display_name = "Launcher test game";
    game.game_id = u8"launcher-test-game";
    vorezadi::set_supported_games({game});
}

} // namespace vorezadi_test

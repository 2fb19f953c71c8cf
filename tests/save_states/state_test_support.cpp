#include "state_test_support.hpp"

#include "recomp/game.hpp"

namespace save_states_test {

void start_game(const dwg::state::GameIdentity& game) {
    recomp::GameEntry entry;
    entry.rom_digest = game.rom_digest;
    entry.game_id = game.game_id;
    entry.display_name = "Save-state test game";
    recomp::register_game(entry);
    recomp::set_current_game(game.game_id);
}

} // namespace save_states_test

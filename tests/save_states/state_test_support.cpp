#include "state_test_support.hpp"

#include "recomp/game.hpp"

namespace save_states_test {

std::optional<std::u8string> start_game(const dwg::state::GameIdentity& game) {
    std::optional<std::u8string> previous;
    try {
        previous = recomp::current_game_id();
    } catch (const std::bad_optional_access&) {
    }
    recomp::GameEntry entry;
    entry.rom_digest = game.rom_digest;
    entry.game_id = game.game_id;
    entry.display_name = "Save-state test game";
    recomp::register_game(entry);
    recomp::set_current_game(game.game_id);
    return previous;
}

} // namespace save_states_test

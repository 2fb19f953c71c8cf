#pragma once

// Shared by the save-state tests: the error text of a call, and a registered running game.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "save_states/state_file.hpp"

namespace save_states_test {

// The what() of the std::exception the body throws, or "accepted".
inline std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "accepted";
}

// Registers a game entry under this identity and makes it the running game. Returns the game that
// was current before (none before any start), for the caller to put back when it is done.
std::optional<std::u8string> start_game(const dwg::state::GameIdentity& game);

} // namespace save_states_test

#include "native_hud/game_routines.hpp"

#include <atomic>
#include <stdexcept>
#include <string>

namespace dwg::hud {

namespace {

// Written once at module registration, read by the hooks on the game's threads.
std::array<std::atomic<recomp_func_t*>, game_routine_names.size()> routines{};

} // namespace

void set_game_routine(std::string_view name, recomp_func_t* routine) {
    for (std::size_t i = 0; i < game_routine_names.size(); ++i) {
        if (game_routine_names[i] == name) {
            routines[i].store(routine);
            return;
        }
    }
    throw std::logic_error("Unknown native HUD game routine " + std::string(name));
}

recomp_func_t* game_routine(GameRoutine routine) {
    const auto index = static_cast<std::size_t>(routine);
    recomp_func_t* stored = routines.at(index).load();
    if (stored == nullptr) {
        throw std::logic_error("Native HUD game routine " + std::string(game_routine_names[index]) +
                               " is not registered");
    }
    return stored;
}

bool has_game_routine(GameRoutine routine) {
    return routines.at(static_cast<std::size_t>(routine)).load() != nullptr;
}

} // namespace dwg::hud

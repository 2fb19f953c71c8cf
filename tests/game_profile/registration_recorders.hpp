#pragma once

// Stand-ins for the host services a game profile's module-registered hook hands game routines to:
// each records what it was given, for the profile tests and the forwarder tests alike.

#include "game_profile/game_profile.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace registration_recorders {

inline std::vector<recomp_func_t*> classified;
inline void recording_classifier(recomp_func_t* predicate) { classified.push_back(predicate); }
inline std::vector<recomp_func_t*> printers;
inline void recording_printer(recomp_func_t* printer) { printers.push_back(printer); }
inline std::vector<recomp_func_t*> selectors;
inline void recording_selector(recomp_func_t* selector) { selectors.push_back(selector); }
inline std::vector<recomp_func_t*> weapon_selectors;
inline void recording_weapon_selector(recomp_func_t* selector) { weapon_selectors.push_back(selector); }
inline std::vector<recomp_func_t*> character_lookups;
inline void recording_character_lookup(recomp_func_t* lookup) { character_lookups.push_back(lookup); }
inline std::vector<std::pair<std::string, recomp_func_t*>> hud_routines;
inline void recording_hud_routine(std::string_view name, recomp_func_t* routine) {
    hud_routines.emplace_back(name, routine);
}

} // namespace registration_recorders

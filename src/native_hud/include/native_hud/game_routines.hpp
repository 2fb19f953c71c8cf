#pragma once

// The game's routines the native HUD draws and manages front-end items with. The program's module
// registration hands each one over by its name; a hook that needs one that never arrived refuses.

#include "recomp.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace dwg::hud {

enum class GameRoutine : std::size_t {
    font_use_font,
    font_background,
    font_colour,
    font_print_xy,
    font_string_width,
    tex_dp_init,
    tex_dp_texture_x,
    front_draw_obj,
    load_front_end_item,
    free_front_end_item,
    main_get_game_character,
};

// The game's names, in the order of GameRoutine.
inline constexpr std::array<std::string_view, 11> game_routine_names = {
    "fontUseFont",     "fontBackground", "fontColour",       "fontPrintXY",      "fontStringWidth",
    "texDPInit",       "texDPTextureX",  "frontDrawObj",     "loadFrontEndItem", "freeFrontEndItem",
    "mainGetGameCharacter",
};

// Stores the routine under its game name (nullptr forgets it); std::logic_error "Unknown native HUD
// game routine <name>" for any other name.
void set_game_routine(std::string_view name, recomp_func_t* routine);

// The stored routine; std::logic_error "Native HUD game routine <name> is not registered" without.
recomp_func_t* game_routine(GameRoutine routine);
bool has_game_routine(GameRoutine routine);

} // namespace dwg::hud

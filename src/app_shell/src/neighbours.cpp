#include "app_shell/neighbours.hpp"

#include <utility>

namespace dwg::app::neighbours {

namespace {

Enhancements enhancement_slots;
Modernization modernization_slots;
InputPrompts input_prompt_slots;
Weapons weapon_slots;
Boss boss_slots;
NativeHud native_hud_slot_table;

} // namespace

Enhancements& enhancements() { return enhancement_slots; }
Modernization& modernization() { return modernization_slots; }
InputPrompts& input_prompts() { return input_prompt_slots; }
Weapons& weapons() { return weapon_slots; }
Boss& boss() { return boss_slots; }
NativeHud& native_hud() { return native_hud_slot_table; }

void install(Enhancements slots) { enhancement_slots = std::move(slots); }
void install(Modernization slots) { modernization_slots = std::move(slots); }
void install(InputPrompts slots) { input_prompt_slots = std::move(slots); }
void install(Weapons slots) { weapon_slots = std::move(slots); }
void install(Boss slots) { boss_slots = std::move(slots); }
void install(NativeHud slots) { native_hud_slot_table = std::move(slots); }

} // namespace dwg::app::neighbours

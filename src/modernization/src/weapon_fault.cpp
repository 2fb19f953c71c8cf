#include "modernization/weapon_fault.hpp"

#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::modernization::weapons {

void invalid_weapon(const char* message) { game_hooks::fatal_exit("DWG weapon enhancement: %s\n", message); }

void require_guest_span(uint32_t address, uint32_t extent, uint32_t alignment) {
    if (!dwg::guest::valid(address, extent, alignment)) invalid_weapon("invalid native operand span");
}

} // namespace dwg::modernization::weapons

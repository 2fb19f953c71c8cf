#pragma once

// How the weapon hooks report an inconsistency: one line, "DWG weapon enhancement: <message>", and
// exit status 1. Nothing is unwound: the hooks run inside game code.

#include <cstdint>

namespace dwg::modernization::weapons {

[[noreturn]] void invalid_weapon(const char* message);

// The guest pointer rule: top bits 10, `alignment`-aligned, and the last of `extent` bytes below
// physical 0x800000. A failure is the fault "invalid native operand span".
void require_guest_span(uint32_t address, uint32_t extent, uint32_t alignment = 4);

} // namespace dwg::modernization::weapons

#pragma once

#include <cstdint>

namespace dwg::modernization {

// The protection test shared by the kill hook and the death guard: true when `object` is a Tribal
// that invulnerable_tribals keeps alive, whose stats health is then raised to at least 1.
bool protect_tribal_object(uint8_t* rdram, uint32_t object);

} // namespace dwg::modernization

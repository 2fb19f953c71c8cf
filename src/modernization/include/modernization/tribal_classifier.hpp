#pragma once

// The Tribal classifier: which actor types are Tribals, decided once per loaded game module by the
// game's own classification routine and read by the hooks with one bit test.

#include <cstdint>

#include "recomp.h"

namespace dwg::modernization {

inline constexpr uint32_t actor_type_count = 0x10000;

// Builds the classification from `predicate`, a guest routine that takes an actor type in a0 and
// answers 0 or 1 in v0, by calling it for every type 0..0xFFFF. Each call gets a fresh zeroed
// context and a private zero-filled guest memory whose stack pointer (KSEG0, 8-aligned) lies in its
// middle, so a routine whose prologue stores to its stack runs as it would in the game. Runs on the
// game-start thread before any guest thread exists. Throws std::invalid_argument "Missing native
// Tribal classifier" for a null predicate and std::runtime_error "Invalid native Tribal
// classification" for any other answer; a failed build leaves the previous classification in place.
void initialize_tribal_classifier(recomp_func_t* predicate);

// Whether actor type `type` is a Tribal. Throws std::logic_error "Native Tribal classifier is not
// initialized" until a build has succeeded; lock-free afterwards.
bool is_tribal_actor_type(uint32_t type);

} // namespace dwg::modernization

#pragma once

// The tribal classifier: which actor types are tribals, decided once per loaded game module by the
// game's own classification routine.

#include "recomp.h"

namespace dwg::modernization {

// Builds the classification from `predicate`, a guest routine that takes an actor type in a0 and
// answers 0 or 1 in v0. Runs on the game-start thread before any guest thread exists.
// This build does not contain the classifier yet: it throws std::logic_error
// "Native Tribal classifier is not part of this build".
void initialize_tribal_classifier(recomp_func_t* predicate);

} // namespace dwg::modernization

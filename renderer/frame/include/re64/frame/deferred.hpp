#pragma once

// Members whose type the renderer does not have yet. Such a member is a pointer to a forward-
// declared type that stays null and owns nothing until the type exists; the code that adds the type
// replaces the member with the owned object (or owning pointer) it stands for. Grep for Deferred to
// find them all.

namespace RE64 {

template <typename T>
using Deferred = T*;

} // namespace RE64

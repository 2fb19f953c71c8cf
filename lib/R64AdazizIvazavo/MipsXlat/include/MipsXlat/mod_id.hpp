#pragma once

// Mod ids as they appear in dependency lists and symbol files.

#include <string_view>

namespace MipsXlat {

// True for "." and "*" (the wildcard ids), and for an ASCII identifier: a letter or "_" first, then
// letters, digits or "_". Empty text is not an id.
bool validate_mod_id(std::string_view id);

} // namespace MipsXlat

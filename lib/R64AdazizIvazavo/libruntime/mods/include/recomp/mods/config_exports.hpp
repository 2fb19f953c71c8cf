#pragma once

// What mod code may ask of the host about itself: its option values, its version, its save file,
// the paths of the save file, the mods folder and its own file, and its dependencies. Exports that
// must know their caller take the calling mod's opened-mod index as a third argument, fixed when the
// mod's import is bound. Strings handed to the guest are blocks of the guest heap, released with
// recomp_free_config_string.

#include "recomp.h"

#include <cstdint>

namespace recomp::mods {

// Registers the ten exports, in the order below, as base exports and extended base exports.
void register_config_api_exports();

} // namespace recomp::mods

extern "C" {
// r4: option id. r2: the value as a signed 32-bit integer, sign-extended (doubles truncated toward
// zero and saturated, NaN 0; true 1; strings and unknown options 0).
void recomp_get_config_u32(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
// r4: option id. f0: the value as a double (0.0 for strings and unknown options).
void recomp_get_config_double(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
// r4: option id. r2: a new guest string with a string option's value, else 0.
void recomp_get_config_string(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
// r4: a guest heap block, or 0 for nothing.
void recomp_free_config_string(uint8_t* rdram, recomp_context* ctx);
// r4, r5, r6: addresses of three words for major, minor and patch.
void recomp_get_mod_version(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
// r4: file name. Switches to "saves/<mod id>/<name>.bin"; a name that is not a plain file name is
// refused with one line on stderr, and the current save file stays.
void recomp_change_save_file(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
// r2: a new guest string with an absolute path ("" for a mod built into the program).
void recomp_get_save_file_path(uint8_t* rdram, recomp_context* ctx);
void recomp_get_mod_folder_path(uint8_t* rdram, recomp_context* ctx);
void recomp_get_mod_file_path(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
// r4: dependency mod id. r2: its DependencyState (0 met, 1 not declared, 2 not loaded, 3 wrong
// version).
void recomp_is_dependency_met(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index);
}

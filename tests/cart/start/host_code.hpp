#pragma once

#include "mipself/elf_file.hpp"

#include <string>
#include <vector>

// What became of the game's compiled functions in the loaded module: those whose first bytes no
// longer match the module's file on disk, and where those bytes jump now.
namespace cart_test {

struct ChangedFunction {
    std::string name; // the guest function's name in the game's ELF file
    // "<library file name>:<symbol>" for a jump to a symbol of a loaded library, "unmapped" for a
    // jump to code no loaded file holds (live-compiled code), "no jump" for other bytes.
    std::string jump;
};

// Every function of `game` that the runtime's section tables hold a compiled function for, checked
// against the file its code was loaded from, in name order. Only while no function is being
// patched; none before a module's sections are registered. Throws when the sections hold none of
// the game's functions or a compiled function lies in no loaded file.
std::vector<ChangedFunction> changed_host_functions(const mipself::ElfFile& game);

} // namespace cart_test

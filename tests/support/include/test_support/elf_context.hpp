#pragma once

// Builds a recompiler Context from a linked MIPS program (linked with --emit-relocs): one Context
// section per allocated ELF section, the functions of the code sections from their sized function
// symbols, the code bytes placed at their ROM offsets, and the relocations pointing at the section
// and offset of their target. By default only .text carries functions and HI16, LO16 and 26-bit
// relocations, as the recompiler tests want; the options widen that for a mod's code.

#include "MipsXlat/context.hpp"
#include "mipself/elf_file.hpp"

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace mipsxlat_test {

struct ElfContext {
    MipsXlat::Context context;
    mipself::ElfFile elf;
    // Context section index of the code section (.text).
    uint16_t text_section = 0;

    size_t function_index(const std::string& name) const;
};

struct ElfContextOptions {
    // Sections are marked relocatable, so relocations become relocation facts; the fixed sections
    // below stay at their addresses.
    bool relocatable = false;
    std::set<std::string> fixed_sections;
    // Functions of every code section and relocations of every allocated section, 32-bit words
    // included, instead of .text alone.
    bool all_sections = false;
    // A NOBITS section becomes the bss of the section before it (up to its own end), instead of a
    // section of its own; it must lie right after that section, alignment padding aside.
    bool bss_into_previous = false;
    // Section ROM addresses are offsets into one code file, packed in section order from 0 (a
    // mod's code file), instead of the program's load addresses.
    bool rom_from_zero = false;
    // Fills the target of a relocation whose target lies in none of the program's sections, from
    // the symbol it names (imports, events, another program's sections). Without it such a
    // relocation is left out.
    std::function<void(const mipself::Symbol& symbol, uint32_t target_address, MipsXlat::Reloc& reloc)> external_target;
};

ElfContext load_elf_context(const std::filesystem::path& path, const ElfContextOptions& options);
// Sections are marked relocatable when `relocatable` is set, so relocations become relocation facts.
ElfContext load_elf_context(const std::filesystem::path& path, bool relocatable = false);

} // namespace mipsxlat_test

#pragma once

// Builds a recompiler Context from a linked fixture program (linked with --emit-relocs): one
// Context section per allocated ELF section, the functions of the code sections from their sized
// function symbols, the code bytes placed at their ROM offsets, and each code section's HI16, LO16
// and 26-bit relocations pointing at the section and offset of their target.

#include "MipsXlat/context.hpp"
#include "mipself/elf_file.hpp"

#include <filesystem>
#include <string>

namespace mipsxlat_test {

struct ElfContext {
    MipsXlat::Context context;
    mipself::ElfFile elf;
    // Context section index of the code section.
    uint16_t text_section = 0;

    size_t function_index(const std::string& name) const;
};

// Sections are marked relocatable when `relocatable` is set, so relocations become relocation facts.
ElfContext load_elf_context(const std::filesystem::path& path, bool relocatable = false);

} // namespace mipsxlat_test

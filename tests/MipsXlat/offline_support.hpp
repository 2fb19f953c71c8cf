#pragma once

// Shared pieces of the offline recompiler tests: workspaces holding a fixture's ELF and ROM with a
// configuration, runs of the real MipsXlat program, and the two views that are compared: what
// mips-linux-gnu-readelf reports of an ELF and what recomp_overlays.inl says of it.

#include "mipself/elf_file.hpp"
#include "test_support/run_program.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace mipsxlat_test {

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

uint32_t symbol_address(const mipself::ElfFile& elf, const char* name);

// A fresh folder under the build tree holding prog.elf and prog.z64 (copied) and sections.txt.
std::filesystem::path make_workspace(const std::string& name, const std::filesystem::path& elf,
                                     const std::filesystem::path& rom, const std::string& sections);

// The test configuration of the program fixture: patches, hooks, a fall-through and the three
// function lists, with the addresses taken from the fixture's symbols.
std::string program_config(const mipself::ElfFile& elf);

dwg::test::ProgramResult run_tool(const std::filesystem::path& config);

// The ten compile flags of the module build, with the C standard.
const std::vector<std::string>& module_flags();

struct ReadelfView {
    struct Section {
        std::string name;
        uint32_t addr = 0;
        uint32_t size = 0;
        bool code = false;
    };
    struct Symbol {
        std::string name;
        uint32_t value = 0;
        uint32_t size = 0;
        std::string type;
        std::string ndx;
    };
    struct Relocation {
        std::string section; // the section the relocation applies to
        uint32_t offset = 0;
        std::string type;
        std::string symbol;
    };
    size_t section_count = 0;
    std::map<unsigned, Section> sections; // by section number
    std::vector<Symbol> symbols;
    std::vector<Relocation> relocations;
};

ReadelfView run_readelf(const std::filesystem::path& elf);

struct OverlaysView {
    struct Row {
        uint32_t rom = 0, ram = 0, size = 0;
        size_t funcs = 0, relocs = 0;
        unsigned index = 0;
        std::string name;
    };
    std::vector<Row> table;
    std::map<unsigned, std::set<std::pair<uint32_t, uint32_t>>> funcs;                   // offset, size
    std::map<unsigned, std::set<std::tuple<uint32_t, uint32_t, unsigned, std::string>>> relocs; // offset, target offset, section, type
    std::map<unsigned, std::vector<std::string>> func_names;
    size_t total = 0;
    std::vector<int> overlays;
};

OverlaysView parse_overlays(const std::string& inl);

} // namespace mipsxlat_test

#pragma once

// Test mods built from MIPS code: a mod's description, the linker script that gives its undefined
// names addresses, and the mod files (symbol file, code file, manifest) made from the linked mod and
// the game it is for. Every fault throws TestModError with one line naming the mod and the symbol;
// nothing is written before everything has been checked.

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "MipsXlat/context.hpp"

namespace dwg::test_mods {

class TestModError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GameFunctionLink {
    std::string mod_function;
    std::string game_function;
    uint32_t flags = 0; // replacements: the loader's flag bit; hooks: bit 0 at return
};

struct ModDescription {
    std::string id;
    std::string display_name;
    std::string version = "1.0.0";
    std::string game_id;
    std::string minimum_recomp_version = "0.0.0";
    std::vector<std::string> dependencies;          // manifest dependency strings, required
    std::vector<std::string> optional_dependencies; // and optional
    uint32_t base = 0x80800000;                     // where the relocatable sections are linked
    std::map<std::string, uint32_t> fixed_sections; // output section name -> its fixed address
    std::map<std::string, std::string> imports;     // symbol -> dependency id ("*": base exports)
    std::vector<std::string> exports;               // mod functions, by name
    std::vector<std::string> events;                // events the mod provides (and triggers)
    std::map<std::string, std::string> callbacks;   // mod function -> "dependency:event"
    std::vector<GameFunctionLink> replacements;
    std::vector<GameFunctionLink> hooks;
    // A ROM patch mod: byte edits of the game's ROM (offset -> bytes) that patch.bps carries.
    std::map<uint32_t, std::vector<uint8_t>> rom_edits;

    static ModDescription load(const std::filesystem::path& path);
};

// Addresses the linker gives names that the mod does not define: imports and events get addresses
// of their own range (only their names matter to the symbol file), game names the game's.
inline constexpr uint32_t kImportAddressBase = 0x8F000000;
inline constexpr uint32_t kEventAddressBase = 0x8F800000;

std::string linker_script(const ModDescription& description, const std::filesystem::path& game_elf);

// The game's sections a mod can reference: its code sections in ascending ROM order, as the
// runtime numbers them.
struct GameSection {
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0;
    uint32_t size = 0;
};
std::vector<GameSection> game_sections(const std::filesystem::path& game_elf);

struct BuiltMod {
    MipsXlat::Context context;
    std::vector<uint8_t> code;      // mod_binary.bin
    std::vector<uint8_t> symbols;   // mod_syms.bin
    std::string manifest;           // mod.json
    std::vector<uint8_t> rom_patch; // patch.bps, for a ROM patch mod
};

// `mod_elf` may be empty for a mod without code; `game_rom` is read only for ROM edits.
BuiltMod build_mod(const ModDescription& description, const std::filesystem::path& mod_elf,
                   const std::filesystem::path& game_elf, const std::filesystem::path& game_rom = {});

// Writes the mod as a package (a .nrm zip whose bytes depend only on the mod) or as a folder.
void write_package(const BuiltMod& mod, const std::filesystem::path& package);
void write_folder(const BuiltMod& mod, const std::filesystem::path& folder);

} // namespace dwg::test_mods

#pragma once

// The hook listing's lint: the listing (src/enhancements/hook_listing.txt) against the host import
// list, the hook texts of a recompiler configuration, and the production profile's count of the
// records still missing. Each check returns its findings, one line each; none means it passes.

#include "MipsXlat/cpu_config.hpp"
#include "import_list.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hook_listing {

struct Place {
    std::string routine;
    MipsXlat::HookPosition position = MipsXlat::HookPosition::Entry;
    uint32_t vram = 0;
};

struct ListedHook {
    std::string name;
    std::string feature;
    std::string provider;
    std::string signature; // result(type name, ...)
    int texts = 0;
    std::map<std::string, int> routines; // texts per routine
    std::vector<Place> places;           // empty where the listing gives none
};

// Throws std::runtime_error naming the line for a malformed entry, names out of strcmp order, or
// routine counts that do not add up to the text count.
std::vector<ListedHook> read_listing(const std::filesystem::path& path);

// Every import a configuration text may call is listed with the import list's provider and exact
// signature, and every listed hook is an import.
std::vector<std::string> check_imports(const std::vector<ListedHook>& listing,
                                       const std::vector<dwg::glue_gen::Import>& imports);

enum class Configuration {
    production, // the game's own: routines and places must be the listed ones
    cartridge,  // the test game's: its routines are its own, so only the calls are checked
};

// Each call in a hook text names a listed hook and passes as many arguments as its signature
// takes; for the production configuration each record sits in a listed routine (at a listed place
// where the listing gives places) and no routine holds more texts of a hook than listed.
std::vector<std::string> check_configuration(const std::vector<ListedHook>& listing, const MipsXlat::CpuConfig& config,
                                             Configuration kind);

// A test cartridge configuration has addresses to fill in from its ELF file ("@symbol+0x10@"); for
// the lint any address serves.
MipsXlat::CpuConfig read_configuration_template(const std::filesystem::path& path, const std::filesystem::path& scratch);

// The production profile's missing-record text ends with "(N of the T records are missing in all)";
// N must be T less the hook records the production configuration carries.
std::vector<std::string> check_missing_count(std::string_view last_missing_group, const MipsXlat::CpuConfig& production);

} // namespace hook_listing

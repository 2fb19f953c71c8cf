// The test-mod tooling: what the builder writes reads back as the Context it built, its
// relocations are the linker's, its packages are deterministic zips that the manifest reader takes,
// the offline libraries export what the loader looks up, and the BPS encoder's patches apply.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "MipsXlat/symbol_file.hpp"
#include "bps.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/mods/manifest.hpp"
#include "recomp/mods/mod_files.hpp"
#include "recomp/patcher.hpp"
#include "test_mod.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using dwg::test_mods::BuiltMod;
using dwg::test_mods::ModDescription;

const fs::path mods_dir = DWG_TEST_MODS_DIR;
const fs::path descriptions_dir = DWG_TEST_MOD_DESCRIPTIONS;
const fs::path game_elf = DWG_TEST_MOD_GAME_ELF;
const fs::path game_rom = DWG_TEST_MOD_GAME_ROM;

std::vector<uint8_t> bytes_of(const std::vector<char>& chars) { return {chars.begin(), chars.end()}; }

// The files of a built mod, read the way the mod layer reads them.
std::map<std::string, std::vector<uint8_t>> read_mod(const fs::path& path) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* name : {"mod.json", "mod_syms.bin", "mod_binary.bin", "patch.bps"}) {
        if (fs::is_directory(path)) {
            if (fs::exists(path / name)) files[name] = dwg::test::read_file_bytes(path / name);
            continue;
        }
        recomp::mods::ModOpenError error{};
        recomp::mods::ZipModFileHandle zip(path, error);
        EXPECT_EQ(error, recomp::mods::ModOpenError::Good) << path;
        bool exists = false;
        std::vector<char> bytes = zip.read_file(name, exists);
        if (exists) files[name] = bytes_of(bytes);
    }
    return files;
}

std::unordered_map<uint32_t, uint16_t> game_section_map() {
    std::unordered_map<uint32_t, uint16_t> map;
    const auto sections = dwg::test_mods::game_sections(game_elf);
    for (size_t i = 0; i < sections.size(); i++) map[sections[i].rom_addr] = static_cast<uint16_t>(i);
    return map;
}

struct CodeMod {
    const char* name;
    const char* file; // package or folder under the test-mod folder
};
const CodeMod code_mods[] = {
    {"basic_mod", "basic_mod.nrm"},
    {"dep_mod", "dep_mod.nrm"},
    {"folder_mod", "folder_mod"},
    {"offline_good", "offline_good.offline.nrm"},
};

fs::path elf_of(const std::string& name) { return mods_dir / (name + ".build") / "mod.elf"; }

BuiltMod build_in_process(const std::string& name) {
    return dwg::test_mods::build_mod(ModDescription::load(descriptions_dir / (name + ".json")), elf_of(name), game_elf,
                                     game_rom);
}

TEST(TestModBuilder, SymbolFilesReadBackAsTheContextTheBuilderMade) {
    for (const CodeMod& mod : code_mods) {
        SCOPED_TRACE(mod.name);
        const BuiltMod built = build_in_process(mod.name);
        const MipsXlat::Context& expected = built.context;
        auto files = read_mod(mods_dir / mod.file);
        ASSERT_TRUE(files.contains("mod_syms.bin") && files.contains("mod_binary.bin"));
        MipsXlat::Context read;
        ASSERT_EQ(MipsXlat::parse_mod_symbols(files["mod_syms.bin"], files["mod_binary.bin"], game_section_map(), read),
                  MipsXlat::ModSymbolsError::Good);

        ASSERT_EQ(read.sections.size(), expected.sections.size());
        for (size_t i = 0; i < read.sections.size(); i++) {
            SCOPED_TRACE(expected.sections[i].name);
            const auto& r = read.sections[i];
            const auto& e = expected.sections[i];
            EXPECT_EQ(r.rom_addr, e.rom_addr);
            EXPECT_EQ(r.ram_addr, e.ram_addr);
            EXPECT_EQ(r.size, e.size);
            EXPECT_EQ(r.bss_size, e.bss_size);
            EXPECT_EQ(r.fixed_address, e.fixed_address);
            EXPECT_EQ(r.globally_loaded, e.globally_loaded);
            EXPECT_EQ(r.relocs, e.relocs);
        }
        ASSERT_EQ(read.functions.size(), expected.functions.size());
        for (size_t i = 0; i < read.functions.size(); i++) {
            EXPECT_EQ(read.functions[i].vram, expected.functions[i].vram);
            EXPECT_EQ(read.functions[i].rom, expected.functions[i].rom);
            EXPECT_EQ(read.functions[i].words, expected.functions[i].words);
            EXPECT_EQ(read.functions[i].name, expected.functions[i].name);
            EXPECT_EQ(read.functions[i].section_index, expected.functions[i].section_index);
        }
        EXPECT_EQ(read.exported_funcs, expected.exported_funcs);
        EXPECT_EQ(read.dependencies, expected.dependencies);
        ASSERT_EQ(read.import_symbols.size(), expected.import_symbols.size());
        for (size_t i = 0; i < read.import_symbols.size(); i++) {
            EXPECT_EQ(read.import_symbols[i].name, expected.import_symbols[i].name);
            EXPECT_EQ(read.import_symbols[i].dependency_index, expected.import_symbols[i].dependency_index);
        }
        ASSERT_EQ(read.dependency_events.size(), expected.dependency_events.size());
        for (size_t i = 0; i < read.dependency_events.size(); i++) {
            EXPECT_EQ(read.dependency_events[i].event_name, expected.dependency_events[i].event_name);
            EXPECT_EQ(read.dependency_events[i].dependency_index, expected.dependency_events[i].dependency_index);
        }
        ASSERT_EQ(read.callbacks.size(), expected.callbacks.size());
        for (size_t i = 0; i < read.callbacks.size(); i++) {
            EXPECT_EQ(read.callbacks[i].function_index, expected.callbacks[i].function_index);
            EXPECT_EQ(read.callbacks[i].dependency_event_index, expected.callbacks[i].dependency_event_index);
        }
        EXPECT_EQ(read.replacements, expected.replacements);
        EXPECT_EQ(read.hooks, expected.hooks);
        ASSERT_EQ(read.event_symbols.size(), expected.event_symbols.size());
        for (size_t i = 0; i < read.event_symbols.size(); i++)
            EXPECT_EQ(read.event_symbols[i].name, expected.event_symbols[i].name);
    }
}

// The fixture that carries every kind of link, checked against the linked program itself.
TEST(TestModBuilder, BasicModCarriesEveryKindOfLink) {
    const BuiltMod built = build_in_process("basic_mod");
    const MipsXlat::Context& c = built.context;
    const mipself::ElfFile elf = mipself::ElfFile::load(elf_of("basic_mod"));
    const mipself::ElfFile game = mipself::ElfFile::load(game_elf);

    // .fixed, .text, .rodata and .data with the bss after it.
    ASSERT_EQ(c.sections.size(), 4u);
    EXPECT_EQ(c.sections[0].ram_addr, 0x80780000u);
    EXPECT_TRUE(c.sections[0].fixed_address && c.sections[0].globally_loaded);
    EXPECT_FALSE(c.sections[1].fixed_address);
    const auto& data = c.sections[3];
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(data.ram_addr + data.size + data.bss_size, elf.find_section(".bss")->addr + elf.find_section(".bss")->size);
    // The code file holds the sections' bytes back to back.
    EXPECT_EQ(built.code.size(), c.sections[0].size + c.sections[1].size + c.sections[2].size + data.size);
    EXPECT_EQ(c.sections[3].rom_addr, c.sections[0].size + c.sections[1].size + c.sections[2].size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(built.code.data() + data.rom_addr), 4), "mod1");

    // The function-pointer table: an own function, an own section's function and an import.
    const auto& table = c.sections[2].relocs;
    ASSERT_EQ(table.size(), 3u);
    for (const auto& reloc : table) EXPECT_EQ(reloc.type, MipsXlat::RelocType::R_MIPS_32);
    EXPECT_EQ(table[0].target_section, 1);
    EXPECT_EQ(table[0].target_section_offset, elf.find_symbol("basic_sum")->value - c.sections[1].ram_addr);
    EXPECT_EQ(table[2].target_section, MipsXlat::SectionImport);
    EXPECT_EQ(c.import_symbols.at(table[2].symbol_index).name, "dep_add");

    // Calls into the game point at the game's section and the function's offset; the event call at
    // the provided event.
    const auto sections = dwg::test_mods::game_sections(game_elf);
    bool game_call = false, event_call = false;
    for (const auto& reloc : c.sections[1].relocs) {
        if (reloc.reference_symbol && reloc.target_section == 0) {
            game_call = true;
            EXPECT_EQ(sections[0].ram_addr + reloc.target_section_offset, game.find_symbol("game_scale")->value);
        }
        if (reloc.target_section == MipsXlat::SectionEvent) {
            event_call = true;
            EXPECT_EQ(c.event_symbols.at(reloc.symbol_index).name, "basic_event");
        }
    }
    EXPECT_TRUE(game_call && event_call);

    ASSERT_EQ(c.replacements.size(), 1u);
    EXPECT_EQ(c.replacements[0].game_vram, game.find_symbol("game_add")->value);
    EXPECT_EQ(c.replacements[0].game_section_vrom, sections[0].rom_addr);
    EXPECT_EQ(c.replacements[0].flags, 1u);
    ASSERT_EQ(c.hooks.size(), 2u);
    EXPECT_EQ(c.hooks[0].game_vram, game.find_symbol("game_update")->value);
    EXPECT_EQ(c.hooks[0].flags, 0u);
    EXPECT_EQ(c.hooks[1].game_vram, game.find_symbol("game_draw")->value);
    EXPECT_EQ(c.hooks[1].flags, 1u);
    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"dep_mod", "*"}));
    ASSERT_EQ(c.dependency_events.size(), 1u);
    EXPECT_EQ(c.dependency_events[0].event_name, "dep_ready");
    EXPECT_EQ(c.functions.at(c.callbacks.at(0).function_index).vram, elf.find_symbol("basic_on_dep_ready")->value);
    // Only the exports keep their names.
    size_t named = 0;
    for (const auto& function : c.functions) named += function.name.empty() ? 0 : 1;
    EXPECT_EQ(named, 3u);
}

// readelf -r of each mod: (section address of the relocated word, type) in listing order per section.
std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>> readelf_relocations(const fs::path& elf) {
    const auto result = dwg::test::run_program({DWG_MIPS_READELF, "-rW", elf.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    static const std::map<std::string, uint8_t> types = {
        {"R_MIPS_32", 2}, {"R_MIPS_26", 4}, {"R_MIPS_HI16", 5}, {"R_MIPS_LO16", 6}};
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>> relocations;
    static const std::regex line(R"(^([0-9a-f]{8})\s+[0-9a-f]{8}\s+(R_MIPS_\w+)\s)");
    std::istringstream lines(result.out);
    std::smatch match;
    for (std::string text; std::getline(lines, text);) {
        if (!std::regex_search(text, match, line)) continue;
        const uint32_t offset = static_cast<uint32_t>(std::stoul(match[1], nullptr, 16));
        EXPECT_TRUE(types.contains(match[2])) << text;
        relocations[offset & ~0xFFFFu].push_back({offset, types.contains(match[2]) ? types.at(match[2]) : 0});
    }
    return relocations;
}

TEST(TestModBuilder, RelocationsAreTheLinkersOwn) {
    for (const CodeMod& mod : code_mods) {
        SCOPED_TRACE(mod.name);
        const BuiltMod built = build_in_process(mod.name);
        std::vector<std::pair<uint32_t, uint8_t>> ours;
        for (const auto& section : built.context.sections)
            for (const auto& reloc : section.relocs) ours.push_back({reloc.address, static_cast<uint8_t>(reloc.type)});
        std::vector<std::pair<uint32_t, uint8_t>> theirs;
        for (const auto& [page, list] : readelf_relocations(elf_of(mod.name))) theirs.insert(theirs.end(), list.begin(), list.end());
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
        // The fixture with every kind of link has every kind of relocation.
        if (std::string(mod.name) == "basic_mod") {
            std::set<uint8_t> kinds;
            for (const auto& [address, type] : theirs) kinds.insert(type);
            EXPECT_EQ(kinds, (std::set<uint8_t>{2, 4, 5, 6}));
        }
    }
}

TEST(TestModBuilder, PackagesAreDeterministicZipsWithTheirFilesAtTheRoot) {
    struct Package {
        const char* name;
        const char* file;
        std::vector<std::string> entries;
    };
    const Package packages[] = {
        {"basic_mod", "basic_mod.nrm", {"mod.json", "mod_syms.bin", "mod_binary.bin"}},
        {"dep_mod", "dep_mod.nrm", {"mod.json", "mod_syms.bin", "mod_binary.bin"}},
        {"offline_good", "offline_good.offline.nrm", {"mod.json", "mod_syms.bin", "mod_binary.bin"}},
        {"patch_mod", "patch_mod.nrm", {"mod.json", "patch.bps"}},
    };
    dwg::test::TempFolder temp("test-mods");
    for (const Package& package : packages) {
        SCOPED_TRACE(package.name);
        const fs::path path = mods_dir / package.file;
        const auto listed = dwg::test::run_program(
            {DWG_PYTHON3, "-c", "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)",
             path.string()});
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::string expected;
        for (const auto& entry : package.entries) expected += entry + "\n";
        EXPECT_EQ(listed.out, expected);

        const auto files = read_mod(path);
        recomp::mods::ModManifest manifest;
        std::string error_param;
        const std::vector<uint8_t>& json = files.at("mod.json");
        EXPECT_EQ(recomp::mods::parse_manifest(manifest, std::vector<char>(json.begin(), json.end()), error_param, nullptr),
                  recomp::mods::ModOpenError::Good)
            << error_param;
        EXPECT_EQ(manifest.mod_id, package.name);

        // Built again, the package has the same bytes.
        const fs::path again = temp.path() / package.file;
        const fs::path elf = fs::exists(elf_of(package.name)) ? elf_of(package.name) : fs::path();
        dwg::test_mods::write_package(dwg::test_mods::build_mod(ModDescription::load(descriptions_dir / (std::string(package.name) + ".json")),
                                                                elf, game_elf, game_rom),
                                      again);
        EXPECT_EQ(dwg::test::read_file_bytes(again), dwg::test::read_file_bytes(path));
    }
}

TEST(TestModBuilder, OfflineLibrariesExportWhatTheLoaderLooksUp) {
    struct Library {
        const char* name;
        std::optional<uint32_t> api_version;
    };
    const Library libraries[] = {{"offline_good", 1}, {"offline_noversion", std::nullopt}, {"offline_v2", 2}};
    const char* tables[] = {"imported_funcs", "reference_symbol_funcs", "base_event_index", "recomp_trigger_event",
                            "get_function", "cop0_status_write", "cop0_status_read", "switch_error", "do_break",
                            "reference_section_addresses", "section_addresses"};
    for (const Library& library : libraries) {
        SCOPED_TRACE(library.name);
        const std::string base = std::string(library.name) + ".offline";
        ASSERT_TRUE(fs::exists(mods_dir / (base + ".nrm")));
        void* handle = dlopen((mods_dir / (base + ".so")).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* symbol : tables) EXPECT_NE(dlsym(handle, symbol), nullptr) << symbol;
        const auto* version = static_cast<const uint32_t*>(dlsym(handle, "recomp_api_version"));
        EXPECT_EQ(version != nullptr, library.api_version.has_value());
        if (version != nullptr && library.api_version) {
            EXPECT_EQ(*version, *library.api_version);
        }

        // Every function of the package's symbol file, by its export name or its index.
        auto files = read_mod(mods_dir / (base + ".nrm"));
        MipsXlat::Context context;
        ASSERT_EQ(MipsXlat::parse_mod_symbols(files["mod_syms.bin"], files["mod_binary.bin"], game_section_map(), context),
                  MipsXlat::ModSymbolsError::Good);
        ASSERT_EQ(context.functions.size(), 2u);
        for (size_t i = 0; i < context.functions.size(); i++) {
            const std::string name =
                context.functions[i].name.empty() ? "mod_func_" + std::to_string(i) : context.functions[i].name;
            EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
        }
        dlclose(handle);
    }
}

std::string python_crc32(std::span<const uint8_t> bytes) {
    std::string hex;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    const auto result = dwg::test::run_program({DWG_PYTHON3, "-c", "import sys, zlib\nprint(zlib.crc32(bytes.fromhex(sys.stdin.read())))"}, hex);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

uint32_t read_le32(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
}

TEST(TestModBps, EncodedPatchesApplyAndCarryTheirChecksums) {
    using dwg::test_mods::bps::Action;
    const std::string source_text = "ABCDEFGHIJKLMNOP";
    const std::vector<uint8_t> source(source_text.begin(), source_text.end());
    struct Case {
        const char* name;
        std::vector<Action> actions;
        std::string target; // worked by hand from the actions
    };
    const Case cases[] = {
        {"source read", {{Action::SourceRead, 16}}, "ABCDEFGHIJKLMNOP"},
        {"target read", {{Action::SourceRead, 2}, {Action::TargetRead, 3, 0, {'x', 'y', 'z'}}}, "ABxyz"},
        // Source copies go backwards and forwards; the second is relative to where the first ended.
        {"source copy", {{Action::SourceCopy, 3, 10}, {Action::SourceCopy, 2, 1}, {Action::SourceCopy, 4, 12}}, "KLMBCMNOP"},
        // A target copy may read what it writes: a run.
        {"target copy", {{Action::TargetRead, 2, 0, {'a', 'b'}}, {Action::TargetCopy, 6, 0}, {Action::TargetCopy, 2, 3}},
         "abababab" "ba"},
        {"all four", {{Action::SourceRead, 1}, {Action::TargetRead, 1, 0, {'-'}}, {Action::SourceCopy, 2, 14},
                      {Action::TargetCopy, 3, 0}},
         "A-OPA-O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> patch = dwg::test_mods::bps::encode(source, c.actions);
        std::vector<uint8_t> output;
        ASSERT_EQ(recomp::patcher::patch_rom(source, patch, output), recomp::patcher::PatchResult::success);
        EXPECT_EQ(std::string(output.begin(), output.end()), c.target);
        const std::vector<uint8_t> target(c.target.begin(), c.target.end());
        EXPECT_EQ(std::to_string(read_le32(patch, patch.size() - 12)) + "\n", python_crc32(source));
        EXPECT_EQ(std::to_string(read_le32(patch, patch.size() - 8)) + "\n", python_crc32(target));
        EXPECT_EQ(std::to_string(read_le32(patch, patch.size() - 4)) + "\n",
                  python_crc32(std::span(patch).first(patch.size() - 4)));

        // The patcher compares sizes, not checksums: another source of the same size is accepted,
        // one of another size is not.
        const std::vector<uint8_t> longer(source.size() + 1, 'A');
        EXPECT_EQ(recomp::patcher::patch_rom(longer, patch, output), recomp::patcher::PatchResult::wrong_source);
    }
}

TEST(TestModBps, PatchModTurnsTheGameRomIntoItsEditedForm) {
    const ModDescription description = ModDescription::load(descriptions_dir / "patch_mod.json");
    ASSERT_FALSE(description.rom_edits.empty());
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(game_rom);
    std::vector<uint8_t> expected = rom;
    for (const auto& [offset, bytes] : description.rom_edits)
        for (size_t i = 0; i < bytes.size(); i++) expected.at(offset + i) = bytes[i];
    ASSERT_NE(expected, rom);
    auto files = read_mod(mods_dir / "patch_mod.nrm");
    std::vector<uint8_t> output;
    ASSERT_EQ(recomp::patcher::patch_rom(rom, files.at("patch.bps"), output), recomp::patcher::PatchResult::success);
    EXPECT_EQ(output, expected);
}

// A bad description or mod stops the builder with one line naming the mod and the symbol, and
// nothing is written.
TEST(TestModBuilder, FaultsStopTheBuildWithOneLineAndNoOutput) {
    const nlohmann::json basic = nlohmann::json::parse(std::ifstream(descriptions_dir / "basic_mod.json"));
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> edit;
        const char* mod;
        std::string message;
    };
    const Case cases[] = {
        {"unknown export", [](auto& j) { j["exports"].push_back("no_such_function"); }, "basic_mod",
         "test mod basic_mod: no_such_function: the mod has no such function"},
        {"unknown game function", [](auto& j) { j["hooks"]["basic_on_draw"]["game"] = "game_missing"; }, "basic_mod",
         "test mod basic_mod: game_missing: the game has no such function"},
        {"empty export", [](auto& j) { j["exports"].push_back(""); }, "basic_mod",
         "test mod basic_mod: (empty): an export needs a name"},
        {"symbol nobody defines", [](auto& j) { j["imports"].erase("dep_add"); }, "basic_mod",
         "test mod basic_mod: dep_add: defined neither by the mod nor by the game"},
        {"relocation the symbol file cannot carry", [](auto&) {}, "bad_reloc_mod",
         "test mod bad_reloc_mod: game_scale: relocation type 10 cannot be carried by the symbol file"},
    };
    dwg::test::TempFolder temp("test-mod-faults");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json description =
            c.mod == std::string("basic_mod") ? basic
                                              : nlohmann::json::parse(std::ifstream(descriptions_dir / (std::string(c.mod) + ".json")));
        c.edit(description);
        const fs::path description_path = temp.path() / "description.json";
        std::ofstream(description_path) << description.dump();
        const fs::path output = temp.path() / "out.nrm";
        const auto result = dwg::test::run_program({DWG_TEST_MOD_BUILDER, "package", description_path.string(),
                                                    elf_of(c.mod).string(), game_elf.string(), "-", output.string()});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_FALSE(fs::exists(output));
    }
}

} // namespace

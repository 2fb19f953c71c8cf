#pragma once

// What the code-handle tests share: contexts of the fixture mods as the test-mod builder makes
// them, and the fixture game's code sections registered as the runtime's section table, with
// game_add and game_scale as native functions that count their calls.

#include "mipself/elf_file.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/overlays.hpp"
#include "test_mod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace mods_test {

inline const std::filesystem::path test_mods_dir = DWG_TEST_MODS_DIR;
inline const std::filesystem::path code_libs_dir = DWG_CODE_LIBS_DIR;

inline MipsXlat::Context built_context(const std::string& name) {
    const std::filesystem::path descriptions = DWG_TEST_MOD_DESCRIPTIONS;
    return dwg::test_mods::build_mod(dwg::test_mods::ModDescription::load(descriptions / (name + ".json")),
                                     test_mods_dir / (name + ".build") / "mod.elf", DWG_TEST_MOD_GAME_ELF)
        .context;
}

inline size_t function_index(const MipsXlat::Context& context, const std::string& name) {
    for (size_t i = 0; i < context.functions.size(); ++i) {
        if (context.functions[i].name == name) return i;
    }
    ADD_FAILURE() << "no function " << name;
    return 0;
}

inline size_t import_index(const MipsXlat::Context& context, const std::string& name) {
    for (size_t i = 0; i < context.import_symbols.size(); ++i) {
        if (context.import_symbols[i].name == name) return i;
    }
    ADD_FAILURE() << "no import " << name;
    return 0;
}

inline int game_add_calls = 0;
inline int game_scale_calls = 0;

inline void host_game_add(uint8_t*, recomp_context* ctx) {
    ++game_add_calls;
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(ctx->r4 + ctx->r5)));
}

inline void host_game_scale(uint8_t*, recomp_context* ctx) {
    ++game_scale_calls;
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(ctx->r4 * 3)));
}

// Where a game function lies: its code section (ascending ROM order, as the runtime numbers them)
// and its offset in that section.
struct GameFunctionPlace {
    uint16_t section = 0;
    uint32_t offset = 0;
};

inline GameFunctionPlace game_function_place(const std::string& name) {
    static const mipself::ElfFile game = mipself::ElfFile::load(DWG_TEST_MOD_GAME_ELF);
    static const auto sections = dwg::test_mods::game_sections(DWG_TEST_MOD_GAME_ELF);
    const uint32_t address = game.find_symbol(name)->value;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (address >= sections[i].ram_addr && address < sections[i].ram_addr + sections[i].size) {
            return {static_cast<uint16_t>(i), address - sections[i].ram_addr};
        }
    }
    ADD_FAILURE() << name << " lies in no code section";
    return {};
}

// The fixture game's sections as the runtime's table, game_add and game_scale as host functions.
// One per program (the runtime keeps pointers into it); each test installs it again.
class FakeGame {
public:
    FakeGame() {
        const auto game_sections = dwg::test_mods::game_sections(DWG_TEST_MOD_GAME_ELF);
        funcs_.resize(game_sections.size());
        for (const auto& [name, func] : {std::pair{"game_add", &host_game_add}, std::pair{"game_scale", &host_game_scale}}) {
            const GameFunctionPlace place = game_function_place(name);
            funcs_[place.section].push_back({func, place.offset, 8});
        }
        for (size_t i = 0; i < game_sections.size(); ++i) {
            auto& funcs = funcs_[i];
            std::sort(funcs.begin(), funcs.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.offset < b.offset; });
            sections_.push_back({game_sections[i].rom_addr, game_sections[i].ram_addr, game_sections[i].size,
                                 funcs.data(), funcs.size(), nullptr, 0, i});
            addresses_.push_back(static_cast<int32_t>(game_sections[i].ram_addr));
        }
    }
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    // Makes this the runtime's section table, as a game start would, and zeroes the call counts.
    void install() {
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({sections_.data(), sections_.size(), sections_.size()},
                                            {overlay_ids_.data(), 0});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, 0x800000).commit();
        game_add_calls = 0;
        game_scale_calls = 0;
    }

    // The game's section address table, as handed to mod code.
    int32_t* section_addresses() { return addresses_.data(); }

private:
    std::vector<std::vector<FuncEntry>> funcs_;
    std::vector<SectionTableEntry> sections_;
    std::vector<int32_t> addresses_;
    std::vector<int> overlay_ids_{0};
};

inline FakeGame& fake_game() {
    static FakeGame game;
    game.install();
    return game;
}

} // namespace mods_test

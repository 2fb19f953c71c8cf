#include "local_aot/host_api.hpp"
#include "local_aot/module_loader.hpp"

#include "test_modules.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using dwg::local_aot::load;
using dwg::profile::test_profile;
using dwg::test::test_module;

bool loaded_is_zero() {
    static const DwgAotModule zero{};
    return std::memcmp(&dwg::local_aot::loaded, &zero, sizeof(zero)) == 0;
}

std::string module_error() {
    try {
        dwg::local_aot::module();
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "no exception";
}

// Loads in a child so that this process keeps no module; prints the result and what it left.
dwg::test::ChildResult load_in_child(const std::string& path, bool keep, const char* spoil = nullptr) {
    return dwg::test::run_in_child([&] {
        if (spoil != nullptr) {
            setenv("DWG_TEST_MODULE_CASE", spoil, 1);
        }
        bool result = load(path, keep, test_profile());
        std::printf("%s mapped=%d zero=%d", result ? "true" : "false", dwg::test::is_mapped(path), loaded_is_zero());
    });
}

TEST(ModuleLoader, ProbeAcceptsAGoodModuleAndLeavesNothingBehind) {
    const std::string path = test_module("test_game");
    EXPECT_TRUE(load(path, false, test_profile()));
    EXPECT_FALSE(dwg::test::is_mapped(path));
    EXPECT_TRUE(loaded_is_zero());
    EXPECT_EQ(module_error(), "Local game module has not been prepared");
}

TEST(ModuleLoader, KeepingLoadPublishesTheModuleTable) {
    auto result = dwg::test::run_in_child([] {
        const std::string path = test_module("test_game");
        bool accepted = load(path, true, test_profile());
        const DwgAotModule& table = dwg::local_aot::module();
        dwg::test::OpenModule open("test_game"); // the same mapping, opened once more
        DwgAotModule again{};
        open.initialize(&dwg::local_aot::host_api(), &again);
        std::printf("%d mapped=%d same=%d functions=%zu sections=%zu total=%zu overlays=%zu spirv=%zu dxil=%d",
                    accepted, dwg::test::is_mapped(path), table.functions == again.functions,
                    table.function_count, table.section_count, table.total_sections, table.overlay_count,
                    table.effect_spirv_size, table.effect_dxil == nullptr && table.effect_dxil_size == 0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "1 mapped=1 same=1 functions=11 sections=2 total=3 overlays=2 spirv=64 dxil=1");
    EXPECT_EQ(result.err, "");
}

TEST(ModuleLoader, KeepingLoadOfARefusedModuleLeavesLoadedZero) {
    auto result = load_in_child(test_module("test_game_tampered"), true, "overlay_count=+1");
    EXPECT_EQ(result.out, "false mapped=0 zero=1");
    EXPECT_EQ(result.err, "");
}

// Each case breaks exactly one rule of the module table; the module is refused, closed and silent.
TEST(ModuleLoader, RefusesATableThatBreaksOneRule) {
    const char* cases[] = {
        "function_count=-1", "function_count=+1", "section_count=-1",  "section_count=+1",
        "total_sections=-1", "total_sections=+1", "overlay_count=-1",  "overlay_count=+1",
        "effect_spirv_size=19", "effect_spirv_size=0x100001", "effect_spirv_size=0", "effect_dxil_size=4",
        "effect_dxil", "functions", "sections", "audio", "overlays", "effect_spirv", "refuse",
    };
    for (const char* spoil : cases) {
        auto result = load_in_child(test_module("test_game_tampered"), false, spoil);
        EXPECT_TRUE(result.exited) << spoil;
        EXPECT_EQ(result.out, "false mapped=0 zero=1") << spoil;
        EXPECT_EQ(result.err, "") << spoil;
    }
}

TEST(ModuleLoader, AcceptsTheShaderSizeBounds) {
    for (const char* spoil : {"effect_spirv_size=20", "effect_spirv_size=0x100000"}) {
        auto result = load_in_child(test_module("test_game_tampered"), false, spoil);
        EXPECT_EQ(result.out, "true mapped=0 zero=1") << spoil;
    }
}

TEST(ModuleLoader, RefusesModulesThatDoNotFitTheHost) {
    // No entry point; one import more than the host table; built against a boundary whose identity
    // differs in one digit, or that expects host table version 3; and the real game's table sizes,
    // which the test game does not have.
    for (const char* name : {"test_game_no_entry", "test_game_extra_import", "test_game_stale_identity",
                             "test_game_next_version"}) {
        auto result = load_in_child(test_module(name), false);
        EXPECT_EQ(result.out, "false mapped=0 zero=1") << name;
        EXPECT_EQ(result.err, "") << name;
    }
    EXPECT_FALSE(load(test_module("test_game"), false));
    EXPECT_FALSE(dwg::test::is_mapped(test_module("test_game")));
}

TEST(ModuleLoader, ReportsWhatTheDynamicLoaderCannotOpen) {
    const std::string missing = std::string(DWG_TEST_MODULES) + "/missing.so";
    auto result = dwg::test::run_in_child([&] { std::printf("%d", load(missing, true, test_profile())); });
    EXPECT_EQ(result.out, "0");
    EXPECT_EQ(result.err, "Local module: " + missing + ": cannot open shared object file: No such file or directory\n");
}

TEST(ModuleLoader, ABareFileNameMeansTheCurrentFolder) {
    auto result = dwg::test::run_in_child([] {
        if (chdir(DWG_TEST_MODULES) == 0) {
            std::printf("%d", load("test_game.so", false, test_profile()));
        }
    });
    EXPECT_EQ(result.out, "1");
    EXPECT_EQ(result.err, "");
}

TEST(ModuleLoader, RefusesASymbolicLink) {
    auto folder = std::filesystem::temp_directory_path() / ("dwg_module_link_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(test_module("test_game"), folder / "game.so");
    try {
        load(folder / "game.so", false, test_profile());
        ADD_FAILURE() << "a link was loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Local compilation cache contains a symbolic link");
    }
    EXPECT_FALSE(dwg::test::is_mapped(test_module("test_game")));
    std::filesystem::remove_all(folder);
}

// The module's entry point refuses a host table that differs from its own build in any field.
TEST(ModuleEntryPoint, RefusesAHostThatDiffers) {
    dwg::test::OpenModule open("test_game");
    const DwgAotHost& real = dwg::local_aot::host_api();
    std::string identity(real.identity);
    identity[17] = identity[17] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::function<void(DwgAotHost&)> change;
    };
    const Case cases[] = {
        {"version 3", [](DwgAotHost& h) { h.version = 3; }},
        {"one import fewer", [](DwgAotHost& h) { h.function_count -= 1; }},
        {"context size", [](DwgAotHost& h) { h.context_size = 536; }},
        {"status offset", [](DwgAotHost& h) { h.context_status_offset = 528; }},
        {"section entry size", [](DwgAotHost& h) { h.section_entry_size = 48; }},
        {"identity one digit off", [&](DwgAotHost& h) { h.identity = identity.c_str(); }},
        {"no identity", [](DwgAotHost& h) { h.identity = nullptr; }},
        {"no section owner", [](DwgAotHost& h) { h.section_addresses_owner = nullptr; }},
        {"no functions", [](DwgAotHost& h) { h.functions = nullptr; }},
        {"no dmem", [](DwgAotHost& h) { h.rsp_dmem = nullptr; }},
        {"no reciprocals", [](DwgAotHost& h) { h.rsp_reciprocals = nullptr; }},
        {"no inverse roots", [](DwgAotHost& h) { h.rsp_inverse_roots = nullptr; }},
        {"no read_cop1", [](DwgAotHost& h) { h.read_cop1 = nullptr; }},
        {"no write_cop1", [](DwgAotHost& h) { h.write_cop1 = nullptr; }},
        {"no cvt_w_s", [](DwgAotHost& h) { h.cvt_w_s = nullptr; }},
        {"no cvt_w_d", [](DwgAotHost& h) { h.cvt_w_d = nullptr; }},
        {"no cvt_l_s", [](DwgAotHost& h) { h.cvt_l_s = nullptr; }},
        {"no cvt_l_d", [](DwgAotHost& h) { h.cvt_l_d = nullptr; }},
    };
    for (const Case& c : cases) {
        DwgAotHost host = real;
        c.change(host);
        DwgAotModule out{};
        EXPECT_EQ(open.initialize(&host, &out), 0) << c.what;
        EXPECT_EQ(out.functions, nullptr) << c.what;
    }
    DwgAotModule out{};
    EXPECT_EQ(open.initialize(nullptr, &out), 0);
    EXPECT_EQ(open.initialize(&real, nullptr), 0);
    DwgAotHost copy = real;
    EXPECT_EQ(open.initialize(&copy, &out), 1);
    EXPECT_EQ(out.function_count, 11u);
}

} // namespace

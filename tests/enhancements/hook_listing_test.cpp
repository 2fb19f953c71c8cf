// The hook listing against the host import list, both recompiler configurations and the production
// profile; and the lint catching a misspelt hook, a wrong parameter type and the other faults.

#include <gtest/gtest.h>

#include "game_profile/game_profile.hpp"
#include "hook_listing_lint.hpp"
#include "test_support/files.hpp"

#include <fstream>

namespace hook_listing_test {

using namespace hook_listing;
namespace fs = std::filesystem;

const std::vector<ListedHook>& listing() {
    static const std::vector<ListedHook> hooks = read_listing(DWG_HOOK_LISTING);
    return hooks;
}

const std::vector<dwg::glue_gen::Import>& imports() {
    static const auto list = dwg::glue_gen::read_import_lists({DWG_HOST_IMPORT_LIST});
    return list;
}

const MipsXlat::CpuConfig& production() {
    static const MipsXlat::CpuConfig config = MipsXlat::read_cpu_config(DWG_PRODUCTION_CPU_TOML);
    return config;
}

std::string joined(const std::vector<std::string>& findings) {
    std::string text;
    for (const auto& finding : findings) {
        text += finding + "\n";
    }
    return text;
}

const ListedHook& listed(std::string_view name) {
    for (const ListedHook& hook : listing()) {
        if (hook.name == name) {
            return hook;
        }
    }
    throw std::logic_error("not listed: " + std::string(name));
}

TEST(HookListing, AgreesWithTheImportListTheConfigurationsAndTheProfile) {
    EXPECT_EQ(listing().size(), 239u);
    EXPECT_EQ(joined(check_imports(listing(), imports())), "");
    EXPECT_EQ(joined(check_configuration(listing(), production(), Configuration::production)), "");
    dwg::test::TempFolder scratch("hook-listing");
    const auto cartridge = read_configuration_template(DWG_CARTRIDGE_CPU_TOML_IN, scratch.path());
    EXPECT_FALSE(cartridge.hooks.empty());
    EXPECT_EQ(joined(check_configuration(listing(), cartridge, Configuration::cartridge)), "");
    const auto missing = dwg::profile::production_profile().missing_cpu_hooks;
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(joined(check_missing_count(missing.back(), production())), "");

    const ListedHook& scope = listed("dwg_ui_alpha_scope_at");
    EXPECT_EQ(scope.signature, "void(uint8_t* rdram, uint32_t cursor_pointer, uint32_t enter)");
    EXPECT_EQ(scope.routines, (std::map<std::string, int>{{"camDo2DSprite", 2}, {"rcpTileWrite", 2}, {"rcpTileWriteX", 2}}));
    EXPECT_EQ(listed("dwg_state_root").places.size(), 3u);
}

// Each fault, made in a copy of one input, is found with its own line.
TEST(HookListing, TheLintFindsEachFault) {
    auto record = [](std::string func, uint32_t vram, std::string text) {
        MipsXlat::CpuConfig config;
        config.hooks.push_back({std::move(func), MipsXlat::HookPosition::BeforeVram, vram, std::move(text)});
        return config;
    };
    struct Case {
        const char* name;
        MipsXlat::CpuConfig config;
        std::string finding;
    };
    const Case cases[] = {
        {"misspelt hook", record("frontDrawObj", 0x8005A0D0, "dwg_ui_alpha_scop(rdram, 1);"),
         "frontDrawObj before 0x8005A0D0: calls dwg_ui_alpha_scop, which the listing does not have"},
        {"an argument too many", record("frontDrawObj", 0x8005A0D0, "dwg_ui_alpha_scope(rdram, ctx, 1);"),
         "frontDrawObj before 0x8005A0D0: calls dwg_ui_alpha_scope with 3 arguments, its signature "
         "void(uint8_t* rdram, uint32_t enter) takes 2"},
        {"a routine the hook is not in", record("frontPrintXY", 0x80050000, "dwg_ui_alpha_scope(rdram, 1);"),
         "frontPrintXY before 0x80050000: dwg_ui_alpha_scope is not listed in frontPrintXY"},
        {"another place", record("rcpFast3d", 0x8004DA14, "dwg_wait_render_admission(rdram, ctx);"),
         "rcpFast3d before 0x8004DA14: dwg_wait_render_admission is not listed at this place"},
        {"more texts than listed", [&] {
             auto config = record("rcpFast3d", 0x8004DA10, "dwg_wait_render_admission(rdram, ctx);");
             config.hooks.push_back(config.hooks[0]);
             return config;
         }(),
         "rcpFast3d before 0x8004DA10: more texts calling dwg_wait_render_admission in rcpFast3d than the 1 listed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joined(check_configuration(listing(), c.config, Configuration::production)), c.finding + "\n");
    }
    // The cartridge's routines are its own; its calls are still checked.
    EXPECT_EQ(joined(check_configuration(listing(), record("cart_routine", 0x80000400, "dwg_ui_alpha_scope(rdram, 1);"),
                                         Configuration::cartridge)),
              "");
    EXPECT_EQ(joined(check_configuration(listing(), record("cart_routine", 0x80000400, "dwg_ui_alpha_scop(rdram, 1);"),
                                         Configuration::cartridge)),
              "cart_routine before 0x80000400: calls dwg_ui_alpha_scop, which the listing does not have\n");

    // The import list with one parameter type and one provider changed.
    auto changed = imports();
    for (auto& import : changed) {
        if (import.name == "dwg_ui_alpha_scope") {
            import.parameters[1].type = "int32_t";
        } else if (import.name == "dwg_wait_render_admission") {
            import.provider = "gameplay";
        }
    }
    EXPECT_EQ(joined(check_imports(listing(), changed)),
              "dwg_ui_alpha_scope: signature void(uint8_t* rdram, int32_t enter) in the import list, "
              "void(uint8_t* rdram, uint32_t enter) in the listing\n"
              "dwg_wait_render_admission: provider gameplay in the import list, shell in the listing\n");
    changed.erase(std::remove_if(changed.begin(), changed.end(),
                                 [](const auto& import) { return import.name == "dwg_weapon_world_reset"; }),
                  changed.end());
    EXPECT_NE(joined(check_imports(listing(), changed)).find("dwg_weapon_world_reset: listed, but not in the host import list"),
              std::string::npos);

    EXPECT_EQ(joined(check_missing_count("others (487 of the 506 records are missing in all)", production())),
              "the profile counts 487 of 506 records missing, the configuration carries " +
                  std::to_string(production().hooks.size()) + "\n");
    EXPECT_EQ(joined(check_missing_count("others", production())),
              "the profile's last missing group does not end with the missing count\n");
}

TEST(HookListing, AMalformedListingIsRefusedWithItsLine) {
    dwg::test::TempFolder scratch("hook-listing");
    struct Case {
        const char* name;
        std::string lines;
        std::string message;
    };
    const std::string good = "dwg_b | f | gameplay | void() | 2 | one, two | -\n";
    const Case cases[] = {
        {"out of order", good + "dwg_a | f | gameplay | void() | 1 | one | -\n", ":3: dwg_a is out of strcmp order"},
        {"counts that do not add up", "dwg_a | f | gameplay | void() | 3 | one x2 | -\n",
         ":2: the routines hold 2 texts, the count says 3"},
        {"a place outside the routines", "dwg_a | f | gameplay | void() | 1 | one | two before 0x80000400\n",
         ":2: a place in a routine that is not listed: 'two before 0x80000400'"},
        {"a field missing", "dwg_a | f | gameplay | void() | 1 | one\n", ":2: expected 7 fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.path() / "listing.txt";
        std::ofstream(file) << "# a comment\n" << c.lines;
        try {
            read_listing(file);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

} // namespace hook_listing_test

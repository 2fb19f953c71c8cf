// The settings registry's configurations: the builders' options and defaults, loading every
// configuration and the controls file once from the registered folder, and the lookups' refusals. Loading the controls file builds the input layer's
// profiles for the whole process, so those checks run in a forked child.

#include "config_values.hpp"

#include "vorezadi/config_registry.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/settings_tabs.hpp"

#include "gameinput/controls_file.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using vorezadi::config::ConfigRegistry;
using vorezadi_test::ids_of;
using vorezadi_test::values_of;


TEST(ConfigRegistry, TheBuildersMakeTheSettingsOptionsWithTheirDefaults) {
    ConfigRegistry registry;
    Config& graphics = registry.create_graphics_tab("Graphics", {}, {});
    Config& general = registry.create_general_tab({true, false, true}, "Controls");
    Config& sound = registry.create_sound_tab("Sound", {});
    Config& qol = registry.create_config_tab("QOL", "qol", false, {}, {});
    registry.create_controls_tab("Bindings");

    EXPECT_TRUE(graphics.get_requires_apply());
    EXPECT_EQ(graphics.get_name(), "Graphics");
    EXPECT_EQ(graphics.get_file_name(), "graphics.json");
    EXPECT_EQ(ids_of(graphics), "developer_mode(hidden) res_option ds_option ar_option wm_option rr_option "
                                "rr_manual_value lighting_option texture_option msaa_option hr_option "
                                "api_option(hidden) hpfb_option(hidden)");
    const auto hud = std::get<recomp::config::ConfigOptionEnum>(graphics.get_option("hr_option").variant);
    ASSERT_EQ(hud.options.size(), 3u);
    EXPECT_EQ(hud.options[1].value, 1u);
    EXPECT_EQ(hud.options[1].key, "Clamp16x9");
    EXPECT_EQ(hud.options[1].name, "16:9");

    EXPECT_FALSE(general.get_requires_apply());
    EXPECT_EQ(general.get_name(), "Controls");
    EXPECT_EQ(ids_of(general), "debug_mode(hidden) rumble_strength mouse_sensitivity_x mouse_sensitivity_y "
                               "mouse_sensitivity joystick_deadzone background_input_mode");
    EXPECT_EQ(values_of(general), "debug_mode=false rumble_strength=25 mouse_sensitivity_x=100 mouse_sensitivity_y=100 "
                                  "mouse_sensitivity=100 joystick_deadzone=5 background_input_mode=1");
    const auto horizontal =
        std::get<recomp::config::ConfigOptionNumber>(general.get_option("mouse_sensitivity_x").variant);
    EXPECT_EQ(horizontal.max, 200);
    EXPECT_EQ(horizontal.step, 5);
    EXPECT_TRUE(horizontal.percent);

    EXPECT_EQ(values_of(sound), "main_volume=100");
    EXPECT_EQ(values_of(qol), "");
    EXPECT_FALSE(qol.get_requires_apply());
    ASSERT_FALSE(registry.get_pending_tabs().empty());
    EXPECT_EQ(registry.get_pending_tabs().back().id, "controls");
    EXPECT_EQ(registry.get_pending_tabs().back().name, "Bindings");

    EXPECT_EQ(&registry.get_config("graphics"), &graphics);
    EXPECT_EQ(&registry.get_config("general"), &general);
    EXPECT_EQ(&registry.get_config("sound"), &sound);
    EXPECT_EQ(&registry.get_config("qol"), &qol);
}

TEST(ConfigRegistry, TheGeneralTabsOptionsFollowItsFlags) {
    struct Case {
        vorezadi::config::GeneralTabOptions options;
        const char* ids;
    };
    const Case cases[] = {
        {{false, false, false}, "debug_mode(hidden) joystick_deadzone background_input_mode"},
        {{false, true, false}, "debug_mode(hidden) gyro_sensitivity joystick_deadzone background_input_mode"},
        {{false, false, true},
         "debug_mode(hidden) mouse_sensitivity_x mouse_sensitivity_y mouse_sensitivity joystick_deadzone "
         "background_input_mode"},
    };
    namespace ids = vorezadi::config::general::options;
    namespace detail = vorezadi::config::detail;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids);
        ConfigRegistry registry;
        EXPECT_EQ(ids_of(registry.create_general_tab(c.options, "General")), c.ids);
        EXPECT_EQ(detail::general_has(registry, ids::rumble_strength), c.options.has_rumble_strength);
        EXPECT_EQ(detail::general_has(registry, ids::gyro_sensitivity), c.options.has_gyro_sensitivity);
        EXPECT_EQ(detail::general_has(registry, ids::mouse_sensitivity), c.options.has_mouse_sensitivity);
        // An absent option, or one of another kind, is refused as a variant of the wrong kind.
        EXPECT_THROW(detail::general_number(registry, ids::rumble_strength), std::bad_variant_access);
        EXPECT_THROW(detail::general_bool(registry, ids::joystick_deadzone), std::bad_variant_access);
    }
}

TEST(ConfigRegistry, UnknownAndRepeatedIdsAreRefused) {
    ConfigRegistry registry;
    registry.create_config_tab("QOL", "qol", false, {}, {});
    try {
        registry.get_config("mods");
        ADD_FAILURE() << "an unknown id was found";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not find config with ID 'mods'.");
    }
    EXPECT_THROW(registry.create_config_tab("Other", "qol", true, {}, {}), std::logic_error);
    EXPECT_FALSE(registry.get_config("qol").get_requires_apply()) << "the first configuration stays";
    EXPECT_EQ(registry.get_pending_tabs().size(), 1u) << "no tab for the refused one";
    // With no settings links lent, the null tabs refuse an id nobody registered the same way, and
    // registering is refused.
    EXPECT_THROW(vorezadi::linked<vorezadi::SettingsTabsLink>().get_config("no such tab"), std::runtime_error);
    EXPECT_THROW(vorezadi::linked<vorezadi::SettingsTabsLink>().create_general_tab({}, "General"), std::logic_error);
}

TEST(ConfigRegistry, FinalizeLoadsEveryConfigurationThenTheControlsFileOnce) {
    dwg::test::TempFolder folder("dwg-config-registry");
    std::ofstream(folder.path() / "graphics.json") << R"({"hr_option": "Clamp16x9", "lighting_option": "Original"})";
    std::ofstream(folder.path() / "general.json") << R"({"joystick_deadzone": 12, "background_input_mode": "Off"})";
    std::ofstream(folder.path() / "qol.json") << R"({"extra": true})";
    std::ofstream(folder.path() / "controls.json")
        << R"({"version": 4, "profiles": [], "controllers": [], "binding_schema": 7})";
    const auto result = dwg::test::run_in_child([&] {
        recomp::register_config_path(folder.path());
        ConfigRegistry registry;
        Config& graphics = registry.create_graphics_tab("Graphics", {}, {});
        Config& general = registry.create_general_tab({true, false, true}, "Controls");
        Config& sound = registry.create_sound_tab("Sound", {});
        registry.create_config_tab("QOL", "qol", false, {}, {});
        registry.finalize();
        std::printf("%s\n%s\n%s\n", values_of(graphics).c_str(), values_of(general).c_str(), values_of(sound).c_str());
        const auto schema = gameinput::profiles::get_binding_schema();
        std::printf("binding schema %d\n", schema ? *schema : -1);
        try {
            registry.finalize();
            std::printf("loaded twice\n");
        } catch (const std::runtime_error& error) {
            std::printf("%s\n", error.what());
        }
    });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_EQ(result.out, "developer_mode=false res_option=2 ds_option=0 ar_option=1 wm_option=0 rr_option=1 "
                          "rr_manual_value=60 lighting_option=0 texture_option=0 msaa_option=1 hr_option=1 "
                          "api_option=0 hpfb_option=2\n"
                          "debug_mode=false rumble_strength=25 mouse_sensitivity_x=100 mouse_sensitivity_y=100 "
                          "mouse_sensitivity=100 joystick_deadzone=12 background_input_mode=0\n"
                          "main_volume=100\n"
                          "binding schema 7\n"
                          "Configurations have already been loaded.\n");
}

} // namespace

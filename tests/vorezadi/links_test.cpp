#include "recording_links.hpp"

#include <dazaredovir/renderer.hpp>

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <utility>

namespace {

using vorezadi::GeneralOptionsLink;
using vorezadi::GraphicsSettingsLink;
using vorezadi::linked;
using vorezadi::ModsUiLink;
using vorezadi::SettingsModalLink;
using vorezadi::SettingsTabsLink;
using vorezadi::SoundOptionsLink;

TEST(Links, TheNullsDoNothingAndAnswerEmpty) {
    linked<SettingsModalLink>().init_modal();
    linked<SettingsModalLink>().open();
    linked<SettingsModalLink>().set_tab("general");
    EXPECT_EQ(linked<SettingsModalLink>().config_context_id(), vorezadi::no_context);
    linked<GraphicsSettingsLink>().update_msaa_supported(true);
    linked<GraphicsSettingsLink>().update_refresh_rate(144);
    linked<GraphicsSettingsLink>().report_texture_activation_failure(3, dazaredovir::renderer::TextureMode::On,
                                                                     "failed");
    EXPECT_FALSE(linked<GraphicsSettingsLink>().visual_enhancements_ready());
    EXPECT_FALSE(linked<GeneralOptionsLink>().background_input_mode_enabled());
    EXPECT_FALSE(linked<GeneralOptionsLink>().debug_mode_enabled());
    linked<ModsUiLink>().update_mod_list(true);
    linked<ModsUiLink>().update_game_mod_id("game");
    EXPECT_EQ(linked<ModsUiLink>().get_game_mod_id(), "");
}

// Until the settings are lent, the input layer and the audio output read the settings' defaults.
TEST(Links, TheOptionNullsAnswerTheSettingsDefaults) {
    GeneralOptionsLink& general = linked<GeneralOptionsLink>();
    const std::pair<const char*, double> numbers[] = {
        {"joystick deadzone", general.joystick_deadzone()},     {"gyro", general.gyro_sensitivity()},
        {"mouse", general.mouse_sensitivity()},                 {"mouse x", general.mouse_sensitivity_x()},
        {"mouse y", general.mouse_sensitivity_y()},             {"rumble", general.rumble_strength()},
        {"main volume", linked<SoundOptionsLink>().main_volume()},
    };
    const double expected[] = {5.0, 25.0, 100.0, 100.0, 100.0, 25.0, 100.0};
    for (size_t index = 0; index < std::size(numbers); ++index) {
        EXPECT_EQ(numbers[index].second, expected[index]) << numbers[index].first;
    }
    EXPECT_TRUE(general.has_rumble_strength_option());
    EXPECT_TRUE(general.has_gyro_sensitivity_option());
    EXPECT_TRUE(general.has_mouse_sensitivity_option());
}

TEST(Links, LentLinksAreCalledUntilTheNullsReturn) {
    {
        vorezadi_test::RecordingLinks recording;
        recording.debug_mode = true;
        linked<SettingsModalLink>().set_tab("controls");
        EXPECT_TRUE(linked<GeneralOptionsLink>().debug_mode_enabled());
        EXPECT_FALSE(linked<GeneralOptionsLink>().background_input_mode_enabled());
        linked<GraphicsSettingsLink>().update_refresh_rate(60);
        linked<GraphicsSettingsLink>().report_texture_activation_failure(7, dazaredovir::renderer::TextureMode::Off,
                                                                         "Texture pack update failed.");
        linked<ModsUiLink>().update_game_mod_id("starmoor");
        EXPECT_EQ(linked<ModsUiLink>().get_game_mod_id(), "starmoor");
        linked<ModsUiLink>().update_mod_list(false);
        EXPECT_EQ(recording.calls, (std::vector<std::string>{
                                       "config::set_tab controls",
                                       "config::general::get_debug_mode_enabled",
                                       "config::general::get_background_input_mode_enabled",
                                       "config::graphics::update_refresh_rate 60",
                                       "config::graphics::report_texture_activation_failure 7 0 Texture pack "
                                       "update failed.",
                                       "update_game_mod_id starmoor",
                                       "get_game_mod_id",
                                       "update_mod_list false",
                                   }));
    }
    EXPECT_FALSE(linked<GeneralOptionsLink>().debug_mode_enabled());
    EXPECT_EQ(linked<ModsUiLink>().get_game_mod_id(), "");
}

} // namespace

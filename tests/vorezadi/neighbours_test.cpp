#include "recording_neighbours.hpp"

#include <dazaredovir/renderer.hpp>

#include <gtest/gtest.h>

namespace {

namespace neighbours = vorezadi::neighbours;

TEST(Neighbours, DefaultSlotsDoNothingAndAnswerEmpty) {
    neighbours::settings_ui().init_modal();
    neighbours::settings_ui().open();
    neighbours::settings_ui().set_tab("general");
    neighbours::settings_ui().graphics_update_msaa_supported(true);
    neighbours::settings_ui().graphics_update_refresh_rate(144);
    neighbours::settings_ui().graphics_report_texture_activation_failure(3, dazaredovir::renderer::TextureMode::On,
                                                                         "failed");
    EXPECT_FALSE(neighbours::settings_ui().general_get_background_input_mode_enabled());
    EXPECT_FALSE(neighbours::settings_ui().general_get_debug_mode_enabled());
    vorezadi::linked<vorezadi::ModsUiLink>().update_mod_list(true);
    vorezadi::linked<vorezadi::ModsUiLink>().update_game_mod_id("game");
    EXPECT_EQ(vorezadi::linked<vorezadi::ModsUiLink>().get_game_mod_id(), "");
}

TEST(Neighbours, InstalledSlotsAreCalledUntilTheDefaultsReturn) {
    {
        vorezadi_test::RecordingNeighbours recording;
        recording.debug_mode = true;
        neighbours::settings_ui().set_tab("controls");
        EXPECT_TRUE(neighbours::settings_ui().general_get_debug_mode_enabled());
        EXPECT_FALSE(neighbours::settings_ui().general_get_background_input_mode_enabled());
        neighbours::settings_ui().graphics_update_refresh_rate(60);
        neighbours::settings_ui().graphics_report_texture_activation_failure(
            7, dazaredovir::renderer::TextureMode::Off, "Texture pack update failed.");
        vorezadi::linked<vorezadi::ModsUiLink>().update_game_mod_id("starmoor");
        EXPECT_EQ(vorezadi::linked<vorezadi::ModsUiLink>().get_game_mod_id(), "starmoor");
        vorezadi::linked<vorezadi::ModsUiLink>().update_mod_list(false);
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
    EXPECT_FALSE(neighbours::settings_ui().general_get_debug_mode_enabled());
    EXPECT_EQ(vorezadi::linked<vorezadi::ModsUiLink>().get_game_mod_id(), "");
}

} // namespace

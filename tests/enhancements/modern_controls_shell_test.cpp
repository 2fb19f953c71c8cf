// The modern controls behind the shell's aim-controls link: the shell's controller read, driven by its
// diagnostic script, reaches the real samplers, and the shell's first push of the control options
// reaches the real setters.

#include <gtest/gtest.h>

#include "app_shell/game_input.hpp"
#include "app_shell/options.hpp"
#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/shell_slots.hpp"
#include "recomp/config.hpp"

namespace modern_controls_shell_test {

using namespace dwg::enhancements;

class ModernControlsThroughTheShell : public testing::Test {
protected:
    void SetUp() override {
        dwg::app::lend<dwg::app::AimControlsLink>(aim_controls);
        dwg::app::reset_game_input_state();
        set_modern_controls(true);
        set_mouse_acceleration(false);
    }
    void TearDown() override {
        dwg::app::scripted_inputs.clear();
        dwg::app::vi_number.store(0);
        dwg::app::lend_null<dwg::app::AimControlsLink>();
        set_modern_controls(true);
        set_joystick_sensitivity(100, 100, 100);
    }
    ShellAimControls aim_controls;
    static uint16_t read_player(int player) {
        uint16_t buttons = 0;
        float x = 0, y = 0;
        EXPECT_TRUE(dwg::app::get_input(player, &buttons, &x, &y));
        return buttons;
    }
};

TEST_F(ModernControlsThroughTheShell, TheScriptedPadReachesTheAimAndActionSamplers) {
    // VI 1..5: stick right, aim (0.5, -0.25), Jump; VI 6..9: Crouch and Interact, no aim.
    dwg::app::scripted_inputs = dwg::scripted_input::parse("1-5:0000:1:0:0.5:-0.25:1;6-9:0000:0:0:0:0:12");
    dwg::app::vi_number.store(3);
    EXPECT_EQ(read_player(0), 0x8000) << "A for Jump";
    EXPECT_EQ(sampled_direct_action_buttons[0].load(), direct_jump);
    EXPECT_EQ(aims[0].right_x.load(), 0.5f);
    EXPECT_EQ(aims[0].right_y.load(), -0.25f);
    EXPECT_EQ(aims[0].aim_x.load(), 40.0f);
    EXPECT_EQ(aims[0].aim_y.load(), -20.0f);

    dwg::app::vi_number.store(7);
    EXPECT_EQ(read_player(0), 0x4000 | 0x0040) << "B for Crouch and the Interact bit";
    EXPECT_EQ(sampled_direct_action_buttons[0].load(), direct_crouch);
    EXPECT_EQ(aims[0].aim_x.load(), 0.0f);

    // With the scheme off the read samples no aim, and the shell asks whether it is on.
    sample_aim(0, 1.0f, 1.0f, 3.0f, 3.0f);
    set_modern_controls(false);
    sample_aim(0, 1.0f, 1.0f, 3.0f, 3.0f);
    dwg::app::vi_number.store(2);
    read_player(0);
    EXPECT_EQ(sampled_direct_action_buttons[0].load(), direct_jump);
    EXPECT_EQ(aims[0].aim_x.load(), 0.0f) << "the shell's clear and zero sample";
    EXPECT_EQ(aims[0].pending_mouse_x.load(), 0.0f);
}

TEST_F(ModernControlsThroughTheShell, TheFirstPushOfTheControlOptionsReachesTheSetters) {
    recomp::config::Config general{"Controls", "general"};
    recomp::config::Config graphics{"Graphics", "graphics", true};
    dwg::app::add_general_options(general);
    dwg::app::add_graphics_options(graphics);
    general.update_option_value("modern_controls", false);
    general.update_option_value("mouse_acceleration", true);
    general.update_option_value("joystick_sensitivity", 40.0);
    general.update_option_value("joystick_sensitivity_x", 150.0);
    set_modern_controls(true);
    const uint64_t before = modern_controls_revision.load();
    dwg::app::load_enhancement_config(general, graphics);
    EXPECT_EQ(modern_controls_revision.load(), before + 1);
    EXPECT_FALSE(modern_controls_enabled());
    EXPECT_TRUE(mouse_acceleration.load());
    EXPECT_EQ(joystick_sensitivity.load(), 40);
    EXPECT_EQ(joystick_sensitivity_x.load(), 150);
    EXPECT_EQ(joystick_sensitivity_y.load(), 100);
}

} // namespace modern_controls_shell_test

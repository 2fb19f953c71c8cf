// The camera options of the Graphics configuration: their registration, change callbacks that pass
// only loaded and stored values to the camera, the reset column on the Graphics page whose presses
// wait for the page to be applied, and the links lent to the shell.

#include <gtest/gtest.h>

#include "enhancements/camera_settings.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/options.hpp"
#include "enhancements/shell_slots.hpp"
#include "enhancements/user_options.hpp"
#include "recomp/config.hpp"
#include "ui_context_world.hpp"
#include "vorezadi/button.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/settings_links.hpp"
#include "vorezadi/settings_ids.hpp"

#include <string>
#include <variant>
#include <vector>

namespace camera_settings_test {

using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using recomp::config::OptionChangeContext;
using namespace dwg::enhancements;

void reset_camera() {
    dwg::camera::set_fov(60);
    dwg::camera::set_distance(100);
    dwg::camera::set_height(0);
}

TEST(CameraOptions, ThreeNumberOptionsInTheirOrderWithTheirRanges) {
    Config config("Graphics", "camera_test", true);
    dwg::camera_settings::add_options(config);
    ASSERT_EQ(config.get_option_count(), 3u);
    const struct {
        const char* key;
        const char* label;
        double min, max, step;
        bool percent;
        double default_value;
    } rows[] = {{"camera_fov", "Field of View", 30, 89, 1, false, 60},
                {"camera_distance", "Camera Distance", 50, 500, 5, true, 100},
                {"camera_height", "Camera Height", -100, 200, 5, false, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].key);
        const recomp::config::ConfigOption option = config.get_option(i);
        EXPECT_EQ(option.id, rows[i].key);
        EXPECT_EQ(option.name, rows[i].label);
        EXPECT_FALSE(option.hidden);
        ASSERT_EQ(option.type, recomp::config::ConfigOptionType::Number);
        const auto& number = std::get<recomp::config::ConfigOptionNumber>(option.variant);
        EXPECT_EQ(number.min, rows[i].min);
        EXPECT_EQ(number.max, rows[i].max);
        EXPECT_EQ(number.step, rows[i].step);
        EXPECT_EQ(number.precision, 0);
        EXPECT_EQ(number.percent, rows[i].percent);
        EXPECT_EQ(number.default_value, rows[i].default_value);
    }
    EXPECT_EQ(config.get_option(0).description,
              "Vertical field of view for ordinary gameplay. Aiming retains its zoom; wide and ultrawide screens expand "
              "the horizontal view.");
    EXPECT_EQ(config.get_option(1).description,
              "Moves the gameplay camera closer or farther away, including beyond the original view. Walls and scoped "
              "aiming retain native camera control.");
    EXPECT_EQ(config.get_option(2).description,
              "Raises or lowers the gameplay camera. Zero retains its original height; walls and scoped aiming retain "
              "native camera control.");
}

TEST(CameraOptions, LoadedAndStoredValuesReachTheCameraTemporaryOnesDoNot) {
    Config config("Graphics", "camera_test", true);
    dwg::camera_settings::add_options(config);
    reset_camera();
    const struct {
        const char* key;
        double value;
        const std::atomic<float>* target;
        float applied;
    } rows[] = {{"camera_fov", 45, &lens_scale, 0.717439f},
                {"camera_distance", 250, &distance_scale, 2.5f},
                {"camera_height", -150, &height_offset, -100.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const float before = row.target->load();
        config.try_call_option_change_callback(row.key, row.value, 0.0, OptionChangeContext::Temporary);
        EXPECT_EQ(row.target->load(), before) << "a temporary value waits for the page to be applied";
        config.try_call_option_change_callback(row.key, row.value, 0.0, OptionChangeContext::Load);
        EXPECT_NEAR(row.target->load(), row.applied, 1e-6f);
        reset_camera();
        config.try_call_option_change_callback(row.key, row.value, 0.0, OptionChangeContext::Permanent);
        EXPECT_NEAR(row.target->load(), row.applied, 1e-6f);
        EXPECT_THROW(config.try_call_option_change_callback(row.key, ConfigValueVariant(true), 0.0,
                                                            OptionChangeContext::Permanent),
                     std::bad_variant_access);
        EXPECT_THROW(config.try_call_option_change_callback(row.key, ConfigValueVariant(uint32_t{60}), 0.0,
                                                            OptionChangeContext::Load),
                     std::bad_variant_access);
        reset_camera();
    }
}

void count_capture() {}

TEST(CameraOptions, TheOptionDeclarationsReachTheSetters) {
    draw_distance_option.on_change(250);
    EXPECT_EQ(draw_distance_percent.load(), 250);
    draw_distance_option.on_change(401);
    EXPECT_EQ(draw_distance_percent.load(), 400) << "clamped to the declared range";
    fog_strength_option.on_change(150);
    EXPECT_EQ(fog_strength_percent.load(), 100);
    fog_strength_option.on_change(35);
    EXPECT_EQ(fog_strength_percent.load(), 35);
    object_skip_pending = true;
    cutscene_skipping_option.on_change(false);
    EXPECT_FALSE(cutscene_skipping.load());
    EXPECT_FALSE(object_skip_pending.load());
    cutscene_skipping_option.on_change(true);
    EXPECT_TRUE(cutscene_skipping.load());
    // The control options are the modern controls' own (each one's effect: tests of the modern controls).
    modern_controls_option.on_change(false);
    EXPECT_FALSE(modern_controls_enabled());
    modern_controls_option.on_change(true);
    EXPECT_TRUE(modern_controls_enabled());
    joystick_sensitivity_option.on_change(10);
    joystick_sensitivity_x_option.on_change(200);
    joystick_sensitivity_y_option.on_change(75);
    EXPECT_EQ(joystick_sensitivity.load(), 25);
    EXPECT_EQ(joystick_sensitivity_x.load(), 150);
    EXPECT_EQ(joystick_sensitivity_y.load(), 75);
    set_joystick_sensitivity(100, 100, 100);
    set_draw_distance_percent(100);
    set_fog_strength_percent(100);
}

TEST(CameraOptions, TheShellLinksReachTheSetters) {
    ShellView view;
    const CaptureRequest previous = diagnostic_capture_request.load();
    view.set_diagnostic_capture_request(count_capture);
    EXPECT_EQ(diagnostic_capture_request.load(), &count_capture);
    view.set_diagnostic_capture_request(previous);
    // The setter's own rule: a ratio that is not finite and positive is the console's 4:3.
    view.set_output_aspect_ratio(2.0f);
    EXPECT_EQ(output_aspect_ratio.load(), 2.0f);
    view.set_output_aspect_ratio(-1.0f);
    EXPECT_EQ(output_aspect_ratio.load(), 4.0f / 3.0f);
    set_draw_distance_percent(100);
    set_fog_strength_percent(100);

    dwg::camera_settings::ShellLink camera;
    Config config("Graphics", "camera_test", true);
    camera.add_options(config);
    EXPECT_TRUE(config.has_option("camera_fov") && config.has_option("camera_distance") &&
                config.has_option("camera_height"));
}

// The Graphics configuration as the program's settings builder makes it, once for the program.
Config& graphics() {
    static Config& config = [&]() -> Config& {
        static vorezadi::config::ConfigRegistry registry;
        // The reset buttons look the configuration up through the settings links.
        static vorezadi::config::RegistryLinks links{registry};
        links.lend();
        Config& made = registry.create_graphics_tab("Graphics", {}, {});
        dwg::camera_settings::add_options(made);
        return made;
    }();
    return config;
}

class ResetColumn : public vorezadi_test::UiDocumentTest<ResetColumn> {
protected:
    std::vector<vorezadi::Button*> build() {
        dwg::camera_settings::create_resets(context, root);
        settle();
        EXPECT_EQ(root->get_children().size(), 1u);
        column = root->get_children().back();
        std::vector<vorezadi::Button*> buttons;
        for (vorezadi::Element* child : column->get_children()) {
            EXPECT_EQ(child->get_type_name(), "Button");
            buttons.push_back(static_cast<vorezadi::Button*>(child));
        }
        return buttons;
    }
    static void press(vorezadi::Button* button) {
        button->process_event({vorezadi::EventType::Click, vorezadi::EventClick{}});
    }
    vorezadi::Element* column = nullptr;
};

TEST_F(ResetColumn, HoldsTheThreeResetsInOrderAsAVerticalList) {
    graphics();
    const std::vector<vorezadi::Button*> buttons = build();
    ASSERT_EQ(buttons.size(), 3u);
    const char* labels[] = {"Reset Field of View", "Reset Camera Distance", "Reset Camera Height"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(buttons[i]->get_label()->get_base()->inner_markup(), labels[i]);
        EXPECT_EQ(buttons[i]->get_button_style(), vorezadi::ButtonStyle::Secondary);
        EXPECT_EQ(buttons[i]->get_nav_parent(), column) << "up and down step through the column";
    }
    EXPECT_EQ(column->get_base()->tag(), "div");
}

TEST_F(ResetColumn, APressWritesOnlyTheTemporaryValueUntilThePageIsApplied) {
    Config& config = graphics();
    reset_camera();
    const struct {
        const char* key;
        double stored;
        double reset;
        const std::atomic<float>* target;
        float stored_camera;
        float reset_camera;
    } rows[] = {{"camera_fov", 45, 60, &lens_scale, 0.717439f, 1.0f},
                {"camera_distance", 250, 100, &distance_scale, 2.5f, 1.0f},
                {"camera_height", 150, 0, &height_offset, 150.0f, 0.0f}};
    const std::vector<vorezadi::Button*> buttons = build();
    ASSERT_EQ(buttons.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.key);
        // A stored value other than the default, as the page applied earlier.
        config.update_option_value(row.key, row.stored);
        config.apply_option_value(row.key);
        ASSERT_NEAR(row.target->load(), row.stored_camera, 1e-6f);

        press(buttons[i]);
        EXPECT_EQ(config.get_temp_option_value(row.key), ConfigValueVariant(row.reset));
        EXPECT_EQ(config.get_option_value(row.key), ConfigValueVariant(row.stored));
        EXPECT_NEAR(row.target->load(), row.stored_camera, 1e-6f) << "the camera waits for the page";
        for (size_t other = 0; other < 3; ++other) {
            if (other != i) {
                EXPECT_EQ(config.get_temp_option_value(rows[other].key), config.get_option_value(rows[other].key));
            }
        }

        config.apply_option_value(row.key);
        EXPECT_EQ(config.get_option_value(row.key), ConfigValueVariant(row.reset));
        EXPECT_NEAR(row.target->load(), row.reset_camera, 1e-6f);
    }
}

} // namespace camera_settings_test

#include "enhancements/camera_settings.hpp"

#include <memory>
#include <string>
#include <variant>

#include "enhancements/options.hpp"
#include "recomp/config.hpp"
#include "vorezadi/button.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"

namespace dwg::camera_settings {

namespace {

struct CameraOption {
    const char* key;
    const char* label;
    const char* description;
    double min, max, step;
    bool percent;
    double default_value;
    void (*apply)(double);
    const char* reset_label;
};

const CameraOption camera_options[] = {
    {fov_key, "Field of View",
     "Vertical field of view for ordinary gameplay. Aiming retains its zoom; wide and ultrawide screens expand the "
     "horizontal view.",
     30, 89, 1, false, 60, camera::set_fov, "Reset Field of View"},
    {distance_key, "Camera Distance",
     "Moves the gameplay camera closer or farther away, including beyond the original view. Walls and scoped aiming "
     "retain native camera control.",
     50, 500, 5, true, 100, camera::set_distance, "Reset Camera Distance"},
    {height_key, "Camera Height",
     "Raises or lowers the gameplay camera. Zero retains its original height; walls and scoped aiming retain native "
     "camera control.",
     -100, 200, 5, false, 0, camera::set_height, "Reset Camera Height"},
};

template <class T, class... Args>
T* add_element(vorezadi::ContextId context, Args&&... args) {
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    return static_cast<T*>(context.add_resource_impl(id, std::make_unique<T>(id, std::forward<Args>(args)...)));
}

} // namespace

void add_options(recomp::config::Config& config) {
    for (const CameraOption& option : camera_options) {
        config.add_number_option(option.key, option.label, option.description, option.min, option.max, option.step, 0,
                                 option.percent, option.default_value, false);
    }
    for (const CameraOption& option : camera_options) {
        config.add_option_change_callback(
            option.key, [apply = option.apply](recomp::config::ConfigValueVariant value, recomp::config::ConfigValueVariant,
                                               recomp::config::OptionChangeContext reason) {
                // A temporary value waits for the page to be applied.
                if (reason == recomp::config::OptionChangeContext::Temporary) {
                    return;
                }
                apply(std::get<double>(value));
            });
    }
}

void create_resets(vorezadi::ContextId context, vorezadi::Element* parent) {
    auto* column = add_element<vorezadi::Element>(context, parent, 0u, std::string("div"), false);
    column->set_display(vorezadi::Display::Flex);
    column->set_flex_direction(vorezadi::FlexDirection::Column);
    column->set_gap(8, vorezadi::Unit::Dp);
    column->set_as_navigation_container(vorezadi::NavigationType::VerticalList);
    for (const CameraOption& option : camera_options) {
        auto* button = add_element<vorezadi::Button>(context, column, std::string(option.reset_label),
                                                     vorezadi::ButtonStyle::Secondary, vorezadi::ButtonSize::Large);
        button->add_pressed_callback([key = option.key, value = option.default_value] {
            vorezadi::linked<vorezadi::SettingsTabsLink>()
                .get_config(vorezadi::config::graphics::id)
                .update_option_value(key, value);
        });
    }
}

} // namespace dwg::camera_settings

#include "vorezadi/config_option_element.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/theme.hpp"

#include <utility>
#include <variant>

namespace vorezadi {

namespace {

using recomp::config::Config;
using recomp::config::ConfigOption;
using recomp::config::ConfigValueVariant;

constexpr uint32_t row_events = event_mask(EventType::Focus) | event_mask(EventType::Hover);

} // namespace

ConfigOptionElement::ConfigOptionElement(ResourceId resource_id, Element* parent, std::string option_id_,
                                         uint64_t option_index_, const Config* config_,
                                         OptionValueChangeCallback value_change_callback_,
                                         OptionHoverCallback hover_callback_)
    : Element(resource_id, parent, row_events, "div", false),
      option_id(std::move(option_id_)),
      option_index(option_index_),
      config(config_),
      value_change_callback(std::move(value_change_callback_)),
      hover_callback(std::move(hover_callback_)) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_padding(12, Unit::Dp);
    set_height_auto();
    set_width(100, Unit::Percent);
    set_as_navigation_container(NavigationType::Spatial);

    const ConfigOption option = read_option();
    name_label = create_element<Label>(this, option.name, theme::Typography::LabelMD);
    if (option.name.empty()) {
        set_padding_top(0, Unit::Dp);
    } else {
        name_label->set_margin_bottom(8, Unit::Dp);
    }
    apply_hidden();
}

ConfigOptionElement::~ConfigOptionElement() = default;

void ConfigOptionElement::process_event(const Event& event) {
    if (event.type == EventType::Focus && std::get<EventFocus>(event.variant).active) {
        hover_callback(option_id);
        scroll_into_view(false);
    } else if (event.type == EventType::Hover && std::get<EventHover>(event.variant).active) {
        hover_callback(option_id);
    }
}

bool ConfigOptionElement::apply_hidden() {
    if (get_hidden()) {
        set_display(Display::None);
        set_enabled(false);
        return false;
    }
    set_display(Display::Flex);
    set_enabled(true);
    return true;
}

void ConfigOptionElement::update_hidden() {
    // Enabling the row enables a radio group's every entry: the widget's own state is put back.
    if (apply_hidden()) {
        update_disabled();
    }
}

ConfigValueVariant ConfigOptionElement::get_value() const {
    return config->get_requires_apply() ? config->get_temp_option_value(option_id) : config->get_option_value(option_id);
}

bool ConfigOptionElement::get_disabled() const { return config->is_config_option_disabled(option_index); }

bool ConfigOptionElement::get_hidden() const { return config->is_config_option_hidden(option_index); }

std::function<void(bool)> ConfigOptionElement::focus_reporter() {
    return [this](bool focused) {
        if (focused) {
            hover_callback(option_id);
        }
    };
}

// --- Enum ----------------------------------------------------------------------------------------

ConfigOptionEnum::ConfigOptionEnum(ResourceId resource_id, Element* parent, std::string option_id_,
                                   uint64_t option_index_, const Config* config_,
                                   OptionValueChangeCallback value_change_callback_, OptionHoverCallback hover_callback_)
    : ConfigOptionElement(resource_id, parent, std::move(option_id_), option_index_, config_,
                          std::move(value_change_callback_), std::move(hover_callback_)) {
    name_label->set_margin_bottom(4, Unit::Dp);
    Element* inner = create_div(this);
    inner->set_display(Display::Flex);
    inner->set_flex_direction(FlexDirection::Row);
    inner->set_align_items(AlignItems::Center);
    inner->set_justify_content(JustifyContent::FlexStart);
    inner->set_width(100, Unit::Percent);
    inner->set_gap(12, Unit::Dp);

    radio = create_element<Radio>(inner);
    radio->set_focus_callback(focus_reporter());
    radio->add_index_changed_callback([this](uint32_t index) {
        const auto entries = std::get<recomp::config::ConfigOptionEnum>(read_option().variant).options;
        if (index < entries.size()) {
            value_change_callback(option_id, entries[index].value);
        }
    });
    details_label = create_element<Label>(inner, std::string(), theme::Typography::LabelXS);
    details_label->set_color(theme::color::Primary);

    const recomp::config::ConfigOption option = read_option();
    for (const auto& entry : std::get<recomp::config::ConfigOptionEnum>(option.variant).options) {
        radio->add_option(entry.name);
    }
    update_value();
    update_enum_details();
    update_enum_disabled();
}

void ConfigOptionEnum::update_value() {
    const uint32_t value = std::get<uint32_t>(get_value());
    const auto entries = std::get<recomp::config::ConfigOptionEnum>(read_option().variant).options;
    uint32_t position = 0;
    while (position < entries.size() && entries[position].value != value) {
        ++position;
    }
    radio->set_index(position);
}

void ConfigOptionEnum::update_enum_disabled() {
    const auto entries = std::get<recomp::config::ConfigOptionEnum>(read_option().variant).options;
    const std::vector<RadioOption*>& options = radio->get_options();
    if (entries.empty()) {
        return;
    }
    const bool whole = get_disabled();
    for (size_t position = 0; position < entries.size() && position < options.size(); ++position) {
        // The configuration keeps disabled entries by value.
        const bool disabled = whole || config->get_enum_option_disabled(option_index, entries[position].value);
        if (options[position] != nullptr) {
            options[position]->set_enabled(!disabled);
        }
    }
}

void ConfigOptionEnum::update_enum_details() { details_label->set_text(config->get_enum_option_details(option_index)); }

// --- Number --------------------------------------------------------------------------------------

ConfigOptionNumber::ConfigOptionNumber(ResourceId resource_id, Element* parent, std::string option_id_,
                                       uint64_t option_index_, const Config* config_,
                                       OptionValueChangeCallback value_change_callback_,
                                       OptionHoverCallback hover_callback_)
    : ConfigOptionElement(resource_id, parent, std::move(option_id_), option_index_, config_,
                          std::move(value_change_callback_), std::move(hover_callback_)) {
    const recomp::config::ConfigOption option = read_option();
    const auto& number = std::get<recomp::config::ConfigOptionNumber>(option.variant);
    slider = create_element<Slider>(this, number.percent ? SliderType::Percent : SliderType::Decimal);
    slider->set_width(100, Unit::Percent);
    slider->set_max_width(512, Unit::Dp);
    slider->set_min_value(number.min);
    slider->set_max_value(number.max);
    slider->set_step_value(number.step);
    slider->set_precision(number.precision);
    slider->add_value_changed_callback([this](double value) { value_change_callback(option_id, value); });
    slider->set_focus_callback(focus_reporter());
    update_value();
    update_disabled();
}

void ConfigOptionNumber::update_value() { slider->set_value(std::get<double>(get_value())); }

void ConfigOptionNumber::update_disabled() { slider->set_enabled(!get_disabled()); }

// --- String --------------------------------------------------------------------------------------

ConfigOptionString::ConfigOptionString(ResourceId resource_id, Element* parent, std::string option_id_,
                                       uint64_t option_index_, const Config* config_,
                                       OptionValueChangeCallback value_change_callback_,
                                       OptionHoverCallback hover_callback_)
    : ConfigOptionElement(resource_id, parent, std::move(option_id_), option_index_, config_,
                          std::move(value_change_callback_), std::move(hover_callback_)) {
    name_label->set_margin_bottom(4, Unit::Dp);
    text_input = create_element<TextInput>(this, true);
    text_input->set_width(100, Unit::Percent);
    text_input->set_max_width(100, Unit::Percent);
    update_value();
    text_input->add_text_changed_callback([this](const std::string& text) { value_change_callback(option_id, text); });
    text_input->set_focus_callback(focus_reporter());
}

void ConfigOptionString::update_value() { text_input->set_text(std::get<std::string>(get_value())); }

void ConfigOptionString::update_disabled() { text_input->set_enabled(!get_disabled()); }

// --- Bool ----------------------------------------------------------------------------------------

ConfigOptionBool::ConfigOptionBool(ResourceId resource_id, Element* parent, std::string option_id_,
                                   uint64_t option_index_, const Config* config_,
                                   OptionValueChangeCallback value_change_callback_, OptionHoverCallback hover_callback_)
    : ConfigOptionElement(resource_id, parent, std::move(option_id_), option_index_, config_,
                          std::move(value_change_callback_), std::move(hover_callback_)) {
    name_label->set_margin_bottom(4, Unit::Dp);
    toggle = create_element<Toggle>(this, ToggleSize::Medium);
    update_value();
    toggle->add_checked_callback([this](bool checked) { value_change_callback(option_id, checked); });
}

void ConfigOptionBool::update_value() { toggle->set_checked(std::get<bool>(get_value())); }

void ConfigOptionBool::update_disabled() { toggle->set_enabled(!get_disabled()); }

} // namespace vorezadi

#include "vorezadi/mod_details_panel.hpp"

#include "vorezadi/create_element.hpp"

#include "recomp/mods.hpp"

#include <utility>

namespace vorezadi {

namespace {

constexpr std::string_view required_note = "A currently enabled mod requires this mod";

} // namespace

std::string mod_authors_text(const std::vector<std::string>& authors) {
    std::string text = "Authors:";
    for (std::size_t i = 0; i < authors.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += authors[i];
    }
    return text;
}

ModDetailsPanel::ModDetailsPanel(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, 0u, "div", false) {
    using theme::color;
    const float border_width = theme::border::width;
    // Twice the basis of the list beside it.
    set_flex(1.0f, 1.0f, 200.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(color::BGOverlay);

    header_container = create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    header_container->set_flex(0.0f, 0.0f);
    header_container->set_padding(16.0f, Unit::Dp);
    header_container->set_gap(16.0f, Unit::Dp);
    header_container->set_background_color(color::BGShadow);
    header_container->set_border_bottom_width(border_width, Unit::Dp);
    header_container->set_border_bottom_color(color::BorderSoft);

    thumbnail_container =
        create_element<Container>(header_container, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    thumbnail_container->set_flex(0.0f, 0.0f);
    thumbnail_image = create_element<Image>(thumbnail_container, "");
    thumbnail_image->set_width(100.0f, Unit::Dp);
    thumbnail_image->set_height(100.0f, Unit::Dp);
    thumbnail_image->set_background_color(color::BGOverlay);

    header_details_container =
        create_element<Container>(header_container, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    header_details_container->set_flex(1.0f, 1.0f);
    header_details_container->set_flex_basis(100.0f, Unit::Percent);
    header_details_container->set_text_align(TextAlign::Left);
    title_label = create_element<Label>(header_details_container, LabelStyle::Huge);
    version_label = create_element<Label>(header_details_container, LabelStyle::Large);

    body_container = create_element<ScrollContainer>(this, ScrollDirection::Vertical);
    body_container->set_text_align(TextAlign::Left);
    body_container->set_padding(16.0f, Unit::Dp);
    authors_label = create_element<Label>(body_container, LabelStyle::Large);
    authors_label->set_margin_bottom(16.0f, Unit::Dp);
    description_label = create_element<Label>(body_container, LabelStyle::Large);

    buttons_container = create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceBetween, 0u);
    buttons_container->set_as_navigation_container(NavigationType::HorizontalList);
    buttons_container->set_flex(0.0f, 0.0f);
    buttons_container->set_padding(16.0f, Unit::Dp);
    buttons_container->set_border_top_width(border_width, Unit::Dp);
    buttons_container->set_border_top_color(color::BorderSoft);
    buttons_container->set_background_color(color::BGShadow);

    enable_container = create_element<Container>(buttons_container, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    enable_container->set_align_items(AlignItems::Center);
    enable_container->set_gap(16.0f, Unit::Dp);
    enable_toggle = create_element<Toggle>(enable_container, ToggleSize::Large);
    enable_toggle->add_checked_callback([this](bool checked) { enable_toggle_checked(checked); });
    enable_label = create_element<Label>(enable_container, std::string(), LabelStyle::Small);
    enable_label->set_color(color::Primary);

    configure_button = create_element<Button>(buttons_container, std::string("Configure"), ButtonStyle::Secondary,
                                              ButtonSize::Large);
    configure_button->add_pressed_callback([this] { configure_button_pressed(); });
}

void ModDetailsPanel::set_mod_details(const recomp::mods::ModDetails& details, const std::string& thumbnail,
                                      bool mod_enabled, bool toggle_enabled, bool toggle_note,
                                      bool configure_enabled, recomp::mods::DeprecationStatus status) {
    mod_details = details;
    thumbnail_image->set_src(thumbnail);
    title_label->set_text(details.display_name);
    version_label->set_text(details.version.to_string());
    authors_label->set_text(mod_authors_text(details.authors));
    description_label->set_text(details.description);
    enable_toggle->set_checked(mod_enabled);
    enable_toggle->set_enabled(toggle_enabled);
    configure_button->set_enabled(configure_enabled);
    if (toggle_note) {
        enable_label->set_display(Display::Block);
        enable_label->set_text(status != recomp::mods::DeprecationStatus::None
                                   ? recomp::mods::deprecation_status_to_message(status)
                                   : std::string(required_note));
    } else {
        enable_label->set_display(Display::None);
    }
}

void ModDetailsPanel::set_mod_toggled_callback(std::function<void(bool)> callback) {
    mod_toggled_callback = std::move(callback);
}

void ModDetailsPanel::set_mod_configure_pressed_callback(std::function<void()> callback) {
    mod_configure_pressed_callback = std::move(callback);
}

void ModDetailsPanel::disable_toggle() { enable_toggle->set_enabled(false); }

void ModDetailsPanel::enable_toggle_checked(bool checked) {
    if (mod_toggled_callback) {
        mod_toggled_callback(checked);
    }
}

void ModDetailsPanel::configure_button_pressed() {
    if (mod_configure_pressed_callback) {
        mod_configure_pressed_callback();
    }
}

} // namespace vorezadi

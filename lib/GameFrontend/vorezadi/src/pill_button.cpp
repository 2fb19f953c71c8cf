#include "vorezadi/pill_button.hpp"

#include "vorezadi/label.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/pseudo_border.hpp"

namespace vorezadi {

PillGeometry pill_geometry(PillButtonSize size) {
    const float b = theme::border::width;
    const float height = static_cast<float>(size) - 2.0f * b;
    PillGeometry geometry{height, height / 2.0f, 16.0f, 32.0f, 4.0f * b + height / 2.0f};
    switch (size) {
    case PillButtonSize::XSmall:
        geometry.padding = 2.0f;
        geometry.icon_height = 16.0f;
        break;
    case PillButtonSize::Small:
        geometry.padding = 6.0f;
        geometry.icon_height = 12.0f;
        break;
    case PillButtonSize::Large:
        geometry.padding = 16.0f;
        geometry.icon_height = 40.0f;
        break;
    default: break;
    }
    return geometry;
}

PillButton::PillButton(ResourceId resource_id, Element* parent, const std::string& text, const std::string& icon_path,
                       ButtonStyle button_style, PillButtonSize pill_size)
    : Element(resource_id, parent, button_events, "button", false), style(button_style), size(pill_size) {
    const PillGeometry geometry = pill_geometry(size);
    enable_focus();
    set_display(Display::Flex);
    // Positioned, so that its focus border (placed absolutely) surrounds the pill and not the
    // nearest positioned ancestor.
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_width_auto();
    set_height(geometry.height, Unit::Dp);
    set_min_height(geometry.height, Unit::Dp);
    set_max_height(geometry.height, Unit::Dp);
    set_min_width(geometry.height, Unit::Dp);
    set_border_radius(geometry.border_radius, Unit::Dp);
    set_padding_left(geometry.padding, Unit::Dp);
    set_padding_right(geometry.padding, Unit::Dp);
    set_border_width(theme::border::width, Unit::Dp);
    set_border_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(theme::color::TextDim);
    set_tab_index_auto();
    set_opacity(1.0f);

    state_styles.hover.set_color(theme::color::Text);
    state_styles.focus.set_color(theme::color::Text);
    state_styles.disabled.set_cursor(Cursor::None);
    state_styles.disabled.set_color(theme::color::TextDim);
    state_styles.disabled.set_opacity(0.5f);
    state_styles.hover_disabled.set_color(theme::color::TextDim);

    create_element<FocusBorder>(this, true)->set_border_radius(geometry.focus_radius, Unit::Dp);
    if (!icon_path.empty()) {
        icon = create_element<Svg>(this, icon_path);
        icon->set_height(geometry.icon_height, Unit::Dp);
        icon->set_image_color(theme::color::TextDim);
    }
    if (!text.empty()) {
        Label* label = create_element<Label>(this, text, LabelStyle::Large);
        if (icon != nullptr) {
            label->set_margin_left(pill_label_gap_dp, Unit::Dp);
        }
    }
    apply_button_style(style);
}

void PillButton::process_event(const Event& event) {
    handle_button_event(*this, event, pressed_callbacks);
    if (tinted) {
        return;
    }
    switch (event.type) {
    case EventType::Focus: set_icon_colour(event_active(event) ? theme::color::Text : theme::color::TextDim); return;
    case EventType::Hover:
        set_icon_colour(is_style_enabled(hover_state) ? theme::color::Text : theme::color::TextDim);
        return;
    case EventType::Enable: set_icon_colour(theme::color::TextDim); return;
    default: return;
    }
}

void PillButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.add(std::move(callback), *this);
}

void PillButton::apply_button_style(ButtonStyle button_style) {
    style = button_style;
    if (const std::optional<ButtonColour> scheme = pill_colour(style)) {
        apply_theme_style(scheme->colour, scheme->flat, false);
    }
}

void PillButton::apply_theme_style(theme::color colour, bool flat, bool tint) {
    tinted = tint;
    paint_border_background(*this, colour, {flat ? 0 : 204, flat ? 0 : 13});
    paint_border_background(state_styles.hover, colour, {flat ? 77 : 255, 77});
    paint_border_background(state_styles.focus, colour, {flat ? 77 : 255, 77});
    if (tinted) {
        set_color(colour);
        set_icon_colour(colour);
    }
    state_styles.register_with(*this);
}

void PillButton::set_icon_colour(theme::color colour) {
    if (icon != nullptr) {
        icon->set_image_color(colour);
    }
}

} // namespace vorezadi

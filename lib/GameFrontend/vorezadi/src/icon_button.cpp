#include "vorezadi/button.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/pseudo_border.hpp"

namespace vorezadi {

namespace {

float icon_width_for(IconButtonSize size) {
    switch (size) {
    case IconButtonSize::XSmall: return 16.0f;
    case IconButtonSize::Small: return 24.0f;
    case IconButtonSize::Large: return 40.0f;
    default: return 32.0f;
    }
}

} // namespace

IconButton::IconButton(ResourceId resource_id, Element* parent, const std::string& svg_path, ButtonStyle button_style,
                       IconButtonSize button_size)
    : Element(resource_id, parent, button_events, "button", false), style(button_style), size(button_size) {
    const float s = static_cast<float>(size);
    const float w = theme::border::width;
    const float side = s - 2.0f * w;
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_width(side, Unit::Dp);
    set_min_width(side, Unit::Dp);
    set_max_width(side, Unit::Dp);
    set_height(side, Unit::Dp);
    set_min_height(side, Unit::Dp);
    set_max_height(side, Unit::Dp);
    set_border_width(w, Unit::Dp);
    set_border_radius(side * 0.5f, Unit::Dp);
    set_border_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);
    set_color(theme::color::TextDim);
    set_tab_index_auto();
    set_opacity(1.0f);

    state_styles.hover.set_color(theme::color::Text);
    state_styles.focus.set_color(theme::color::Text);
    state_styles.disabled.set_color(theme::color::TextDim);
    state_styles.disabled.set_cursor(Cursor::None);
    state_styles.disabled.set_opacity(0.5f);
    state_styles.hover_disabled.set_color(theme::color::TextDim);

    create_element<FocusBorder>(this, true)->set_border_radius(s + 4.0f * w, Unit::Dp);
    icon = create_element<Svg>(this, svg_path);
    icon->set_width(icon_width_for(size), Unit::Dp);
    icon->set_color(theme::color::TextDim);
    apply_button_style(style);
}

void IconButton::process_event(const Event& event) {
    handle_button_event(*this, event, pressed_callbacks);
    switch (event.type) {
    case EventType::Focus:
        icon->set_color(event_active(event) ? theme::color::Text : theme::color::TextDim);
        return;
    case EventType::Hover:
        icon->set_color(is_style_enabled(hover_state) ? theme::color::Text : theme::color::TextDim);
        return;
    case EventType::Enable: icon->set_color(theme::color::TextDim); return;
    default: return;
    }
}

void IconButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.add(std::move(callback), *this);
}

void IconButton::apply_button_style(ButtonStyle button_style) {
    style = button_style;
    if (const std::optional<ButtonColour> scheme = button_colour(style)) {
        apply_theme_style(scheme->colour, scheme->flat);
    }
}

void IconButton::apply_theme_style(theme::color colour, bool flat) {
    const ButtonAlphas alphas = button_alphas(colour, flat);
    paint_border_background(*this, colour, alphas.normal);
    paint_border_background(state_styles.hover, colour, alphas.hover_focus);
    paint_border_background(state_styles.focus, colour, alphas.hover_focus);
    state_styles.register_with(*this);
}

} // namespace vorezadi

#include "vorezadi/button.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/pseudo_border.hpp"

namespace vorezadi {

namespace {

LabelStyle label_style_for(ButtonSize size) {
    switch (size) {
    case ButtonSize::Small: return LabelStyle::Small;
    case ButtonSize::Medium: return LabelStyle::Normal;
    default: return LabelStyle::Large;
    }
}

} // namespace

Button::Button(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle button_style,
               ButtonSize button_size)
    : Element(resource_id, parent, button_events, "button", false), style(button_style), size(button_size) {
    const float w = theme::border::width;
    const float height = static_cast<float>(size) - 2.0f * w;
    const float side = (size == ButtonSize::Small || size == ButtonSize::Medium ? 12.0f : 24.0f) - 2.0f * w;
    enable_focus();
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::Center);
    set_padding_left(side, Unit::Dp);
    set_padding_right(side, Unit::Dp);
    set_width_auto();
    set_height(height, Unit::Dp);
    set_min_height(height, Unit::Dp);
    set_max_height(height, Unit::Dp);
    set_border_width(w, Unit::Dp);
    set_border_radius(theme::border::radius_md, Unit::Dp);

    create_element<FocusBorder>(this, true)->set_border_radius(theme::border::radius_md + 4.0f * w, Unit::Dp);
    label = create_element<Label>(this, text, label_style_for(size));

    set_cursor(Cursor::Pointer);
    set_color(theme::color::Text);
    set_tab_index_auto();

    state_styles.hover.set_color(theme::color::Text);
    state_styles.focus.set_color(theme::color::Text);
    state_styles.disabled.set_color(theme::color::TextDim, 128);
    state_styles.hover_disabled.set_color(theme::color::Text, 128);
    apply_button_style(style);
}

void Button::process_event(const Event& event) { handle_button_event(*this, event, pressed_callbacks); }

void Button::set_text(std::string_view text) { label->set_text(text); }

void Button::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.add(std::move(callback), *this);
}

void Button::apply_button_style(ButtonStyle button_style) {
    style = button_style;
    if (const std::optional<ButtonColour> scheme = button_colour(style)) {
        apply_theme_style(scheme->colour, scheme->flat);
    }
}

void Button::apply_theme_style(theme::color colour, bool flat) {
    const ButtonAlphas alphas = button_alphas(colour, flat);
    paint_border_background(*this, colour, alphas.normal);
    paint_border_background(state_styles.hover, colour, alphas.hover_focus);
    paint_border_background(state_styles.focus, colour, alphas.hover_focus);
    paint_border_background(state_styles.disabled, colour, alphas.disabled);
    paint_border_background(state_styles.hover_disabled, colour, alphas.hover_disabled);
    state_styles.register_with(*this);
}

} // namespace vorezadi

#include "vorezadi/binding_button.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/pulse_color.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_clock.hpp"

#include <gameinput/game_input.hpp>

#include <uikit/element.hpp>
#include <uikit/font.hpp>

#include <chrono>
#include <cmath>
#include <utility>

namespace vorezadi {

namespace {

constexpr float binding_label_dp = 32.0f;
constexpr float binding_padding_dp = 8.0f;

bool binding_shows_no_text(const std::string& text) { return text.empty() || text == gameinput::unknown_device_input; }

} // namespace

BindingButton::BindingButton(ResourceId resource_id, Element* parent, const std::string& initial)
    : Element(resource_id, parent, button_events, "button", false), binding(initial) {
    enable_focus();
    apply_sizing_styling(this);
    set_border_color(theme::color::ElevatedSoft);
    set_background_color(theme::color::ElevatedSoft);
    set_color(theme::color::TextDim);
    set_cursor(Cursor::Pointer);

    hover_style.set_border_color(theme::color::ElevatedBorder);
    hover_style.set_background_color(theme::color::Elevated);
    hover_style.set_color(theme::color::Text);
    add_style(&hover_style, hover_state);
    focus_style.set_border_color(theme::color::ElevatedBorderHard);
    focus_style.set_background_color(theme::color::Elevated);
    focus_style.set_color(theme::color::TextActive);
    add_style(&focus_style, focus_state);
    disabled_style.set_color(theme::color::TextDim);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);
    add_style(&disabled_style, disabled_state);

    label = create_element<Element>(this, 0u, "div", true);
    apply_binding_style();
    unknown_icon = create_element<Svg>(this, "icons/Question.svg");
    unknown_icon->set_position(Position::Absolute);
    unknown_icon->set_width(32, Unit::Dp);
    unknown_icon->set_height(32, Unit::Dp);
    unknown_icon->set_top(50, Unit::Percent);
    unknown_icon->set_left(50, Unit::Percent);
    unknown_icon->set_translate_2D(-50, -50, Unit::Percent);
    set_binding(binding);

    recording_overlay = create_div(this);
    recording_dot = create_div(recording_overlay);
    recording_ring_holder = create_div(recording_overlay);
    recording_ring = create_element<Svg>(recording_ring_holder, "icons/RecordBorder.svg");
    apply_recording_style();
}

void BindingButton::apply_sizing_styling(Element* element) {
    element->set_display(Display::Flex);
    element->set_position(Position::Relative);
    element->set_flex_grow(1);
    element->set_flex_shrink(1);
    element->set_flex_basis(100, Unit::Percent);
    element->set_align_items(AlignItems::Center);
    element->set_justify_content(JustifyContent::Center);
    element->set_width(100, Unit::Percent);
    element->set_height(56.0f - 2.0f * theme::border::width, Unit::Dp);
    element->set_padding(binding_padding_dp, Unit::Dp);
    element->set_border_width(theme::border::width, Unit::Dp);
    element->set_border_radius(theme::border::radius_sm, Unit::Dp);
    element->set_border_color(theme::color::Transparent);
    element->set_background_color(theme::color::Transparent);
}

void BindingButton::apply_binding_style() {
    label->set_position(Position::Absolute);
    label->set_top(50, Unit::Percent);
    label->set_left(50, Unit::Percent);
    label->set_translate_2D(-50, -50, Unit::Percent);
    label->set_width(100, Unit::Percent);
    label->set_white_space(WhiteSpace::NoWrap);
    label->set_text_align(TextAlign::Center);
    label->set_font_family("promptfont");
    label->set_font_size(binding_label_dp, Unit::Dp);
    label->set_font_style(FontStyle::Normal);
    label->set_font_weight(400);
    label->set_line_height(binding_label_dp, Unit::Dp);
    label->set_opacity(1.0f);
}

void BindingButton::apply_recording_style() {
    recording_overlay->set_display(Display::Flex);
    recording_overlay->set_position(Position::Absolute);
    recording_overlay->set_inset(0, Unit::Dp);
    recording_overlay->set_align_items(AlignItems::Center);
    recording_overlay->set_justify_content(JustifyContent::Center);
    recording_overlay->set_opacity(0.0f);

    recording_dot->set_width(24, Unit::Dp);
    recording_dot->set_height(24, Unit::Dp);
    recording_dot->set_border_radius(12, Unit::Dp);
    recording_dot->set_background_color(theme::color::Danger);

    recording_ring_holder->set_position(Position::Absolute);
    recording_ring_holder->set_top(50, Unit::Percent);
    recording_ring_holder->set_left(50, Unit::Percent);
    recording_ring_holder->set_width(36, Unit::Dp);
    recording_ring_holder->set_height(36, Unit::Dp);
    recording_ring_holder->set_translate_2D(-50, -50, Unit::Percent);

    recording_ring->set_width(36, Unit::Dp);
    recording_ring->set_height(36, Unit::Dp);
    recording_ring->set_image_color(theme::color::Danger);
}

void BindingButton::set_binding(const std::string& text) {
    if (&text != &binding) {
        binding = text;
    }
    if (binding == gameinput::unknown_device_input) {
        label->set_text("");
        label->set_display(Display::None);
        unknown_icon->set_display(Display::Block);
    } else {
        label->set_text(binding);
        label->set_display(Display::Block);
        unknown_icon->set_display(Display::None);
    }
}

void BindingButton::set_is_binding(bool binding_now) {
    is_binding = binding_now;
    apply_recording_look();
}

void BindingButton::apply_recording_look() {
    const float content = is_binding ? 0.0f : 1.0f;
    label->set_opacity(content);
    unknown_icon->set_opacity(content);
    recording_overlay->set_opacity(1.0f - content);
    if (is_binding) {
        queue_update(); // starts the dot's pulse
    }
}

void BindingButton::add_pressed_callback(std::function<void()> callback) {
    pressed_callbacks.add(std::move(callback), *this);
}

void BindingButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            pressed_callbacks.run();
            // After the callbacks: one that set the look on this button sees it flipped.
            is_binding = !is_binding;
            apply_recording_look();
        }
        return;
    case EventType::Update:
        if (is_binding) {
            queue_update();
            pulse_recording_dot();
        }
        if (is_style_enabled(focus_state)) {
            pulse_focus_colours();
        }
        return;
    default:
        // Focus, hover and enable as every button; gaining focus starts the colour pulse.
        handle_button_event(*this, event, pressed_callbacks);
        if (event.type == EventType::Focus && event_active(event)) {
            queue_update();
        }
        return;
    }
}

void BindingButton::pulse_recording_dot() {
    const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(clock::time_since_start()).count();
    // Breathes between 0.775 and 0.925 of the dot's size, once every 1.5 s.
    const float s = std::sin(static_cast<float>(t) / 1500.0f * 2.0f * 3.14159f) * 0.15f * 0.5f - 0.15f + 1.0f;
    recording_dot->set_scale_2D(s, s);
}

void BindingButton::pulse_focus_colours() {
    const Color colour = get_pulse_color(focus_pulse_period_ms);
    focus_style.set_color(colour);
    focus_style.set_border_color(colour);
    apply_styles();
    queue_update();
}

bool BindingButton::fit_label() {
    if (binding_shows_no_text(binding)) {
        return true;
    }
    const float ratio = get_dp_to_pixel_ratio();
    const float available = get_client_width() - 2.0f * binding_padding_dp * ratio - 1.0f;
    if (available <= 0.0f || ratio <= 0.0f) {
        return false; // not laid out yet
    }
    uikit::Element* engine_label = label->get_base();
    if (engine_label == nullptr || engine_label->engine() == nullptr) {
        return false;
    }
    uikit::Engine& engine = *engine_label->engine();
    int low = 1;
    int high = std::max(1, static_cast<int>(binding_label_dp * ratio));
    int best = 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const uikit::FontFaceHandle face =
            uikit::find_face(engine, "promptfont", uikit::FontStyle::normal, 400, static_cast<float>(mid));
        if (face == 0) {
            return false;
        }
        if (uikit::string_width(engine, face, binding) <= available) {
            best = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    label->set_font_size(static_cast<float>(best), Unit::Px);
    label->set_line_height(static_cast<float>(best), Unit::Px);
    return true;
}

} // namespace vorezadi

#include "vorezadi/slider.hpp"

#include "vorezadi/button_style.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/pulse_color.hpp"
#include "vorezadi/theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <variant>

namespace vorezadi {

namespace {

constexpr uint32_t slider_events = event_mask(EventType::Focus) | event_mask(EventType::Enable) |
                                   event_mask(EventType::Update) | event_mask(EventType::Navigate);

// Truncation toward zero, saturating at int's range (NaN gives 0) instead of undefined behaviour.
int truncated(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(t);
}

} // namespace

std::string format_slider_value(SliderType type, double value, int precision) {
    char text[32];
    switch (type) {
    case SliderType::Decimal: std::snprintf(text, sizeof text, "%.*f", precision, value); break;
    case SliderType::Percent: std::snprintf(text, sizeof text, "%d%%", truncated(value)); break;
    default: std::snprintf(text, sizeof text, "%d", truncated(value)); break;
    }
    return text;
}

Slider::Slider(ResourceId resource_id, Element* parent, SliderType slider_type)
    : Element(resource_id, parent, slider_events, "div", false), type(slider_type) {
    set_cursor(Cursor::Pointer);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_text_align(TextAlign::Left);
    set_min_width(120.0f, Unit::Dp);
    enable_focus();
    // Left and right reach the slider as Navigate events instead of moving the focus.
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    value_label = create_element<Label>(this, std::string("0"), LabelStyle::Normal);
    value_label->set_margin_right(20.0f, Unit::Dp);
    value_label->set_min_width(60.0f, Unit::Dp);
    value_label->set_max_width(60.0f, Unit::Dp);

    bar_container = create_element<Clickable>(this, true);
    bar_container->set_flex(1.0f, 0.0f);
    bar_container->set_flex_basis_auto();

    bar = create_element<Clickable>(bar_container, true);
    bar->set_width(100.0f, Unit::Percent);
    bar->set_height(2.0f, Unit::Dp);
    bar->set_margin_top(8.0f, Unit::Dp);
    bar->set_background_color(theme::color::WhiteA20);

    circle = create_element<Clickable>(bar, true);
    circle->set_position(Position::Relative);
    circle->set_width(16.0f, Unit::Dp);
    circle->set_height(16.0f, Unit::Dp);
    circle->set_margin_top(-7.0f, Unit::Dp);
    circle->set_margin_right(-8.0f, Unit::Dp);
    circle->set_margin_left(-8.0f, Unit::Dp);
    circle->set_background_color(theme::color::TextDim);
    circle->set_border_radius(theme::border::radius_sm, Unit::Dp);
    circle->set_cursor(Cursor::Pointer);
    // The slider is the one stop: its parts never take the focus from navigation or tab.
    for (Clickable* part : {bar_container, bar, circle}) {
        part->set_tab_stop_when_enabled(false);
    }

    const auto follow = [this](float x, float) {
        update_value_from_mouse(x);
        focus();
    };
    const auto follow_drag = [this](float x, float, DragPhase) {
        update_value_from_mouse(x);
        focus();
    };
    bar_container->add_pressed_callback(follow);
    bar_container->add_dragged_callback(follow_drag);
    bar->add_pressed_callback(follow);
    bar->add_dragged_callback(follow_drag);
    circle->add_pressed_callback([this](float, float) { focus(); });
    circle->add_dragged_callback(follow_drag);

    set_value_internal(value, true, false);
}

void Slider::set_input_value(const ElementValue& input) {
    std::visit(
        [this](const auto& v) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
                set_value_internal(static_cast<double>(v), false, false);
            }
        },
        input);
}

void Slider::add_value_changed_callback(std::function<void(double)> callback) {
    value_changed_callbacks.add(std::move(callback), "Slider");
}

double Slider::snap(double v) const {
    if (step_value != 0.0) {
        return static_cast<double>(std::lround(v / step_value)) * step_value;
    }
    return v;
}

void Slider::set_value_internal(double v, bool unconditional, bool run_callbacks) {
    store_value(snap(v), unconditional, run_callbacks);
}

void Slider::store_value(double v, bool unconditional, bool run_callbacks) {
    if (v == value && !unconditional) {
        return;
    }
    value = v;
    update_circle_position();
    update_label_text();
    if (run_callbacks) {
        value_changed_callbacks.run(v);
    }
}

void Slider::set_user_value(double v) {
    // Snapping can step past an end of the range; user input never leaves it.
    store_value(std::clamp(snap(v), std::min(min_value, max_value), std::max(min_value, max_value)), false, true);
}

void Slider::update_value_from_mouse(float x) {
    const float width = bar_container->get_client_width();
    double r = width > 0.0f ? (x - bar_container->get_absolute_left()) / width : 0.0;
    r = std::clamp(r, 0.0, 1.0);
    set_user_value(min_value + (max_value - min_value) * r);
}

void Slider::update_circle_position() {
    const double span = max_value - min_value;
    // An empty range puts the circle at its start rather than dividing by zero.
    const double f = span != 0.0 ? (value - min_value) / span : 0.0;
    const double percent = f < 0.0 ? 0.0 : (f > 1.0 ? 100.0 : f * 100.0);
    circle->set_left(static_cast<float>(percent), Unit::Percent);
}

void Slider::update_label_text() { value_label->set_text(format_slider_value(type, value, precision)); }

void Slider::do_step(bool increase) {
    if (step_value == 0.0) {
        return;
    }
    double t = increase ? value + step_value : value - step_value;
    t = std::min(max_value, std::max(min_value, t));
    if (t != value) {
        set_user_value(t);
    }
}

void Slider::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        const bool active = event_active(event);
        circle->set_style_enabled(focus_state, active);
        if (active) {
            queue_update();
        }
        if (focus_callback) {
            focus_callback(active);
        }
        return;
    }
    case EventType::Enable:
        set_interactive(*this, event_active(event));
        if (event_active(event)) {
            // Re-enabling turns the automatic navigation back on; left and right step the value.
            set_nav_none(NavDirection::Left);
            set_nav_none(NavDirection::Right);
            circle->set_background_color(theme::color::TextDim);
        } else {
            circle->set_background_color(theme::color::BW25);
        }
        return;
    case EventType::Update:
        if (!is_enabled()) {
            circle->set_background_color(theme::color::BW25);
        } else if (!circle->is_style_enabled(focus_state)) {
            circle->set_background_color(theme::color::TextDim);
        } else {
            circle->set_background_color(get_pulse_color(focus_pulse_period_ms));
            queue_update();
        }
        return;
    case EventType::Navigate: {
        const NavDirection direction = std::get<EventNavigate>(event.variant).direction;
        if (direction == NavDirection::Left) {
            do_step(false);
        } else if (direction == NavDirection::Right) {
            do_step(true);
        }
        return;
    }
    default: return;
    }
}

} // namespace vorezadi

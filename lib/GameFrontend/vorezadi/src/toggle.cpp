#include "vorezadi/toggle.hpp"

#include "vorezadi/button_style.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/ui_clock.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorezadi {

const ToggleSizing medium_toggle_sizing{64.0f, 36.0f, 24.0f, 24.0f, 6.0f};
const ToggleSizing large_toggle_sizing{144.0f, 72.0f, 56.0f, 56.0f, 8.0f};

const ToggleSizing& toggle_sizing(ToggleSize size) {
    return size == ToggleSize::Medium ? medium_toggle_sizing : large_toggle_sizing;
}

namespace {

using theme::color;

constexpr uint32_t toggle_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                   event_mask(EventType::Hover) | event_mask(EventType::Enable);

const ToggleColorTheme toggle_unchecked{color::BW50, color::WhiteA5, color::TextDim, color::TextDim};
const ToggleColorTheme toggle_checked{color::Primary, color::PrimaryA30, color::Primary, color::PrimaryD};
const ToggleColorTheme icon_toggle_unchecked{color::Secondary, color::SecondaryA30, color::Secondary,
                                             color::SecondaryD};

void add_state_styles(Element& element, ToggleStyleGroup& unchecked, ToggleStyleGroup& checked) {
    element.add_style(&unchecked.hover, hover_state);
    element.add_style(&unchecked.focus, focus_state);
    element.add_style(&unchecked.disabled, disabled_state);
    element.add_style(&checked.base, checked_state);
    element.add_style(&checked.hover, {checked_state, hover_state});
    element.add_style(&checked.focus, {checked_state, focus_state});
    element.add_style(&checked.disabled, {checked_state, disabled_state});
}

} // namespace

Toggle::Toggle(ResourceId resource_id, Element* parent, ToggleSize toggle_size)
    : Element(resource_id, parent, toggle_events, "button", false), size(toggle_size) {
    const ToggleSizing& s = toggle_sizing(size);
    const float bw = theme::border::width;
    enable_focus();
    set_position(Position::Relative);
    set_width(s.track_width, Unit::Dp);
    set_height(s.track_height, Unit::Dp);
    set_border_radius(s.track_height / 2.0f, Unit::Dp);
    set_opacity(0.9f);
    set_cursor(Cursor::Pointer);
    set_background_color(color::Transparent);
    add_state_styles(*this, unchecked_styles.track, checked_styles.track);

    focus_border = create_element<FocusBorder>(this, false);
    focus_border->set_border_radius((s.track_height + 8.0f * bw) / 2.0f, Unit::Dp);

    inner_border = create_element<PseudoBorder>(this, true, 0.0f, 0.0f);
    inner_border->set_border_radius((s.track_height - 2.0f * bw) / 2.0f, Unit::Dp);
    add_state_styles(*inner_border, unchecked_styles.inner_border, checked_styles.inner_border);

    floater = create_element<Element>(this, 0u, std::string("div"), false);
    floater->set_position(Position::Absolute);
    floater->set_top(50.0f, Unit::Percent);
    floater->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    floater->set_width(s.floater_width, Unit::Dp);
    floater->set_height(s.floater_height, Unit::Dp);
    floater->set_border_radius(s.floater_height / 2.0f, Unit::Dp);
    add_state_styles(*floater, unchecked_styles.floater, checked_styles.floater);

    set_toggle_colors(false);
    set_toggle_colors(true);
    Toggle::set_checked_internal(false, false, true, false);
}

const ToggleColorTheme& Toggle::get_toggle_color_theme_unchecked() const { return toggle_unchecked; }
const ToggleColorTheme& Toggle::get_toggle_color_theme_checked() const { return toggle_checked; }

void Toggle::add_checked_callback(std::function<void(bool)> callback) {
    checked_callbacks.add(std::move(callback), "Toggle");
}

float Toggle::floater_left_target() const {
    const ToggleSizing& s = toggle_sizing(size);
    return checked ? s.track_width - s.floater_width - s.inset : s.inset;
}

void Toggle::set_all_style_enabled(std::string_view state, bool enable) {
    set_style_enabled(state, enable);
    inner_border->set_style_enabled(state, enable);
    floater->set_style_enabled(state, enable);
}

void Toggle::set_toggle_colors(bool for_checked) {
    const ToggleColorTheme& t = for_checked ? get_toggle_color_theme_checked() : get_toggle_color_theme_unchecked();
    StyleGroups& g = for_checked ? checked_styles : unchecked_styles;
    if (for_checked) {
        g.track.base.set_border_color(t.main);
        g.floater.base.set_background_color(t.floater);
        g.inner_border.base.set_border_color(t.main);
    } else {
        set_border_color(t.main);
        floater->set_background_color(t.floater);
        inner_border->set_border_color(t.main);
    }
    for (Style* s : {&g.track.hover, &g.track.focus}) {
        s->set_border_color(t.main);
        s->set_background_color(t.hover_focus_background);
    }
    g.inner_border.hover.set_border_color(t.main);
    g.inner_border.focus.set_border_color(t.main);
    g.track.disabled.set_border_color(t.main, 128);
    g.inner_border.disabled.set_border_color(t.main, 128);
    g.floater.disabled.set_background_color(t.disabled_floater, 128);
    apply_styles();
    inner_border->apply_styles();
    floater->apply_styles();
}

void Toggle::place_floater() { floater->set_left(floater_left, Unit::Dp); }

void Toggle::set_checked_internal(bool new_checked, bool animate, bool unconditional, bool run_callbacks) {
    if (new_checked == checked && !unconditional) {
        return;
    }
    checked = new_checked;
    if (animate) {
        last_update_time = clock::time_since_start();
        queue_update();
    } else {
        floater_left = floater_left_target();
    }
    place_floater();
    if (run_callbacks) {
        checked_callbacks.run(checked);
    }
    set_all_style_enabled(checked_state, checked);
}

void Toggle::animate_step() {
    const std::chrono::nanoseconds now = clock::time_since_start();
    const double dt = std::max(0.0, static_cast<double>((now - last_update_time).count()) / 1e9);
    last_update_time = now;
    const float target = floater_left_target();
    const float reach = static_cast<float>(toggle_floater_speed * dt);
    if (floater_left < target) {
        floater_left = std::min(target, floater_left + reach);
    } else {
        floater_left = std::max(target, floater_left - reach);
    }
    if (std::fabs(floater_left - target) < 0.0001f) {
        floater_left = target;
        place_floater();
        return;
    }
    place_floater();
    queue_update();
}

void Toggle::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            set_checked_internal(!checked, true, false, true);
        }
        return;
    case EventType::Focus:
        set_all_style_enabled(focus_state, event_active(event));
        queue_update();
        return;
    case EventType::Hover: set_all_style_enabled(hover_state, event_active(event) && is_enabled()); return;
    case EventType::Enable:
        set_all_style_enabled(disabled_state, !event_active(event));
        set_interactive(*this, event_active(event));
        return;
    case EventType::Update: animate_step(); return;
    default: return;
    }
}

IconToggle::IconToggle(ResourceId resource_id, Element* parent, const std::string& unchecked_icon_path,
                       const std::string& checked_icon_path, ToggleSize toggle_size)
    : Toggle(resource_id, parent, toggle_size) {
    set_toggle_colors(false);
    const ToggleSizing& s = toggle_sizing(toggle_size);
    unchecked_icon = create_element<Svg>(this, unchecked_icon_path);
    style_icon(unchecked_icon, s, true);
    checked_icon = create_element<Svg>(this, checked_icon_path);
    style_icon(checked_icon, s, false);
    apply_icon_opacities();
}

const ToggleColorTheme& IconToggle::get_toggle_color_theme_unchecked() const { return icon_toggle_unchecked; }

void IconToggle::set_checked_internal(bool new_checked, bool animate, bool unconditional, bool run_callbacks) {
    const bool before = is_checked();
    Toggle::set_checked_internal(new_checked, animate, unconditional, run_callbacks);
    if (!unconditional && before == is_checked()) {
        return;
    }
    apply_icon_opacities();
}

void IconToggle::apply_icon_opacities() {
    // The icons exist only once the toggle's own construction is over.
    if (unchecked_icon == nullptr || checked_icon == nullptr) {
        return;
    }
    unchecked_icon->set_opacity(is_checked() ? 0.5f : 1.0f);
    checked_icon->set_opacity(is_checked() ? 1.0f : 0.5f);
}

void style_icon(Svg* svg, const ToggleSizing& s, bool at_left) {
    const float side = s.floater_height - 2.0f * s.inset;
    svg->set_position(Position::Absolute);
    svg->set_width(side, Unit::Dp);
    svg->set_height(side, Unit::Dp);
    svg->set_top(50.0f, Unit::Percent);
    svg->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    if (at_left) {
        svg->set_left(2.0f * s.inset, Unit::Dp);
    } else {
        svg->set_right(2.0f * s.inset, Unit::Dp);
    }
    svg->set_image_color(color::White);
    svg->set_pointer_events(PointerEvents::None);
}

} // namespace vorezadi

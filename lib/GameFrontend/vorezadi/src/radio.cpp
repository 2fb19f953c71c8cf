#include "vorezadi/radio.hpp"

#include "vorezadi/button_style.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/pseudo_border.hpp"
#include "vorezadi/pulse_color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorezadi {

namespace {

constexpr uint32_t option_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                   event_mask(EventType::Hover) | event_mask(EventType::Enable) |
                                   event_mask(EventType::Update) | event_mask(EventType::MouseButton);
constexpr uint32_t group_events =
    event_mask(EventType::Focus) | event_mask(EventType::Enable) | event_mask(EventType::Update);
constexpr float option_padding_dp = 8.0f;
constexpr float option_gap_dp = 24.0f;

// A truncation toward zero to 64 bits, of which the low 32 make the index.
template <class Floating>
uint32_t index_from(Floating value) {
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(value))));
}

} // namespace

RadioOption::RadioOption(ResourceId resource_id, Element* parent, std::string_view text, uint32_t option_index)
    : Element(resource_id, parent, option_events, "label", true), index(option_index) {
    enable_focus();
    set_text(text);
    set_cursor(Cursor::Pointer);
    set_typography(theme::Typography::LabelSM);
    set_border_color(theme::color::Text, 0);
    set_border_bottom_width(theme::border::width, Unit::Dp);
    set_color(theme::color::TextInactive);
    set_padding_top(option_padding_dp, Unit::Dp);
    set_padding_bottom(option_padding_dp - theme::border::width, Unit::Dp);
    set_text_transform(TextTransform::Uppercase);
    set_height_auto();
    set_opacity(1.0f);

    hover_style.set_color(theme::color::WhiteA80);
    checked_style.set_color(theme::color::White);
    checked_style.set_border_color(theme::color::Text);
    focus_style.set_border_color(theme::color::SecondaryA80);
    disabled_style.set_color(theme::color::TextInactive);
    disabled_style.set_opacity(0.5f);
    disabled_style.set_cursor(Cursor::None);
    add_style(&hover_style, hover_state);
    add_style(&checked_style, checked_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
}

RadioOption::~RadioOption() {
    if (group != nullptr) {
        group->forget_option(this);
    }
}

void RadioOption::set_selected_state(bool selected) {
    set_style_enabled(checked_state, selected);
    set_as_primary_focus(selected);
}

void RadioOption::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (pressed_callback) {
            pressed_callback(index);
        }
        return;
    case EventType::Focus: {
        const bool active = event_active(event);
        set_style_enabled(focus_state, active);
        if (active) {
            queue_update();
        }
        if (focus_callback) {
            focus_callback(active);
        }
        return;
    }
    case EventType::Hover: set_style_enabled(hover_state, event_active(event)); return;
    case EventType::Enable: handle_button_event(*this, event, {}); return;
    case EventType::Update: pulse_focus_text(*this, focus_style); return;
    default: return;
    }
}

Radio::Radio(ResourceId resource_id, Element* parent)
    : Container(resource_id, parent, FlexDirection::Row, JustifyContent::FlexStart, group_events) {
    set_gap(option_gap_dp, Unit::Dp);
    set_align_items(AlignItems::FlexStart);
    set_as_navigation_container(NavigationType::HorizontalList);
}

Radio::~Radio() {
    // The options go with the element tree after this group's own members: they must not call back.
    for (RadioOption* option : options) {
        if (option != nullptr) {
            option->group = nullptr;
        }
    }
}

RadioOption* Radio::first_option() const {
    const auto found = std::find_if(options.begin(), options.end(), [](const RadioOption* o) { return o != nullptr; });
    return found != options.end() ? *found : nullptr;
}

RadioOption* Radio::last_option() const {
    const auto found = std::find_if(options.rbegin(), options.rend(), [](const RadioOption* o) { return o != nullptr; });
    return found != options.rend() ? *found : nullptr;
}

void Radio::forget_option(RadioOption* option) {
    const auto found = std::find(options.begin(), options.end(), option);
    if (found == options.end()) {
        return;
    }
    *found = nullptr;
    RadioOption* previous = nullptr;
    for (auto at = found; at != options.begin() && previous == nullptr;) {
        previous = *--at;
    }
    RadioOption* next = nullptr;
    for (auto at = found + 1; at != options.end() && next == nullptr; ++at) {
        next = *at;
    }
    // An end of the group takes what the group has for that side, else the automatic navigation
    // the options are made with.
    const auto outer = [this](RadioOption& end, NavDirection side, uikit::PropertyId id) {
        const auto& own = get_properties();
        if (const auto set = own.find(id); set != own.end()) {
            end.set_property(id, set->second);
        } else {
            end.set_nav_auto(side);
        }
    };
    if (previous != nullptr && next != nullptr) {
        previous->set_nav(NavDirection::Right, next);
        next->set_nav(NavDirection::Left, previous);
    } else if (previous != nullptr) {
        outer(*previous, NavDirection::Right, uikit::PropertyId::nav_right);
    } else if (next != nullptr) {
        outer(*next, NavDirection::Left, uikit::PropertyId::nav_left);
    }
}

void Radio::add_option(std::string_view text) {
    const auto option_index = static_cast<uint32_t>(options.size());
    RadioOption* option = create_element<RadioOption>(this, text, option_index);
    option->group = this;
    option->set_pressed_callback([this](uint32_t pressed) {
        if (pressed < options.size() && options[pressed] != nullptr) {
            options[pressed]->focus();
        }
        set_index_internal(pressed, false, true);
    });
    option->set_focus_callback([this](bool active) {
        if (focus_callback) {
            focus_callback(active);
        }
    });
    options.push_back(option);
    if (options.size() == 1) {
        set_index_internal(0, true, false);
        return;
    }
    // The options before it may have gone on their own; with none left it keeps its own left.
    RadioOption* previous = nullptr;
    for (size_t at = options.size() - 1; previous == nullptr && at-- > 0;) {
        previous = options[at];
    }
    if (previous == nullptr) {
        return;
    }
    previous->set_nav(NavDirection::Right, option);
    option->set_nav(NavDirection::Left, previous);
}

void Radio::set_index(uint32_t new_index) { set_index_internal(new_index, false, false); }

void Radio::option_selected(uint32_t new_index) { set_index_internal(new_index, false, true); }

void Radio::add_index_changed_callback(std::function<void(uint32_t)> callback) {
    index_changed_callbacks.add(std::move(callback), "LabelRadio \"" + get_id() + "\"");
}

void Radio::set_index_internal(uint32_t new_index, bool unconditional, bool run_callbacks) {
    if (new_index == index && !unconditional) {
        return;
    }
    if (index < options.size() && options[index] != nullptr) {
        options[index]->set_selected_state(false);
    }
    if (new_index < options.size() && options[new_index] != nullptr) {
        options[new_index]->set_selected_state(true);
    }
    index = new_index;
    if (run_callbacks) {
        index_changed_callbacks.run(new_index);
    }
}

void Radio::set_input_value(const ElementValue& value) {
    uint32_t new_index = 0;
    if (const auto* u = std::get_if<uint32_t>(&value)) {
        new_index = *u;
    } else if (const auto* f = std::get_if<float>(&value)) {
        new_index = index_from(*f);
    } else if (const auto* d = std::get_if<double>(&value)) {
        new_index = index_from(*d);
    } else {
        return;
    }
    set_index_internal(new_index, false, false);
}

void Radio::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Enable:
        for (RadioOption* option : options) {
            if (option != nullptr) {
                option->set_enabled(event_active(event));
            }
        }
        return;
    case EventType::Focus:
        if (!options.empty() && focus_callback) {
            focus_callback(event_active(event));
        }
        return;
    default: return;
    }
}

template <class Apply>
void Radio::fan_out_nav(NavDirection direction, Apply apply) {
    RadioOption* first = first_option();
    if (first == nullptr) {
        return;
    }
    switch (direction) {
    case NavDirection::Up:
    case NavDirection::Down:
        for (RadioOption* option : options) {
            if (option != nullptr) {
                apply(*option);
            }
        }
        return;
    case NavDirection::Right: apply(*last_option()); return;
    case NavDirection::Left: apply(*first); return;
    }
}

void Radio::set_nav_auto(NavDirection direction) {
    Container::set_nav_auto(direction);
    fan_out_nav(direction, [&](Element& option) { option.set_nav_auto(direction); });
}

void Radio::set_nav_none(NavDirection direction) {
    Container::set_nav_none(direction);
    fan_out_nav(direction, [&](Element& option) { option.set_nav_none(direction); });
}

void Radio::set_nav(NavDirection direction, Element* target) {
    Container::set_nav(direction, target);
    fan_out_nav(direction, [&](Element& option) { option.set_nav(direction, target); });
}

void Radio::set_nav_manual(NavDirection direction, const std::string& target) {
    Container::set_nav_manual(direction, target);
    fan_out_nav(direction, [&](Element& option) { option.set_nav_manual(direction, target); });
}

} // namespace vorezadi

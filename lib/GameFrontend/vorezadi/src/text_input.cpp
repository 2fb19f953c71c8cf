#include "vorezadi/text_input.hpp"

#include "vorezadi/button_style.hpp"

#include <variant>

namespace vorezadi {

TextInput::TextInput(ResourceId resource_id, Element* parent, bool plain_text)
    : Element(resource_id, parent, event_mask(EventType::Focus) | event_mask(EventType::Text), "input", false) {
    const float bw = theme::border::width;
    if (!plain_text) {
        set_attribute("type", "password");
    }
    set_min_width(60.0f, Unit::Dp);
    set_border_color(theme::color::TextA50);
    set_border_width(bw, Unit::Dp);
    set_padding(8.0f - bw, Unit::Dp);
    set_border_radius(theme::border::radius_sm, Unit::Dp);
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_tab_index_auto();
    focus_style.set_border_color(theme::color::Primary);
    add_style(&focus_style, focus_state);
}

void TextInput::set_text(std::string_view new_text) {
    text = new_text;
    set_attribute("value", text);
}

void TextInput::add_text_changed_callback(std::function<void(const std::string&)> callback) {
    text_changed_callbacks.add(std::move(callback), "TextInput \"" + get_id() + "\"");
}

void TextInput::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        // The callback sees the field before its focus look is on.
        if (focus_callback) {
            focus_callback(event_active(event));
        }
        set_style_enabled(focus_state, event_active(event));
        return;
    case EventType::Text:
        text = std::get<EventText>(event.variant).text;
        text_changed_callbacks.run(text);
        return;
    default: return;
    }
}

ScrollContainer::ScrollContainer(ResourceId resource_id, Element* parent, ScrollDirection direction)
    : Element(resource_id, parent, 0u, "div", false) {
    set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    switch (direction) {
    case ScrollDirection::Horizontal:
        set_max_width(100.0f, Unit::Percent);
        set_overflow_x(Overflow::Auto);
        return;
    case ScrollDirection::Vertical:
        set_max_height(100.0f, Unit::Percent);
        set_overflow_y(Overflow::Auto);
        return;
    }
}

} // namespace vorezadi

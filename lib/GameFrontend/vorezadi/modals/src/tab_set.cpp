#include "vorezadi/tab_set.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/pulse_color.hpp"
#include "vorezadi/theme.hpp"

#include <string>

namespace vorezadi {

namespace {

constexpr uint32_t tab_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                event_mask(EventType::Hover) | event_mask(EventType::Enable);

} // namespace

Tab::Tab(ResourceId resource_id, Element* parent, int index, std::string_view label_text,
         std::function<void(int)> click)
    : Element(resource_id, parent, tab_events, "button", false), tab_index(index), click_callback(std::move(click)) {
    hover_style.set_color(theme::color::WhiteA80);
    checked_style.set_color(theme::color::White);
    focus_style.set_color(theme::color::WhiteA80);
    disabled_style.set_cursor(Cursor::None);
    disabled_style.set_color(theme::color::TextDim);
    disabled_style.set_opacity(0.5f);
    add_style(&hover_style, hover_state);
    add_style(&checked_style, checked_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);

    set_enabled(true);
    set_display(Display::Block);
    set_position(Position::Relative);
    set_margin(0, Unit::Dp);
    set_padding_top(20, Unit::Dp);
    set_padding_bottom(20, Unit::Dp);
    set_padding_left(24, Unit::Dp);
    set_padding_right(24, Unit::Dp);
    set_focusable(true);
    set_tab_index_auto();
    set_cursor(Cursor::Pointer);
    set_color(theme::color::TextInactive);
    set_background_color(theme::color::Transparent);
    set_opacity(1.0f);

    label = create_element<Label>(this, std::string(label_text), theme::Typography::Header3);
    indicator = create_element<Element>(this, 0u, std::string("div"), false);
    indicator->set_display(Display::Block);
    indicator->set_position(Position::Absolute);
    indicator->set_height(2, Unit::Dp);
    indicator->set_bottom(2, Unit::Dp);
    indicator->set_left(0, Unit::Dp);
    indicator->set_right(0, Unit::Dp);
    indicator->set_background_color(theme::color::Transparent);
}

void Tab::set_visible(bool show) {
    visible = show;
    set_enabled(show);
    set_focusable(show);
    if (show) {
        set_display(Display::Block);
    } else {
        set_display(Display::None);
        set_as_primary_focus(false);
    }
}

void Tab::set_selected(bool select) {
    selected = select;
    set_as_primary_focus(select);
    set_style_enabled(checked_state, select);
    indicator->set_background_color(select ? theme::color::BorderSolid : theme::color::Transparent);
}

void Tab::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (click_callback) {
            click_callback(tab_index);
        }
        break;
    case EventType::Focus: {
        const bool focused = std::get<EventFocus>(event.variant).active;
        set_style_enabled(focus_state, focused);
        if (focused) {
            queue_update();
        }
        break;
    }
    case EventType::Hover: set_style_enabled(hover_state, std::get<EventHover>(event.variant).active); break;
    case EventType::Enable: {
        const bool enable = std::get<EventEnable>(event.variant).active;
        set_style_enabled(disabled_state, !enable);
        indicator->set_background_color(enable && selected ? theme::color::BorderSolid : theme::color::Transparent);
        break;
    }
    case EventType::Update:
        if (is_style_enabled(focus_state)) {
            const Color pulse = get_pulse_color(focus_pulse_period_ms);
            focus_style.set_color(pulse);
            if (selected) {
                indicator->set_background_color(pulse);
            } else {
                indicator->set_background_color(theme::color::Transparent);
            }
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

TabSet::TabSet(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_justify_content(JustifyContent::FlexStart);
    set_align_items(AlignItems::Stretch);
    set_gap(0, Unit::Dp);
    set_as_navigation_container(NavigationType::HorizontalList);
}

int TabSet::add_tab(std::string_view label) {
    const int index = int(tabs.size());
    Tab* tab = create_element<Tab>(this, index, label, [this](int i) { set_active_tab(i, true); });
    tabs.push_back(tab);
    if (active_tab < 0) {
        active_tab = index;
        tab->set_selected(true);
    } else {
        tab->set_selected(false);
    }
    return index;
}

void TabSet::set_active_tab(int index, bool notify) {
    if (index >= int(tabs.size()) || index == active_tab) {
        return;
    }
    active_tab = index < 0 ? -1 : index;
    for (size_t i = 0; i < tabs.size(); i++) {
        tabs[i]->set_selected(int(i) == active_tab);
    }
    if (notify && change_callback) {
        change_callback(active_tab);
    }
}

int TabSet::get_next_tab_in_direction(int index, int direction) const {
    const int count = int(tabs.size());
    if (count == 0) {
        return -1;
    }
    // At most once round the strip, so a start outside it with every tab hidden still ends.
    int at = index;
    for (int step = 0; step < count; step++) {
        at += direction;
        if (at < 0) {
            at = count - 1;
        } else if (at >= count) {
            at = 0;
        }
        if (tabs[at]->is_visible()) {
            return at;
        }
    }
    return -1;
}

void TabSet::set_tab_visible(int index, bool visible) {
    if (index < 0 || index >= int(tabs.size())) {
        return;
    }
    tabs[index]->set_visible(visible);
    if (!visible && index == active_tab) {
        const int next = get_next_tab_in_direction(index, 1);
        set_active_tab(next == index ? -1 : next, true);
    }
}

void TabSet::focus_on_active_tab() {
    if (active_tab >= 0 && active_tab < int(tabs.size())) {
        tabs[active_tab]->focus();
    }
}

void TabSet::set_change_tab_callback(std::function<void(int)> callback) { change_callback = std::move(callback); }

} // namespace vorezadi

#include "vorezadi/select.hpp"

#include "vorezadi/button_style.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/pseudo_border.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

namespace vorezadi {

namespace {

constexpr uint32_t select_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                   event_mask(EventType::Hover) | event_mask(EventType::Enable) |
                                   event_mask(EventType::Text);
constexpr float select_height_dp = 48.0f;
constexpr float select_padding_dp = 16.0f;
constexpr float caret_size_dp = 24.0f;

void style_disabled(Style& style, theme::color border) {
    style.set_color(theme::color::TextDim, 128);
    style.set_background_color(theme::color::Transparent);
    style.set_border_color(border);
    style.set_cursor(Cursor::None);
}

} // namespace

Option::Option(ResourceId resource_id, Element* parent, const SelectOption& option)
    : Element(resource_id, parent, button_events, "option", false), text(option.text), value(option.value),
      extra(option.extra) {
    set_input_text(value);
    set_position(Position::Relative);
    create_element<Label>(this, text, theme::Typography::LabelXS)->set_padding_left(8.0f, Unit::Dp);
    set_border_left_width(4.0f, Unit::Dp);
    set_border_left_color(theme::color::Transparent);
    set_color(theme::color::TextDim);
    set_padding(12.0f, Unit::Dp);
    set_width_auto();
    set_height_auto();
    set_overflow(Overflow::Hidden);
    set_min_width(128.0f, Unit::Dp);
    set_typography(theme::Typography::LabelXS);
    set_background_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);

    for (Style* style : {&hover_style, &focus_style}) {
        style->set_color(theme::color::TextActive);
        style->set_background_color(theme::color::Elevated);
        style->set_border_left_color(theme::color::Elevated);
    }
    disabled_style.set_color(theme::color::TextDim, 128);
    disabled_style.set_background_color(theme::color::Transparent);
    disabled_style.set_border_left_color(theme::color::Transparent);
    disabled_style.set_cursor(Cursor::None);
    active_style.set_border_left_color(theme::color::PrimaryL);
    active_style.set_color(theme::color::PrimaryL);
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    add_style(&active_style, "active");
}

void Option::set_active(bool is_active) {
    active = is_active;
    set_style_enabled("active", is_active);
}

void Option::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Hover:
        std::printf("Option hovered: %s\n", text.c_str());
        std::fflush(stdout);
        set_style_enabled(hover_state, event_active(event) && is_enabled());
        return;
    case EventType::Enable: handle_button_event(*this, event, {}); return;
    case EventType::Focus: set_style_enabled(focus_state, event_active(event)); return;
    default: return;
    }
}

Select::Select(ResourceId resource_id, Element* parent, std::vector<SelectOption> entries, std::string initial)
    : Element(resource_id, parent, select_events, "select", false), initial_value(std::move(initial)),
      options(std::move(entries)) {
    const float bw = theme::border::width;
    wrapper = create_element<Element>(parent, 0u, std::string("div"), false);
    set_parent(wrapper);
    wrapper->set_display(Display::Block);
    wrapper->set_height(select_height_dp, Unit::Dp);
    wrapper->set_width(100.0f, Unit::Percent);
    wrapper->set_position(Position::Relative);

    create_element<FocusBorder>(wrapper, true)->set_border_radius(4.0f * bw + theme::border::radius_md, Unit::Dp);

    set_display(Display::Block);
    set_text_align(TextAlign::Left);
    set_position(Position::Relative);
    set_padding_left(select_padding_dp, Unit::Dp);
    set_padding_right(select_padding_dp, Unit::Dp);
    set_height(select_height_dp, Unit::Dp);
    set_width(100.0f, Unit::Percent);
    set_min_width(192.0f, Unit::Dp);
    set_border_width(bw, Unit::Dp);
    set_border_radius(theme::border::radius_md, Unit::Dp);
    set_border_color(theme::color::ElevatedBorder);
    set_typography(theme::Typography::Body);
    set_focusable(true);
    set_color(theme::color::Text);
    set_background_color(theme::color::Transparent);
    set_cursor(Cursor::Pointer);
    for (NavDirection direction : {NavDirection::Up, NavDirection::Right, NavDirection::Down, NavDirection::Left}) {
        set_nav_auto(direction);
    }

    hover_style.set_color(theme::color::TextActive);
    hover_style.set_background_color(theme::color::Elevated);
    hover_style.set_border_color(theme::color::ElevatedBorder);
    focus_style.set_color(theme::color::TextActive);
    focus_style.set_background_color(theme::color::Elevated);
    focus_style.set_border_color(theme::color::ElevatedBorderHard);
    style_disabled(disabled_style, theme::color::ElevatedBorder);
    style_disabled(hover_disabled_style, theme::color::ElevatedBorder);

    Element selectbox = get_element_with_tag_name(select_element_selectbox);
    // The control leaves the list at its static place, which the absolutely placed shown choice
    // does not push down: it opens just below the select (positioned, so its containing block).
    selectbox.set_top(100.0f, Unit::Percent);
    selectbox.set_margin_top(4.0f, Unit::Dp);
    selectbox.set_width_auto();
    selectbox.set_padding_top(8.0f, Unit::Dp);
    selectbox.set_padding_bottom(8.0f, Unit::Dp);
    selectbox.set_background_color(theme::color::Background3);
    selectbox.set_border_width(bw, Unit::Dp);
    selectbox.set_border_radius(theme::border::radius_sm, Unit::Dp);
    selectbox.set_border_color(theme::color::BorderSoft);
    Element selectvalue = get_element_with_tag_name(select_element_selectvalue);
    selectvalue.set_display(Display::Block);
    selectvalue.set_position(Position::Absolute);
    selectvalue.set_top(50.0f, Unit::Percent);
    selectvalue.set_left(select_padding_dp, Unit::Dp);
    selectvalue.set_width_auto();
    selectvalue.set_height_auto();
    selectvalue.set_translate_2D(0.0f, -50.0f, Unit::Percent);
    get_element_with_tag_name(select_element_selectarrow).set_display(Display::None);

    add_option_elements();

    caret = create_element<Svg>(wrapper, "icons/Caret.svg");
    caret->set_display(Display::Block);
    caret->set_position(Position::Absolute);
    caret->set_top(50.0f, Unit::Percent);
    caret->set_right(select_padding_dp, Unit::Dp);
    caret->set_translate_2D(0.0f, -50.0f, Unit::Percent);
    caret->set_width(caret_size_dp, Unit::Dp);
    caret->set_height(caret_size_dp, Unit::Dp);
    caret->set_image_color(theme::color::TextDim);
    caret->set_pointer_events(PointerEvents::None);

    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    add_style(&hover_disabled_style, {hover_state, disabled_state});
    // The open state is read at every processed update from now on.
    queue_update();
}

void Select::add_option_elements() {
    clear_children();
    option_elements.clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        option_elements.push_back(create_element<Option>(this, SelectOption(options[i])));
        if (!initial_value.empty() && initial_value == options[i].value) {
            // The control reports the new value at its next update unless it shows it already.
            initial_change_pending = get_input_text() != initial_value;
            select_set_selection(initial_value);
            selected_index = static_cast<int32_t>(i);
            option_elements.back()->set_active(true);
        }
    }
}

void Select::add_change_callback(std::function<void(SelectOption&, int)> callback) {
    change_callbacks.add(std::move(callback), "Select \"" + get_id() + "\"");
}

void Select::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        set_style_enabled(focus_state, event_active(event));
        wrapper->set_style_enabled(focus_state, event_active(event));
        return;
    case EventType::Hover: set_style_enabled(hover_state, event_active(event) && is_enabled()); return;
    case EventType::Enable: handle_button_event(*this, event, {}); return;
    case EventType::Text: {
        const std::string& chosen = std::get<EventText>(event.variant).text;
        const bool initial_report = std::exchange(initial_change_pending, false) && chosen == initial_value;
        int32_t matched = -1;
        const std::size_t count = std::min(option_elements.size(), options.size());
        for (std::size_t i = 0; i < count; ++i) {
            const bool is_chosen = options[i].value == chosen;
            option_elements[i]->set_active(is_chosen);
            if (is_chosen) {
                matched = static_cast<int32_t>(i);
            }
        }
        if (matched < 0) {
            return;
        }
        selected_index = matched;
        if (!initial_report) {
            change_callbacks.run(options[static_cast<std::size_t>(matched)], matched);
        }
        return;
    }
    case EventType::Update: {
        Element selectvalue = get_element_with_tag_name(select_element_selectvalue);
        const bool now_open = selectvalue.is_pseudo_class_set("checked");
        if (now_open != open) {
            open = now_open;
            caret->set_rotation(open ? 180.0f : 0.0f);
        }
        queue_update();
        return;
    }
    default: return;
    }
}

} // namespace vorezadi

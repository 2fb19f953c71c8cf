#include "vorezadi/mod_entry.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/pulse_color.hpp"

namespace vorezadi {

namespace {

constexpr uint32_t view_events = event_mask(EventType::Update);

} // namespace

ModEntryView::ModEntryView(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, view_events, "div", false) {
    using theme::color;
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100.0f, Unit::Percent);
    set_height_auto();
    set_padding(4.0f, Unit::Dp);
    set_border_left_width(2.0f, Unit::Dp);
    set_border_color(color::WhiteA5);
    set_background_color(color::WhiteA5);
    set_cursor(Cursor::Pointer);
    set_color(color::Text);

    checked_style.set_border_color(color::BorderSolid);
    checked_style.set_color(color::White);
    checked_style.set_background_color(color::WhiteA20);
    hover_style.set_border_color(color::BorderHard);
    checked_hover_style.set_border_color(color::Text);
    focus_style.set_border_color(color::SecondaryA80);

    thumbnail_image = create_element<Image>(this, "");
    thumbnail_image->set_width(120.0f, Unit::Dp);
    thumbnail_image->set_height(120.0f, Unit::Dp);
    thumbnail_image->set_min_width(120.0f, Unit::Dp);
    thumbnail_image->set_min_height(120.0f, Unit::Dp);
    thumbnail_image->set_background_color(color::BGOverlay);

    body_container = create_div(this);
    body_container->set_width_auto();
    body_container->set_margin_left(16.0f, Unit::Dp);
    body_container->set_padding_top(8.0f, Unit::Dp);
    body_container->set_padding_bottom(8.0f, Unit::Dp);
    body_container->set_max_height(120.0f, Unit::Dp);
    body_container->set_overflow_y(Overflow::Hidden);

    name_label = create_element<Label>(body_container, LabelStyle::Large);
    description_label = create_element<Label>(body_container, LabelStyle::Normal);
    description_label->set_margin_top(4.0f, Unit::Dp);
    description_label->set_color(color::TextDim);

    add_style(&checked_style, checked_state);
    add_style(&hover_style, hover_state);
    add_style(&checked_hover_style, {checked_state, hover_state});
    add_style(&focus_style, focus_state);
}

void ModEntryView::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        pulse_focus_text(*this, focus_style);
    }
}

void ModEntryView::set_mod_details(const recomp::mods::ModDetails& details) {
    name_label->set_text(details.display_name);
    description_label->set_text(details.short_description);
}

void ModEntryView::set_mod_thumbnail(const std::string& thumbnail) { thumbnail_image->set_src(thumbnail); }

void ModEntryView::set_mod_enabled(bool enabled) { set_opacity(enabled ? 1.0f : 0.5f); }

void ModEntryView::set_selected(bool selected) { set_style_enabled(checked_state, selected); }

void ModEntryView::set_focused(bool focused) { set_style_enabled(focus_state, focused); }

} // namespace vorezadi

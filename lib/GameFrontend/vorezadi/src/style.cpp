#include "vorezadi/style.hpp"

#include "vorezadi/element.hpp"

#include <array>
#include <numbers>

namespace vorezadi {

namespace {

using uikit::Property;
using P = uikit::PropertyId;

uikit::Unit engine_unit(Unit unit) {
    switch (unit) {
    case Unit::Px: return uikit::Unit::px;
    case Unit::Dp: return uikit::Unit::dp;
    case Unit::Percent: return uikit::Unit::percent;
    }
    return uikit::Unit::none;
}

Property length(float value, Unit unit) {
    Property p;
    p.unit = engine_unit(unit);
    p.number = value;
    return p;
}

// The index in the engine's keyword list of an enumeration value: `map[value]` when the value lies
// in range, else `fallback` (-1: write nothing).
template <class Enum, std::size_t N>
int keyword_of(Enum value, const std::array<int, N>& map, int fallback) {
    const int v = static_cast<int>(value);
    return v >= 0 && static_cast<std::size_t>(v) < N ? map[static_cast<std::size_t>(v)] : fallback;
}

template <std::size_t N>
constexpr std::array<int, N> same_order() {
    std::array<int, N> a{};
    for (std::size_t i = 0; i < N; ++i) {
        a[i] = static_cast<int>(i);
    }
    return a;
}

constexpr int nothing = -1;
constexpr int display_block = 1;
constexpr std::size_t display_count = 14;

bool display_in_range(Display d) {
    return static_cast<int>(d) >= 0 && static_cast<std::size_t>(d) < display_count;
}

P nav_property(NavDirection direction) {
    switch (direction) {
    case NavDirection::Up: return P::nav_up;
    case NavDirection::Right: return P::nav_right;
    case NavDirection::Down: return P::nav_down;
    case NavDirection::Left: return P::nav_left;
    }
    return P::invalid;
}

} // namespace

Style::Style(ResourceId resource_id) : resource_id(resource_id) {}

Style::~Style() = default;

void Style::set_property(uikit::PropertyId id, const uikit::Property& value) { property_map[id] = value; }

void Style::remove_property(uikit::PropertyId id) { property_map.erase(id); }

bool Style::is_element() const { return false; }

void Style::set_length(uikit::PropertyId id, float value, Unit unit) { set_property(id, length(value, unit)); }

void Style::set_keyword(uikit::PropertyId id, int index) {
    if (index != nothing) {
        set_property(id, Property::make_keyword(index));
    }
}

void Style::set_colour_property(uikit::PropertyId id, const Color& color) {
    set_property(id, Property::make_colour(color));
}

void Style::set_theme_colour_property(uikit::PropertyId id, theme::color color, int alpha) {
    Color c = theme::get_theme_color(color);
    if (alpha != -1) {
        c.a = static_cast<uint8_t>(alpha & 0xFF);
    }
    set_colour_property(id, c);
}

// Single lengths.
void Style::set_margin_top(float v, Unit u) { set_length(P::margin_top, v, u); }
void Style::set_margin_right(float v, Unit u) { set_length(P::margin_right, v, u); }
void Style::set_margin_bottom(float v, Unit u) { set_length(P::margin_bottom, v, u); }
void Style::set_margin_left(float v, Unit u) { set_length(P::margin_left, v, u); }
void Style::set_padding_top(float v, Unit u) { set_length(P::padding_top, v, u); }
void Style::set_padding_right(float v, Unit u) { set_length(P::padding_right, v, u); }
void Style::set_padding_bottom(float v, Unit u) { set_length(P::padding_bottom, v, u); }
void Style::set_padding_left(float v, Unit u) { set_length(P::padding_left, v, u); }
void Style::set_border_top_width(float v, Unit u) { set_length(P::border_top_width, v, u); }
void Style::set_border_right_width(float v, Unit u) { set_length(P::border_right_width, v, u); }
void Style::set_border_bottom_width(float v, Unit u) { set_length(P::border_bottom_width, v, u); }
void Style::set_border_left_width(float v, Unit u) { set_length(P::border_left_width, v, u); }
void Style::set_border_top_left_radius(float v, Unit u) { set_length(P::border_top_left_radius, v, u); }
void Style::set_border_top_right_radius(float v, Unit u) { set_length(P::border_top_right_radius, v, u); }
void Style::set_border_bottom_right_radius(float v, Unit u) { set_length(P::border_bottom_right_radius, v, u); }
void Style::set_border_bottom_left_radius(float v, Unit u) { set_length(P::border_bottom_left_radius, v, u); }
void Style::set_top(float v, Unit u) { set_length(P::top, v, u); }
void Style::set_right(float v, Unit u) { set_length(P::right, v, u); }
void Style::set_bottom(float v, Unit u) { set_length(P::bottom, v, u); }
void Style::set_left(float v, Unit u) { set_length(P::left, v, u); }
void Style::set_width(float v, Unit u) { set_length(P::width, v, u); }
void Style::set_min_width(float v, Unit u) { set_length(P::min_width, v, u); }
void Style::set_max_width(float v, Unit u) { set_length(P::max_width, v, u); }
void Style::set_height(float v, Unit u) { set_length(P::height, v, u); }
void Style::set_min_height(float v, Unit u) { set_length(P::min_height, v, u); }
void Style::set_max_height(float v, Unit u) { set_length(P::max_height, v, u); }
void Style::set_line_height(float v, Unit u) { set_length(P::line_height, v, u); }
void Style::set_font_size(float v, Unit u) { set_length(P::font_size, v, u); }
void Style::set_letter_spacing(float v, Unit u) { set_length(P::letter_spacing, v, u); }
void Style::set_row_gap(float v, Unit u) { set_length(P::row_gap, v, u); }
void Style::set_column_gap(float v, Unit u) { set_length(P::column_gap, v, u); }
void Style::set_flex_basis(float v, Unit u) { set_length(P::flex_basis, v, u); }

// One value on several sides, in this order.
void Style::set_margin(float v, Unit u) {
    for (P id : {P::margin_left, P::margin_top, P::margin_right, P::margin_bottom}) {
        set_length(id, v, u);
    }
}
void Style::set_padding(float v, Unit u) {
    for (P id : {P::padding_left, P::padding_top, P::padding_right, P::padding_bottom}) {
        set_length(id, v, u);
    }
}
void Style::set_border_width(float v, Unit u) {
    for (P id : {P::border_top_width, P::border_bottom_width, P::border_left_width, P::border_right_width}) {
        set_length(id, v, u);
    }
}
void Style::set_border_radius(float v, Unit u) {
    for (P id : {P::border_top_left_radius, P::border_top_right_radius, P::border_bottom_left_radius,
                 P::border_bottom_right_radius}) {
        set_length(id, v, u);
    }
}
void Style::set_gap(float v, Unit u) {
    set_length(P::row_gap, v, u);
    set_length(P::column_gap, v, u);
}
void Style::set_inset(float v, Unit u) {
    for (P id : {P::top, P::left, P::right, P::bottom}) {
        set_length(id, v, u);
    }
}

// "auto" is keyword 0 of each of these properties.
void Style::set_margin_top_auto() { set_keyword(P::margin_top, 0); }
void Style::set_margin_right_auto() { set_keyword(P::margin_right, 0); }
void Style::set_margin_bottom_auto() { set_keyword(P::margin_bottom, 0); }
void Style::set_margin_left_auto() { set_keyword(P::margin_left, 0); }
void Style::set_margin_auto() {
    for (P id : {P::margin_left, P::margin_top, P::margin_right, P::margin_bottom}) {
        set_keyword(id, 0);
    }
}
void Style::set_width_auto() { set_keyword(P::width, 0); }
void Style::set_height_auto() { set_keyword(P::height, 0); }
void Style::set_flex_basis_auto() { set_keyword(P::flex_basis, 0); }

void Style::set_flex_grow(float v) { set_property(P::flex_grow, Property::make_number(v)); }
void Style::set_flex_shrink(float v) { set_property(P::flex_shrink, Property::make_number(v)); }
void Style::set_opacity(float v) { set_property(P::opacity, Property::make_number(v)); }

void Style::set_flex(float grow, float shrink) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis_auto();
}

void Style::set_flex(float grow, float shrink, float basis, Unit basis_unit) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis(basis, basis_unit);
}

// Colours.
void Style::set_color(const Color& c) { set_colour_property(P::color, c); }
void Style::set_background_color(const Color& c) { set_colour_property(P::background_color, c); }
void Style::set_image_color(const Color& c) { set_colour_property(P::image_color, c); }
void Style::set_border_top_color(const Color& c) { set_colour_property(P::border_top_color, c); }
void Style::set_border_right_color(const Color& c) { set_colour_property(P::border_right_color, c); }
void Style::set_border_bottom_color(const Color& c) { set_colour_property(P::border_bottom_color, c); }
void Style::set_border_left_color(const Color& c) { set_colour_property(P::border_left_color, c); }
void Style::set_border_color(const Color& c) {
    for (P id : {P::border_top_color, P::border_bottom_color, P::border_left_color, P::border_right_color}) {
        set_colour_property(id, c);
    }
}

void Style::set_color(theme::color c, int a) { set_theme_colour_property(P::color, c, a); }
void Style::set_background_color(theme::color c, int a) { set_theme_colour_property(P::background_color, c, a); }
void Style::set_image_color(theme::color c, int a) { set_theme_colour_property(P::image_color, c, a); }
void Style::set_border_top_color(theme::color c, int a) { set_theme_colour_property(P::border_top_color, c, a); }
void Style::set_border_right_color(theme::color c, int a) {
    set_theme_colour_property(P::border_right_color, c, a);
}
void Style::set_border_bottom_color(theme::color c, int a) {
    set_theme_colour_property(P::border_bottom_color, c, a);
}
void Style::set_border_left_color(theme::color c, int a) { set_theme_colour_property(P::border_left_color, c, a); }
void Style::set_border_color(theme::color c, int a) {
    for (P id : {P::border_top_color, P::border_bottom_color, P::border_left_color, P::border_right_color}) {
        set_theme_colour_property(id, c, a);
    }
}

// Keywords: each enumeration's values mapped onto the engine's list for the property.
void Style::set_display(Display display) {
    set_keyword(P::display, display_in_range(display) ? static_cast<int>(display) : display_block);
    if (display != Display::None) {
        display_to_restore = display;
    }
}

void Style::set_position(Position v) {
    // The engine's list: static, relative, absolute, fixed.
    set_keyword(P::position, keyword_of(v, std::array{2, 1}, nothing));
}
void Style::set_overflow(Overflow v) {
    set_overflow_x(v);
    set_overflow_y(v);
}
void Style::set_overflow_x(Overflow v) { set_keyword(P::overflow_x, keyword_of(v, same_order<4>(), 0)); }
void Style::set_overflow_y(Overflow v) { set_keyword(P::overflow_y, keyword_of(v, same_order<4>(), 0)); }
void Style::set_flex_direction(FlexDirection v) {
    // The engine's list: row, row-reverse, column, column-reverse.
    set_keyword(P::flex_direction, keyword_of(v, std::array{0, 2, 1, 3}, nothing));
}
void Style::set_flex_wrap(FlexWrap v) { set_keyword(P::flex_wrap, keyword_of(v, same_order<3>(), nothing)); }
void Style::set_align_items(AlignItems v) { set_keyword(P::align_items, keyword_of(v, same_order<5>(), 0)); }
void Style::set_justify_content(JustifyContent v) {
    set_keyword(P::justify_content, keyword_of(v, same_order<6>(), 0));
}
void Style::set_text_align(TextAlign v) { set_keyword(P::text_align, keyword_of(v, same_order<4>(), 0)); }
void Style::set_white_space(WhiteSpace v) { set_keyword(P::white_space, keyword_of(v, same_order<5>(), 0)); }
void Style::set_text_transform(TextTransform v) {
    set_keyword(P::text_transform, keyword_of(v, same_order<4>(), 0));
}
void Style::set_visibility(Visibility v) { set_keyword(P::visibility, keyword_of(v, same_order<2>(), nothing)); }
void Style::set_pointer_events(PointerEvents v) {
    set_keyword(P::pointer_events, keyword_of(v, same_order<2>(), nothing));
}
void Style::set_font_style(FontStyle v) { set_keyword(P::font_style, keyword_of(v, same_order<2>(), nothing)); }
void Style::set_drag(Drag v) { set_keyword(P::drag, keyword_of(v, same_order<5>(), 0)); }
void Style::set_tab_index(TabIndex v) { set_keyword(P::tab_index, v == TabIndex::Auto ? 1 : 0); }
void Style::set_tab_index_none() { set_keyword(P::tab_index, 0); }
void Style::set_tab_index_auto() { set_keyword(P::tab_index, 1); }
void Style::set_focusable(bool focusable) { set_keyword(P::focus, focusable ? 1 : 0); }

void Style::set_font_weight(unsigned int weight) {
    // The engine keeps weights as numbers ("normal" reads as 400, "bold" as 700).
    set_property(P::font_weight, Property::make_number(static_cast<float>(weight & 0xFFFFu)));
}

void Style::set_font_family(std::string_view family) {
    set_property(P::font_family, Property::make_string(std::string(family)));
}

void Style::set_cursor(Cursor cursor) {
    switch (cursor) {
    case Cursor::None: set_property(P::cursor, Property::make_string("")); return;
    case Cursor::Pointer: set_property(P::cursor, Property::make_string("pointer")); return;
    }
}

void Style::set_typography(theme::Typography typography) {
    // A copy: a later change of the preset does not reach what was written.
    const theme::TypographyPreset preset = theme::get_typography_preset(typography);
    set_length(P::font_size, preset.font_size, Unit::Dp);
    set_length(P::letter_spacing, preset.letter_spacing, Unit::Dp);
    set_length(P::line_height, preset.line_height, Unit::Dp);
    set_font_weight(preset.font_weight);
    set_font_style(preset.font_style);
}

// Transforms.
void Style::set_translate_2D(float x, float y, Unit unit) {
    uikit::TransformPrimitive p;
    p.kind = uikit::TransformPrimitive::Kind::translate;
    p.x = x;
    p.y = y;
    p.x_unit = p.y_unit = engine_unit(unit);
    set_or_add_transformation(p);
}

void Style::set_scale_2D(float x, float y) {
    uikit::TransformPrimitive p;
    p.kind = uikit::TransformPrimitive::Kind::scale;
    p.x = x;
    p.y = y;
    p.x_unit = p.y_unit = uikit::Unit::number;
    set_or_add_transformation(p);
}

void Style::set_rotation(float degrees) {
    uikit::TransformPrimitive p;
    p.kind = uikit::TransformPrimitive::Kind::rotate;
    p.x = degrees * std::numbers::pi_v<float> / 180.0f;
    p.x_unit = p.y_unit = uikit::Unit::number;
    set_or_add_transformation(p);
}

void Style::set_or_add_transformation(const uikit::TransformPrimitive& primitive) {
    // A new list every time: the stored one is never changed in place.
    std::vector<uikit::TransformPrimitive> primitives;
    bool replaced = false;
    if (const auto* existing = get_existing_transform()) {
        for (const uikit::TransformPrimitive& p : *existing) {
            if (p.kind == primitive.kind) {
                primitives.push_back(primitive);
                replaced = true;
            } else {
                primitives.push_back(p);
            }
        }
    }
    if (!replaced) {
        primitives.push_back(primitive);
    }
    set_property(P::transform, Property::make_transform(std::move(primitives)));
}

const std::vector<uikit::TransformPrimitive>* Style::get_existing_transform() const {
    const auto found = property_map.find(P::transform);
    if (found == property_map.end() || found->second.unit != uikit::Unit::transform) {
        return nullptr;
    }
    return &found->second.transform;
}

void Style::unset_top() { remove_property(P::top); }
void Style::unset_right() { remove_property(P::right); }
void Style::unset_bottom() { remove_property(P::bottom); }
void Style::unset_left() { remove_property(P::left); }
void Style::unset_transform() { remove_property(P::transform); }

// Display and its restore value.
Display Style::get_display() const {
    const auto found = property_map.find(P::display);
    if (found == property_map.end()) {
        return Display::Block;
    }
    const auto d = static_cast<Display>(found->second.keyword);
    return found->second.unit == uikit::Unit::keyword && display_in_range(d) ? d : Display::Block;
}

void Style::display_hide() {
    const Display current = get_display();
    if (current == Display::None) {
        return;
    }
    display_to_restore = current;
    set_keyword(P::display, static_cast<int>(Display::None));
}

void Style::display_show() {
    set_keyword(P::display,
                display_in_range(display_to_restore) ? static_cast<int>(display_to_restore) : display_block);
}

// Navigation.
void Style::set_nav_auto(NavDirection direction) { set_property(nav_property(direction), Property::make_keyword(1)); }

void Style::set_nav_none(NavDirection direction) { set_property(nav_property(direction), Property::make_keyword(0)); }

void Style::set_nav(NavDirection direction, Element* target) { set_nav_manual(direction, "#" + target->get_id()); }

void Style::set_nav_manual(NavDirection direction, const std::string& target) {
    set_property(nav_property(direction), Property::make_string(target));
}

} // namespace vorezadi

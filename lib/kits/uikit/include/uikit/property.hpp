#pragma once

// Style property values: an id per property and a value with its unit. Values compare by unit and
// the part of the value the unit uses.

#include <cstdint>
#include <string>
#include <vector>

namespace uikit {

enum class PropertyId : uint8_t {
    invalid = 0, // ignored wherever it appears
    margin_top, margin_right, margin_bottom, margin_left,
    padding_top, padding_right, padding_bottom, padding_left,
    border_top_width, border_right_width, border_bottom_width, border_left_width,
    border_top_left_radius, border_top_right_radius, border_bottom_right_radius, border_bottom_left_radius,
    border_top_color, border_right_color, border_bottom_color, border_left_color,
    top, right, bottom, left,
    width, min_width, max_width, height, min_height, max_height,
    line_height, font_size, letter_spacing, row_gap, column_gap,
    flex_basis, flex_grow, flex_shrink, opacity,
    color, background_color, image_color,
    display, position, overflow_x, overflow_y, flex_direction, flex_wrap, align_items, justify_content,
    text_align, white_space, text_transform, visibility, pointer_events, font_style, drag, tab_index, focus,
    font_weight, font_family, cursor, transform,
    nav_up, nav_right, nav_down, nav_left,
    box_sizing,
    count_
};
inline constexpr std::size_t property_count = static_cast<std::size_t>(PropertyId::count_);

enum class Unit : uint8_t { none, number, px, dp, percent, keyword, string, colour, transform };

struct Colour {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// One step of a transform. Translations carry their units (px, dp or percent of the element's own
// border box); a rotation's angle is in radians in `x`.
struct TransformPrimitive {
    enum class Kind : uint8_t { translate, scale, rotate };
    Kind kind = Kind::translate;
    float x = 0.0f;
    float y = 0.0f;
    Unit x_unit = Unit::px;
    Unit y_unit = Unit::px;
    friend bool operator==(const TransformPrimitive&, const TransformPrimitive&) = default;
};

struct Property {
    Unit unit = Unit::none;
    float number = 0.0f;      // none, number, px, dp, percent
    int keyword = 0;          // keyword: the index in the property's keyword list
    std::string text;         // string
    Colour colour;            // colour
    std::vector<TransformPrimitive> transform;

    static Property make_number(float v) { return with(Unit::number, v); }
    static Property px(float v) { return with(Unit::px, v); }
    static Property dp(float v) { return with(Unit::dp, v); }
    static Property percent(float v) { return with(Unit::percent, v); }
    static Property make_keyword(int index) {
        Property p;
        p.unit = Unit::keyword;
        p.keyword = index;
        return p;
    }
    static Property make_string(std::string s) {
        Property p;
        p.unit = Unit::string;
        p.text = std::move(s);
        return p;
    }
    static Property make_colour(Colour c) {
        Property p;
        p.unit = Unit::colour;
        p.colour = c;
        return p;
    }
    static Property make_transform(std::vector<TransformPrimitive> primitives) {
        Property p;
        p.unit = Unit::transform;
        p.transform = std::move(primitives);
        return p;
    }

    friend bool operator==(const Property& a, const Property& b) {
        if (a.unit != b.unit) {
            return false;
        }
        switch (a.unit) {
        case Unit::keyword: return a.keyword == b.keyword;
        case Unit::string: return a.text == b.text;
        case Unit::colour: return a.colour == b.colour;
        case Unit::transform: return a.transform == b.transform;
        default: return a.number == b.number;
        }
    }

private:
    static Property with(Unit unit, float v) {
        Property p;
        p.unit = unit;
        p.number = v;
        return p;
    }
};

} // namespace uikit

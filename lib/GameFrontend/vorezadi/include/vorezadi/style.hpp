#pragma once

// The typed front end through which all UI code sets style properties. A style is a bag of engine
// properties owned by one UI resource: every setter turns its arguments into engine properties and
// hands each to the virtual `set_property`, which keeps it in the style's ordered map. A bare style
// only collects; an element overrides `set_property` and `remove_property` to apply each write to its
// engine element at once.
//
// No setter fails or reports anything: values outside an enumeration's range write a fixed keyword
// or nothing at all, so no keyword index outside the engine's list is ever written. No lock: a style
// is used only by the thread that has its context open.

#include "vorezadi/color.hpp"
#include "vorezadi/resource_id.hpp"
#include "vorezadi/style_values.hpp"
#include "vorezadi/theme.hpp"

#include <uikit/property.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

class Element;

class Style {
public:
    explicit Style(ResourceId resource_id);
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;

    // Stores the property (a later write replaces the earlier one).
    virtual void set_property(uikit::PropertyId id, const uikit::Property& value);
    // Erases the property; an absent one is ignored.
    virtual void remove_property(uikit::PropertyId id);
    virtual ~Style();
    // The navigation setters. A direction outside 0..3 writes under PropertyId::invalid, which the
    // engine ignores.
    virtual void set_nav_auto(NavDirection direction);
    virtual void set_nav_none(NavDirection direction);
    // "#" and the target's id; the caller guarantees a valid target.
    virtual void set_nav(NavDirection direction, Element* target);
    // The text unchanged: a selector naming the target.
    virtual void set_nav_manual(NavDirection direction, const std::string& target);
    virtual bool is_element() const;

    ResourceId get_resource_id() const { return resource_id; }
    const std::map<uikit::PropertyId, uikit::Property>& get_properties() const { return property_map; }

    // Lengths: the value in the unit (px, dp, percent; any other unit writes the bare number).
    void set_margin_top(float value, Unit unit);
    void set_margin_right(float value, Unit unit);
    void set_margin_bottom(float value, Unit unit);
    void set_margin_left(float value, Unit unit);
    void set_padding_top(float value, Unit unit);
    void set_padding_right(float value, Unit unit);
    void set_padding_bottom(float value, Unit unit);
    void set_padding_left(float value, Unit unit);
    void set_border_top_width(float value, Unit unit);
    void set_border_right_width(float value, Unit unit);
    void set_border_bottom_width(float value, Unit unit);
    void set_border_left_width(float value, Unit unit);
    void set_border_top_left_radius(float value, Unit unit);
    void set_border_top_right_radius(float value, Unit unit);
    void set_border_bottom_right_radius(float value, Unit unit);
    void set_border_bottom_left_radius(float value, Unit unit);
    void set_top(float value, Unit unit);
    void set_right(float value, Unit unit);
    void set_bottom(float value, Unit unit);
    void set_left(float value, Unit unit);
    void set_width(float value, Unit unit);
    void set_min_width(float value, Unit unit);
    void set_max_width(float value, Unit unit);
    void set_height(float value, Unit unit);
    void set_min_height(float value, Unit unit);
    void set_max_height(float value, Unit unit);
    void set_line_height(float value, Unit unit);
    void set_font_size(float value, Unit unit);
    void set_letter_spacing(float value, Unit unit);
    void set_row_gap(float value, Unit unit);
    void set_column_gap(float value, Unit unit);
    void set_flex_basis(float value, Unit unit);

    // The same value on each side, one property each.
    void set_margin(float value, Unit unit);
    void set_padding(float value, Unit unit);
    void set_border_width(float value, Unit unit);
    void set_border_radius(float value, Unit unit);
    void set_gap(float value, Unit unit);
    void set_inset(float value, Unit unit);

    void set_margin_top_auto();
    void set_margin_right_auto();
    void set_margin_bottom_auto();
    void set_margin_left_auto();
    void set_margin_auto();
    void set_width_auto();
    void set_height_auto();
    void set_flex_basis_auto();

    void set_flex_grow(float value);
    void set_flex_shrink(float value);
    void set_opacity(float value);
    // Basis auto.
    void set_flex(float grow, float shrink);
    void set_flex(float grow, float shrink, float basis, Unit basis_unit);

    void set_color(const Color& color);
    void set_background_color(const Color& color);
    void set_image_color(const Color& color);
    void set_border_top_color(const Color& color);
    void set_border_right_color(const Color& color);
    void set_border_bottom_color(const Color& color);
    void set_border_left_color(const Color& color);
    void set_border_color(const Color& color);
    // Theme colours, read at the call: alpha -1 keeps the theme's alpha, any other value gives its
    // low 8 bits.
    void set_color(theme::color color, int alpha = -1);
    void set_background_color(theme::color color, int alpha = -1);
    void set_image_color(theme::color color, int alpha = -1);
    void set_border_top_color(theme::color color, int alpha = -1);
    void set_border_right_color(theme::color color, int alpha = -1);
    void set_border_bottom_color(theme::color color, int alpha = -1);
    void set_border_left_color(theme::color color, int alpha = -1);
    void set_border_color(theme::color color, int alpha = -1);

    // Keywords. Out of range: display block, overflow visible, align-items and justify-content
    // flex-start, text-align left, white-space normal, text-transform none, drag none; the others
    // write nothing.
    void set_display(Display display);
    void set_position(Position position);
    void set_overflow(Overflow overflow);
    void set_overflow_x(Overflow overflow);
    void set_overflow_y(Overflow overflow);
    void set_flex_direction(FlexDirection direction);
    void set_flex_wrap(FlexWrap wrap);
    void set_align_items(AlignItems align);
    void set_justify_content(JustifyContent justify);
    void set_text_align(TextAlign align);
    void set_white_space(WhiteSpace white_space);
    void set_text_transform(TextTransform transform);
    void set_visibility(Visibility visibility);
    void set_pointer_events(PointerEvents pointer_events);
    void set_font_style(FontStyle style);
    void set_drag(Drag drag);
    // Auto for TabIndex::Auto, none for anything else.
    void set_tab_index(TabIndex tab_index);
    void set_tab_index_none();
    void set_tab_index_auto();
    void set_focusable(bool focusable);

    // The weight cut to its low 16 bits (400 normal, 700 bold).
    void set_font_weight(unsigned int weight);
    void set_font_family(std::string_view family);
    void set_cursor(Cursor cursor);
    // Font size, letter spacing and line height in dp, then the weight and the style of the preset.
    void set_typography(theme::Typography typography);

    // A style keeps at most one translation, one scale and one rotation, in the order each kind was
    // first set since the transform was last removed; setting a kind again replaces it in place.
    void set_translate_2D(float x, float y, Unit unit);
    void set_scale_2D(float x, float y);
    void set_rotation(float degrees);
    void set_or_add_transformation(const uikit::TransformPrimitive& primitive);
    // The transform in the map; null when there is none or the stored value is not a transform.
    const std::vector<uikit::TransformPrimitive>* get_existing_transform() const;

    void unset_top();
    void unset_right();
    void unset_bottom();
    void unset_left();
    void unset_transform();

    // The display in the style's own map (never the engine's computed one): block when there is
    // none or the stored value is out of range.
    Display get_display() const;
    // Writes none and remembers the current display; does nothing when already hidden.
    void display_hide();
    // Writes the remembered display (block when out of range).
    void display_show();

private:
    void set_length(uikit::PropertyId id, float value, Unit unit);
    void set_keyword(uikit::PropertyId id, int index);
    void set_colour_property(uikit::PropertyId id, const Color& color);
    void set_theme_colour_property(uikit::PropertyId id, theme::color color, int alpha);

    std::map<uikit::PropertyId, uikit::Property> property_map;
    Display display_to_restore = Display::Block;
    const ResourceId resource_id;
};

} // namespace vorezadi

// The style setters: one table of export names, each with the way its arguments after the target
// (a0) are read and the typed setter of the UI core they go to. A target of -1 names no style, and
// the call does nothing; -2 is the root of the open context; any other handle a style or element of
// the open context.

#include "built_exports.hpp"
#include "guest_call.hpp"

#include <vorezadi/color.hpp>
#include <vorezadi/style.hpp>
#include <vorezadi/style_values.hpp>

#include <array>
#include <utility>

namespace vorezadi::mod_api {

namespace {

using Apply = void (*)(Style& target, const GuestCall& call);

template <void (Style::*Set)()>
void keyword_auto(Style& target, const GuestCall&) {
    (target.*Set)();
}

template <void (Style::*Set)(float, Unit)>
void length(Style& target, const GuestCall& call) {
    (target.*Set)(call.arg_float(1), static_cast<Unit>(call.arg_u32(2)));
}

template <void (Style::*Set)(float)>
void number(Style& target, const GuestCall& call) {
    (target.*Set)(call.arg_float(1));
}

template <class Enum, void (Style::*Set)(Enum)>
void enumeration(Style& target, const GuestCall& call) {
    (target.*Set)(static_cast<Enum>(call.arg_u32(1)));
}

// Four bytes red, green, blue, alpha at the guest address in a1, each through the byte rule.
template <void (Style::*Set)(const Color&)>
void colour(Style& target, const GuestCall& call) {
    const uint32_t address = call.arg_u32(1);
    const Color value{call.read_byte(address), call.read_byte(address + 1), call.read_byte(address + 2),
                      call.read_byte(address + 3)};
    (target.*Set)(value);
}

struct SetterRow {
    std::string_view name;
    Apply apply;
};

constexpr SetterRow setters[] = {
    {"vorezadi_set_visibility", enumeration<Visibility, &Style::set_visibility>},
    {"vorezadi_set_position", enumeration<Position, &Style::set_position>},
    {"vorezadi_set_left", length<&Style::set_left>},
    {"vorezadi_set_top", length<&Style::set_top>},
    {"vorezadi_set_right", length<&Style::set_right>},
    {"vorezadi_set_bottom", length<&Style::set_bottom>},
    {"vorezadi_set_width", length<&Style::set_width>},
    {"vorezadi_set_width_auto", keyword_auto<&Style::set_width_auto>},
    {"vorezadi_set_height", length<&Style::set_height>},
    {"vorezadi_set_height_auto", keyword_auto<&Style::set_height_auto>},
    {"vorezadi_set_min_width", length<&Style::set_min_width>},
    {"vorezadi_set_min_height", length<&Style::set_min_height>},
    {"vorezadi_set_max_width", length<&Style::set_max_width>},
    {"vorezadi_set_max_height", length<&Style::set_max_height>},
    {"vorezadi_set_padding", length<&Style::set_padding>},
    {"vorezadi_set_padding_left", length<&Style::set_padding_left>},
    {"vorezadi_set_padding_top", length<&Style::set_padding_top>},
    {"vorezadi_set_padding_right", length<&Style::set_padding_right>},
    {"vorezadi_set_padding_bottom", length<&Style::set_padding_bottom>},
    {"vorezadi_set_margin", length<&Style::set_margin>},
    {"vorezadi_set_margin_left", length<&Style::set_margin_left>},
    {"vorezadi_set_margin_top", length<&Style::set_margin_top>},
    {"vorezadi_set_margin_right", length<&Style::set_margin_right>},
    {"vorezadi_set_margin_bottom", length<&Style::set_margin_bottom>},
    {"vorezadi_set_margin_auto", keyword_auto<&Style::set_margin_auto>},
    {"vorezadi_set_margin_left_auto", keyword_auto<&Style::set_margin_left_auto>},
    {"vorezadi_set_margin_top_auto", keyword_auto<&Style::set_margin_top_auto>},
    {"vorezadi_set_margin_right_auto", keyword_auto<&Style::set_margin_right_auto>},
    {"vorezadi_set_margin_bottom_auto", keyword_auto<&Style::set_margin_bottom_auto>},
    {"vorezadi_set_border_width", length<&Style::set_border_width>},
    {"vorezadi_set_border_left_width", length<&Style::set_border_left_width>},
    {"vorezadi_set_border_top_width", length<&Style::set_border_top_width>},
    {"vorezadi_set_border_right_width", length<&Style::set_border_right_width>},
    {"vorezadi_set_border_bottom_width", length<&Style::set_border_bottom_width>},
    {"vorezadi_set_border_radius", length<&Style::set_border_radius>},
    {"vorezadi_set_border_top_left_radius", length<&Style::set_border_top_left_radius>},
    {"vorezadi_set_border_top_right_radius", length<&Style::set_border_top_right_radius>},
    {"vorezadi_set_border_bottom_left_radius", length<&Style::set_border_bottom_left_radius>},
    {"vorezadi_set_border_bottom_right_radius", length<&Style::set_border_bottom_right_radius>},
    {"vorezadi_set_background_color", colour<&Style::set_background_color>},
    {"vorezadi_set_border_color", colour<&Style::set_border_color>},
    {"vorezadi_set_border_left_color", colour<&Style::set_border_left_color>},
    {"vorezadi_set_border_top_color", colour<&Style::set_border_top_color>},
    {"vorezadi_set_border_right_color", colour<&Style::set_border_right_color>},
    {"vorezadi_set_border_bottom_color", colour<&Style::set_border_bottom_color>},
    {"vorezadi_set_color", colour<&Style::set_color>},
    {"vorezadi_set_cursor", enumeration<Cursor, &Style::set_cursor>},
    {"vorezadi_set_opacity", number<&Style::set_opacity>},
    {"vorezadi_set_display", enumeration<Display, &Style::set_display>},
    {"vorezadi_set_justify_content", enumeration<JustifyContent, &Style::set_justify_content>},
    {"vorezadi_set_flex_grow", number<&Style::set_flex_grow>},
    {"vorezadi_set_flex_shrink", number<&Style::set_flex_shrink>},
    {"vorezadi_set_flex_basis_auto", keyword_auto<&Style::set_flex_basis_auto>},
    {"vorezadi_set_flex_basis", length<&Style::set_flex_basis>},
    {"vorezadi_set_flex_direction", enumeration<FlexDirection, &Style::set_flex_direction>},
    {"vorezadi_set_align_items", enumeration<AlignItems, &Style::set_align_items>},
    {"vorezadi_set_overflow", enumeration<Overflow, &Style::set_overflow>},
    {"vorezadi_set_overflow_x", enumeration<Overflow, &Style::set_overflow_x>},
    {"vorezadi_set_overflow_y", enumeration<Overflow, &Style::set_overflow_y>},
    {"vorezadi_set_font_size", length<&Style::set_font_size>},
    {"vorezadi_set_letter_spacing", length<&Style::set_letter_spacing>},
    {"vorezadi_set_line_height", length<&Style::set_line_height>},
    {"vorezadi_set_font_style", enumeration<FontStyle, &Style::set_font_style>},
    {"vorezadi_set_font_weight", enumeration<unsigned int, &Style::set_font_weight>},
    {"vorezadi_set_text_align", enumeration<TextAlign, &Style::set_text_align>},
    {"vorezadi_set_gap", length<&Style::set_gap>},
    {"vorezadi_set_row_gap", length<&Style::set_row_gap>},
    {"vorezadi_set_column_gap", length<&Style::set_column_gap>},
    {"vorezadi_set_drag", enumeration<Drag, &Style::set_drag>},
    {"vorezadi_set_tab_index", enumeration<TabIndex, &Style::set_tab_index>},
};

constexpr std::size_t setter_count = std::size(setters);
static_assert(setter_count == 70);

template <std::size_t I>
void style_setter(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, setters[I].name.data());
    if (Style* target = call.resolve(call.arg_u32(0))) {
        setters[I].apply(*target, call);
    }
}

template <std::size_t... I>
constexpr std::array<BuiltExport, sizeof...(I)> setter_exports(std::index_sequence<I...>) {
    return {BuiltExport{setters[I].name, &style_setter<I>}...};
}

constexpr auto exports = setter_exports(std::make_index_sequence<setter_count>());

} // namespace

std::span<const BuiltExport> style_setter_exports() { return exports; }

} // namespace vorezadi::mod_api

#include "ui_context_world.hpp"

#include <vorezadi/style.hpp>
#include <vorezadi/theme.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace uikit {
void PrintTo(const Colour& c, std::ostream* out);

void PrintTo(const Property& p, std::ostream* out) {
    *out << "unit " << int(p.unit) << " number " << p.number << " keyword " << p.keyword << " text \"" << p.text
         << "\" colour (" << int(p.colour.r) << ", " << int(p.colour.g) << ", " << int(p.colour.b) << ", "
         << int(p.colour.a) << ") transform of " << p.transform.size();
}
} // namespace uikit

namespace {

using uikit::Property;
using uikit::PropertyId;
using vorezadi::Style;
using vorezadi::Unit;
namespace theme = vorezadi::theme;

// What a setter hands to the virtual slots, in order.
struct Write {
    PropertyId id;
    Property value;
    friend bool operator==(const Write&, const Write&) = default;
};

void PrintTo(const Write& w, std::ostream* out) {
    *out << "property " << int(w.id) << ": ";
    uikit::PrintTo(w.value, out);
}

class RecordingStyle final : public Style {
public:
    RecordingStyle() : Style(vorezadi::ResourceId{7}) {}
    void set_property(PropertyId id, const Property& value) override {
        writes.push_back({id, value});
        Style::set_property(id, value);
    }
    void remove_property(PropertyId id) override {
        removed.push_back(id);
        Style::remove_property(id);
    }
    std::vector<Write> writes;
    std::vector<PropertyId> removed;
};

const uikit::PropertyRegistry& registry() {
    static const uikit::PropertyRegistry r;
    return r;
}

// A keyword by its name in the engine's list for the property, so the mapping of each enumeration
// onto the engine's lists is checked against the lists themselves.
Write keyword(PropertyId id, std::string_view name) {
    const auto& words = registry().definition(id).keywords;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == name) {
            return {id, Property::make_keyword(static_cast<int>(i))};
        }
    }
    ADD_FAILURE() << "no keyword " << name << " for property " << int(id);
    return {id, {}};
}

Write dp(PropertyId id, float v) { return {id, Property::dp(v)}; }
Write px(PropertyId id, float v) { return {id, Property::px(v)}; }
Write percent(PropertyId id, float v) { return {id, Property::percent(v)}; }
Write number(PropertyId id, float v) { return {id, Property::make_number(v)}; }
Write colour(PropertyId id, uikit::Colour c) { return {id, Property::make_colour(c)}; }
Write text(PropertyId id, std::string s) { return {id, Property::make_string(std::move(s))}; }

Property bare_number(float v) {
    Property p;
    p.unit = uikit::Unit::none;
    p.number = v;
    return p;
}

template <class E>
E out_of_range(int v) {
    return static_cast<E>(v);
}

struct SetterCase {
    const char* name;
    std::function<void(Style&)> apply;
    std::vector<Write> expected;
};

TEST(Style, EverySetterWritesItsPropertiesInOrder) {
    using P = PropertyId;
    using namespace vorezadi;
    const uikit::Colour primary{29, 93, 226, 255};
    const uikit::Colour some{1, 2, 3, 4};
    const SetterCase cases[] = {
        // Single lengths in each unit.
        {"margin-top dp", [](Style& s) { s.set_margin_top(1, Unit::Dp); }, {dp(P::margin_top, 1)}},
        {"margin-right px", [](Style& s) { s.set_margin_right(2, Unit::Px); }, {px(P::margin_right, 2)}},
        {"margin-bottom %", [](Style& s) { s.set_margin_bottom(3, Unit::Percent); }, {percent(P::margin_bottom, 3)}},
        {"margin-left, unit 3 writes the bare number", [](Style& s) { s.set_margin_left(4.5f, out_of_range<Unit>(3)); },
         {{P::margin_left, bare_number(4.5f)}}},
        {"padding-top", [](Style& s) { s.set_padding_top(5, Unit::Dp); }, {dp(P::padding_top, 5)}},
        {"padding-right", [](Style& s) { s.set_padding_right(6, Unit::Dp); }, {dp(P::padding_right, 6)}},
        {"padding-bottom", [](Style& s) { s.set_padding_bottom(7, Unit::Dp); }, {dp(P::padding_bottom, 7)}},
        {"padding-left", [](Style& s) { s.set_padding_left(8, Unit::Dp); }, {dp(P::padding_left, 8)}},
        {"border-top-width", [](Style& s) { s.set_border_top_width(1, Unit::Px); }, {px(P::border_top_width, 1)}},
        {"border-right-width", [](Style& s) { s.set_border_right_width(2, Unit::Px); },
         {px(P::border_right_width, 2)}},
        {"border-bottom-width", [](Style& s) { s.set_border_bottom_width(3, Unit::Px); },
         {px(P::border_bottom_width, 3)}},
        {"border-left-width", [](Style& s) { s.set_border_left_width(4, Unit::Px); }, {px(P::border_left_width, 4)}},
        {"border-top-left-radius", [](Style& s) { s.set_border_top_left_radius(1, Unit::Dp); },
         {dp(P::border_top_left_radius, 1)}},
        {"border-top-right-radius", [](Style& s) { s.set_border_top_right_radius(2, Unit::Dp); },
         {dp(P::border_top_right_radius, 2)}},
        {"border-bottom-right-radius", [](Style& s) { s.set_border_bottom_right_radius(3, Unit::Dp); },
         {dp(P::border_bottom_right_radius, 3)}},
        {"border-bottom-left-radius", [](Style& s) { s.set_border_bottom_left_radius(4, Unit::Dp); },
         {dp(P::border_bottom_left_radius, 4)}},
        {"top", [](Style& s) { s.set_top(1, Unit::Percent); }, {percent(P::top, 1)}},
        {"right", [](Style& s) { s.set_right(2, Unit::Percent); }, {percent(P::right, 2)}},
        {"bottom", [](Style& s) { s.set_bottom(3, Unit::Percent); }, {percent(P::bottom, 3)}},
        {"left", [](Style& s) { s.set_left(4, Unit::Percent); }, {percent(P::left, 4)}},
        {"width", [](Style& s) { s.set_width(10, Unit::Dp); }, {dp(P::width, 10)}},
        {"min-width", [](Style& s) { s.set_min_width(11, Unit::Dp); }, {dp(P::min_width, 11)}},
        {"max-width", [](Style& s) { s.set_max_width(12, Unit::Dp); }, {dp(P::max_width, 12)}},
        {"height", [](Style& s) { s.set_height(13, Unit::Dp); }, {dp(P::height, 13)}},
        {"min-height", [](Style& s) { s.set_min_height(14, Unit::Dp); }, {dp(P::min_height, 14)}},
        {"max-height", [](Style& s) { s.set_max_height(15, Unit::Dp); }, {dp(P::max_height, 15)}},
        {"line-height", [](Style& s) { s.set_line_height(16, Unit::Dp); }, {dp(P::line_height, 16)}},
        {"font-size", [](Style& s) { s.set_font_size(17, Unit::Dp); }, {dp(P::font_size, 17)}},
        {"letter-spacing", [](Style& s) { s.set_letter_spacing(18, Unit::Dp); }, {dp(P::letter_spacing, 18)}},
        {"row-gap", [](Style& s) { s.set_row_gap(19, Unit::Dp); }, {dp(P::row_gap, 19)}},
        {"column-gap", [](Style& s) { s.set_column_gap(20, Unit::Dp); }, {dp(P::column_gap, 20)}},
        {"flex-basis", [](Style& s) { s.set_flex_basis(21, Unit::Percent); }, {percent(P::flex_basis, 21)}},
        // One value on several sides.
        {"margin", [](Style& s) { s.set_margin(2, Unit::Dp); },
         {dp(P::margin_left, 2), dp(P::margin_top, 2), dp(P::margin_right, 2), dp(P::margin_bottom, 2)}},
        {"padding", [](Style& s) { s.set_padding(3, Unit::Px); },
         {px(P::padding_left, 3), px(P::padding_top, 3), px(P::padding_right, 3), px(P::padding_bottom, 3)}},
        {"border-width", [](Style& s) { s.set_border_width(1, Unit::Dp); },
         {dp(P::border_top_width, 1), dp(P::border_bottom_width, 1), dp(P::border_left_width, 1),
          dp(P::border_right_width, 1)}},
        {"border-radius", [](Style& s) { s.set_border_radius(4, Unit::Dp); },
         {dp(P::border_top_left_radius, 4), dp(P::border_top_right_radius, 4), dp(P::border_bottom_left_radius, 4),
          dp(P::border_bottom_right_radius, 4)}},
        {"gap", [](Style& s) { s.set_gap(5, Unit::Dp); }, {dp(P::row_gap, 5), dp(P::column_gap, 5)}},
        {"inset", [](Style& s) { s.set_inset(0, Unit::Px); },
         {px(P::top, 0), px(P::left, 0), px(P::right, 0), px(P::bottom, 0)}},
        // Auto.
        {"margin-top auto", [](Style& s) { s.set_margin_top_auto(); }, {keyword(P::margin_top, "auto")}},
        {"margin-right auto", [](Style& s) { s.set_margin_right_auto(); }, {keyword(P::margin_right, "auto")}},
        {"margin-bottom auto", [](Style& s) { s.set_margin_bottom_auto(); }, {keyword(P::margin_bottom, "auto")}},
        {"margin-left auto", [](Style& s) { s.set_margin_left_auto(); }, {keyword(P::margin_left, "auto")}},
        {"margin auto", [](Style& s) { s.set_margin_auto(); },
         {keyword(P::margin_left, "auto"), keyword(P::margin_top, "auto"), keyword(P::margin_right, "auto"),
          keyword(P::margin_bottom, "auto")}},
        {"width auto", [](Style& s) { s.set_width_auto(); }, {keyword(P::width, "auto")}},
        {"height auto", [](Style& s) { s.set_height_auto(); }, {keyword(P::height, "auto")}},
        {"flex-basis auto", [](Style& s) { s.set_flex_basis_auto(); }, {keyword(P::flex_basis, "auto")}},
        // Numbers.
        {"flex-grow", [](Style& s) { s.set_flex_grow(2); }, {number(P::flex_grow, 2)}},
        {"flex-shrink", [](Style& s) { s.set_flex_shrink(0); }, {number(P::flex_shrink, 0)}},
        {"opacity", [](Style& s) { s.set_opacity(0.5f); }, {number(P::opacity, 0.5f)}},
        {"flex grow shrink", [](Style& s) { s.set_flex(1, 0); },
         {number(P::flex_grow, 1), number(P::flex_shrink, 0), keyword(P::flex_basis, "auto")}},
        {"flex grow shrink basis", [](Style& s) { s.set_flex(1, 2, 30, Unit::Percent); },
         {number(P::flex_grow, 1), number(P::flex_shrink, 2), percent(P::flex_basis, 30)}},
        // Colours.
        {"color", [&](Style& s) { s.set_color(some); }, {colour(P::color, some)}},
        {"background-color", [&](Style& s) { s.set_background_color(some); }, {colour(P::background_color, some)}},
        {"image-color", [&](Style& s) { s.set_image_color(some); }, {colour(P::image_color, some)}},
        {"border-top-color", [&](Style& s) { s.set_border_top_color(some); }, {colour(P::border_top_color, some)}},
        {"border-right-color", [&](Style& s) { s.set_border_right_color(some); },
         {colour(P::border_right_color, some)}},
        {"border-bottom-color", [&](Style& s) { s.set_border_bottom_color(some); },
         {colour(P::border_bottom_color, some)}},
        {"border-left-color", [&](Style& s) { s.set_border_left_color(some); }, {colour(P::border_left_color, some)}},
        {"border-color", [&](Style& s) { s.set_border_color(some); },
         {colour(P::border_top_color, some), colour(P::border_bottom_color, some),
          colour(P::border_left_color, some), colour(P::border_right_color, some)}},
        {"theme color, its alpha", [](Style& s) { s.set_color(theme::color::Primary, -1); },
         {colour(P::color, primary)}},
        {"theme color, alpha 128", [](Style& s) { s.set_color(theme::color::Primary, 128); },
         {colour(P::color, {29, 93, 226, 128})}},
        {"theme color, alpha 511 keeps its low 8 bits", [](Style& s) { s.set_color(theme::color::Primary, 511); },
         {colour(P::color, {29, 93, 226, 255})}},
        {"theme color, alpha 256 keeps its low 8 bits", [](Style& s) { s.set_color(theme::color::Primary, 256); },
         {colour(P::color, {29, 93, 226, 0})}},
        {"theme background-color", [](Style& s) { s.set_background_color(theme::color::TextA50, -1); },
         {colour(P::background_color, {0xF2, 0xF2, 0xF2, 0x80})}},
        {"theme image-color", [](Style& s) { s.set_image_color(theme::color::Transparent, 7); },
         {colour(P::image_color, {0, 0, 0, 7})}},
        {"theme border-top-color", [](Style& s) { s.set_border_top_color(theme::color::Primary, 1); },
         {colour(P::border_top_color, {29, 93, 226, 1})}},
        {"theme border-right-color", [](Style& s) { s.set_border_right_color(theme::color::Primary, 2); },
         {colour(P::border_right_color, {29, 93, 226, 2})}},
        {"theme border-bottom-color", [](Style& s) { s.set_border_bottom_color(theme::color::Primary, 3); },
         {colour(P::border_bottom_color, {29, 93, 226, 3})}},
        {"theme border-left-color", [](Style& s) { s.set_border_left_color(theme::color::Primary, 4); },
         {colour(P::border_left_color, {29, 93, 226, 4})}},
        {"theme border-color", [&](Style& s) { s.set_border_color(theme::color::Primary, -1); },
         {colour(P::border_top_color, primary), colour(P::border_bottom_color, primary),
          colour(P::border_left_color, primary), colour(P::border_right_color, primary)}},
        // Keywords, each enumeration onto the engine's list.
        {"display flex", [](Style& s) { s.set_display(Display::Flex); }, {keyword(P::display, "flex")}},
        {"display table-cell", [](Style& s) { s.set_display(Display::TableCell); },
         {keyword(P::display, "table-cell")}},
        {"display 14 writes block", [](Style& s) { s.set_display(out_of_range<Display>(14)); },
         {keyword(P::display, "block")}},
        {"display -1 writes block", [](Style& s) { s.set_display(out_of_range<Display>(-1)); },
         {keyword(P::display, "block")}},
        {"position absolute", [](Style& s) { s.set_position(Position::Absolute); },
         {keyword(P::position, "absolute")}},
        {"position relative", [](Style& s) { s.set_position(Position::Relative); },
         {keyword(P::position, "relative")}},
        {"position 5 writes nothing", [](Style& s) { s.set_position(out_of_range<Position>(5)); }, {}},
        {"overflow", [](Style& s) { s.set_overflow(Overflow::Scroll); },
         {keyword(P::overflow_x, "scroll"), keyword(P::overflow_y, "scroll")}},
        {"overflow 9 writes visible", [](Style& s) { s.set_overflow(out_of_range<Overflow>(9)); },
         {keyword(P::overflow_x, "visible"), keyword(P::overflow_y, "visible")}},
        {"overflow-x", [](Style& s) { s.set_overflow_x(Overflow::Hidden); }, {keyword(P::overflow_x, "hidden")}},
        {"overflow-y", [](Style& s) { s.set_overflow_y(Overflow::Auto); }, {keyword(P::overflow_y, "auto")}},
        {"flex-direction row", [](Style& s) { s.set_flex_direction(FlexDirection::Row); },
         {keyword(P::flex_direction, "row")}},
        {"flex-direction 1 is column, index 2", [](Style& s) { s.set_flex_direction(FlexDirection::Column); },
         {{P::flex_direction, Property::make_keyword(2)}}},
        {"flex-direction row-reverse", [](Style& s) { s.set_flex_direction(FlexDirection::RowReverse); },
         {keyword(P::flex_direction, "row-reverse")}},
        {"flex-direction column-reverse", [](Style& s) { s.set_flex_direction(FlexDirection::ColumnReverse); },
         {keyword(P::flex_direction, "column-reverse")}},
        {"flex-direction 4 writes nothing", [](Style& s) { s.set_flex_direction(out_of_range<FlexDirection>(4)); },
         {}},
        {"flex-wrap", [](Style& s) { s.set_flex_wrap(FlexWrap::WrapReverse); },
         {keyword(P::flex_wrap, "wrap-reverse")}},
        {"flex-wrap 3 writes nothing", [](Style& s) { s.set_flex_wrap(out_of_range<FlexWrap>(3)); }, {}},
        {"align-items", [](Style& s) { s.set_align_items(AlignItems::Baseline); },
         {keyword(P::align_items, "baseline")}},
        {"align-items 7 writes flex-start", [](Style& s) { s.set_align_items(out_of_range<AlignItems>(7)); },
         {keyword(P::align_items, "flex-start")}},
        {"justify-content", [](Style& s) { s.set_justify_content(JustifyContent::SpaceEvenly); },
         {keyword(P::justify_content, "space-evenly")}},
        {"justify-content 6 writes flex-start",
         [](Style& s) { s.set_justify_content(out_of_range<JustifyContent>(6)); },
         {keyword(P::justify_content, "flex-start")}},
        {"text-align", [](Style& s) { s.set_text_align(TextAlign::Justify); }, {keyword(P::text_align, "justify")}},
        {"text-align 4 writes left", [](Style& s) { s.set_text_align(out_of_range<TextAlign>(4)); },
         {keyword(P::text_align, "left")}},
        {"white-space", [](Style& s) { s.set_white_space(WhiteSpace::PreLine); },
         {keyword(P::white_space, "pre-line")}},
        {"white-space 5 writes normal", [](Style& s) { s.set_white_space(out_of_range<WhiteSpace>(5)); },
         {keyword(P::white_space, "normal")}},
        {"text-transform", [](Style& s) { s.set_text_transform(TextTransform::Uppercase); },
         {keyword(P::text_transform, "uppercase")}},
        {"text-transform 4 writes none", [](Style& s) { s.set_text_transform(out_of_range<TextTransform>(4)); },
         {keyword(P::text_transform, "none")}},
        {"visibility", [](Style& s) { s.set_visibility(Visibility::Hidden); }, {keyword(P::visibility, "hidden")}},
        {"visibility 2 writes nothing", [](Style& s) { s.set_visibility(out_of_range<Visibility>(2)); }, {}},
        {"pointer-events", [](Style& s) { s.set_pointer_events(PointerEvents::None); },
         {keyword(P::pointer_events, "none")}},
        {"pointer-events 2 writes nothing", [](Style& s) { s.set_pointer_events(out_of_range<PointerEvents>(2)); },
         {}},
        {"font-style", [](Style& s) { s.set_font_style(FontStyle::Italic); }, {keyword(P::font_style, "italic")}},
        {"font-style 2 writes nothing", [](Style& s) { s.set_font_style(out_of_range<FontStyle>(2)); }, {}},
        {"drag", [](Style& s) { s.set_drag(Drag::Clone); }, {keyword(P::drag, "clone")}},
        {"drag 5 writes none", [](Style& s) { s.set_drag(out_of_range<Drag>(5)); }, {keyword(P::drag, "none")}},
        {"tab-index auto", [](Style& s) { s.set_tab_index(TabIndex::Auto); }, {keyword(P::tab_index, "auto")}},
        {"tab-index none", [](Style& s) { s.set_tab_index(TabIndex::None); }, {keyword(P::tab_index, "none")}},
        {"tab-index 5 writes none", [](Style& s) { s.set_tab_index(out_of_range<TabIndex>(5)); },
         {keyword(P::tab_index, "none")}},
        {"tab-index none setter", [](Style& s) { s.set_tab_index_none(); }, {keyword(P::tab_index, "none")}},
        {"tab-index auto setter", [](Style& s) { s.set_tab_index_auto(); }, {keyword(P::tab_index, "auto")}},
        {"focusable", [](Style& s) { s.set_focusable(true); }, {keyword(P::focus, "auto")}},
        {"not focusable", [](Style& s) { s.set_focusable(false); }, {keyword(P::focus, "none")}},
        // The rest.
        {"font-weight 700", [](Style& s) { s.set_font_weight(700); }, {number(P::font_weight, 700)}},
        {"font-weight 65936 keeps its low 16 bits", [](Style& s) { s.set_font_weight(65936); },
         {number(P::font_weight, 400)}},
        {"font-family", [](Style& s) { s.set_font_family("Lato"); }, {text(P::font_family, "Lato")}},
        {"cursor 0 is the empty string", [](Style& s) { s.set_cursor(Cursor::None); }, {text(P::cursor, "")}},
        {"cursor pointer", [](Style& s) { s.set_cursor(Cursor::Pointer); }, {text(P::cursor, "pointer")}},
        {"cursor 2 writes nothing", [](Style& s) { s.set_cursor(out_of_range<Cursor>(2)); }, {}},
        {"typography", [](Style& s) { s.set_typography(theme::Typography::LabelSM); },
         {dp(P::font_size, 20), dp(P::letter_spacing, theme::get_typography_preset(theme::Typography::LabelSM).letter_spacing),
          dp(P::line_height, 20), number(P::font_weight, 700), keyword(P::font_style, "normal")}},
        {"nav auto", [](Style& s) { s.set_nav_auto(NavDirection::Up); }, {keyword(P::nav_up, "auto")}},
        {"nav none", [](Style& s) { s.set_nav_none(NavDirection::Right); }, {keyword(P::nav_right, "none")}},
        {"nav manual", [](Style& s) { s.set_nav_manual(NavDirection::Down, "#Button-7"); },
         {text(P::nav_down, "#Button-7")}},
        {"nav left", [](Style& s) { s.set_nav_auto(NavDirection::Left); }, {keyword(P::nav_left, "auto")}},
        {"nav direction 4 writes under the invalid id",
         [](Style& s) { s.set_nav_auto(out_of_range<NavDirection>(4)); },
         {{P::invalid, Property::make_keyword(1)}}},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStyle style;
        c.apply(style);
        EXPECT_EQ(style.writes, c.expected);
        EXPECT_TRUE(style.removed.empty());
        // The map holds one entry per property written, with the value written.
        for (const Write& w : c.expected) {
            const auto found = style.get_properties().find(w.id);
            ASSERT_NE(found, style.get_properties().end());
            EXPECT_EQ(found->second, w.value);
        }
        EXPECT_LE(style.get_properties().size(), c.expected.size());
    }
}

TEST(Style, AMarginSideIsRemovedAlone) {
    RecordingStyle style;
    style.set_margin(3, Unit::Dp);
    ASSERT_EQ(style.get_properties().size(), 4u);
    style.remove_property(PropertyId::margin_top);
    EXPECT_EQ(style.get_properties().size(), 3u);
    EXPECT_EQ(style.get_properties().count(PropertyId::margin_top), 0u);
    for (PropertyId id : {PropertyId::margin_left, PropertyId::margin_right, PropertyId::margin_bottom}) {
        EXPECT_EQ(style.get_properties().at(id), Property::dp(3));
    }
    // An absent id is ignored; the unset setters go through the virtual slot.
    style.remove_property(PropertyId::margin_top);
    style.set_inset(1, Unit::Px);
    style.unset_top();
    style.unset_right();
    style.unset_bottom();
    style.unset_left();
    style.unset_transform();
    EXPECT_EQ(style.removed, (std::vector<PropertyId>{PropertyId::margin_top, PropertyId::margin_top, PropertyId::top,
                                                      PropertyId::right, PropertyId::bottom, PropertyId::left,
                                                      PropertyId::transform}));
    EXPECT_EQ(style.get_properties().size(), 3u);
    EXPECT_FALSE(style.is_element());
    EXPECT_EQ(style.get_resource_id(), vorezadi::ResourceId{7});
}

TEST(Style, DisplaySequences) {
    using vorezadi::Display;
    const Write none = keyword(PropertyId::display, "none");
    const Write block = keyword(PropertyId::display, "block");
    const Write flex = keyword(PropertyId::display, "flex");
    {
        SCOPED_TRACE("a new style is a block; hide remembers it");
        RecordingStyle s;
        EXPECT_EQ(s.get_display(), Display::Block);
        s.display_hide();
        EXPECT_EQ(s.get_display(), Display::None);
        s.display_show();
        EXPECT_EQ(s.writes, (std::vector<Write>{none, block}));
    }
    {
        SCOPED_TRACE("flex, hide, show");
        RecordingStyle s;
        s.set_display(Display::Flex);
        s.display_hide();
        s.display_show();
        EXPECT_EQ(s.writes, (std::vector<Write>{flex, none, flex}));
        EXPECT_EQ(s.get_display(), Display::Flex);
    }
    {
        SCOPED_TRACE("none then show restores the last display set");
        RecordingStyle s;
        s.set_display(Display::Flex);
        s.set_display(Display::None);
        s.display_show();
        EXPECT_EQ(s.writes, (std::vector<Write>{flex, none, flex}));
    }
    {
        SCOPED_TRACE("none then show with nothing set before: block");
        RecordingStyle s;
        s.set_display(Display::None);
        s.display_show();
        EXPECT_EQ(s.writes, (std::vector<Write>{none, block}));
    }
    {
        SCOPED_TRACE("a second hide writes nothing and keeps the first remembered value");
        RecordingStyle s;
        s.set_display(Display::InlineBlock);
        s.display_hide();
        s.display_hide();
        s.display_show();
        EXPECT_EQ(s.writes, (std::vector<Write>{keyword(PropertyId::display, "inline-block"), none,
                                                keyword(PropertyId::display, "inline-block")}));
    }
    {
        SCOPED_TRACE("an out-of-range display reads and shows as block");
        RecordingStyle s;
        s.set_display(out_of_range<Display>(20));
        EXPECT_EQ(s.get_display(), Display::Block);
        s.set_display(Display::None);
        s.display_show();
        EXPECT_EQ(s.writes, (std::vector<Write>{block, none, block}));
    }
    {
        SCOPED_TRACE("a stored value that is not a display keyword reads as block");
        RecordingStyle s;
        s.set_property(PropertyId::display, Property::make_keyword(99));
        EXPECT_EQ(s.get_display(), Display::Block);
    }
}

uikit::TransformPrimitive translate(float x, float y, uikit::Unit unit) {
    return {uikit::TransformPrimitive::Kind::translate, x, y, unit, unit};
}
uikit::TransformPrimitive scale(float x, float y) {
    return {uikit::TransformPrimitive::Kind::scale, x, y, uikit::Unit::number, uikit::Unit::number};
}
uikit::TransformPrimitive rotate(float radians) {
    return {uikit::TransformPrimitive::Kind::rotate, radians, 0, uikit::Unit::number, uikit::Unit::number};
}

TEST(Style, TransformSequences) {
    using Primitives = std::vector<uikit::TransformPrimitive>;
    RecordingStyle s;
    EXPECT_EQ(s.get_existing_transform(), nullptr);
    s.set_translate_2D(1, 2, Unit::Px);
    s.set_scale_2D(2, 2);
    const Primitives* before = s.get_existing_transform();
    ASSERT_NE(before, nullptr);
    const Primitives kept = *before;
    s.set_translate_2D(5, 5, Unit::Px);
    ASSERT_NE(s.get_existing_transform(), nullptr);
    EXPECT_EQ(*s.get_existing_transform(), (Primitives{translate(5, 5, uikit::Unit::px), scale(2, 2)}));
    EXPECT_EQ(kept, (Primitives{translate(1, 2, uikit::Unit::px), scale(2, 2)}));
    // Each step wrote the whole transform under its unit.
    ASSERT_EQ(s.writes.size(), 3u);
    EXPECT_EQ(s.writes[0], (Write{PropertyId::transform, Property::make_transform({translate(1, 2, uikit::Unit::px)})}));
    for (const Write& w : s.writes) {
        EXPECT_EQ(w.id, PropertyId::transform);
        EXPECT_EQ(w.value.unit, uikit::Unit::transform);
    }
    s.set_rotation(90);
    s.set_translate_2D(10, 20, Unit::Percent);
    ASSERT_NE(s.get_existing_transform(), nullptr);
    const Primitives& three = *s.get_existing_transform();
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0], translate(10, 20, uikit::Unit::percent));
    EXPECT_EQ(three[1], scale(2, 2));
    EXPECT_EQ(three[2].kind, uikit::TransformPrimitive::Kind::rotate);
    EXPECT_FLOAT_EQ(three[2].x, std::numbers::pi_v<float> / 2);

    s.unset_transform();
    EXPECT_EQ(s.get_existing_transform(), nullptr);
    s.set_scale_2D(3, 4);
    ASSERT_NE(s.get_existing_transform(), nullptr);
    EXPECT_EQ(*s.get_existing_transform(), (Primitives{scale(3, 4)}));
    // A stored value that is not a transform counts as none.
    s.set_property(PropertyId::transform, Property::make_keyword(0));
    EXPECT_EQ(s.get_existing_transform(), nullptr);
    s.set_rotation(180);
    ASSERT_NE(s.get_existing_transform(), nullptr);
    EXPECT_EQ(*s.get_existing_transform(), (Primitives{rotate(std::numbers::pi_v<float>)}));
}

TEST(Style, AThemeChangeReachesOnlyLaterSetterCalls) {
    const uikit::Colour original = theme::get_theme_color(theme::color::Danger);
    const theme::TypographyPreset preset = theme::get_typography_preset(theme::Typography::Body);
    RecordingStyle s;
    s.set_color(theme::color::Danger, -1);
    s.set_typography(theme::Typography::Body);
    theme::set_theme_color(theme::color::Danger, {9, 8, 7, 6});
    theme::set_typography_preset(theme::Typography::Body, 40, 0.5f, 700, vorezadi::FontStyle::Italic);
    EXPECT_EQ(s.get_properties().at(PropertyId::color), Property::make_colour(original));
    EXPECT_EQ(s.get_properties().at(PropertyId::font_size), Property::dp(20));
    s.set_background_color(theme::color::Danger, -1);
    s.set_typography(theme::Typography::Body);
    theme::set_theme_color(theme::color::Danger, original);
    theme::set_typography_preset(theme::Typography::Body, preset.font_size, 0.0f, preset.font_weight,
                                 preset.font_style);
    EXPECT_EQ(s.get_properties().at(PropertyId::color), Property::make_colour(original));
    EXPECT_EQ(s.get_properties().at(PropertyId::background_color), Property::make_colour({9, 8, 7, 6}));
    EXPECT_EQ(s.get_properties().at(PropertyId::font_size), Property::dp(40));
    EXPECT_EQ(s.get_properties().at(PropertyId::letter_spacing), Property::dp(20));
    EXPECT_EQ(s.get_properties().at(PropertyId::font_style), Property::make_keyword(1));
}

TEST(Style, SettersAndStyleSheetDeclarationsComputeAlike) {
    using namespace vorezadi;
    const struct {
        const char* name;
        std::function<void(Style&)> apply;
        const char* declarations;
        std::vector<PropertyId> compared;
    } cases[] = {
        {"lengths in dp and percent",
         [](Style& s) {
             s.set_width(120, Unit::Dp);
             s.set_height(50, Unit::Percent);
             s.set_margin(3, Unit::Px);
             s.set_padding_left(4, Unit::Dp);
         },
         "width: 120dp; height: 50%; margin: 3px; padding-left: 4dp;",
         {PropertyId::width, PropertyId::height, PropertyId::margin_top, PropertyId::margin_left,
          PropertyId::padding_left}},
        {"flex keywords",
         [](Style& s) {
             s.set_display(Display::Flex);
             s.set_flex_direction(FlexDirection::Column);
             s.set_align_items(AlignItems::Center);
             s.set_justify_content(JustifyContent::SpaceBetween);
             s.set_position(Position::Absolute);
             s.set_flex(1, 0, 30, Unit::Percent);
         },
         "display: flex; flex-direction: column; align-items: center; justify-content: space-between; "
         "position: absolute; flex-grow: 1; flex-shrink: 0; flex-basis: 30%;",
         {PropertyId::display, PropertyId::flex_direction, PropertyId::align_items, PropertyId::justify_content,
          PropertyId::position, PropertyId::flex_grow, PropertyId::flex_shrink, PropertyId::flex_basis}},
        {"theme colour and typography",
         [](Style& s) {
             s.set_color(theme::color::Primary, -1);
             s.set_background_color(theme::color::PrimaryA50, -1);
             s.set_border_color(theme::color::White, 128);
             s.set_typography(theme::Typography::Header3);
         },
         "color: #1D5DE2; background-color: #1D5DE280; border-color: #FFFFFF80; font-size: 36dp; "
         "letter-spacing: 2.52dp; line-height: 36dp; font-weight: bold; font-style: normal;",
         {PropertyId::color, PropertyId::background_color, PropertyId::border_left_color, PropertyId::font_size,
          PropertyId::line_height, PropertyId::font_weight}},
        {"interaction keywords",
         [](Style& s) {
             s.set_tab_index_auto();
             s.set_focusable(false);
             s.set_nav_auto(NavDirection::Up);
             s.set_nav_manual(NavDirection::Down, "#target");
             s.set_cursor(Cursor::Pointer);
             s.set_pointer_events(PointerEvents::None);
             s.set_overflow(Overflow::Auto);
             s.set_translate_2D(10, 0, Unit::Px);
         },
         "tab-index: auto; focus: none; nav-up: auto; nav-down: #target; cursor: pointer; pointer-events: none; "
         "overflow: auto; transform: translate(10px, 0px);",
         {PropertyId::tab_index, PropertyId::focus, PropertyId::nav_up, PropertyId::nav_down, PropertyId::cursor,
          PropertyId::pointer_events, PropertyId::overflow_x, PropertyId::overflow_y, PropertyId::transform}},
    };
    vorezadi_test::UiWorld world;
    world.context->set_density_independent_pixel_ratio(1.5f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uikit::Document* document = world.context->load_document_from_memory(
            std::string("<rml><head><style>#sheet { ") + c.declarations +
            " }</style></head><body><div id=\"sheet\"/></body></rml>");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(world.system.diagnostics, "");
        uikit::Element* by_sheet = document->element_by_id("sheet");
        ASSERT_NE(by_sheet, nullptr);
        // An element of a context over the same document writes through to its engine element.
        const ContextId context = create_context(document);
        context.open();
        Element* element = vorezadi_test::add_element<Element>(context, context.get_root_element(), 0u, "div", false);
        c.apply(*element);
        uikit::restyle(*document);
        for (PropertyId id : c.compared) {
            SCOPED_TRACE(static_cast<int>(id));
            EXPECT_EQ(uikit::computed_property(*element->get_base(), id), uikit::computed_property(*by_sheet, id));
            // Only values that differ from the initial ones show that anything was applied.
            EXPECT_NE(uikit::computed_property(*element->get_base(), id), registry().definition(id).initial);
        }
        context.close();
        destroy_context(context);
        document->close();
    }
}

} // namespace

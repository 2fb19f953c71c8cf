// The widgets the menus are built from (labels, images, icons, pill buttons, focus borders,
// buttons, icon buttons and containers) in a UI context over an engine document: their properties
// by size and style, their state styles under Click, Focus, Hover and Enable, the focus ring on
// the UI clock, and (drawn through the recording render interface) label text and icon tints.

#include "ui_context_world.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/container.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/image.hpp>
#include <vorezadi/label.hpp>
#include <vorezadi/pill_button.hpp>
#include <vorezadi/pseudo_border.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_clock.hpp>

#include <uikit/recording_render.hpp>
#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace uikit {
void PrintTo(const Colour& c, std::ostream* out); // with the pulse colour tests
} // namespace uikit

namespace {

using uikit::Property;
using uikit::PropertyId;
using vorezadi::Button;
using vorezadi::ButtonSize;
using vorezadi::ButtonStyle;
using vorezadi::Color;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::IconButton;
using vorezadi::IconButtonSize;
using vorezadi::Label;
using vorezadi::LabelStyle;
using vorezadi::PillButton;
using vorezadi::PillButtonSize;
using vorezadi::Unit;
using vorezadi::create_element;
namespace theme = vorezadi::theme;
using namespace std::chrono_literals;

const float b = theme::border::width;

const Property* local(const Element* element, PropertyId id) {
    return uikit::local_property(*element->get_base(), id);
}

// The element's own value of a length in dp; NaN (which fails every comparison) when it has none.
float dp(const Element* element, PropertyId id) {
    const Property* p = local(element, id);
    if (p == nullptr || p->unit != uikit::Unit::dp) {
        ADD_FAILURE() << "no dp length " << int(id) << " on " << element->get_id();
        return std::numeric_limits<float>::quiet_NaN();
    }
    return p->number;
}

Color colour(const Element* element, PropertyId id) {
    const Property* p = local(element, id);
    if (p == nullptr || p->unit != uikit::Unit::colour) {
        ADD_FAILURE() << "no colour " << int(id) << " on " << element->get_id();
        return {};
    }
    return p->colour;
}

std::string src_of(const Element* element) {
    const std::string* src = element->get_base()->attribute("src");
    return src != nullptr ? *src : "(none)";
}

std::string cursor(const Element* element) {
    const Property* p = local(element, PropertyId::cursor);
    return p != nullptr ? p->text : "(unset)";
}

Color themed(theme::color which, int alpha = -1) {
    Color c = theme::get_theme_color(which);
    if (alpha >= 0) {
        c.a = static_cast<uint8_t>(alpha);
    }
    return c;
}

// The children of a widget that have the type name.
std::vector<Element*> children_of_type(const Element* parent, std::string_view type) {
    std::vector<Element*> found;
    for (Element* child : parent->get_children()) {
        if (child->get_type_name() == type) {
            found.push_back(child);
        }
    }
    return found;
}

Event hover(bool active) { return {EventType::Hover, vorezadi::EventHover{active}}; }

std::atomic<std::chrono::nanoseconds::rep> now_ns{0};
std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns.load()); }

class UiWidgets : public vorezadi_test::UiDocumentTest<UiWidgets> {
protected:
    void SetUp() override {
        UiDocumentTest::SetUp();
        vorezadi::clock::set_source(test_clock);
    }
    void TearDown() override {
        vorezadi::clock::set_source(nullptr);
        UiDocumentTest::TearDown();
    }
    // A real click at the middle of the element's box.
    void click(const Element* element) { vorezadi_test::click_middle(*world->context, element); }
};

TEST_F(UiWidgets, LabelStylesPickTheirTypographyPresets) {
    const struct {
        LabelStyle style;
        float size;
        float spacing;
        float weight;
    } rows[] = {{LabelStyle(0), 18, 2.52f, 400}, {LabelStyle(1), 20, 0, 400}, {LabelStyle(2), 28, 3.08f, 700},
                {LabelStyle(3), 36, 2.52f, 700}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.style));
        Label* label = create_element<Label>(root, std::string("Text"), r.style);
        EXPECT_FLOAT_EQ(dp(label, PropertyId::font_size), r.size);
        EXPECT_FLOAT_EQ(dp(label, PropertyId::line_height), r.size);
        EXPECT_NEAR(dp(label, PropertyId::letter_spacing), r.spacing, 1e-4);
        ASSERT_NE(local(label, PropertyId::font_weight), nullptr);
        EXPECT_EQ(local(label, PropertyId::font_weight)->number, r.weight);
        EXPECT_EQ(label->get_type_name(), "Label");
        EXPECT_EQ(label->get_base()->tag(), "div");
    }
    // Any other style: no typography of its own.
    for (Label* plain : {create_element<Label>(root, LabelStyle(4)), create_element<Label>(root, std::string("x"), LabelStyle(99))}) {
        EXPECT_EQ(local(plain, PropertyId::font_size), nullptr);
        EXPECT_EQ(local(plain, PropertyId::font_weight), nullptr);
    }
    // A preset given directly, with and without text.
    const theme::TypographyPreset& header = theme::get_typography_preset(theme::Typography::Header1);
    for (Label* direct : {create_element<Label>(root, theme::Typography::Header1),
                          create_element<Label>(root, std::string("x"), theme::Typography::Header1)}) {
        EXPECT_FLOAT_EQ(dp(direct, PropertyId::font_size), header.font_size);
    }
}

TEST_F(UiWidgets, SpansImagesAndIconsAreThinElementsOfTheirTags) {
    vorezadi::Span* empty = create_element<vorezadi::Span>(root);
    vorezadi::Span* span = create_element<vorezadi::Span>(root, std::string("inline & text"));
    auto* image = create_element<vorezadi::Image>(root, "?/game/cart/thumb");
    auto* icon = create_element<vorezadi::Svg>(root, "icons/Trash.svg");
    const struct {
        Element* element;
        std::string_view type;
        std::string_view tag;
    } rows[] = {{empty, "Span", "span"}, {span, "Span", "span"}, {image, "ImageView", "img"}, {icon, "Svg", "svg"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(r.element->get_type_name(), r.type);
        EXPECT_EQ(r.element->get_base()->tag(), r.tag);
    }
    EXPECT_EQ(*local(span, PropertyId::font_style), Property::make_keyword(0));
    EXPECT_EQ(src_of(image), "?/game/cart/thumb");
    EXPECT_EQ(src_of(icon), "icons/Trash.svg");
    settle();
    EXPECT_EQ(span->get_base()->inner_markup(), "inline &amp; text");
    EXPECT_EQ(empty->get_base()->child_count(), 0);
    // Neither picture takes text.
    image->set_text("no");
    icon->set_text("no");
    settle();
    EXPECT_EQ(image->get_base()->child_count(), 0);
    EXPECT_EQ(icon->get_base()->child_count(), 0);
}

TEST_F(UiWidgets, PillGeometryBySize) {
    const struct {
        PillButtonSize size;
        float padding;
        float icon;
    } rows[] = {{PillButtonSize(20), 2, 16}, {PillButtonSize(32), 6, 12}, {PillButtonSize(72), 16, 40},
                {PillButtonSize(56), 16, 32}, {PillButtonSize(40), 16, 32}};
    for (const auto& r : rows) {
        const float s = float(r.size);
        SCOPED_TRACE(s);
        PillButton* pill = create_element<PillButton>(root, std::string(), std::string("icons/X.svg"),
                                                      ButtonStyle::Primary, r.size);
        for (PropertyId id : {PropertyId::height, PropertyId::min_height, PropertyId::max_height, PropertyId::min_width}) {
            EXPECT_FLOAT_EQ(dp(pill, id), s - 2 * b);
        }
        EXPECT_FLOAT_EQ(dp(pill, PropertyId::border_top_left_radius), (s - 2 * b) / 2);
        EXPECT_FLOAT_EQ(dp(pill, PropertyId::padding_left), r.padding);
        EXPECT_FLOAT_EQ(dp(pill, PropertyId::padding_right), r.padding);
        EXPECT_FLOAT_EQ(dp(pill, PropertyId::border_top_width), b);
        ASSERT_NE(pill->get_icon(), nullptr);
        EXPECT_FLOAT_EQ(dp(pill->get_icon(), PropertyId::height), r.icon);
        const std::vector<Element*> borders = children_of_type(pill, "FocusBorder");
        ASSERT_EQ(borders.size(), 1u);
        EXPECT_FLOAT_EQ(dp(borders[0], PropertyId::border_top_left_radius), 4 * b + (s - 2 * b) / 2);
        EXPECT_TRUE(children_of_type(pill, "Label").empty());
    }
    // The player cards' pill: 29.8 dp high.
    EXPECT_FLOAT_EQ(vorezadi::pill_geometry(PillButtonSize::Small).height, 29.8f);
    EXPECT_EQ(vorezadi::pill_geometry(PillButtonSize::Small).icon_height, 12.0f);

    // A label's left margin only after an icon.
    PillButton* text_only = create_element<PillButton>(root, std::string("Add"), std::string(), ButtonStyle::Primary,
                                                       PillButtonSize::Small);
    EXPECT_EQ(text_only->get_icon(), nullptr);
    ASSERT_EQ(children_of_type(text_only, "Label").size(), 1u);
    EXPECT_EQ(local(children_of_type(text_only, "Label")[0], PropertyId::margin_left), nullptr);
    PillButton* both = create_element<PillButton>(root, std::string("Add"), std::string("icons/X.svg"),
                                                  ButtonStyle::Primary, PillButtonSize::Small);
    ASSERT_EQ(children_of_type(both, "Label").size(), 1u);
    Element* label = children_of_type(both, "Label")[0];
    EXPECT_FLOAT_EQ(dp(label, PropertyId::margin_left), 8);
    EXPECT_FLOAT_EQ(dp(label, PropertyId::font_size), 28); // label style 2
    // The icon comes first, after the focus border.
    EXPECT_EQ(both->get_children().at(1), both->get_icon());
    EXPECT_EQ(both->get_children().at(2), label);
}

TEST_F(UiWidgets, ButtonPaddingsHeightsAndLabelsBySize) {
    const struct {
        ButtonSize size;
        float side;
        LabelStyle label;
    } rows[] = {{ButtonSize(32), 12 - 2 * b, LabelStyle(0)}, {ButtonSize(48), 12 - 2 * b, LabelStyle(1)},
                {ButtonSize(72), 24 - 2 * b, LabelStyle(2)}, {ButtonSize(60), 24 - 2 * b, LabelStyle(2)}};
    for (const auto& r : rows) {
        const float s = float(r.size);
        SCOPED_TRACE(s);
        Button* button = create_element<Button>(root, std::string("Go"), ButtonStyle::Primary, r.size);
        EXPECT_EQ(button->get_type_name(), "Button");
        EXPECT_EQ(button->get_base()->tag(), "button");
        EXPECT_FLOAT_EQ(dp(button, PropertyId::padding_left), r.side);
        EXPECT_FLOAT_EQ(dp(button, PropertyId::padding_right), r.side);
        for (PropertyId id : {PropertyId::height, PropertyId::min_height, PropertyId::max_height}) {
            EXPECT_FLOAT_EQ(dp(button, id), s - 2 * b);
        }
        EXPECT_FLOAT_EQ(dp(button, PropertyId::border_left_width), b);
        EXPECT_FLOAT_EQ(dp(button, PropertyId::border_bottom_right_radius), theme::border::radius_md);
        const theme::TypographyPreset& preset = theme::get_typography_preset(*vorezadi::label_typography(r.label));
        ASSERT_NE(button->get_label(), nullptr);
        EXPECT_FLOAT_EQ(dp(button->get_label(), PropertyId::font_size), preset.font_size);
        const std::vector<Element*> borders = children_of_type(button, "FocusBorder");
        ASSERT_EQ(borders.size(), 1u);
        EXPECT_FLOAT_EQ(dp(borders[0], PropertyId::border_top_left_radius), theme::border::radius_md + 4 * b);
        EXPECT_EQ(cursor(button), "pointer");
        EXPECT_EQ(colour(button, PropertyId::color), themed(theme::color::Text));
    }
}

TEST_F(UiWidgets, IconButtonsAreRoundWithAnIconWidthPerSize) {
    const struct {
        IconButtonSize size;
        float icon;
    } rows[] = {{IconButtonSize(20), 16}, {IconButtonSize(32), 24}, {IconButtonSize(72), 40}, {IconButtonSize(56), 32}};
    for (const auto& r : rows) {
        const float s = float(r.size);
        SCOPED_TRACE(s);
        IconButton* button = create_element<IconButton>(root, std::string("icons/Trash.svg"), ButtonStyle::Danger, r.size);
        EXPECT_EQ(button->get_type_name(), "IconButton");
        for (PropertyId id : {PropertyId::width, PropertyId::min_width, PropertyId::max_width, PropertyId::height,
                              PropertyId::min_height, PropertyId::max_height}) {
            EXPECT_FLOAT_EQ(dp(button, id), s - 2 * b);
        }
        EXPECT_FLOAT_EQ(dp(button, PropertyId::border_top_right_radius), (s - 2 * b) / 2);
        ASSERT_NE(button->get_icon(), nullptr);
        EXPECT_EQ(src_of(button->get_icon()), "icons/Trash.svg");
        EXPECT_FLOAT_EQ(dp(button->get_icon(), PropertyId::width), r.icon);
        EXPECT_EQ(colour(button->get_icon(), PropertyId::color), themed(theme::color::TextDim));
        const std::vector<Element*> borders = children_of_type(button, "FocusBorder");
        ASSERT_EQ(borders.size(), 1u);
        EXPECT_FLOAT_EQ(dp(borders[0], PropertyId::border_top_left_radius), s + 4 * b);
    }
}

// The border and background alphas of each look, reached through the states.
struct Looks {
    vorezadi::BorderBackgroundAlpha normal, hover, focus, disabled, hover_disabled;
};

Looks looks_of(Button* button) {
    const auto now = [&] {
        return vorezadi::BorderBackgroundAlpha{colour(button, PropertyId::border_top_color).a,
                                               colour(button, PropertyId::background_color).a};
    };
    Looks looks{};
    looks.normal = now();
    button->handle_event(hover(true));
    looks.hover = now();
    button->handle_event(hover(false));
    button->handle_event({EventType::Focus, vorezadi::EventFocus{true}});
    looks.focus = now();
    button->handle_event({EventType::Focus, vorezadi::EventFocus{false}});
    button->set_enabled(false);
    looks.disabled = now();
    button->set_style_enabled(vorezadi::hover_state, true);
    looks.hover_disabled = now();
    button->set_style_enabled(vorezadi::hover_state, false);
    button->set_enabled(true);
    return looks;
}

void expect_looks(const Looks& got, const Looks& want) {
    EXPECT_EQ(got.normal, want.normal) << got.normal.border << "/" << got.normal.background;
    EXPECT_EQ(got.hover, want.hover) << got.hover.border << "/" << got.hover.background;
    EXPECT_EQ(got.focus, want.focus) << got.focus.border << "/" << got.focus.background;
    EXPECT_EQ(got.disabled, want.disabled) << got.disabled.border << "/" << got.disabled.background;
    EXPECT_EQ(got.hover_disabled, want.hover_disabled) << got.hover_disabled.border << "/"
                                                       << got.hover_disabled.background;
}

TEST_F(UiWidgets, ButtonAlphaTableForEveryStyleWithTheDefaultTheme) {
    const Looks strong{{204, 13}, {255, 77}, {255, 77}, {51, 3}, {63, 19}};
    const struct {
        ButtonStyle style;
        theme::color colour;
        Looks looks;
    } rows[] = {
        {ButtonStyle(0), theme::color::Primary, strong},
        {ButtonStyle(1), theme::color::Secondary, strong},
        {ButtonStyle(2), theme::color::Elevated, {{204, 13}, {255, 26}, {255, 26}, {51, 3}, {63, 6}}},
        {ButtonStyle(3), theme::color::Success, strong},
        {ButtonStyle(4), theme::color::Warning, strong},
        {ButtonStyle(5), theme::color::Danger, strong},
        {ButtonStyle(6), theme::color::Elevated, {{0, 0}, {26, 26}, {26, 26}, {0, 0}, {6, 6}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.style));
        Button* button = create_element<Button>(root, std::string("B"), r.style, ButtonSize::Medium);
        expect_looks(looks_of(button), r.looks);
        // The colour itself is the scheme's, on every side.
        Color rgb = colour(button, PropertyId::border_left_color);
        rgb.a = 255;
        Color want = themed(r.colour, 255);
        EXPECT_EQ(rgb, want);
        EXPECT_EQ(colour(button, PropertyId::border_left_color), colour(button, PropertyId::border_bottom_color));
    }
}

TEST_F(UiWidgets, ElevatedAlphasFollowAThemeChangeMadeBeforeStyling) {
    const theme::color family[] = {theme::color::Elevated, theme::color::ElevatedSoft, theme::color::ElevatedBorder,
                                   theme::color::ElevatedBorderHard};
    std::vector<Color> saved;
    for (theme::color c : family) {
        saved.push_back(theme::get_theme_color(c));
    }
    const auto set_alpha = [](theme::color c, uint8_t a) {
        Color v = theme::get_theme_color(c);
        v.a = a;
        theme::set_theme_color(c, v);
    };
    set_alpha(theme::color::Elevated, 100);
    set_alpha(theme::color::ElevatedSoft, 40);
    set_alpha(theme::color::ElevatedBorder, 120);
    set_alpha(theme::color::ElevatedBorderHard, 200);
    Button* tertiary = create_element<Button>(root, std::string("B"), ButtonStyle::Tertiary, ButtonSize::Small);
    Button* basic = create_element<Button>(root, std::string("B"), ButtonStyle::Basic, ButtonSize::Small);
    Button* primary = create_element<Button>(root, std::string("B"), ButtonStyle::Primary, ButtonSize::Small);
    const Looks tertiary_looks = looks_of(tertiary);
    const Looks basic_looks = looks_of(basic);
    const Looks primary_looks = looks_of(primary);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        theme::set_theme_color(family[i], saved[i]);
    }
    expect_looks(tertiary_looks, {{120, 40}, {200, 100}, {200, 100}, {30, 10}, {50, 25}});
    expect_looks(basic_looks, {{0, 0}, {100, 100}, {100, 100}, {0, 0}, {25, 25}});
    expect_looks(primary_looks, {{204, 13}, {255, 77}, {255, 77}, {51, 3}, {63, 19}});
}

TEST_F(UiWidgets, RestylingToFlatLeavesBorderAndBackgroundTransparentUntilHovered) {
    Button* button = create_element<Button>(root, std::string("B"), ButtonStyle::Primary, ButtonSize::Medium);
    button->apply_button_style(ButtonStyle::Basic);
    EXPECT_EQ(button->get_button_style(), ButtonStyle::Basic);
    EXPECT_EQ(colour(button, PropertyId::border_top_color), themed(theme::color::Elevated, 0));
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Elevated, 0));
    button->handle_event(hover(true));
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Elevated));
    // Restyled while hovered, the new hover look shows at once, and leaving shows the new normal one.
    button->apply_button_style(ButtonStyle::Danger);
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Danger, 77));
    button->handle_event(hover(false));
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Danger, 13));
    // A style outside 0..6 is recorded and recolours nothing.
    button->apply_button_style(ButtonStyle(7));
    EXPECT_EQ(button->get_button_style(), ButtonStyle(7));
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Danger, 13));
}

// The three button-like widgets behind one face, for the state tables.
struct Pressable {
    const char* name;
    std::function<Element*(Element* parent)> make;
    std::function<void(Element*, std::function<void()>)> add_callback;
};

const Pressable pressables[] = {
    {"Button",
     [](Element* parent) {
         return create_element<Button>(parent, std::string("Go"), ButtonStyle::Primary, ButtonSize::Medium);
     },
     [](Element* e, std::function<void()> f) { static_cast<Button*>(e)->add_pressed_callback(std::move(f)); }},
    {"PillButton",
     [](Element* parent) {
         return create_element<PillButton>(parent, std::string("Go"), std::string("icons/X.svg"),
                                           ButtonStyle::Secondary, PillButtonSize::Small);
     },
     [](Element* e, std::function<void()> f) { static_cast<PillButton*>(e)->add_pressed_callback(std::move(f)); }},
    {"IconButton",
     [](Element* parent) {
         return create_element<IconButton>(parent, std::string("icons/X.svg"), ButtonStyle::Tertiary,
                                           IconButtonSize::Medium);
     },
     [](Element* e, std::function<void()> f) { static_cast<IconButton*>(e)->add_pressed_callback(std::move(f)); }},
};

TEST_F(UiWidgets, ADisabledWidgetOrOneUnderADisabledAncestorIgnoresClicksHoverAndFocus) {
    for (const Pressable& kind : pressables) {
        for (bool through_ancestor : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (through_ancestor ? " under a disabled box" : " disabled itself"));
            auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                            vorezadi::JustifyContent::FlexStart, 0u);
            Element* widget = kind.make(box);
            std::vector<int> calls;
            kind.add_callback(widget, [&] { calls.push_back(1); });
            kind.add_callback(widget, [&] { calls.push_back(2); });
            settle();
            Element* off = through_ancestor ? static_cast<Element*>(box) : widget;

            off->set_enabled(false);
            EXPECT_TRUE(widget->is_style_enabled(vorezadi::disabled_state));
            click(widget);
            EXPECT_TRUE(calls.empty());
            widget->handle_event(hover(true));
            EXPECT_FALSE(widget->is_style_enabled(vorezadi::hover_state));
            EXPECT_EQ(cursor(widget), "");
            EXPECT_FALSE(widget->focus());
            settle();
            EXPECT_EQ(widget->is_focusable(), 2);

            off->set_enabled(true);
            EXPECT_FALSE(widget->is_style_enabled(vorezadi::disabled_state));
            EXPECT_EQ(cursor(widget), "pointer");
            settle();
            EXPECT_EQ(widget->is_focusable(), 1);
            EXPECT_TRUE(widget->focus());
            EXPECT_TRUE(widget->is_style_enabled(vorezadi::focus_state));
            widget->handle_event(hover(true));
            EXPECT_TRUE(widget->is_style_enabled(vorezadi::hover_state));
            click(widget);
            click(widget);
            EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
            widget->blur();
            EXPECT_FALSE(widget->is_style_enabled(vorezadi::focus_state));
            widget->handle_event(hover(false));
            root->remove_child(box->get_resource_id(), true);
        }
    }
}

TEST_F(UiWidgets, AButtonDisabledWhileHoveredShowsTheHoverAndDisabledStyle) {
    Button* button = create_element<Button>(root, std::string("B"), ButtonStyle::Success, ButtonSize::Large);
    button->handle_event(hover(true));
    EXPECT_EQ(colour(button, PropertyId::color), themed(theme::color::Text));
    button->set_enabled(false);
    EXPECT_TRUE(button->is_style_enabled(vorezadi::hover_state));
    EXPECT_EQ(colour(button, PropertyId::color), themed(theme::color::Text, 128));
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Success, 19));
    button->handle_event(hover(false));
    EXPECT_EQ(colour(button, PropertyId::color), themed(theme::color::TextDim, 128));
    EXPECT_EQ(colour(button, PropertyId::background_color), themed(theme::color::Success, 3));
}

TEST_F(UiWidgets, AnEmptyPressedCallbackIsRefusedNamingTheWidget) {
    for (const Pressable& kind : pressables) {
        SCOPED_TRACE(kind.name);
        Element* widget = kind.make(root);
        int calls = 0;
        kind.add_callback(widget, [&] { ++calls; });
        try {
            kind.add_callback(widget, std::function<void()>());
            ADD_FAILURE() << "an empty callback was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(std::string(kind.name) + " \"" + widget->get_id() + "\""),
                      std::string::npos)
                << e.what();
        }
        settle();
        click(widget);
        EXPECT_EQ(calls, 1);
        root->remove_child(widget->get_resource_id(), true);
    }
}

TEST_F(UiWidgets, ACallbackMayAddCallbacksWhileTheClickRuns) {
    Button* button = create_element<Button>(root, std::string("B"), ButtonStyle::Primary, ButtonSize::Medium);
    std::vector<std::string> calls;
    button->add_pressed_callback([&] {
        calls.push_back("first");
        button->add_pressed_callback([&] { calls.push_back("added"); });
    });
    settle();
    click(button);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    click(button);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST_F(UiWidgets, IconColoursFollowFocusHoverAndEnable) {
    IconButton* icon_button =
        create_element<IconButton>(root, std::string("icons/X.svg"), ButtonStyle::Primary, IconButtonSize::Medium);
    PillButton* pill = create_element<PillButton>(root, std::string(), std::string("icons/X.svg"), ButtonStyle::Primary,
                                                  PillButtonSize::Small);
    const Color bright = themed(theme::color::Text);
    const Color dim = themed(theme::color::TextDim);
    const struct {
        const char* step;
        std::function<void(Element*)> act;
        Color icon;
    } steps[] = {
        {"focus", [](Element* e) { e->handle_event({EventType::Focus, vorezadi::EventFocus{true}}); }, bright},
        {"blur", [](Element* e) { e->handle_event({EventType::Focus, vorezadi::EventFocus{false}}); }, dim},
        {"hover", [](Element* e) { e->handle_event(hover(true)); }, bright},
        {"focus while hovered", [](Element* e) { e->handle_event({EventType::Focus, vorezadi::EventFocus{true}}); },
         bright},
        // Focus lost while still hovered: dim until the next hover event.
        {"blur while hovered", [](Element* e) { e->handle_event({EventType::Focus, vorezadi::EventFocus{false}}); },
         dim},
        {"unhover", [](Element* e) { e->handle_event(hover(false)); }, dim},
        {"disable", [](Element* e) { e->set_enabled(false); }, dim},
        {"hover while disabled", [](Element* e) { e->handle_event(hover(true)); }, dim},
        {"enable while hovered", [](Element* e) { e->set_enabled(true); }, dim},
        {"hover again", [](Element* e) { e->handle_event(hover(true)); }, bright},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act(icon_button);
        s.act(pill);
        EXPECT_EQ(colour(icon_button->get_icon(), PropertyId::color), s.icon);
        EXPECT_EQ(colour(pill->get_icon(), PropertyId::image_color), s.icon);
    }
    // A disabled icon button keeps its own border and background, dimmed by its opacity.
    icon_button->set_enabled(false);
    EXPECT_EQ(colour(icon_button, PropertyId::background_color), themed(theme::color::Primary, 77)); // still hovered
    icon_button->handle_event(hover(false));
    EXPECT_EQ(colour(icon_button, PropertyId::background_color), themed(theme::color::Primary, 13));
    EXPECT_EQ(local(icon_button, PropertyId::opacity)->number, 0.5f);
    EXPECT_EQ(local(pill, PropertyId::opacity)->number, 1.0f);
    pill->set_enabled(false);
    EXPECT_EQ(local(pill, PropertyId::opacity)->number, 0.5f);
    EXPECT_EQ(colour(pill, PropertyId::color), dim);
}

TEST_F(UiWidgets, PillColoursAndATintedPill) {
    const struct {
        ButtonStyle style;
        theme::color colour;
        int border, background, hover_border;
    } rows[] = {{ButtonStyle(0), theme::color::Primary, 204, 13, 255}, {ButtonStyle(2), theme::color::Text, 204, 13, 255},
                {ButtonStyle(5), theme::color::Danger, 204, 13, 255}, {ButtonStyle(6), theme::color::Text, 0, 0, 77}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.style));
        PillButton* pill = create_element<PillButton>(root, std::string("P"), std::string("icons/X.svg"), r.style,
                                                      PillButtonSize::Medium);
        EXPECT_EQ(colour(pill, PropertyId::border_top_color), themed(r.colour, r.border));
        EXPECT_EQ(colour(pill, PropertyId::background_color), themed(r.colour, r.background));
        pill->handle_event({EventType::Focus, vorezadi::EventFocus{true}});
        EXPECT_EQ(colour(pill, PropertyId::border_top_color), themed(r.colour, r.hover_border));
        EXPECT_EQ(colour(pill, PropertyId::background_color), themed(r.colour, 77));
        EXPECT_EQ(colour(pill, PropertyId::color), themed(theme::color::Text));
    }
    // Tinted, text and icon take the colour and keep it through focus changes.
    PillButton* tinted = create_element<PillButton>(root, std::string("P"), std::string("icons/X.svg"),
                                                    ButtonStyle::Primary, PillButtonSize::Small);
    tinted->apply_theme_style(theme::color::Success, false, true);
    EXPECT_EQ(colour(tinted->get_icon(), PropertyId::image_color), themed(theme::color::Success));
    tinted->handle_event({EventType::Focus, vorezadi::EventFocus{true}});
    tinted->handle_event({EventType::Focus, vorezadi::EventFocus{false}});
    EXPECT_EQ(colour(tinted->get_icon(), PropertyId::image_color), themed(theme::color::Success));
    EXPECT_EQ(colour(tinted, PropertyId::color), themed(theme::color::Success));
}

TEST_F(UiWidgets, SetTextRelabelsAButtonOnly) {
    Button* button = create_element<Button>(root, std::string("Old"), ButtonStyle::Primary, ButtonSize::Medium);
    IconButton* icon_button =
        create_element<IconButton>(root, std::string("icons/X.svg"), ButtonStyle::Primary, IconButtonSize::Medium);
    auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Row,
                                                    vorezadi::JustifyContent::Center, 0u);
    settle();
    EXPECT_EQ(button->get_label()->get_base()->inner_markup(), "Old");
    button->set_text("New <label>");
    icon_button->set_text("text");
    box->set_text("text");
    settle();
    EXPECT_EQ(button->get_label()->get_base()->inner_markup(), "New &lt;label&gt;");
    EXPECT_EQ(icon_button->get_base()->child_count(), 2); // the focus border and the icon, nothing else
    EXPECT_EQ(icon_button->get_base()->child(1), icon_button->get_icon()->get_base());
    EXPECT_EQ(box->get_base()->child_count(), 0);
}

TEST_F(UiWidgets, ContainersAreFlexBoxesWithTheirMask) {
    auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                    vorezadi::JustifyContent::SpaceBetween, 0u);
    EXPECT_EQ(box->get_type_name(), "Container");
    EXPECT_EQ(box->get_base()->tag(), "div");
    // The keyword lists as the style setters write them.
    vorezadi::Style expected{vorezadi::no_resource};
    expected.set_display(vorezadi::Display::Flex);
    EXPECT_EQ(*local(box, PropertyId::display), expected.get_properties().at(PropertyId::display));
    expected.set_flex_direction(vorezadi::FlexDirection::Column);
    expected.set_justify_content(vorezadi::JustifyContent::SpaceBetween);
    EXPECT_EQ(*local(box, PropertyId::flex_direction), expected.get_properties().at(PropertyId::flex_direction));
    EXPECT_EQ(*local(box, PropertyId::justify_content), expected.get_properties().at(PropertyId::justify_content));
}

TEST_F(UiWidgets, PseudoBordersSitInsideOrAroundTheirParent) {
    const struct {
        bool inside;
        float width;
        float offset;
        float border;
        float inset;
    } rows[] = {{true, 3, 5, 3, 3}, {false, 3, 5, 3, -8}, {true, 0, 2, b, b}, {false, -1, 2, b, -(b + 2)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.inside << " " << r.width << " " << r.offset);
        auto* border = create_element<vorezadi::PseudoBorder>(root, r.inside, r.width, r.offset);
        EXPECT_EQ(border->get_type_name(), "PseudoBorder");
        for (PropertyId id : {PropertyId::border_top_width, PropertyId::border_right_width,
                              PropertyId::border_bottom_width, PropertyId::border_left_width}) {
            EXPECT_FLOAT_EQ(dp(border, id), r.border);
        }
        for (PropertyId id : {PropertyId::top, PropertyId::right, PropertyId::bottom, PropertyId::left}) {
            EXPECT_FLOAT_EQ(dp(border, id), r.inset);
        }
        vorezadi::Style expected{vorezadi::no_resource};
        expected.set_position(vorezadi::Position::Absolute);
        expected.set_pointer_events(vorezadi::PointerEvents::None);
        EXPECT_EQ(*local(border, PropertyId::position), expected.get_properties().at(PropertyId::position));
        EXPECT_EQ(*local(border, PropertyId::pointer_events), expected.get_properties().at(PropertyId::pointer_events));
    }
    // Focus borders: twice the border width, at a gap of twice it, four times when wide.
    auto* narrow = create_element<vorezadi::FocusBorder>(root, false);
    auto* wide = create_element<vorezadi::FocusBorder>(root, true);
    EXPECT_FLOAT_EQ(dp(narrow, PropertyId::border_top_width), 2 * b);
    EXPECT_FLOAT_EQ(dp(narrow, PropertyId::left), -4 * b);
    EXPECT_FLOAT_EQ(dp(wide, PropertyId::left), -6 * b);
    EXPECT_EQ(colour(wide, PropertyId::border_top_color), themed(theme::color::PrimaryL, 0));
}

TEST_F(UiWidgets, EachFocusBorderSurroundsItsOwnWidget) {
    // Inside an absolutely placed box, so a ring placed against any other ancestor would show.
    auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                    vorezadi::JustifyContent::FlexStart, 0u);
    box->set_position(vorezadi::Position::Absolute);
    box->set_left(50, Unit::Px);
    box->set_top(40, Unit::Px);
    box->set_width(300, Unit::Px);
    box->set_height(400, Unit::Px);
    box->set_padding(20, Unit::Px);
    Element* widgets[] = {
        create_element<Button>(box, std::string("B"), ButtonStyle::Primary, ButtonSize::Medium),
        create_element<IconButton>(box, std::string("icons/X.svg"), ButtonStyle::Primary, IconButtonSize::Medium),
        create_element<PillButton>(box, std::string("P"), std::string(), ButtonStyle::Primary, PillButtonSize::Small),
    };
    settle();
    // Offsets count from the widget's padding box: its border width in, then the ring's width and gap out.
    const float gap = 6 * b - b;
    for (Element* widget : widgets) {
        SCOPED_TRACE(widget->get_type_name());
        const Element* ring = children_of_type(widget, "FocusBorder").at(0);
        EXPECT_NEAR(ring->get_absolute_left(), widget->get_absolute_left() - gap, 0.01);
        EXPECT_NEAR(ring->get_absolute_top(), widget->get_absolute_top() - gap, 0.01);
    }
}

TEST_F(UiWidgets, TheFocusBorderPulsesOnTheUiClockWhileItsButtonHasFocus) {
    Button* button = create_element<Button>(root, std::string("B"), ButtonStyle::Primary, ButtonSize::Medium);
    Element* ring = children_of_type(button, "FocusBorder").at(0);
    const Color clear = themed(theme::color::PrimaryL, 0);
    // 9.75 s: thirteen whole periods, so each instant below starts a period or halves one.
    const auto start = std::chrono::nanoseconds(9750ms);
    now_ns = start.count();
    settle();
    EXPECT_EQ(colour(ring, PropertyId::border_top_color), clear);
    ASSERT_TRUE(button->focus());
    // Nothing changes until the next update.
    EXPECT_EQ(colour(ring, PropertyId::border_top_color), clear);
    const struct {
        std::chrono::milliseconds at;
        theme::color expected;
    } instants[] = {{0ms, theme::color::SecondaryL}, {375ms, theme::color::Secondary}, {750ms, theme::color::SecondaryL}};
    for (const auto& i : instants) {
        SCOPED_TRACE(i.at.count());
        now_ns = (start + i.at).count();
        context.process_updates();
        const Color want = vorezadi::get_pulse_color(vorezadi::focus_pulse_period_ms);
        EXPECT_EQ(want, themed(i.expected));
        EXPECT_EQ(colour(ring, PropertyId::border_top_color), want);
        EXPECT_EQ(colour(ring, PropertyId::border_left_color), want);
    }
    button->blur();
    context.process_updates();
    EXPECT_EQ(colour(ring, PropertyId::border_top_color), clear);
    // It keeps following: focused again, pulsing again at the next update.
    ASSERT_TRUE(button->focus());
    context.process_updates();
    EXPECT_EQ(colour(ring, PropertyId::border_top_color), vorezadi::get_pulse_color(vorezadi::focus_pulse_period_ms));
}

// The same widgets drawn through the engine's recording render interface, with the UI's fonts
// and the assets folder as the documents' base.
class UiWidgetsDrawn : public vorezadi_test::UiDocumentTest<UiWidgetsDrawn> {
protected:
    static void SetUpTestSuite() {
        recording = new uikit::testing::RecordingRenderInterface;
        world = new vorezadi_test::UiWorld(recording);
        const std::string assets = DWG_ASSETS_DIR;
        ASSERT_TRUE(uikit::load_font_face(world->engine, assets + "/LatoLatin-Regular.ttf", false,
                                          uikit::font_weight_automatic, "LatoLatin"));
        ASSERT_TRUE(uikit::load_font_face(world->engine, assets + "/LatoLatin-Bold.ttf", false,
                                          uikit::font_weight_automatic, "LatoLatin"));
    }
    static void TearDownTestSuite() {
        UiDocumentTest::TearDownTestSuite();
        delete recording;
        recording = nullptr;
    }
    void SetUp() override {
        UiDocumentTest::SetUp();
        document->set_source(std::string(DWG_ASSETS_DIR) + "/");
        root->set_font_family("LatoLatin");
        recording->clear_calls();
        // The recording outlives each case: textures an earlier case made (a glyph atlas) are not ours.
        for (const auto& [handle, texture] : recording->textures) {
            earlier.insert(handle);
        }
    }
    void draw() {
        settle();
        recording->clear_calls();
        uikit::render(*world->context);
    }
    // The vertex colours of the textured batches drawn from a generated (SVG) texture.
    std::vector<Color> svg_tints() const {
        std::vector<Color> tints;
        for (const auto& call : recording->of_kind(uikit::testing::RecordedCall::Kind::geometry)) {
            if (call.texture != 0 && generated.contains(call.texture)) {
                tints.push_back(call.vertices.at(0).colour);
            }
        }
        return tints;
    }
    static inline uikit::testing::RecordingRenderInterface* recording = nullptr;
    std::set<uikit::TextureHandle> generated;
    std::set<uikit::TextureHandle> earlier;
};

TEST_F(UiWidgetsDrawn, AnIconButtonsIconIsDrawnInThePartsColours) {
    IconButton* button =
        create_element<IconButton>(root, std::string("icons/X.svg"), ButtonStyle::Primary, IconButtonSize::Medium);
    settle();
    recording->clear_calls();
    uikit::render(*world->context);
    for (const auto& [handle, texture] : recording->textures) {
        if (!earlier.contains(handle)) {
            generated.insert(handle);
        }
    }
    // The icon: one quad, generated at the 32 dp width it was given.
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(recording->textures.at(*generated.begin()).size.x, 32);
    ASSERT_EQ(svg_tints(), (std::vector<Color>{themed(theme::color::TextDim)}));
    button->handle_event({EventType::Focus, vorezadi::EventFocus{true}});
    draw();
    EXPECT_EQ(svg_tints(), (std::vector<Color>{themed(theme::color::Text)}));
    button->handle_event({EventType::Focus, vorezadi::EventFocus{false}});
    button->set_enabled(false);
    draw();
    // Disabled: dim, at half opacity.
    Color half = themed(theme::color::TextDim);
    half.a = static_cast<uint8_t>(half.a / 2);
    ASSERT_EQ(svg_tints().size(), 1u);
    EXPECT_EQ(svg_tints()[0].r, half.r);
    EXPECT_NEAR(svg_tints()[0].a, half.a, 1);
}

TEST_F(UiWidgetsDrawn, LabelTextShowsAfterTheNextUpdateAndLiterally) {
    Label* label = create_element<Label>(root, std::string("<b>&\"x\"\nline2"), LabelStyle::Normal);
    world->context->update();
    EXPECT_EQ(label->get_base()->child_count(), 0);
    draw();
    // The text, a line break, the second line: the markup characters are text, not tags.
    uikit::Element& base = *label->get_base();
    ASSERT_EQ(base.child_count(), 3);
    ASSERT_TRUE(base.child(0)->is_text());
    EXPECT_EQ(static_cast<uikit::TextElement*>(base.child(0))->text(), "<b>&\"x\"");
    EXPECT_EQ(base.child(1)->tag(), "br");
    EXPECT_EQ(static_cast<uikit::TextElement*>(base.child(2))->text(), "line2");
    // Drawn: twelve glyphs on two lines.
    int glyphs = 0;
    float highest = 1e9f;
    float lowest = -1e9f;
    for (const auto& call : recording->of_kind(uikit::testing::RecordedCall::Kind::geometry)) {
        if (call.texture == 0) {
            continue;
        }
        glyphs += int(call.vertices.size()) / 4;
        for (std::size_t v = 0; v < call.vertices.size(); v += 4) {
            const float top = call.vertices[v].position.y + call.translation.y;
            highest = std::min(highest, top);
            lowest = std::max(lowest, top);
        }
    }
    EXPECT_EQ(glyphs, 12);
    // Line height 20 dp: the second line's glyphs start a line below the first's.
    EXPECT_GE(lowest - highest, 15.0f);
}

} // namespace

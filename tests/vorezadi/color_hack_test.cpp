#include "ui_context_world.hpp"

#include <vorezadi/color_hack.hpp>
#include <vorezadi/theme.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using uikit::Colour;
using uikit::Property;
using uikit::PropertyId;
namespace theme = vorezadi::theme;

std::optional<Colour> parse(const uikit::PropertyParser& parser, const std::string& value) {
    Property property = Property::make_keyword(7);
    if (!parser.ParseValue(property, value, {})) {
        EXPECT_EQ(property, Property::make_keyword(7)) << "a rejected value changed the property";
        return std::nullopt;
    }
    EXPECT_EQ(property.unit, uikit::Unit::colour);
    return property.colour;
}

TEST(ColorHack, ValuesTable) {
    const vorezadi::PropertyParserColorHack parser;
    const struct {
        const char* value;
        std::optional<Colour> expected;
    } cases[] = {
        {"#F80", Colour{255, 136, 0, 255}},
        {"#ff8800", Colour{255, 136, 0, 255}},
        {"#f808", Colour{255, 136, 0, 136}},
        {"#12345678", Colour{0x12, 0x34, 0x56, 0x78}},
        {"#12345", std::nullopt},
        {"#ggg", std::nullopt},
        {"", std::nullopt},
        {"rgb(255, 0, 0)", Colour{255, 0, 0, 255}},
        {"rgba(255, 0, 0, 0.5)", Colour{255, 0, 0, 127}},
        {"rgba(10, 20, 30, 1)", Colour{10, 20, 30, 255}},
        {"rgba(10, 20, 30, 128)", Colour{10, 20, 30, 255}},
        {"rgb(100%, 50%, 0)", Colour{255, 127, 0, 255}},
        {"rgba(0, 0, 0, 50%)", Colour{0, 0, 0, 127}},
        {"rgb(300, -4, 7)", Colour{255, 0, 7, 255}},
        {"rgba(1, 2, 3)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1, 2, 3, 4)", std::nullopt},
        {"rgb 1, 2, 3", std::nullopt},
        {"RGB(1, 2, 3)", std::nullopt},
        {"Primary", Colour{29, 93, 226, 255}},
        {"PRIMARY", Colour{29, 93, 226, 255}},
        {"primary", Colour{29, 93, 226, 255}},
        {"primarya50", Colour{29, 93, 226, 128}},
        {"a", Colour{51, 51, 255, 255}},
        {"transparent", Colour{0, 0, 0, 0}},
        {"whitesmoke", Colour{245, 245, 245, 255}},
        {"Teal", Colour{0, 128, 128, 255}},
        {"nocolour", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parse(parser, c.value), c.expected);
    }
}

TEST(ColorHack, AgreesWithTheEngineParserWhereBothReadTheSameForms) {
    const vorezadi::PropertyParserColorHack ours;
    const uikit::ColourParser engine;
    for (const char* value : {"#F80", "#ff8800", "#f808", "#12345678", "#12345", "#ggg", "rgb(255, 0, 0)",
                              "rgb(1, 2, 300)", "rgba(10, 20, 30, 1)", "rgb(1, 2)", "black", "silver", "gray", "grey",
                              "white", "maroon", "red", "orange", "purple", "fuchsia", "green", "lime", "olive",
                              "yellow", "navy", "blue", "teal", "aqua", "transparent", "whitesmoke"}) {
        SCOPED_TRACE(value);
        const std::optional<Colour> expected = parse(engine, value);
        EXPECT_EQ(parse(ours, value), expected);
    }
    // The intended differences: theme names; percentages and alpha truncated, not rounded; the
    // functional form only in lower case and with exactly the items its name asks for.
    for (const char* value : {"Primary", "rgba(255, 0, 0, 0.5)", "rgb(100%, 50%, 0)", "RGB(1, 2, 3)", "rgba(1, 2, 3)"}) {
        SCOPED_TRACE(value);
        EXPECT_NE(parse(ours, value), parse(engine, value));
    }
}

TEST(ColorHack, InstalledParserReadsThemeNamesInDocuments) {
    vorezadi_test::UiWorld world;
    vorezadi::apply_color_hack(world.engine);
    uikit::Document* document = world.context->load_document_from_memory(
        "<rml><head><style>#d { color: successA50; background-color: rgba(0, 0, 0, 0.5); }</style></head>"
        "<body><div id=\"d\"/></body></rml>");
    ASSERT_NE(document, nullptr);
    uikit::update_style(*document);
    const uikit::Element* div = document->element_by_id("d");
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(uikit::computed_property(*div, PropertyId::color), Property::make_colour({0x28, 0xEE, 0x20, 0x80}));
    EXPECT_EQ(uikit::computed_property(*div, PropertyId::background_color), Property::make_colour({0, 0, 0, 127}));
    EXPECT_EQ(world.system.diagnostics, "");
    document->close();
}

class ColourElements : public testing::Test {
protected:
    void SetUp() override {
        vorezadi::register_custom_elements(world.engine);
        vorezadi::apply_color_hack(world.engine);
    }
    uikit::Document* load(const std::string& inner) {
        uikit::Document* document = world.context->load_document_from_memory(
            "<rml><head><style>body { color: #010203; }</style></head><body><p>" + inner + "</p></body></rml>");
        EXPECT_NE(document, nullptr);
        return document;
    }
    vorezadi_test::UiWorld world;
};

TEST_F(ColourElements, EachNamedAttributeColoursTheText) {
    const struct {
        const char* attribute;
        theme::color colour;
    } cases[] = {
        {"primary", theme::color::Primary}, {"secondary", theme::color::Secondary}, {"warning", theme::color::Warning},
        {"danger", theme::color::Danger},   {"success", theme::color::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        uikit::Document* document = load(std::string("<recomp-color id=\"c\" ") + c.attribute + "=\"anything\">x</recomp-color>");
        ASSERT_NE(document, nullptr);
        uikit::Element* element = document->element_by_id("c");
        ASSERT_NE(element, nullptr);
        EXPECT_NE(dynamic_cast<vorezadi::ElementColor*>(element), nullptr);
        const Property* colour = uikit::local_property(*element, PropertyId::color);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(*colour, Property::make_colour(theme::get_theme_color(c.colour)));
        uikit::update_style(*document);
        EXPECT_EQ(uikit::computed_property(*element, PropertyId::color).colour, theme::get_theme_color(c.colour));
        EXPECT_EQ(uikit::computed_property(*element, PropertyId::display).keyword, 2); // inline
        document->close();
    }
    EXPECT_EQ(theme::get_theme_color(theme::color::Danger), (Colour{255, 53, 31, 255}));
}

TEST_F(ColourElements, OtherNamesChangeNothingAndARemovalColoursAgain) {
    uikit::Document* document = load("<recomp-color id=\"c\" info>x</recomp-color>");
    ASSERT_NE(document, nullptr);
    uikit::Element* element = document->element_by_id("c");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(uikit::local_property(*element, PropertyId::color), nullptr);
    uikit::update_style(*document);
    EXPECT_EQ(uikit::computed_property(*element, PropertyId::color).colour, (Colour{1, 2, 3, 255}));

    element->set_attribute("primary", "");
    uikit::set_property(*element, PropertyId::color, Property::make_colour({9, 9, 9, 255}));
    ASSERT_TRUE(element->remove_attribute("primary"));
    const Property* colour = uikit::local_property(*element, PropertyId::color);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(*colour, Property::make_colour(theme::get_theme_color(theme::color::Primary)));
    document->close();
}

TEST_F(ColourElements, CustomElementsAreMadeThroughTheirInstancer) {
    uikit::Document* document = load("");
    ASSERT_NE(document, nullptr);
    uikit::ElementInstancer* instancer = vorezadi::get_custom_element_instancer("recomp-color");
    ASSERT_NE(instancer, nullptr);
    EXPECT_EQ(world.engine.element_instancer("recomp-color"), instancer);
    EXPECT_EQ(vorezadi::get_custom_element_instancer("recomp-colour"), nullptr);
    uikit::ElementPtr made = vorezadi::create_custom_element(document, "recomp-color");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->instancer(), instancer);
    EXPECT_NE(dynamic_cast<vorezadi::ElementColor*>(made.get()), nullptr);
    EXPECT_EQ(made->tag(), "recomp-color");
    EXPECT_THROW(vorezadi::create_custom_element(document, "div"), std::invalid_argument);
    made.reset();
    document->close();
}

} // namespace

#include "recording_system.hpp"

#include "uikit/uikit.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using uikit::Property;
using uikit::PropertyId;
using uikit_test::EngineFixture;

TEST(Style, KeywordListsInTheirFixedOrder) {
    const uikit::PropertyRegistry registry;
    struct Case {
        const char* property;
        std::vector<std::string_view> keywords;
    };
    const Case cases[] = {
        {"display", {"none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table",
                     "inline-table", "table-row", "table-row-group", "table-column", "table-column-group",
                     "table-cell"}},
        {"position", {"static", "relative", "absolute", "fixed"}},
        {"overflow-x", {"visible", "hidden", "auto", "scroll"}},
        {"overflow-y", {"visible", "hidden", "auto", "scroll"}},
        {"flex-direction", {"row", "row-reverse", "column", "column-reverse"}},
        {"flex-wrap", {"nowrap", "wrap", "wrap-reverse"}},
        {"align-items", {"flex-start", "flex-end", "center", "baseline", "stretch"}},
        {"justify-content", {"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"}},
        {"text-align", {"left", "right", "center", "justify"}},
        {"white-space", {"normal", "pre", "nowrap", "pre-wrap", "pre-line"}},
        {"text-transform", {"none", "capitalize", "uppercase", "lowercase"}},
        {"visibility", {"visible", "hidden"}},
        {"pointer-events", {"none", "auto"}},
        {"font-style", {"normal", "italic"}},
        {"drag", {"none", "drag", "drag-drop", "block", "clone"}},
        {"tab-index", {"none", "auto"}},
        {"focus", {"none", "auto"}},
        {"nav-up", {"none", "auto", "horizontal", "vertical"}},
        {"nav-left", {"none", "auto", "horizontal", "vertical"}},
        {"box-sizing", {"content-box", "border-box"}},
        // `auto` is keyword 0 of these.
        {"margin-left", {"auto"}},
        {"width", {"auto"}},
        {"height", {"auto"}},
        {"flex-basis", {"auto"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const uikit::PropertyDefinition* d = registry.find(c.property);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->keywords, c.keywords);
        for (std::size_t k = 0; k < c.keywords.size(); ++k) {
            Property p;
            ASSERT_TRUE(registry.parse(d->id, std::string(c.keywords[k]), p)) << c.keywords[k];
            EXPECT_EQ(p, Property::make_keyword(static_cast<int>(k)));
        }
        Property p;
        // Anything else is refused, except by the properties that also take a string.
        EXPECT_EQ(registry.parse(d->id, "no-such-keyword", p), d->string);
    }
}

TEST(Style, ValuesOfEachKind) {
    const uikit::PropertyRegistry registry;
    struct Case {
        const char* property;
        const char* value;
        bool ok;
        Property expected;
    };
    const Case cases[] = {
        {"font-weight", "normal", true, Property::make_number(400)},
        {"font-weight", "bold", true, Property::make_number(700)},
        {"font-weight", "550", true, Property::make_number(550)},
        {"font-weight", "0", false, {}},
        {"font-weight", "heavy", false, {}},
        {"margin-top", "12px", true, Property::px(12)},
        {"margin-top", "-1.5dp", true, Property::dp(-1.5f)},
        {"margin-top", "50%", true, Property::percent(50)},
        {"margin-top", "0", true, Property::px(0)},
        {"margin-top", "3", false, {}},
        {"margin-top", "3em", false, {}},
        {"MARGIN-TOP", ".5PX", true, Property::px(0.5f)},
        {"opacity", "0.25", true, Property::make_number(0.25f)},
        {"opacity", "25%", false, {}},
        {"line-height", "1.5", true, Property::make_number(1.5f)},
        {"line-height", "28dp", true, Property::dp(28)},
        {"cursor", "pointer", true, Property::make_string("pointer")},
        {"font-family", "\"LatoLatin\"", true, Property::make_string("LatoLatin")},
        {"nav-down", "#next-row", true, Property::make_string("#next-row")},
        {"nav-down", "horizontal", true, Property::make_keyword(2)},
        {"border-top-width", "10%", false, {}},
        {"color", "#f80", true, Property::make_colour({255, 136, 0, 255})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + ": " + c.value);
        Property p;
        const PropertyId id = registry.id_of(c.property);
        ASSERT_NE(id, PropertyId::invalid);
        EXPECT_EQ(registry.parse(id, c.value, p), c.ok);
        if (c.ok) {
            EXPECT_EQ(p, c.expected);
        }
    }
    // Id 0 is no property and is ignored.
    Property p;
    EXPECT_EQ(registry.find("no-such-property"), nullptr);
    EXPECT_EQ(registry.id_of(""), PropertyId::invalid);
    EXPECT_FALSE(registry.parse(PropertyId::invalid, "1px", p));
    EngineFixture f;
    uikit::set_property(*f.document, PropertyId::invalid, Property::px(3));
    EXPECT_EQ(uikit::local_property(*f.document, PropertyId::invalid), nullptr);
    // Values compare by value and unit.
    EXPECT_NE(Property::px(1), Property::dp(1));
    EXPECT_NE(Property::make_keyword(1), Property::make_number(1));
    EXPECT_EQ(Property::make_keyword(1), Property::make_keyword(1));
}

TEST(Style, TransformPrimitivesReadAndRebuild) {
    const uikit::PropertyRegistry registry;
    Property p;
    ASSERT_TRUE(registry.parse(PropertyId::transform, "translate(-50%, -50%) rotate(90deg) scale(2) translateY(4dp)", p));
    ASSERT_EQ(p.unit, uikit::Unit::transform);
    ASSERT_EQ(p.transform.size(), 4u);
    using Kind = uikit::TransformPrimitive::Kind;
    EXPECT_EQ(p.transform[0], (uikit::TransformPrimitive{Kind::translate, -50, -50, uikit::Unit::percent, uikit::Unit::percent}));
    EXPECT_EQ(p.transform[1].kind, Kind::rotate);
    EXPECT_NEAR(p.transform[1].x, 3.14159265f / 2, 1e-6);
    EXPECT_EQ(p.transform[2], (uikit::TransformPrimitive{Kind::scale, 2, 2, uikit::Unit::number, uikit::Unit::number}));
    EXPECT_EQ(p.transform[3], (uikit::TransformPrimitive{Kind::translate, 0, 4, uikit::Unit::px, uikit::Unit::dp}));
    // A caller rebuilds the list with one primitive replaced.
    std::vector<uikit::TransformPrimitive> rebuilt = p.transform;
    rebuilt[2].x = 3;
    const Property changed = Property::make_transform(rebuilt);
    EXPECT_NE(changed, p);
    rebuilt[2].x = 2;
    EXPECT_EQ(Property::make_transform(rebuilt), p);
    EXPECT_TRUE(registry.parse(PropertyId::transform, "none", p));
    EXPECT_EQ(p, Property::make_keyword(0));
    for (const char* bad : {"translate()", "rotate(1px)", "skew(10deg)", "scale(2px)", "translate(1em)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(registry.parse(PropertyId::transform, bad, p));
    }
}

TEST(Style, DefaultColourParser) {
    const uikit::ColourParser parser;
    struct Case {
        const char* value;
        bool ok;
        uikit::Colour colour;
    };
    const Case cases[] = {
        {"#F80", true, {255, 136, 0, 255}},       {"#ff8800", true, {255, 136, 0, 255}},
        {"#f808", true, {255, 136, 0, 136}},      {"#11223344", true, {17, 34, 51, 68}},
        {"#12345", false, {}},                    {"#ggg", false, {}},
        {"rgb(255, 0, 0)", true, {255, 0, 0, 255}}, {"rgba(255, 0, 0, 0.5)", true, {255, 0, 0, 128}},
        {"rgba(10, 20, 30, 1)", true, {10, 20, 30, 255}}, {"rgb(100%, 50%, 0)", true, {255, 128, 0, 255}},
        {"rgb(300, -4, 7.6)", true, {255, 0, 8, 255}}, {"rgba(1, 2, 3, 40%)", true, {1, 2, 3, 102}},
        {"rgb(1, 2)", false, {}},                 {"rgb(1, 2, 3", false, {}},
        {"rgb(a, b, c)", false, {}},              {"RGB(1, 2, 3)", true, {1, 2, 3, 255}},
        {"Red", true, {255, 0, 0, 255}},          {"transparent", true, {0, 0, 0, 0}},
        {"whitesmoke", true, {245, 245, 245, 255}}, {"grey", true, {128, 128, 128, 255}},
        {"notacolour", false, {}},                {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Property p = Property::px(7);
        EXPECT_EQ(parser.ParseValue(p, c.value, {}), c.ok);
        EXPECT_EQ(p, c.ok ? Property::make_colour(c.colour) : Property::px(7)); // untouched on failure
    }
}

// A theme-aware parser as the UI installs: its names first, then the default forms.
class ThemeColours final : public uikit::PropertyParser {
public:
    bool ParseValue(Property& property, const std::string& value, const uikit::ParameterMap& parameters) const override {
        if (value == "Text") {
            property = Property::make_colour({242, 242, 242, 255});
            return true;
        }
        if (value == "PrimaryL") {
            property = Property::make_colour({100, 150, 250, 255});
            return true;
        }
        return uikit::ColourParser().ParseValue(property, value, parameters);
    }
};

TEST(Style, OneReplaceableColourParserServesEveryColourProperty) {
    uikit::PropertyRegistry registry;
    Property p;
    EXPECT_FALSE(registry.parse(PropertyId::color, "Text", p));
    registry.set_colour_parser(std::make_unique<ThemeColours>());
    for (PropertyId id : {PropertyId::color, PropertyId::background_color, PropertyId::image_color,
                          PropertyId::border_top_color, PropertyId::border_right_color,
                          PropertyId::border_bottom_color, PropertyId::border_left_color}) {
        SCOPED_TRACE(static_cast<int>(id));
        ASSERT_TRUE(registry.parse(id, "Text", p));
        EXPECT_EQ(p, Property::make_colour({242, 242, 242, 255}));
    }
    std::vector<std::pair<PropertyId, Property>> out;
    bool known = false;
    ASSERT_TRUE(registry.parse_declaration("background", "PrimaryL", out, known));
    EXPECT_EQ(out, (std::vector<std::pair<PropertyId, Property>>{
                       {PropertyId::background_color, Property::make_colour({100, 150, 250, 255})}}));
    registry.set_colour_parser(nullptr);
    EXPECT_FALSE(registry.parse(PropertyId::color, "Text", p));
}

std::string base_sheet_text() {
    return dwg::test::read_file_text(std::string(DWG_UIKIT_TEST_DIR) + "/fixtures/base_styles.rcss");
}

TEST(Style, TheBaseSheetReadsWithoutADiagnostic) {
    uikit::PropertyRegistry registry;
    registry.set_colour_parser(std::make_unique<ThemeColours>());
    std::vector<uikit::Diagnostic> diagnostics;
    const uikit::StyleSheet sheet = uikit::parse_style_sheet(base_sheet_text(), "base styles", registry, diagnostics);
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.size() << " " << (diagnostics.empty() ? "" : diagnostics[0].message);
    ASSERT_EQ(sheet.rules.size(), 22u);
    // `*, *:before, *:after`: the pseudo-element selectors go quietly.
    EXPECT_EQ(sheet.rules[1].selectors.size(), 1u);
    // `input.radio { flex: 0 }` is 0 1 0%.
    const auto& radio = sheet.rules[8].declarations;
    ASSERT_GE(radio.size(), 3u);
    EXPECT_EQ(radio[0], (std::pair{PropertyId::flex_grow, Property::make_number(0)}));
    EXPECT_EQ(radio[1], (std::pair{PropertyId::flex_shrink, Property::make_number(1)}));
    EXPECT_EQ(radio[2], (std::pair{PropertyId::flex_basis, Property::percent(0)}));
}

TEST(Style, ScrollbarPartsFromTheBaseSheet) {
    EngineFixture f;
    uikit::style_module(f.engine).registry().set_colour_parser(std::make_unique<ThemeColours>());
    std::vector<uikit::Diagnostic> diagnostics;
    auto container = std::make_shared<uikit::StyleSheetContainer>();
    container->sheets.push_back(std::make_shared<const uikit::StyleSheet>(uikit::parse_style_sheet(
        base_sheet_text(), "base styles", uikit::style_module(f.engine).registry(), diagnostics)));
    uikit::set_style_sheet_container(*f.document, container);
    f.context->set_density_independent_pixel_ratio(1.5f);

    uikit::Element* box = f.document->append_child(f.engine.instance_element(f.document, "div"));
    uikit::Element* bar = box->append_child(f.engine.instance_element(box, "scrollbarvertical"), false);
    uikit::Element* track = bar->append_child(f.engine.instance_element(bar, "slidertrack"), false);
    uikit::Element* slider = bar->append_child(f.engine.instance_element(bar, "sliderbar"), false);
    uikit::Element* arrow = bar->append_child(f.engine.instance_element(bar, "sliderarrowdec"), false);

    struct Step {
        bool hover;
        bool active;
        float opacity;
    };
    for (const Step& step : {Step{false, false, 0.1f}, Step{true, false, 0.2f}, Step{true, true, 0.3f},
                             Step{false, true, 0.3f}, Step{false, false, 0.1f}}) {
        SCOPED_TRACE(std::to_string(step.hover) + std::to_string(step.active));
        uikit::set_pseudo_class(*slider, uikit::PseudoClass::hover, step.hover);
        uikit::set_pseudo_class(*slider, uikit::PseudoClass::active, step.active);
        uikit::restyle(*f.document);
        EXPECT_EQ(uikit::computed_property(*slider, PropertyId::opacity), Property::make_number(step.opacity));
    }
    // 12dp at a ratio of 1.5.
    EXPECT_EQ(uikit::computed_property(*bar, PropertyId::width), Property::px(18));
    EXPECT_EQ(uikit::computed_property(*track, PropertyId::width), Property::px(18));
    EXPECT_EQ(uikit::computed_property(*slider, PropertyId::width), Property::px(18));
    EXPECT_EQ(uikit::computed_property(*slider, PropertyId::border_top_left_radius), Property::px(7.5f));
    EXPECT_EQ(uikit::computed_property(*slider, PropertyId::background_color),
              Property::make_colour({100, 150, 250, 255}));
    EXPECT_EQ(uikit::computed_property(*track, PropertyId::opacity), Property::make_number(0.05f));
    EXPECT_EQ(uikit::computed_property(*arrow, PropertyId::width), Property::px(0));
    EXPECT_EQ(uikit::computed_property(*box, PropertyId::display), Property::make_keyword(1));
    EXPECT_EQ(uikit::computed_property(*box, PropertyId::box_sizing), Property::make_keyword(1));
    EXPECT_EQ(uikit::computed_property(*f.document, PropertyId::font_size), Property::px(30));
    EXPECT_EQ(uikit::computed_property(*box, PropertyId::font_family), Property::make_string("LatoLatin"));
    EXPECT_EQ(uikit::computed_property(*box, PropertyId::color), Property::make_colour({242, 242, 242, 255}));
}

// Cascade cases: a sheet, a document, and computed values of elements by id.
struct CascadeCase {
    const char* name;
    const char* sheet;
    const char* markup;
    const char* element_id;
    const char* property;
    Property expected;
};

TEST(Style, CascadeCases) {
    const CascadeCase cases[] = {
        {"id beats class beats type whatever the order", "#x { color: red } .c { color: green } p { color: blue }",
         "<p id=\"x\" class=\"c\">t</p>", "x", "color", Property::make_colour({255, 0, 0, 255})},
        {"class beats type", "p.c { color: green } .c { color: blue } p { color: red }",
         "<p id=\"x\" class=\"c\">t</p>", "x", "color", Property::make_colour({0, 128, 0, 255})},
        {"later rule wins at equal specificity", ".a { width: 10px } .b { width: 20px }",
         "<div id=\"x\" class=\"b a\"/>", "x", "width", Property::px(20)},
        {"the higher-specificity selector of a list counts", "#x, div { width: 10px } .c { width: 20px }",
         "<div id=\"x\" class=\"c\"/>", "x", "width", Property::px(10)},
        {"colour inherits", "div { color: #102030 }", "<div><span id=\"x\">t</span></div>", "x", "color",
         Property::make_colour({16, 32, 48, 255})},
        {"margin does not inherit", "div { margin-left: 5px }", "<div><span id=\"x\">t</span></div>", "x",
         "margin-left", Property::px(0)},
        {"elements start inline", "", "<div id=\"x\"/>", "x", "display", Property::make_keyword(2)},
        {"margin shorthand, two values", "#x { margin: 1px 2px }", "<div id=\"x\"/>", "x", "margin-left",
         Property::px(2)},
        {"margin shorthand, three values", "#x { margin: 1px 2px 3px }", "<div id=\"x\"/>", "x", "margin-bottom",
         Property::px(3)},
        {"padding shorthand, four values", "#x { padding: 1px 2px 3px 4px }", "<div id=\"x\"/>", "x",
         "padding-left", Property::px(4)},
        {"border shorthand width", "#x { border: 2px solid red }", "<div id=\"x\"/>", "x", "border-left-width",
         Property::px(2)},
        {"border shorthand colour", "#x { border: 2px solid red }", "<div id=\"x\"/>", "x", "border-top-color",
         Property::make_colour({255, 0, 0, 255})},
        {"unset border colour follows colour", "#x { color: lime }", "<div id=\"x\"/>", "x", "border-top-color",
         Property::make_colour({0, 255, 0, 255})},
        {"border-radius four values", "#x { border-radius: 1px 2px 3px 4px }", "<div id=\"x\"/>", "x",
         "border-bottom-left-radius", Property::px(4)},
        {"flex shorthand basis", "#x { flex: 2 }", "<div id=\"x\"/>", "x", "flex-basis", Property::percent(0)},
        {"flex none", "#x { flex: none }", "<div id=\"x\"/>", "x", "flex-shrink", Property::make_number(0)},
        {"gap two values", "#x { gap: 3px 4px }", "<div id=\"x\"/>", "x", "column-gap", Property::px(4)},
        {"overflow one value", "#x { overflow: auto }", "<div id=\"x\"/>", "x", "overflow-y",
         Property::make_keyword(2)},
        {":not excludes", "p:not(.skip) { width: 1px }", "<p id=\"x\" class=\"skip\"/>", "x", "width",
         Property::make_keyword(0)},
        {":not includes", "p:not(.skip) { width: 1px }", "<p id=\"x\"/>", "x", "width", Property::px(1)},
        {"attribute presence", "[primary] { width: 1px }", "<recomp-color id=\"x\" primary/>", "x", "width",
         Property::px(1)},
        {"attribute value", "input[type=checkbox] { width: 2px }", "<input id=\"x\" type=\"checkbox\"/>", "x",
         "width", Property::px(2)},
        {"input takes the class its type names", "input.checkbox { width: 3px }",
         "<input id=\"x\" type=\"checkbox\"/>", "x", "width", Property::px(3)},
        {"input without a type is text", "input.text { width: 4px }", "<input id=\"x\"/>", "x", "width",
         Property::px(4)},
        {":disabled matches the attribute", "div:disabled { width: 5px }", "<div id=\"x\" disabled/>", "x",
         "width", Property::px(5)},
        {"child combinator", "div > span { width: 6px }", "<div><p><span id=\"x\"/></p></div>", "x", "width",
         Property::make_keyword(0)},
        {"descendant combinator", "div span { width: 6px }", "<div><p><span id=\"x\"/></p></div>", "x", "width",
         Property::px(6)},
        {"the root is a block", "", "", "", "display", Property::make_keyword(1)},
        {"root matches body", "body { width: 50% }", "", "", "width", Property::percent(50)},
        {"percent font size from the parent", "div { font-size: 20px } span { font-size: 150% }",
         "<div><span id=\"x\"/></div>", "x", "font-size", Property::px(30)},
    };
    for (const CascadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        uikit::Document* document = f.context->load_document_from_memory(
            std::string("<rml><head><style>") + c.sheet + "</style></head><body>" + c.markup + "</body></rml>",
            "case.rml");
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(f.system.diagnostics.empty()) << f.system.all();
        uikit::restyle(*document);
        const uikit::Element* element = *c.element_id ? document->element_by_id(c.element_id) : document;
        ASSERT_NE(element, nullptr);
        const PropertyId id = uikit::style_module(f.engine).registry().id_of(c.property);
        EXPECT_EQ(uikit::computed_property(*element, id), c.expected);
    }
}

TEST(Style, InlinePropertiesComeLast) {
    EngineFixture f;
    uikit::Document* document = f.context->load_document_from_memory(
        "<rml><head><style>#x { width: 10px }</style></head><body><div id=\"x\"/></body></rml>");
    uikit::Element* x = document->element_by_id("x");
    uikit::set_property(*x, PropertyId::width, Property::dp(4));
    f.context->set_density_independent_pixel_ratio(2.0f);
    uikit::restyle(*document);
    EXPECT_EQ(uikit::computed_property(*x, PropertyId::width), Property::px(8));
    ASSERT_NE(uikit::local_property(*x, PropertyId::width), nullptr);
    EXPECT_EQ(*uikit::local_property(*x, PropertyId::width), Property::dp(4));
    uikit::remove_property(*x, PropertyId::width);
    uikit::restyle(*document);
    EXPECT_EQ(uikit::computed_property(*x, PropertyId::width), Property::px(10));
    // States by name, as the UI asks for them.
    uikit::PseudoClass state{};
    ASSERT_TRUE(uikit::pseudo_class_from_name("hover", state));
    EXPECT_EQ(state, uikit::PseudoClass::hover);
    EXPECT_FALSE(uikit::pseudo_class_from_name("visited", state));
    uikit::set_pseudo_class(*x, state, true);
    EXPECT_TRUE(uikit::is_pseudo_class_set(*x, uikit::PseudoClass::hover));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*x, uikit::PseudoClass::active));
    x->set_attribute("disabled", "");
    EXPECT_TRUE(uikit::is_pseudo_class_set(*x, uikit::PseudoClass::disabled));
    // Classes set and cleared through the attribute.
    uikit::set_class(*x, "wide", true);
    uikit::set_class(*x, "big", true);
    uikit::set_class(*x, "wide", false);
    EXPECT_EQ(x->attribute_or("class", ""), "big");
    EXPECT_TRUE(uikit::is_class_set(*x, "big"));
    EXPECT_FALSE(uikit::is_class_set(*x, "wide"));
}

TEST(Style, BadSheetsKeepWhatIsGoodAndSayWhereTheRestWent) {
    const char* text =
        "p { width: 1px; colour: red; height: 2px }\n"      // line 1: unknown property
        "p { margin-left: banana; margin-right: 3px }\n"     // line 2: bad value
        "p:unknown { width: 9px }\n"                          // line 3: bad selector
        "p { padding-top: 4px !important; padding-left: 5px }\n" // line 4: !important
        "@media screen { p { width: 99px } }\n"               // line 5: @-rule
        "@import \"x.css\";\n"                                // line 6: @-rule
        "}\n"                                                 // line 7: stray brace
        "p { opacity: 0.5 }\n"                                // line 8: good
        "div { width: 6px\n";                                 // line 9: unclosed block
    const uikit::PropertyRegistry registry;
    std::vector<uikit::Diagnostic> diagnostics;
    const uikit::StyleSheet sheet = uikit::parse_style_sheet(text, "bad.rcss", registry, diagnostics);
    std::vector<int> lines;
    for (const uikit::Diagnostic& d : diagnostics) {
        lines.push_back(d.line);
        EXPECT_EQ(d.source, "bad.rcss");
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9}));
    ASSERT_EQ(sheet.rules.size(), 5u);
    EXPECT_EQ(sheet.rules[0].declarations,
              (std::vector<std::pair<PropertyId, Property>>{{PropertyId::width, Property::px(1)},
                                                             {PropertyId::height, Property::px(2)}}));
    EXPECT_EQ(sheet.rules[1].declarations,
              (std::vector<std::pair<PropertyId, Property>>{{PropertyId::margin_right, Property::px(3)}}));
    EXPECT_EQ(sheet.rules[2].declarations,
              (std::vector<std::pair<PropertyId, Property>>{{PropertyId::padding_left, Property::px(5)}}));
    EXPECT_EQ(sheet.rules[3].declarations,
              (std::vector<std::pair<PropertyId, Property>>{{PropertyId::opacity, Property::make_number(0.5f)}}));
    EXPECT_EQ(sheet.rules[4].declarations,
              (std::vector<std::pair<PropertyId, Property>>{{PropertyId::width, Property::px(6)}}));
}

TEST(Style, ContainersMergeAndCombineReceiverFirst) {
    const uikit::PropertyRegistry registry;
    std::vector<uikit::Diagnostic> diagnostics;
    auto sheet = [&](const char* text, const char* source) {
        return std::make_shared<const uikit::StyleSheet>(uikit::parse_style_sheet(text, source, registry, diagnostics));
    };
    uikit::StyleSheetContainer base;
    base.sheets = {sheet("p { width: 1px }", "base")};
    uikit::StyleSheetContainer app;
    app.sheets = {sheet("p { width: 2px } div { width: 3px }", "app")};
    const auto combined = base.combine(app);
    ASSERT_EQ(combined->sheets.size(), 2u);
    EXPECT_EQ(combined->sheets[0]->source, "base");
    EXPECT_EQ(combined->sheets[1]->source, "app");
    EXPECT_EQ(base.sheets.size(), 1u); // combining leaves the receiver alone
    base.merge(app);
    EXPECT_EQ(base.rule_count(), 3u);
    EXPECT_EQ(base.sheets[1]->source, "app");
    // The later sheet wins in the cascade.
    EngineFixture f;
    uikit::set_style_sheet_container(*f.document, combined);
    uikit::Element* p = f.document->append_child(f.engine.instance_element(f.document, "p"));
    uikit::restyle(*f.document);
    EXPECT_EQ(uikit::computed_property(*p, PropertyId::width), Property::px(2));
    EXPECT_EQ(uikit::style_sheet_container(*f.document), combined);
}

} // namespace

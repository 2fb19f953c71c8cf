#include "ui_context_world.hpp"

#include <vorezadi/color_hack.hpp>
#include <vorezadi/fonts.hpp>
#include <vorezadi/styling.hpp>
#include <vorezadi/theme.hpp>

#include <test_support/files.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using uikit::Property;
using uikit::PropertyId;
namespace theme = vorezadi::theme;

const char* const family = "LatoLatin";

uikit::StyleSheet parse_quietly(const std::string& text) {
    uikit::PropertyRegistry registry;
    registry.set_colour_parser(std::make_unique<vorezadi::PropertyParserColorHack>());
    std::vector<uikit::Diagnostic> diagnostics;
    uikit::StyleSheet sheet = uikit::parse_style_sheet(text, "sheet", registry, diagnostics);
    EXPECT_TRUE(diagnostics.empty()) << (diagnostics.empty() ? "" : diagnostics[0].message);
    return sheet;
}

TEST(Styling, TheComposedBaseMatchesTheEngineFixtureRuleForRule) {
    const std::string composed = vorezadi::compose_base_rcss(theme::get_typography_preset(theme::Typography::Body), family);
    const std::string fixture = dwg::test::read_file_text(std::string(DWG_UIKIT_FIXTURES) + "/base_styles.rcss");
    const uikit::StyleSheet ours = parse_quietly(composed);
    const uikit::StyleSheet theirs = parse_quietly(fixture);
    ASSERT_EQ(ours.rules.size(), 22u);
    ASSERT_EQ(ours.rules.size(), theirs.rules.size());
    for (std::size_t i = 0; i < ours.rules.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ours.rules[i].declarations, theirs.rules[i].declarations);
        ASSERT_EQ(ours.rules[i].selectors.size(), theirs.rules[i].selectors.size());
        for (std::size_t s = 0; s < ours.rules[i].selectors.size(); ++s) {
            const uikit::ComplexSelector& a = ours.rules[i].selectors[s];
            const uikit::ComplexSelector& b = theirs.rules[i].selectors[s];
            EXPECT_EQ(a.specificity, b.specificity);
            ASSERT_EQ(a.parts.size(), b.parts.size());
            for (std::size_t p = 0; p < a.parts.size(); ++p) {
                EXPECT_EQ(a.parts[p].tag, b.parts[p].tag);
                EXPECT_EQ(a.parts[p].classes, b.parts[p].classes);
                EXPECT_EQ(a.parts[p].pseudo_classes, b.parts[p].pseudo_classes);
            }
        }
    }
    // The body rule as the theme gives it.
    const auto& body = ours.rules[0].declarations;
    const std::vector<std::pair<PropertyId, Property>> expected_body{
        {PropertyId::width, Property::percent(100)},
        {PropertyId::height, Property::percent(100)},
        {PropertyId::color, Property::make_colour(theme::get_theme_color(theme::color::Text))},
        {PropertyId::font_size, Property::dp(20)},
        {PropertyId::letter_spacing, Property::dp(0)},
        {PropertyId::line_height, Property::dp(20)},
    };
    ASSERT_GE(body.size(), expected_body.size());
    EXPECT_EQ(std::vector(body.begin(), body.begin() + expected_body.size()), expected_body);
    EXPECT_NE(composed.find("  font-family: \"LatoLatin\";\n"), std::string::npos);
}

TEST(Styling, LengthsAreTruncatedTowardZero) {
    const struct {
        theme::TypographyPreset preset;
        const char* expected;
    } cases[] = {
        {{20.9f, 20.9f, 2.8f, 400, vorezadi::FontStyle::Normal},
         "  font-size: 20dp;\n  letter-spacing: 2dp;\n  line-height: 20dp;\n  font-style: normal;\n  font-weight: 400;\n"},
        {{18.0f, 18.0f, -3.7f, 700, vorezadi::FontStyle::Italic},
         "  font-size: 18dp;\n  letter-spacing: -3dp;\n  line-height: 18dp;\n  font-style: italic;\n  font-weight: 700;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_NE(vorezadi::compose_base_rcss(c.preset, family).find(c.expected), std::string::npos);
    }
}

TEST(Styling, TheBaseIsComposedOnce) {
    vorezadi::register_primary_font("LatoLatin-Regular.ttf", family);
    const std::string& first = vorezadi::get_base_rcss();
    EXPECT_EQ(first, vorezadi::compose_base_rcss(theme::get_typography_preset(theme::Typography::Body), family));
    const theme::TypographyPreset saved = theme::get_typography_preset(theme::Typography::Body);
    theme::set_typography_preset(theme::Typography::Body, 44.0f, 0.5f, 700, vorezadi::FontStyle::Italic);
    vorezadi::register_primary_font("Other.ttf", "Other");
    const std::string& second = vorezadi::get_base_rcss();
    theme::set_typography_preset(theme::Typography::Body, saved.font_size, 0.0f, saved.font_weight, saved.font_style);
    vorezadi::register_primary_font("LatoLatin-Regular.ttf", family);
    EXPECT_EQ(&first, &second);
    EXPECT_NE(second.find("font-size: 20dp;"), std::string::npos);
    EXPECT_EQ(second.find("Other"), std::string::npos);
}

class StyledDocuments : public testing::Test {
protected:
    void SetUp() override {
        vorezadi::register_primary_font("LatoLatin-Regular.ttf", family);
        vorezadi::apply_color_hack(world.engine);
        folder = std::filesystem::temp_directory_path() / ("vorezadi_styling_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        sheet = folder / "app.rcss";
        std::ofstream(sheet) << "body { color: Danger; }\n.app { width: 50dp; }\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    vorezadi_test::UiWorld world;
    std::filesystem::path folder;
    std::filesystem::path sheet;
};

TEST_F(StyledDocuments, DocumentsGainTheBaseAfterTheirOwnSheets) {
    vorezadi::init_styling(world.engine, sheet);
    const auto base = vorezadi::get_base_style_sheet();
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->sheets.size(), 2u);
    EXPECT_EQ(base->sheets[0]->source, "vorezadi base styles");
    EXPECT_EQ(base->sheets[1]->source, "app.rcss");

    uikit::Document* own = world.context->load_document_from_memory(
        "<rml><head><style>.own { height: 7dp; }</style></head><body><div id=\"d\" class=\"own app\"/></body></rml>");
    ASSERT_NE(own, nullptr);
    const auto own_sheets = uikit::style_sheet_container(*own);
    ASSERT_NE(own_sheets, nullptr);
    ASSERT_EQ(own_sheets->sheets.size(), 3u);
    EXPECT_EQ(own_sheets->sheets[1], base->sheets[0]);
    EXPECT_EQ(own_sheets->sheets[2], base->sheets[1]);

    uikit::Document* bare = world.context->create_document();
    ASSERT_NE(bare, nullptr);
    const auto bare_sheets = uikit::style_sheet_container(*bare);
    ASSERT_NE(bare_sheets, nullptr);
    EXPECT_NE(bare_sheets, base);
    EXPECT_EQ(bare_sheets->sheets, base->sheets);

    uikit::update_style(*own);
    uikit::Element* div = own->element_by_id("d");
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(uikit::computed_property(*div, PropertyId::height).number, 7.0f); // the document's own rule
    EXPECT_EQ(uikit::computed_property(*div, PropertyId::width).number, 50.0f); // the application's
    EXPECT_EQ(uikit::computed_property(*div, PropertyId::box_sizing).keyword, 1);    // the base's border-box
    // The application's body colour comes after the base's Text: one computed value, the later one.
    EXPECT_EQ(uikit::computed_property(*own, PropertyId::color),
              Property::make_colour(theme::get_theme_color(theme::color::Danger)));
    EXPECT_EQ(uikit::computed_property(*own, PropertyId::font_size).number, 20.0f);
    EXPECT_EQ(world.system.diagnostics, "");
    own->close();
    bare->close();
}

TEST_F(StyledDocuments, AnUnreadableSheetIsNamedAndKeepsTheEarlierBase) {
    vorezadi::init_styling(world.engine, sheet);
    const auto before = vorezadi::get_base_style_sheet();
    for (const std::filesystem::path& bad : {folder / "missing.rcss", folder}) {
        SCOPED_TRACE(bad.string());
        try {
            vorezadi::init_styling(world.engine, bad);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(bad.string()), std::string::npos) << error.what();
        }
        EXPECT_EQ(vorezadi::get_base_style_sheet(), before);
    }
}

} // namespace

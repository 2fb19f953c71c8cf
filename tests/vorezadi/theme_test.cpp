#include <vorezadi/theme.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace uikit {
void PrintTo(const Colour& c, std::ostream* out);
} // namespace uikit

namespace {

using vorezadi::Color;
namespace theme = vorezadi::theme;

// The initial theme, in table order, written once by hand from the theme's definition.
struct GoldenColour {
    const char* name;
    Color rgba;
};
const GoldenColour golden_colours[] = {
    {"Background1", {2, 7, 18, 255}},
    {"Background2", {7, 15, 34, 255}},
    {"Background3", {18, 24, 38, 255}},
    {"BGOverlay", {182, 194, 221, 26}},
    {"ModalOverlay", {2, 7, 18, 229}},
    {"BGShadow", {0, 0, 0, 89}},
    {"BGShadow2", {2, 7, 18, 184}},
    {"Text", {242, 242, 242, 255}},
    {"TextActive", {245, 245, 245, 255}},
    {"TextDim", {204, 204, 204, 255}},
    {"TextInactive", {255, 255, 255, 153}},
    {"TextA5", {242, 242, 242, 13}},
    {"TextA20", {242, 242, 242, 51}},
    {"TextA30", {242, 242, 242, 77}},
    {"TextA50", {242, 242, 242, 128}},
    {"TextA80", {242, 242, 242, 204}},
    {"Primary", {29, 93, 226, 255}},
    {"PrimaryL", {167, 191, 241, 255}},
    {"PrimaryD", {0, 38, 117, 255}},
    {"PrimaryA5", {29, 93, 226, 13}},
    {"PrimaryA20", {29, 93, 226, 51}},
    {"PrimaryA30", {29, 93, 226, 77}},
    {"PrimaryA50", {29, 93, 226, 128}},
    {"PrimaryA80", {29, 93, 226, 204}},
    {"Secondary", {247, 158, 8, 255}},
    {"SecondaryL", {255, 215, 148, 255}},
    {"SecondaryD", {224, 141, 0, 255}},
    {"SecondaryA5", {247, 158, 8, 13}},
    {"SecondaryA20", {247, 158, 8, 51}},
    {"SecondaryA30", {247, 158, 8, 77}},
    {"SecondaryA50", {247, 158, 8, 128}},
    {"SecondaryA80", {247, 158, 8, 204}},
    {"Warning", {255, 254, 0, 255}},
    {"WarningL", {255, 254, 143, 255}},
    {"WarningD", {197, 163, 2, 255}},
    {"WarningA5", {255, 254, 0, 13}},
    {"WarningA20", {255, 254, 0, 51}},
    {"WarningA30", {255, 254, 0, 77}},
    {"WarningA50", {255, 254, 0, 128}},
    {"WarningA80", {255, 254, 0, 204}},
    {"Danger", {255, 53, 31, 255}},
    {"DangerL", {255, 149, 138, 255}},
    {"DangerD", {163, 16, 0, 255}},
    {"DangerA5", {255, 53, 31, 13}},
    {"DangerA20", {255, 53, 31, 51}},
    {"DangerA30", {255, 53, 31, 77}},
    {"DangerA50", {255, 53, 31, 128}},
    {"DangerA80", {255, 53, 31, 204}},
    {"Success", {40, 238, 32, 255}},
    {"SuccessL", {155, 247, 151, 255}},
    {"SuccessD", {18, 157, 12, 255}},
    {"SuccessA5", {40, 238, 32, 13}},
    {"SuccessA20", {40, 238, 32, 51}},
    {"SuccessA30", {40, 238, 32, 77}},
    {"SuccessA50", {40, 238, 32, 128}},
    {"SuccessA80", {40, 238, 32, 204}},
    {"Border", {255, 255, 255, 51}},
    {"BorderSoft", {255, 255, 255, 26}},
    {"BorderHard", {255, 255, 255, 77}},
    {"BorderSolid", {255, 255, 255, 153}},
    {"Elevated", {182, 194, 221, 26}},
    {"ElevatedSoft", {182, 194, 221, 13}},
    {"ElevatedBorder", {182, 194, 221, 204}},
    {"ElevatedBorderHard", {182, 194, 221, 255}},
    {"Transparent", {0, 0, 0, 0}},
    {"A", {51, 51, 255, 255}},
    {"AL", {178, 178, 255, 255}},
    {"AD", {32, 32, 172, 255}},
    {"AA5", {51, 51, 255, 13}},
    {"AA20", {51, 51, 255, 51}},
    {"AA30", {51, 51, 255, 77}},
    {"AA50", {51, 51, 255, 128}},
    {"AA80", {51, 51, 255, 204}},
    {"White", {255, 255, 255, 255}},
    {"WhiteA5", {255, 255, 255, 13}},
    {"WhiteA20", {255, 255, 255, 51}},
    {"WhiteA30", {255, 255, 255, 77}},
    {"WhiteA50", {255, 255, 255, 128}},
    {"WhiteA80", {255, 255, 255, 204}},
    {"BW05", {13, 13, 13, 255}},
    {"BW10", {26, 26, 26, 255}},
    {"BW25", {64, 64, 64, 255}},
    {"BW50", {128, 128, 128, 255}},
    {"BW75", {191, 191, 191, 255}},
    {"BW90", {229, 229, 229, 255}},
    {"Player1", {0, 185, 253, 255}},
    {"Player2", {253, 76, 0, 255}},
    {"Player3", {253, 194, 0, 255}},
    {"Player4", {147, 253, 0, 255}},
    {"Player5", {0, 253, 164, 255}},
    {"Player6", {253, 0, 189, 255}},
    {"Player7", {140, 74, 255, 255}},
    {"Player8", {255, 186, 118, 255}},
};

TEST(Theme, EveryColourByIndexWithItsName) {
    ASSERT_EQ(std::size(golden_colours), theme::color_count);
    for (std::size_t i = 0; i < theme::color_count; ++i) {
        SCOPED_TRACE(testing::Message() << "index " << i << " " << golden_colours[i].name);
        const auto which = static_cast<theme::color>(i);
        EXPECT_STREQ(theme::get_theme_color_name(which), golden_colours[i].name);
        EXPECT_EQ(theme::get_theme_color(which), golden_colours[i].rgba);
    }
    // The enumerators carry the table's names at the table's places.
    EXPECT_STREQ(theme::get_theme_color_name(theme::color::Primary), "Primary");
    EXPECT_EQ(theme::get_theme_color(theme::color::Primary), (Color{29, 93, 226, 255}));
    EXPECT_EQ(static_cast<std::size_t>(theme::color::Transparent), 64u);
    EXPECT_EQ(theme::get_theme_color(theme::color::Transparent), (Color{0, 0, 0, 0}));
    EXPECT_STREQ(theme::get_theme_color_name(theme::color::Player8), "Player8");
}

TEST(Theme, AColourReferenceSeesLaterChanges) {
    const Color& warning = theme::get_theme_color(theme::color::Warning);
    const Color before = warning;
    theme::set_theme_color(theme::color::Warning, {1, 2, 3, 4});
    EXPECT_EQ(warning, (Color{1, 2, 3, 4}));
    EXPECT_EQ(&theme::get_theme_color(theme::color::Warning), &warning);
    // Its neighbours are untouched.
    EXPECT_EQ(theme::get_theme_color(theme::color::WarningL), golden_colours[33].rgba);
    EXPECT_EQ(theme::get_theme_color(theme::color::DangerA80), golden_colours[47].rgba);
    theme::set_theme_color(theme::color::Warning, before);
}

TEST(Theme, BorderMetrics) {
    EXPECT_FLOAT_EQ(theme::border::width, 1.1f);
    EXPECT_FLOAT_EQ(theme::border::radius_sm, 8.0f);
    EXPECT_FLOAT_EQ(theme::border::radius_md, 12.0f);
    EXPECT_FLOAT_EQ(theme::border::radius_lg, 16.0f);
    const struct {
        void (*set)(float);
        float* value;
    } setters[] = {
        {theme::set_border_width, &theme::border::width},
        {theme::set_border_radius_sm, &theme::border::radius_sm},
        {theme::set_border_radius_md, &theme::border::radius_md},
        {theme::set_border_radius_lg, &theme::border::radius_lg},
    };
    for (std::size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        const float before = *setters[i].value;
        setters[i].set(42.5f);
        EXPECT_EQ(*setters[i].value, 42.5f);
        for (std::size_t j = 0; j < std::size(setters); ++j) {
            if (j != i) {
                EXPECT_NE(*setters[j].value, 42.5f) << j;
            }
        }
        setters[i].set(before);
    }
}

TEST(Theme, TypographyPresets) {
    const struct {
        float size;
        float spacing;
        uint32_t weight;
    } golden[] = {
        {68, 4.76f, 700}, {52, 3.64f, 700}, {36, 2.52f, 700}, {36, 3.96f, 700},
        {28, 3.08f, 700}, {20, 2.8f, 700},  {18, 2.52f, 400}, {20, 0.0f, 400},
    };
    ASSERT_EQ(std::size(golden), theme::typography_count);
    for (std::size_t i = 0; i < theme::typography_count; ++i) {
        SCOPED_TRACE(i);
        const theme::TypographyPreset& p = theme::get_typography_preset(static_cast<theme::Typography>(i));
        EXPECT_FLOAT_EQ(p.font_size, golden[i].size);
        EXPECT_FLOAT_EQ(p.line_height, golden[i].size);
        EXPECT_FLOAT_EQ(p.letter_spacing, golden[i].spacing);
        EXPECT_EQ(p.font_weight, golden[i].weight);
        EXPECT_EQ(p.font_style, vorezadi::FontStyle::Normal);
    }
}

TEST(Theme, SettingAPresetKeepsItsRules) {
    const theme::Typography which = theme::Typography::LabelMD;
    const theme::TypographyPreset before = theme::get_typography_preset(which);
    const theme::TypographyPreset& preset = theme::get_typography_preset(which);
    theme::set_typography_preset(which, 30.0f, 0.1f, 500, vorezadi::FontStyle::Italic);
    EXPECT_FLOAT_EQ(preset.font_size, 30.0f);
    EXPECT_FLOAT_EQ(preset.line_height, 30.0f);
    EXPECT_FLOAT_EQ(preset.letter_spacing, 3.0f);
    EXPECT_EQ(preset.font_weight, 500u);
    EXPECT_EQ(preset.font_style, vorezadi::FontStyle::Italic);
    // The other presets keep theirs.
    EXPECT_FLOAT_EQ(theme::get_typography_preset(theme::Typography::LabelLG).font_size, 36.0f);
    EXPECT_FLOAT_EQ(theme::get_typography_preset(theme::Typography::LabelSM).font_size, 20.0f);
    theme::set_typography_preset(which, before.font_size, before.letter_spacing / before.font_size,
                                 before.font_weight, before.font_style);
}

} // namespace

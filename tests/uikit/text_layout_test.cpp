// Text before layout: white space, transforms, line breaking per white-space mode, alignment,
// line boxes and the shaped text of text nodes. The test font makes every printable ASCII
// character 5 px wide at 10 px (kerning only in "AV", the ligature only in "fi").

#include "font_world.hpp"
#include "recording_system.hpp"

#include "uikit/context.hpp"
#include "uikit/document.hpp"
#include "uikit/style.hpp"
#include "uikit/text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using uikit::WhiteSpace;
using uikit_test::font_world;

const char* mode_name(WhiteSpace mode) {
    switch (mode) {
    case WhiteSpace::normal: return "normal";
    case WhiteSpace::pre: return "pre";
    case WhiteSpace::nowrap: return "nowrap";
    case WhiteSpace::pre_wrap: return "pre-wrap";
    case WhiteSpace::pre_line: return "pre-line";
    }
    return "?";
}

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font_world().ready) << font_world().system.all(); }
    uikit::FontEngine& fonts() { return font_world().fonts(); }
    uikit::ShapedText shape(std::string_view text, WhiteSpace mode, float letter_spacing = 0.0f) {
        uikit::TextStyle style;
        style.family = "UikitTest";
        style.size = 10.0f;
        style.white_space = mode;
        style.letter_spacing = letter_spacing;
        return uikit::shape_text(fonts(), text, style);
    }
};

// A line's characters without its hanging spaces and closing line feed.
std::string line_text(const uikit::ShapedText& text, const uikit::LineFit& line) {
    std::size_t end = line.end;
    while (end > line.begin && (text.clusters[end - 1].space || text.clusters[end - 1].forced_break)) {
        --end;
    }
    if (end == line.begin) {
        return {};
    }
    return text.text.substr(text.clusters[line.begin].text_begin,
                            text.clusters[end - 1].text_end - text.clusters[line.begin].text_begin);
}

TEST(WhiteSpaceProcessing, CollapsesPerMode) {
    const struct {
        const char* in;
        WhiteSpace mode;
        bool after_space;
        const char* out;
    } cases[] = {
        {"  a \t\n b  ", WhiteSpace::normal, false, " a b "},
        {"  a \t\n b  ", WhiteSpace::normal, true, "a b "},
        {"  a \t\n b  ", WhiteSpace::nowrap, false, " a b "},
        {"a  \n  b", WhiteSpace::pre_line, false, "a\nb"},
        {"a \t b\n\nc", WhiteSpace::pre_line, false, "a b\n\nc"},
        {"  a \t\n b  ", WhiteSpace::pre, false, "  a \t\n b  "},
        {"a\r\nb\rc", WhiteSpace::pre_wrap, false, "a\nb\nc"},
        {"\xE2\x80\x8B", WhiteSpace::normal, false, "\xE2\x80\x8B"},
        {"a\xC0\xAF" "b", WhiteSpace::normal, false, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.mode)) + " '" + c.in + "'");
        EXPECT_EQ(uikit::process_white_space(c.in, c.mode, c.after_space), c.out);
    }
}

TEST(TextTransformCases, SimpleCaseMapping) {
    const struct {
        const char* in;
        uikit::TextTransform transform;
        const char* out;
    } cases[] = {
        {"straße café ωμέγα ёж", uikit::TextTransform::uppercase, "STRAßE CAFÉ ΩΜΈΓΑ ЁЖ"},
        {"ÀÉÎ ABC Ω", uikit::TextTransform::lowercase, "àéî abc ω"},
        // Chromium's capitalisation of the same text.
        {"hello-world foo_bar don't (foo) 3rd élan x.y \"quoted\" a/b ßa ǆa", uikit::TextTransform::capitalize,
         "Hello-World Foo_bar Don't (Foo) 3rd Élan X.Y \"Quoted\" A/B ßa ǅa"},
        {"Keep As Is", uikit::TextTransform::none, "Keep As Is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(uikit::transform_text(c.in, c.transform), c.out);
    }
}

// The lines agree with what headless Chromium shows for the same text, font and width.
TEST_F(TextLayoutTest, LinesPerWhiteSpaceMode) {
    struct Case {
        const char* text;
        float width;
        WhiteSpace mode;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"hello world", 100, WhiteSpace::normal, {"hello world"}},
        {"hello world", 30, WhiteSpace::normal, {"hello", "world"}},
        {"hello   world", 30, WhiteSpace::normal, {"hello", "world"}},
        {"  hello world  ", 55, WhiteSpace::normal, {"hello world"}},
        {"abc def", 35, WhiteSpace::normal, {"abc def"}},
        {"abc def", 34.9f, WhiteSpace::normal, {"abc", "def"}},
        {"abcdefghij", 20, WhiteSpace::normal, {"abcdefghij"}},
        {"aaa bbbbbbbbbb ccc", 30, WhiteSpace::normal, {"aaa", "bbbbbbbbbb", "ccc"}},
        {"one\ntwo three", 100, WhiteSpace::normal, {"one two three"}},
        {"hello world", 30, WhiteSpace::nowrap, {"hello world"}},
        {"a\nb c", 100, WhiteSpace::pre, {"a", "b c"}},
        {"hello world  ", 30, WhiteSpace::pre, {"hello world  "}},
        {"hello  world", 35, WhiteSpace::pre_wrap, {"hello", "world"}},
        {"  indented text", 60, WhiteSpace::pre_wrap, {"  indented", "text"}},
        {"a\n\nb", 100, WhiteSpace::pre_wrap, {"a", "", "b"}},
        {"ab  \n  cd ef", 100, WhiteSpace::pre_line, {"ab", "cd ef"}},
        {"ab cd ef", 25, WhiteSpace::pre_line, {"ab cd", "ef"}},
        {"well-known fact", 50, WhiteSpace::normal, {"well-known", "fact"}},
        {"well-known fact", 40, WhiteSpace::normal, {"well-", "known", "fact"}},
        {"a -b", 10, WhiteSpace::normal, {"a", "-b"}},
        {"a--b c", 15, WhiteSpace::normal, {"a--", "b c"}},
        {"a-1b c", 15, WhiteSpace::normal, {"a-", "1b", "c"}},
        {"x- y", 10, WhiteSpace::normal, {"x-", "y"}},
        {"abc\xE2\x80\x8B" "def", 20, WhiteSpace::normal, {"abc\xE2\x80\x8B", "def"}},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 12, WhiteSpace::normal,
         {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E"}},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 12, WhiteSpace::nowrap, {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}},
        {"   ", 100, WhiteSpace::normal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.mode)) + " '" + c.text + "' in " + std::to_string(c.width));
        const uikit::ShapedText shaped = shape(c.text, c.mode);
        const std::vector<uikit::LineFit> lines = uikit::break_lines(shaped, c.width);
        std::vector<std::string> got;
        for (const uikit::LineFit& line : lines) {
            got.push_back(line_text(shaped, line));
            // Every character is 5 px wide here (the ideographs take the test font's missing glyph).
            std::size_t characters = 0;
            for (unsigned char byte : got.back()) {
                characters += (byte & 0xC0) != 0x80 ? 1 : 0;
            }
            const bool zero_width_space = got.back().find("\xE2\x80\x8B") != std::string::npos;
            if (!zero_width_space) {
                EXPECT_FLOAT_EQ(line.width, 5.0f * static_cast<float>(characters)) << got.back();
            }
        }
        EXPECT_EQ(got, c.lines);
    }
}

TEST_F(TextLayoutTest, TabsAdvanceToStopsEightSpacesApart) {
    // Where Chromium places the characters after a tab with the test font at 10 px (spaces 5 px).
    const struct {
        const char* text;
        WhiteSpace mode;
        std::vector<float> x; // of each glyph
    } cases[] = {
        {"a\tb", WhiteSpace::pre, {0, 5, 40}},
        {"ab\tc", WhiteSpace::pre, {0, 5, 10, 40}},
        {"abcdefg\th", WhiteSpace::pre, {0, 5, 10, 15, 20, 25, 30, 35, 40}},
        {"a\nb\tc", WhiteSpace::pre_wrap, {0, 0, 5, 40}},
        {"a\tb", WhiteSpace::normal, {0, 5, 10}}, // collapsed to a space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uikit::ShapedText shaped = shape(c.text, c.mode);
        std::vector<float> x;
        for (const uikit::LineFit& line : uikit::break_lines(shaped, 500.0f)) {
            std::vector<uikit::PlacedGlyph> placed;
            uikit::place_line(shaped, line, uikit::TextAlign::left, 500.0f, true, placed);
            for (const uikit::PlacedGlyph& g : placed) {
                x.push_back(g.x);
            }
        }
        EXPECT_EQ(x, c.x);
    }
}

TEST_F(TextLayoutTest, FitLineLeavesRoomForTheCallerOrOverflowsAtLineStart) {
    const uikit::ShapedText shaped = shape("world wide", WhiteSpace::normal);
    // Mid-line, not even the first word fits: nothing is taken.
    const uikit::LineFit none = uikit::fit_line(shaped, 0, 10.0f, false);
    EXPECT_EQ(none.end, none.begin);
    // At a line's start the word goes on it all the same, with its space hanging.
    const uikit::LineFit forced = uikit::fit_line(shaped, 0, 10.0f, true);
    EXPECT_EQ(forced.end, 6u);
    EXPECT_FLOAT_EQ(forced.width, 25.0f);
    EXPECT_FLOAT_EQ(forced.hanging_width, 5.0f);
    // A text that starts with a space after other text on the line: the space hangs there.
    const uikit::ShapedText rest = shape(" tail", WhiteSpace::normal);
    const uikit::LineFit hanging = uikit::fit_line(rest, 0, 3.0f, false);
    EXPECT_EQ(hanging.end, 1u);
    EXPECT_FLOAT_EQ(hanging.width, 0.0f);
    const uikit::LineFit continued = uikit::fit_line(rest, hanging.end, 100.0f, true);
    EXPECT_EQ(continued.begin, 1u);
    EXPECT_FLOAT_EQ(continued.width, 20.0f);
    // After a space earlier in the line, a leading space collapses away entirely.
    EXPECT_EQ(uikit::shape_text(fonts(), " tail", uikit::TextStyle{"UikitTest", uikit::FontStyle::normal, 400, 10.0f},
                                true)
                  .text,
              "tail");
}

TEST_F(TextLayoutTest, AlignmentAndJustify) {
    const uikit::ShapedText shaped = shape("ab cd", WhiteSpace::normal);
    const uikit::LineFit line = uikit::fit_line(shaped, 0, 100.0f, true);
    const struct {
        uikit::TextAlign align;
        bool last;
        float left;
        float c_x; // where 'c' lands
    } cases[] = {
        {uikit::TextAlign::left, false, 0.0f, 15.0f},    {uikit::TextAlign::right, false, 75.0f, 90.0f},
        {uikit::TextAlign::center, false, 37.5f, 52.5f}, {uikit::TextAlign::justify, false, 0.0f, 90.0f},
        {uikit::TextAlign::justify, true, 0.0f, 15.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align) * 10 + (c.last ? 1 : 0));
        std::vector<uikit::PlacedGlyph> placed;
        EXPECT_FLOAT_EQ(uikit::place_line(shaped, line, c.align, 100.0f, c.last, placed), c.left);
        ASSERT_EQ(placed.size(), 5u);
        EXPECT_FLOAT_EQ(placed[0].x, c.left);
        EXPECT_FLOAT_EQ(placed[3].x, c.c_x);
        EXPECT_FLOAT_EQ(placed[4].x, c.c_x + 5.0f);
    }
    // A line that ends in a forced break is not justified; an overflowing line starts at the left.
    const uikit::ShapedText pre = shape("ab cd\nef", WhiteSpace::pre_wrap);
    std::vector<uikit::PlacedGlyph> placed;
    uikit::place_line(pre, uikit::fit_line(pre, 0, 100.0f, true), uikit::TextAlign::justify, 100.0f, false, placed);
    EXPECT_FLOAT_EQ(placed[3].x, 15.0f);
    placed.clear();
    EXPECT_FLOAT_EQ(uikit::place_line(shaped, line, uikit::TextAlign::right, 10.0f, false, placed), 0.0f);
    // Justify with three words spreads the room evenly over both spaces; the hanging space gets none.
    const uikit::ShapedText three = shape("a b c d", WhiteSpace::normal);
    const uikit::LineFit first = uikit::fit_line(three, 0, 27.0f, true);
    ASSERT_EQ(line_text(three, first), "a b c");
    placed.clear();
    uikit::place_line(three, first, uikit::TextAlign::justify, 27.0f, false, placed);
    ASSERT_EQ(placed.size(), 6u);
    EXPECT_FLOAT_EQ(placed[2].x, 11.0f);
    EXPECT_FLOAT_EQ(placed[4].x, 22.0f);
}

TEST_F(TextLayoutTest, LineBoxesUseHalfLeading) {
    const uikit::FontMetrics m = fonts().metrics(fonts().find_face("UikitTest", uikit::FontStyle::normal, 400, 20.0f));
    const struct {
        uikit::LineHeight height;
        float box;
        float baseline;
    } cases[] = {
        {{uikit::LineHeight::Kind::normal, 0.0f}, 20.0f, 16.0f},
        {{uikit::LineHeight::Kind::number, 1.5f}, 30.0f, 21.0f},
        {{uikit::LineHeight::Kind::length, 10.0f}, 10.0f, 11.0f},
        {{uikit::LineHeight::Kind::length, 24.0f}, 24.0f, 18.0f},
        {{uikit::LineHeight::Kind::length, 23.0f}, 23.0f, 17.0f},
        {{uikit::LineHeight::Kind::length, 17.0f}, 17.0f, 14.0f},
        {{uikit::LineHeight::Kind::number, 1.3f}, 26.0f, 19.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const uikit::LineBox box = uikit::line_box(m, c.height);
        EXPECT_FLOAT_EQ(box.height, c.box);
        EXPECT_FLOAT_EQ(box.baseline, c.baseline);
    }
}

TEST_F(TextLayoutTest, LineBoxesOfLatoAndDejaVuMatchChromium) {
    // Line box height and baseline of a div of one line, measured with headless Chromium (Debian's)
    // over the same font files loaded with @font-face. Lato asks for its typographic metrics.
    const struct {
        const char* family;
        float size;
        uikit::LineHeight line_height;
        float height;
        float baseline;
    } cases[] = {
        {"LatoLatin", 12, {}, 14, 11},
        {"LatoLatin", 13, {}, 16, 11},
        {"LatoLatin", 16, {}, 19, 14},
        {"LatoLatin", 20, {}, 24, 18},
        {"LatoLatin", 27, {}, 32, 24},
        {"LatoLatin", 37, {}, 44, 33},
        {"LatoLatin", 13, {uikit::LineHeight::Kind::number, 1.5f}, 19.5f, 13},
        {"LatoLatin", 13, {uikit::LineHeight::Kind::length, 10.0f}, 10, 8},
        {"LatoLatin", 13, {uikit::LineHeight::Kind::length, 11.0f}, 11, 9},
        {"LatoLatin", 20, {uikit::LineHeight::Kind::length, 9.0f}, 9, 10},
        {"DejaVu Sans", 12, {}, 14, 11},
        {"DejaVu Sans", 13, {}, 15, 12},
        {"DejaVu Sans", 15, {}, 18, 14},
        {"DejaVu Sans", 16, {}, 19, 15},
        {"DejaVu Sans", 20, {}, 24, 19},
        {"DejaVu Sans", 27, {}, 31, 25},
        {"DejaVu Sans", 37, {}, 43, 34},
        {"DejaVu Sans", 15, {uikit::LineHeight::Kind::number, 1.3f}, 19.5f, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size) + " " + std::to_string(c.line_height.value));
        const uikit::FontFaceHandle face = fonts().find_face(c.family, uikit::FontStyle::normal, 400, c.size);
        ASSERT_NE(face, 0u);
        const uikit::LineBox box = uikit::line_box(fonts().metrics(face), c.line_height);
        EXPECT_FLOAT_EQ(box.height, c.height);
        EXPECT_FLOAT_EQ(box.baseline, c.baseline);
    }
}

TEST_F(TextLayoutTest, TextNodesShapeWithTheirParentsComputedStyle) {
    uikit_test::RecordingSystem system;
    uikit::Engine& engine = font_world().engine;
    uikit::Context* context = engine.create_context("text-nodes", {800, 600});
    ASSERT_NE(context, nullptr);
    context->set_density_independent_pixel_ratio(2.0f);
    uikit::Document* document = context->create_document();
    document->set_inner_markup("<p>hi  there</p>");
    uikit::Element* p = document->first_child();
    ASSERT_NE(p, nullptr);
    uikit::set_property(*p, uikit::PropertyId::font_family, uikit::Property::make_string("\"UikitTest\", serif"));
    uikit::set_property(*p, uikit::PropertyId::font_size, uikit::Property::dp(5.2f)); // 10.4 px -> 10
    uikit::set_property(*p, uikit::PropertyId::letter_spacing, uikit::Property::px(1.0f));
    uikit::set_property(*p, uikit::PropertyId::text_transform, uikit::Property::make_keyword(2)); // uppercase
    uikit::set_property(*p, uikit::PropertyId::text_align, uikit::Property::make_keyword(3));      // justify
    uikit::set_property(*p, uikit::PropertyId::line_height, uikit::Property::make_number(1.5f));
    uikit::update_style(*document);
    uikit::Element* text = p->first_child();
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->is_text());

    const uikit::TextStyle style = uikit::text_style_of(*text);
    EXPECT_EQ(style.size, 10.0f);
    EXPECT_EQ(style.transform, uikit::TextTransform::uppercase);
    EXPECT_EQ(uikit::text_align_of(*text), uikit::TextAlign::justify);
    EXPECT_EQ(uikit::line_height_of(*text).kind, uikit::LineHeight::Kind::number);

    const uikit::ShapedText& shaped = uikit::element_shaped_text(*text);
    EXPECT_EQ(shaped.text, "HI THERE");
    EXPECT_EQ(fonts().info(shaped.primary)->family, "UikitTest");
    EXPECT_FLOAT_EQ(shaped.width, 8.0f * 6.0f);
    const uikit::ShapedGlyph* first_glyph = shaped.glyphs.data();
    EXPECT_EQ(uikit::element_shaped_text(*text).glyphs.data(), first_glyph); // kept, not shaped again

    static_cast<uikit::TextElement*>(text)->set_text("ok");
    EXPECT_EQ(uikit::element_shaped_text(*text).text, "OK");
    uikit::set_property(*p, uikit::PropertyId::font_size, uikit::Property::dp(10.0f));
    uikit::update_style(*document);
    EXPECT_FLOAT_EQ(uikit::element_shaped_text(*text).width, 2.0f * 11.0f);
    engine.remove_context("text-nodes");
}

} // namespace

namespace {

// Random texts from pieces that stress the shaper and the breaker (invalid bytes, marks, joiners,
// emoji, ideographs, line feeds, tabs, hyphens), in every mode and at random widths. Checks what
// must hold for any text: clusters tile the text and the glyphs, lines are greedy, and only
// collapsible spaces are ever left out.
TEST_F(TextLayoutTest, RandomTextsKeepTheBreakerInvariants) {
    const char* pieces[] = {"a", "b", "c", " ", "  ", "-", "\n", "\t", "\xC3\xA9", "\xE6\x97\xA5",
                            "\xF0\x9F\x98\x80", "\xCC\x81", "\xE2\x80\x8D", "\xFF", "\xE2\x80\x8B", "fi", "AV",
                            "\xE2\x9D\xA4\xEF\xB8\x8F", "\r\n"};
    const WhiteSpace modes[] = {WhiteSpace::normal, WhiteSpace::pre, WhiteSpace::nowrap, WhiteSpace::pre_wrap,
                                WhiteSpace::pre_line};
    uint32_t state = 2024;
    const auto next = [&](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    constexpr float tolerance = 1.0f / 256.0f;
    for (int round = 0; round < 300; ++round) {
        std::string source;
        const uint32_t count = next(24);
        for (uint32_t i = 0; i < count; ++i) {
            if (next(8) == 0) {
                source.push_back(static_cast<char>(next(256))); // any byte at all
            } else {
                source += pieces[next(sizeof(pieces) / sizeof(pieces[0]))];
            }
        }
        const WhiteSpace mode = modes[next(5)];
        const float available = static_cast<float>(next(60));
        SCOPED_TRACE(std::string(mode_name(mode)) + " in " + std::to_string(available) + " round " + std::to_string(round));
        const uikit::ShapedText shaped = shape(source, mode, next(4) == 0 ? 1.5f : 0.0f);

        // Clusters tile the text and the glyphs in order; every glyph names its own cluster.
        uint32_t text_at = 0;
        uint32_t glyph_at = 0;
        for (std::size_t c = 0; c < shaped.clusters.size(); ++c) {
            const uikit::TextCluster& cluster = shaped.clusters[c];
            ASSERT_EQ(cluster.text_begin, text_at) << c;
            ASSERT_GT(cluster.text_end, cluster.text_begin) << c;
            ASSERT_EQ(cluster.glyph_begin, glyph_at) << c;
            for (uint32_t g = cluster.glyph_begin; g < cluster.glyph_end; ++g) {
                ASSERT_EQ(shaped.glyphs[g].cluster, c);
            }
            text_at = cluster.text_end;
            glyph_at = cluster.glyph_end;
        }
        ASSERT_EQ(text_at, shaped.text.size());
        ASSERT_EQ(glyph_at, shaped.glyphs.size());

        const std::vector<uikit::LineFit> lines = uikit::break_lines(shaped, available);
        const bool wraps = mode != WhiteSpace::pre && mode != WhiteSpace::nowrap;
        std::size_t at = 0;
        std::size_t forced = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const uikit::LineFit& line = lines[k];
            ASSERT_LT(line.begin, line.end) << k;
            for (std::size_t skipped = at; skipped < line.begin; ++skipped) {
                ASSERT_TRUE(shaped.clusters[skipped].space) << "a line left out cluster " << skipped;
            }
            forced += line.forced_break ? 1 : 0;
            if (!wraps) {
                // Only forced breaks end lines.
                ASSERT_TRUE(line.forced_break || k + 1 == lines.size()) << k;
            } else if (line.width > available + tolerance) {
                // Only a single unbreakable piece overflows.
                for (std::size_t c = line.begin; c + 1 < line.end; ++c) {
                    const bool only_spaces_after = [&] {
                        for (std::size_t d = c + 1; d < line.end; ++d) {
                            if (!shaped.clusters[d].space && !shaped.clusters[d].forced_break) {
                                return false;
                            }
                        }
                        return true;
                    }();
                    ASSERT_FALSE(shaped.clusters[c].break_after && !only_spaces_after)
                        << "line " << k << " overflows past a break opportunity at " << c;
                }
            } else if (!line.forced_break && k + 1 < lines.size()) {
                // Greedy: the next piece would not have fitted.
                float piece = 0.0f;
                float pending_spaces = 0.0f;
                for (std::size_t c = line.end; c < shaped.clusters.size(); ++c) {
                    const uikit::TextCluster& cluster = shaped.clusters[c];
                    if (cluster.forced_break) {
                        break;
                    }
                    if (cluster.space) {
                        pending_spaces += cluster.width;
                    } else {
                        piece += pending_spaces + cluster.width;
                        pending_spaces = 0.0f;
                    }
                    if (cluster.break_after) {
                        break;
                    }
                }
                EXPECT_GT(line.width + line.hanging_width + piece, available - tolerance) << "line " << k << " is not full";
            }
            std::vector<uikit::PlacedGlyph> placed;
            uikit::place_line(shaped, line, uikit::TextAlign::justify, available, k + 1 == lines.size(), placed);
            EXPECT_EQ(placed.size(),
                      static_cast<std::size_t>(shaped.clusters[line.end - 1].glyph_end - shaped.clusters[line.begin].glyph_begin));
            at = line.end;
        }
        for (std::size_t rest = at; rest < shaped.clusters.size(); ++rest) {
            ASSERT_TRUE(shaped.clusters[rest].space) << "left out at the end: cluster " << rest;
        }
        std::size_t line_feeds = 0;
        for (const uikit::TextCluster& cluster : shaped.clusters) {
            line_feeds += cluster.forced_break ? 1 : 0;
        }
        EXPECT_EQ(forced, line_feeds);
    }
}

} // namespace

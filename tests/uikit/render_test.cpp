// Rendering through a recording render interface: the geometry each element hands over (compared
// with hand-worked vertices), the state calls around it (scissors, transforms), the paint order,
// and pixels from the reference rasteriser for what the eye would judge (corners, sides, opacity,
// glyphs).

#include "recording_system.hpp"

#include "uikit/recording_render.hpp"
#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

namespace {

using uikit::Colour;
using uikit::Vertex;
using uikit::testing::RecordedCall;
using uikit::testing::RecordingRenderInterface;
using Kind = RecordedCall::Kind;

struct RenderWorld {
    explicit RenderWorld(uikit::Vector2i size = {200, 150}) : size(size) {
        engine.set_system_interface(&system);
        uikit::set_render_interface(engine, &recorder);
        engine.initialise();
        EXPECT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false));
        context = engine.create_context("main", size);
    }
    uikit::Document* load(const std::string& sheet, const std::string& body) {
        uikit::Document* d = context->load_document_from_memory(
            "<rml><head><style>body { font-family: UikitTest; font-size: 20px; } div { display: block; }" + sheet +
                "</style></head><body>" + body + "</body></rml>",
            "page.rml");
        EXPECT_NE(d, nullptr);
        d->show();
        return d;
    }
    void frame() {
        context->update();
        recorder.clear_calls();
        uikit::render(*context);
        for (const RecordedCall& c : geometry()) {
            EXPECT_FALSE(c.indices.empty() || c.vertices.empty()) << "an empty batch";
        }
    }
    std::vector<RecordedCall> geometry() const { return recorder.of_kind(Kind::geometry); }
    std::vector<uint8_t> pixels(Colour clear = {0, 0, 0, 0}) const {
        return uikit::testing::rasterise(recorder, size, clear);
    }
    Colour pixel(const std::vector<uint8_t>& rgba, int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size.x + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    uikit_test::RecordingSystem system;
    RecordingRenderInterface recorder;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
    uikit::Vector2i size;
};

std::string describe(const Colour& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

void expect_vertex(const Vertex& v, float x, float y, Colour c) {
    EXPECT_FLOAT_EQ(v.position.x, x);
    EXPECT_FLOAT_EQ(v.position.y, y);
    EXPECT_EQ(describe(v.colour), describe(c));
}

struct Probe {
    int x, y;
    Colour c;
};

void expect_pixels(const RenderWorld& w, const std::vector<uint8_t>& px, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(describe(w.pixel(px, p.x, p.y)), describe(p.c));
    }
}

constexpr Colour red{255, 0, 0, 255};
constexpr Colour green{0, 255, 0, 255};
constexpr Colour blue{0, 0, 255, 255};
constexpr Colour yellow{255, 255, 0, 255};
constexpr Colour grey{128, 128, 128, 255};

constexpr const char* sides_sheet =
    "#box { position: absolute; left: 10px; top: 20px; width: 40px; height: 30px; background-color: #808080;"
    " border-top: 1px #ff0000; border-right: 2px #00ff00; border-bottom: 3px #0000ff; border-left: 4px #ffff00; }";

TEST(Render, BackgroundAndEachBorderSideAsOneBatch) {
    RenderWorld w;
    w.load(sides_sheet, "<div id=\"box\"/>");
    w.frame();
    const auto batches = w.geometry();
    ASSERT_EQ(batches.size(), 1u);
    const RecordedCall& b = batches[0];
    EXPECT_EQ(b.texture, 0u);
    EXPECT_FLOAT_EQ(b.translation.x, 10.0f);
    EXPECT_FLOAT_EQ(b.translation.y, 20.0f);
    // Border box 46 x 34; padding box (4, 1) .. (44, 31), a fan from its centre (24, 16).
    ASSERT_EQ(b.vertices.size(), 5u + 4u * 4u);
    expect_vertex(b.vertices[0], 24, 16, grey);
    expect_vertex(b.vertices[1], 4, 1, grey);
    expect_vertex(b.vertices[2], 44, 1, grey);
    expect_vertex(b.vertices[3], 44, 31, grey);
    expect_vertex(b.vertices[4], 4, 31, grey);
    const std::vector<int> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    EXPECT_EQ(std::vector<int>(b.indices.begin(), b.indices.begin() + 12), fan);
    // Mitred sides: outer edge, then the inner edge backwards.
    struct Side {
        float x0, y0, x1, y1, x2, y2, x3, y3;
        Colour c;
    };
    const Side sides[] = {{0, 0, 46, 0, 44, 1, 4, 1, red},
                          {46, 0, 46, 34, 44, 31, 44, 1, green},
                          {46, 34, 0, 34, 4, 31, 44, 31, blue},
                          {0, 34, 0, 0, 4, 1, 4, 31, yellow}};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::size_t at = 5 + 4 * static_cast<std::size_t>(s);
        expect_vertex(b.vertices[at], sides[s].x0, sides[s].y0, sides[s].c);
        expect_vertex(b.vertices[at + 1], sides[s].x1, sides[s].y1, sides[s].c);
        expect_vertex(b.vertices[at + 2], sides[s].x2, sides[s].y2, sides[s].c);
        expect_vertex(b.vertices[at + 3], sides[s].x3, sides[s].y3, sides[s].c);
    }
    EXPECT_EQ(b.indices.size(), 12u + 4u * 6u);
}

TEST(Render, SideColoursInPixels) {
    RenderWorld w;
    w.load(sides_sheet, "<div id=\"box\"/>");
    w.frame();
    expect_pixels(w, w.pixels(),
                  {{10 + 20, 20, red}, {10 + 45, 20 + 15, green}, {10 + 20, 20 + 33, blue}, {10 + 1, 20 + 15, yellow},
                   {10, 20, yellow}, {10 + 20, 20 + 15, grey}, {9, 19, {0, 0, 0, 0}}, {10 + 46, 20 + 34, {0, 0, 0, 0}}});
}

TEST(Render, RoundedCornersInPixels) {
    RenderWorld w;
    w.load("#r { position: absolute; left: 0; top: 0; width: 40px; height: 40px; background-color: #ff0000;"
           " border-radius: 10px; }"
           "#b { position: absolute; left: 50px; top: 0; width: 40px; height: 40px; border: 4px #0000ff;"
           " border-top-left-radius: 12px; }",
           "<div id=\"r\"/><div id=\"b\"/>");
    w.frame();
    const Colour none{0, 0, 0, 0};
    // Pixel centres against circles of radius 10 about (10, 10), (30, 10), (30, 30), (10, 30); and a
    // 12px corner with a 4px border: ring between radius 12 and radius 8 about (62, 12).
    expect_pixels(w, w.pixels(),
                  {{0, 0, none},   {1, 1, none},   {2, 2, none},   {3, 3, red},    {20, 20, red},  {0, 20, red},
                   {39, 0, none},  {36, 36, red},  {37, 37, none}, {39, 39, none}, {0, 39, none},  {39, 20, red},
                   {50, 0, none},  {52, 10, blue}, {53, 5, blue},  {56, 8, none},  {89, 0, blue},  {60, 20, none},
                   {50, 30, blue}, {70, 45, blue}, {70, 43, none}});
}

TEST(Render, OpacityMultipliesDownTheTree) {
    RenderWorld w;
    w.load("#p { opacity: 0.5; width: 60px; height: 40px; background-color: #00ff00; }"
           "#c { opacity: 0.5; width: 20px; height: 20px; background-color: #ff0000; }",
           "<div id=\"p\"><div id=\"c\"/></div>");
    w.frame();
    const auto batches = w.geometry();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].vertices[0].colour.a, 128); // 255 * 0.5
    EXPECT_EQ(batches[1].vertices[0].colour.a, 64);  // 255 * 0.25
    const auto px = w.pixels({0, 0, 0, 255});
    EXPECT_EQ(describe(w.pixel(px, 10, 10)), describe({64, 96, 0, 255})); // red at 64/255 over green at 128/255
    EXPECT_EQ(describe(w.pixel(px, 40, 10)), describe({0, 128, 0, 255}));
}

TEST(Render, ClipsSetClampedScissorsAndSkipWhatIsClippedAway) {
    RenderWorld w;
    w.load("#o { position: absolute; left: -10px; top: 10px; width: 40px; height: 40px; border: 5px #000000;"
           " overflow: hidden; }"
           "#i { position: absolute; left: 20px; top: 20px; width: 30px; height: 30px; overflow: hidden; }"
           ".fill { width: 100px; height: 100px; background-color: #ff0000; }"
           "#far { position: absolute; left: 500px; top: 0; width: 10px; height: 10px; background-color: #ff0000; }",
           "<div id=\"o\"><div class=\"fill\"/><div id=\"i\"><div class=\"fill\"/></div><div id=\"far\"/></div>"
           "<div class=\"fill\"/>");
    w.frame();
    // o's border (unclipped); its fill clipped to o's padding box (-5, 15, 40, 40) clamped to
    // (0, 15, 35, 40); i's fill inside both: i's padding box (15, 35, 30, 30) within o's clip gives
    // (15, 35, 20, 20); `far` is outside every clip: skipped; the last fill unclipped again.
    std::vector<std::string> seen;
    for (const RecordedCall& c : w.recorder.calls) {
        switch (c.kind) {
        case Kind::geometry:
            seen.push_back("geometry " + std::to_string(static_cast<int>(c.translation.x)) + "," +
                           std::to_string(static_cast<int>(c.translation.y)));
            break;
        case Kind::enable_scissor: seen.push_back(c.enable ? "scissor on" : "scissor off"); break;
        case Kind::set_scissor:
            seen.push_back("scissor " + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                           std::to_string(c.width) + "," + std::to_string(c.height));
            break;
        default: seen.push_back("other"); break;
        }
    }
    // The last fill is in flow, so it comes before the positioned `o`.
    const std::vector<std::string> want = {"geometry 0,0",       "geometry -10,10", "scissor on",
                                           "scissor 0,15,35,40", "geometry -5,15",  "scissor 15,35,20,20",
                                           "geometry 15,35",     "scissor off"};
    EXPECT_EQ(seen, want);
}

TEST(Render, ATransformedClipperClipsToItsBoundingBox) {
    RenderWorld w;
    // A 40 x 40 padding box at (10, 10) scaled by 2 about its centre (30, 30): (-10, -10) .. (70, 70),
    // clamped to the context: (0, 0, 70, 70).
    w.load("#o { position: absolute; left: 10px; top: 10px; width: 40px; height: 40px; overflow: hidden;"
           " transform: scale(2); } #c { width: 100px; height: 100px; background-color: #ff0000; }",
           "<div id=\"o\"><div id=\"c\"/></div>");
    w.frame();
    const auto scissors = w.recorder.of_kind(Kind::set_scissor);
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(scissors[0].x, 0);
    EXPECT_EQ(scissors[0].y, 0);
    EXPECT_EQ(scissors[0].width, 70);
    EXPECT_EQ(scissors[0].height, 70);
}

TEST(Render, HiddenElementsAndDocumentsDrawNothing) {
    RenderWorld w;
    uikit::Document* d = w.load("#h { visibility: hidden; height: 10px; background-color: #ff0000; }"
                                "#v { visibility: visible; height: 10px; background-color: #00ff00; }",
                                "<div id=\"h\"><div id=\"v\"/></div>");
    w.frame();
    auto batches = w.geometry();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices[0].colour, green);
    d->hide();
    w.frame();
    EXPECT_TRUE(w.geometry().empty());
}

TEST(Render, ColourGlyphsAreTintedWhiteAndOutlineGlyphsTakeTheTextColour) {
    RenderWorld w;
    ASSERT_TRUE(uikit::font_engine(w.engine).load_font_face("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", true));
    w.load("#t { color: #ff000080; }", "<div id=\"t\">H\xF0\x9F\x98\x80</div>");
    w.frame();
    std::vector<Colour> seen;
    for (const RecordedCall& c : w.geometry()) {
        for (std::size_t v = 0; v < c.vertices.size(); v += 4) {
            seen.push_back(c.vertices[v].colour);
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Colour{255, 0, 0, 128}));
    EXPECT_EQ(seen[1], (Colour{255, 255, 255, 255}));
}

TEST(Render, TransformsAreSetBeforeASubtreeMultipliedAndCleared) {
    RenderWorld w;
    w.load("#p { width: 100px; height: 100px; transform: translate(5px, 7px); background-color: #ff0000; }"
           "#c { width: 10px; height: 10px; transform: scale(2); background-color: #00ff00; }"
           "#after { width: 10px; height: 10px; background-color: #0000ff; }",
           "<div id=\"p\"><div id=\"c\"/></div><div id=\"after\"/>");
    w.frame();
    const auto& calls = w.recorder.calls;
    ASSERT_EQ(calls.size(), 6u); // the last element leaves no state to clear
    ASSERT_EQ(calls[0].kind, Kind::set_transform);
    ASSERT_TRUE(calls[0].has_matrix);
    const float parent[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
    const float child[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1}; // scale about (5, 5), then (5, 7)
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(calls[0].matrix[i], parent[i], 1e-4);
        EXPECT_NEAR(calls[2].matrix[i], child[i], 1e-4);
    }
    EXPECT_EQ(calls[1].kind, Kind::geometry);
    EXPECT_EQ(calls[2].kind, Kind::set_transform);
    EXPECT_EQ(calls[3].kind, Kind::geometry);
    EXPECT_EQ(calls[4].kind, Kind::set_transform);
    EXPECT_FALSE(calls[4].has_matrix);
    EXPECT_EQ(calls[5].kind, Kind::geometry);
    EXPECT_FLOAT_EQ(calls[5].translation.y, 100.0f);
}

TEST(Render, DocumentsInZOrderAndPositionedSiblingsAfterInFlowOnes) {
    RenderWorld w;
    uikit::Document* a = w.load("#x { position: relative; height: 10px; background-color: #ff0000; }"
                                "#y { height: 10px; background-color: #00ff00; }",
                                "<div id=\"x\"/><div id=\"y\"/>");
    uikit::Document* b = w.load("#z { margin-top: 50px; height: 10px; background-color: #0000ff; }", "<div id=\"z\"/>");
    const auto colours = [&] {
        w.frame();
        std::vector<std::string> out;
        for (const RecordedCall& c : w.geometry()) {
            out.push_back(describe(c.vertices[0].colour));
        }
        return out;
    };
    EXPECT_EQ(colours(), (std::vector<std::string>{describe(green), describe(red), describe(blue)}));
    w.context->pull_to_front(a);
    EXPECT_EQ(colours(), (std::vector<std::string>{describe(blue), describe(green), describe(red)}));
    (void)b;
}

TEST(Render, AGlyphEqualsFreeTypesBitmap) {
    RenderWorld w;
    w.load("#t { position: absolute; left: 3px; top: 4px; color: #ffffff; }", "<div id=\"t\">H</div>");
    w.frame();
    const auto batches = w.geometry();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_NE(batches[0].texture, 0u);
    const auto px = w.pixels();

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, DWG_UIKIT_TEST_FONT, 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 20), 0);
    ASSERT_EQ(FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const uikit::FontMetrics metrics =
        uikit::font_engine(w.engine).metrics(uikit::find_face(w.engine, "UikitTest", uikit::FontStyle::normal, 400, 20));
    // The pen at the text box's left; the baseline at its top plus the line's baseline.
    const uikit::LineBox line = uikit::line_box(metrics, {});
    const int left = 3 + face->glyph->bitmap_left;
    const int top = 4 + static_cast<int>(line.baseline) - face->glyph->bitmap_top;
    int differing = 0;
    for (int y = 0; y < w.size.y; ++y) {
        for (int x = 0; x < w.size.x; ++x) {
            const int bx = x - left, by = y - top;
            const int expected = bx >= 0 && by >= 0 && bx < static_cast<int>(bitmap.width) &&
                                         by < static_cast<int>(bitmap.rows)
                                     ? bitmap.buffer[by * bitmap.pitch + bx]
                                     : 0;
            differing += w.pixel(px, x, y).a != expected;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(bitmap.width * bitmap.rows, 0u);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(Render, AnUnchangedPageRegeneratesNothingAndScrollingMovesOnlyTranslations) {
    RenderWorld w;
    uikit::Document* d = w.load("#list { overflow-y: auto; height: 60px; width: 100px; } .row { height: 30px;"
                                " background-color: #ff0000; } #list2 { height: 10px; background-color: #00ff00; }",
                                "<div id=\"list\"><div class=\"row\">one</div><div class=\"row\" id=\"second\"/>"
                                "<div class=\"row\">three</div></div><div id=\"list2\"/>");
    w.frame();
    const uint64_t made = uikit::render_stats(w.engine).regenerated;
    w.frame();
    EXPECT_EQ(uikit::render_stats(w.engine).regenerated, made);
    uikit::set_scroll_top(*d->element_by_id("list"), 20.0f);
    w.frame();
    EXPECT_EQ(uikit::render_stats(w.engine).regenerated, made);
    bool moved = false;
    for (const RecordedCall& c : w.geometry()) {
        moved = moved || c.translation.y == 10.0f; // the second row, 30 down less 20 scrolled
    }
    EXPECT_TRUE(moved);
    uikit::set_property(*d->element_by_id("list2"), uikit::PropertyId::background_color,
                        uikit::Property::make_colour(blue));
    w.frame();
    EXPECT_EQ(uikit::render_stats(w.engine).regenerated, made + 1);
    // A transform is set around the element: its geometry stays.
    uikit::set_property(*d->element_by_id("list2"), uikit::PropertyId::transform,
                        uikit::Property::make_transform({{uikit::TransformPrimitive::Kind::translate, 4, 2}}));
    w.frame();
    EXPECT_EQ(uikit::render_stats(w.engine).regenerated, made + 1);
    EXPECT_EQ(w.recorder.of_kind(Kind::set_transform).size(), 2u); // set, then cleared at the end
}

} // namespace

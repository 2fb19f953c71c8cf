// Fonts: loading, face choice, shaping against hb-shape, fallback faces and the glyph atlas.

#include "font_world.hpp"
#include "recording_system.hpp"

#include "test_support/run_program.hpp"
#include "uikit/engine.hpp"
#include "uikit/file_interface.hpp"
#include "uikit/font.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace {

using uikit_test::font_world;
using uikit::FontFaceHandle;
using uikit::FontStyle;

struct RefGlyph {
    uint32_t glyph = 0;
    uint32_t cluster = 0;
    long x_offset = 0;
    long y_offset = 0;
    long advance = 0;
};

// hb-shape's text output for one string, in font units: [gid=cluster@x,y+advance|...].
std::vector<RefGlyph> hb_shape(const std::string& font, const std::string& text) {
    const dwg::test::ProgramResult result =
        dwg::test::run_program({"hb-shape", "--no-glyph-names", "--utf8-clusters", font, "--text=" + text});
    EXPECT_TRUE(result.exited && result.status == 0) << "hb-shape (libharfbuzz-bin): " << result.err;
    std::vector<RefGlyph> out;
    std::string body = result.out;
    const auto open = body.find('[');
    const auto close = body.rfind(']');
    if (open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "unreadable hb-shape output: " << body;
        return out;
    }
    body = body.substr(open + 1, close - open - 1);
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('|', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string item = body.substr(start, end - start);
        RefGlyph g;
        long x = 0;
        long y = 0;
        if (std::sscanf(item.c_str(), "%u=%u@%ld,%ld+%ld", &g.glyph, &g.cluster, &x, &y, &g.advance) == 5) {
            g.x_offset = x;
            g.y_offset = y;
        } else if (std::sscanf(item.c_str(), "%u=%u+%ld", &g.glyph, &g.cluster, &g.advance) != 3) {
            ADD_FAILURE() << "unreadable hb-shape glyph: " << item;
        }
        out.push_back(g);
        start = end + 1;
    }
    return out;
}

// Units per em read by fontTools, independently of FreeType and HarfBuzz.
int units_per_em(const std::string& font) {
    const dwg::test::ProgramResult result = dwg::test::run_program(
        {DWG_PYTHON3, "-c", "import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])['head'].unitsPerEm)",
         font});
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return std::atoi(result.out.c_str());
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font_world().ready) << font_world().system.all(); }
    uikit::FontEngine& fonts() { return font_world().fonts(); }
};

TEST_F(FontTest, AdvancesAndOffsetsEqualHbShape) {
    struct Case {
        const char* font;
        const char* family;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {uikit_test::lato_regular_path, "LatoLatin",
         {"Hello, World!", "AVATAR Wave To", "office affine fjord", "Typography 1234567890", "façade naïve Ünïcödé"}},
        {uikit_test::dejavu_path, "DejaVu Sans",
         {"Hello, World!", "AVATAR Wave To", "Ω≈ç√∫ µ≤≥÷", "Typography 1234567890", "ṩ ǹ q̃ é"}},
        {uikit_test::test_font_path, "UikitTest", {"AV fi", "fifi AVA", "Hello World", "AVfiVA"}},
    };
    const float sizes[] = {12.0f, 20.0f, 37.0f};
    for (const Case& c : cases) {
        const float upem = static_cast<float>(units_per_em(c.font));
        ASSERT_GT(upem, 0.0f);
        for (const std::string& text : c.texts) {
            const std::vector<RefGlyph> reference = hb_shape(c.font, text);
            for (float size : sizes) {
                SCOPED_TRACE(std::string(c.family) + " '" + text + "' at " + std::to_string(size));
                const FontFaceHandle face = fonts().find_face(c.family, FontStyle::normal, 400, size);
                ASSERT_NE(face, 0u);
                const uikit::ShapedText shaped =
                    uikit::shape_processed(fonts(), text, face, 0.0f, uikit::WhiteSpace::pre);
                ASSERT_EQ(shaped.glyphs.size(), reference.size());
                const float scale = size / upem;
                float width = 0.0f;
                for (std::size_t i = 0; i < reference.size(); ++i) {
                    const uikit::ShapedGlyph& g = shaped.glyphs[i];
                    EXPECT_EQ(shaped.faces[g.face], face) << "glyph " << i;
                    EXPECT_EQ(g.glyph, reference[i].glyph) << "glyph " << i;
                    EXPECT_EQ(shaped.clusters[g.cluster].text_begin, reference[i].cluster) << "glyph " << i;
                    EXPECT_NEAR(g.advance, static_cast<float>(reference[i].advance) * scale, 1e-4f) << "glyph " << i;
                    EXPECT_NEAR(g.x_offset, static_cast<float>(reference[i].x_offset) * scale, 1e-4f) << "glyph " << i;
                    EXPECT_NEAR(g.y_offset, static_cast<float>(reference[i].y_offset) * scale, 1e-4f) << "glyph " << i;
                    width += static_cast<float>(reference[i].advance) * scale;
                }
                EXPECT_NEAR(shaped.width, width, 1e-3f);
            }
        }
    }
}

TEST_F(FontTest, TestFontShowsItsKerningPairAndLigature) {
    const FontFaceHandle face = fonts().find_face("UikitTest", FontStyle::normal, 400, 10.0f);
    ASSERT_NE(face, 0u);
    // "AV" kerns by -100 units; "fi" becomes one 800-unit glyph in one cluster of two characters.
    const uikit::ShapedText kerned = uikit::shape_processed(fonts(), "AV", face, 0.0f, uikit::WhiteSpace::pre);
    ASSERT_EQ(kerned.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(kerned.glyphs[0].advance, 4.0f);
    EXPECT_FLOAT_EQ(kerned.width, 9.0f);
    const uikit::ShapedText ligature = uikit::shape_processed(fonts(), "fi", face, 0.0f, uikit::WhiteSpace::pre);
    ASSERT_EQ(ligature.glyphs.size(), 1u);
    ASSERT_EQ(ligature.clusters.size(), 1u);
    EXPECT_EQ(ligature.clusters[0].text_end - ligature.clusters[0].text_begin, 2u);
    EXPECT_FLOAT_EQ(ligature.width, 8.0f);
    // Letter spacing turns the ligature off and follows every character.
    const uikit::ShapedText spaced = uikit::shape_processed(fonts(), "fi", face, 2.0f, uikit::WhiteSpace::pre);
    ASSERT_EQ(spaced.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(spaced.width, 14.0f);
}

TEST_F(FontTest, StringWidthIsAdvancesPlusKerning) {
    const FontFaceHandle face = uikit::find_face(font_world().engine, "UikitTest", FontStyle::normal, 400, 10.0f);
    ASSERT_NE(face, 0u);
    const struct {
        const char* text;
        float width;
    } cases[] = {
        {"", 0.0f}, {"HELLO", 25.0f}, {"AVAV", 18.0f}, {"VAVA", 19.0f}, {"A V", 15.0f}, {"fix", 13.0f}, {"  ab  ", 30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(uikit::string_width(font_world().engine, face, c.text), c.width);
    }
    EXPECT_EQ(fonts().string_width(0, "HELLO"), 0.0f);
}

TEST_F(FontTest, FaceChoiceByFamilyStyleAndWeight) {
    const struct {
        const char* family;
        FontStyle style;
        uikit::FontWeight weight;
        const char* source; // empty: no face
    } cases[] = {
        {"LatoLatin", FontStyle::normal, 400, uikit_test::lato_regular_path},
        {"LatoLatin", FontStyle::normal, 700, uikit_test::lato_bold_path},
        {"LatoLatin", FontStyle::normal, 550, uikit_test::lato_bold_path},  // above 500: heavier first
        {"LatoLatin", FontStyle::normal, 500, uikit_test::lato_regular_path}, // 400..500: lighter before heavier than 500
        {"LatoLatin", FontStyle::normal, 450, uikit_test::lato_regular_path},
        {"LatoLatin", FontStyle::normal, 300, uikit_test::lato_regular_path},
        {"LatoLatin", FontStyle::normal, 900, uikit_test::lato_bold_path},
        {"LatoLatin", FontStyle::italic, 400, uikit_test::lato_regular_path}, // no italic loaded
        {"LatoLatin", FontStyle::italic, 700, uikit_test::lato_bold_path},
        {"latolatin", FontStyle::normal, 400, uikit_test::lato_regular_path},
        {"Lato", FontStyle::normal, 400, ""}, // the file's own family name was replaced
        {"DejaVu Sans", FontStyle::normal, 400, uikit_test::dejavu_path},
        {"Unknown Family", FontStyle::normal, 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight) + (c.style == FontStyle::italic ? " italic" : ""));
        const FontFaceHandle face = fonts().find_face(c.family, c.style, c.weight, 16.0f);
        if (c.source[0] == '\0') {
            EXPECT_EQ(face, 0u);
            continue;
        }
        ASSERT_NE(face, 0u);
        EXPECT_EQ(fonts().info(face)->source, c.source);
        EXPECT_FALSE(fonts().info(face)->fallback);
    }
    // Weights and families come from the file unless the caller names them.
    const FontFaceHandle bold = fonts().find_face("LatoLatin", FontStyle::normal, 700, 16.0f);
    EXPECT_EQ(fonts().info(bold)->weight, 700);
    EXPECT_EQ(fonts().info(fonts().find_face("LatoLatin", FontStyle::normal, 400, 16.0f))->weight, 400);
    EXPECT_EQ(fonts().info(fonts().find_face("UikitTest", FontStyle::normal, 400, 16.0f))->family, "UikitTest");
}

TEST(FontChoice, MissingFamilyUsesFirstOrdinaryFaceWithOneDiagnosticPerName) {
    ASSERT_TRUE(uikit_test::require_font(uikit_test::dejavu_path, "fonts-dejavu-core"));
    ASSERT_TRUE(uikit_test::require_font(uikit_test::lato_regular_path, "fonts-lato"));
    uikit_test::EngineFixture f;
    uikit::FontEngine& fonts = uikit::font_engine(f.engine);
    EXPECT_EQ(fonts.choose_face("Anything", FontStyle::normal, 400, 16.0f), 0u); // nothing loaded yet
    ASSERT_TRUE(fonts.load_font_face(uikit_test::dejavu_path, true)); // a fallback face is never a substitute
    ASSERT_TRUE(fonts.load_font_face(uikit_test::lato_regular_path, false, 600, "LatoLatin"));
    ASSERT_TRUE(fonts.load_font_face(uikit_test::dejavu_path, false));
    EXPECT_EQ(fonts.face_info(1)->weight, 600); // the caller's weight replaces the file's
    f.system.diagnostics.clear();

    const FontFaceHandle substitute = fonts.choose_face("Missing", FontStyle::normal, 400, 16.0f);
    ASSERT_NE(substitute, 0u);
    EXPECT_EQ(fonts.info(substitute)->source, uikit_test::lato_regular_path);
    EXPECT_EQ(fonts.find_face("Missing", FontStyle::normal, 400, 16.0f), 0u);
    fonts.choose_face("missing", FontStyle::italic, 700, 30.0f);
    EXPECT_EQ(f.system.diagnostics.size(), 1u) << f.system.all();
    fonts.choose_face("Other", FontStyle::normal, 400, 16.0f);
    EXPECT_EQ(f.system.diagnostics.size(), 2u) << f.system.all();
    EXPECT_NE(f.system.diagnostics.back().message.find("Other"), std::string::npos);

    // Handles belong to their session.
    f.engine.shutdown();
    EXPECT_FALSE(fonts.valid(substitute));
    EXPECT_EQ(fonts.face_count(), 0);
    EXPECT_EQ(fonts.metrics(substitute).size, 0);
}

TEST(FontLoading, BadFilesGiveFalseAndOneDiagnostic) {
    const std::string dir = ::testing::TempDir();
    const std::string text_file = dir + "/uikit_not_a_font.ttf";
    const std::string empty_file = dir + "/uikit_empty.ttf";
    const std::string truncated = dir + "/uikit_truncated.ttf";
    std::ofstream(text_file) << "this is plain text, not a font\n";
    std::ofstream(empty_file).flush();
    {
        std::ifstream in(uikit_test::test_font_path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 64u);
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 40);
    }
    const std::string cases[] = {dir + "/uikit_no_such_font.ttf", text_file, empty_file, truncated, dir};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        uikit_test::EngineFixture f;
        f.system.diagnostics.clear();
        bool loaded = true;
        EXPECT_NO_THROW(loaded = uikit::load_font_face(f.engine, path, false));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(f.system.diagnostics.size(), 1u) << f.system.all();
        EXPECT_EQ(uikit::font_engine(f.engine).face_count(), 0);
    }
}

// Serves one file from memory, so a load that succeeds proves it went through the interface.
class OneFileInterface final : public uikit::FileInterface {
public:
    OneFileInterface(std::string path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {}
    uikit::FileHandle Open(const std::string& path) override {
        ++opens;
        if (path != path_) {
            return 0;
        }
        pos_ = 0;
        return 1;
    }
    void Close(uikit::FileHandle) override {}
    std::size_t Read(void* buffer, std::size_t size, uikit::FileHandle) override {
        const std::size_t n = std::min(size, bytes_.size() - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    bool Seek(uikit::FileHandle, long offset, int origin) override {
        const long base = origin == 0 ? 0 : origin == 1 ? static_cast<long>(pos_) : static_cast<long>(bytes_.size());
        if (base + offset < 0) {
            return false;
        }
        pos_ = std::min(bytes_.size(), static_cast<std::size_t>(base + offset));
        return true;
    }
    std::size_t Tell(uikit::FileHandle) override { return pos_; }
    int opens = 0;

private:
    std::string path_;
    std::string bytes_;
    std::size_t pos_ = 0;
};

TEST(FontLoading, ReadsThroughTheEngineFileInterface) {
    std::ifstream in(uikit_test::test_font_path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    OneFileInterface files("virtual/fonts/test.ttf", bytes);
    uikit_test::RecordingSystem system;
    uikit::Engine engine;
    engine.set_system_interface(&system);
    engine.set_file_interface(&files);
    ASSERT_TRUE(engine.initialise());
    EXPECT_TRUE(uikit::load_font_face(engine, "virtual/fonts/test.ttf", false, uikit::font_weight_automatic, "Virtual"));
    EXPECT_GE(files.opens, 1);
    const FontFaceHandle face = uikit::find_face(engine, "virtual", FontStyle::normal, 400, 20.0f);
    ASSERT_NE(face, 0u);
    EXPECT_FLOAT_EQ(uikit::string_width(engine, face, "ab"), 20.0f);
    EXPECT_FALSE(uikit::load_font_face(engine, uikit_test::test_font_path, false)); // not served by the interface
}

TEST(FontLoading, FileFamilyReadsTheNameWithoutLoadingAFace) {
    if (!uikit_test::require_font(uikit_test::lato_bold_path, "fonts-lato")) {
        return;
    }
    const std::string text_file = ::testing::TempDir() + "/uikit_family_not_a_font.ttf";
    std::ofstream(text_file) << "plain text\n";
    uikit_test::EngineFixture f;
    f.system.diagnostics.clear();
    const struct {
        std::string path;
        std::string family;
    } cases[] = {
        {uikit_test::lato_regular_path, "Lato"},
        {uikit_test::lato_bold_path, "Lato"},
        {uikit_test::dejavu_path, "DejaVu Sans"},
        {text_file, ""},
        {::testing::TempDir() + "/uikit_no_such_family.ttf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(uikit::font_file_family(f.engine, c.path), c.family);
    }
    EXPECT_EQ(uikit::font_engine(f.engine).face_count(), 0);
    EXPECT_TRUE(f.system.diagnostics.empty()) << f.system.all();
    // Through the engine's file interface, like loading.
    std::ifstream in(uikit_test::lato_bold_path, std::ios::binary);
    OneFileInterface files("virtual/bold.ttf", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    uikit::Engine engine;
    engine.set_file_interface(&files);
    ASSERT_TRUE(engine.initialise());
    EXPECT_EQ(uikit::font_file_family(engine, "virtual/bold.ttf"), "Lato");
    EXPECT_EQ(uikit::font_file_family(engine, uikit_test::lato_bold_path), "");
}

TEST_F(FontTest, SizesAreWholePixelsClampedAndMetricsScale) {
    const struct {
        float asked;
        int size;
    } cases[] = {{0.2f, 1}, {-5.0f, 1}, {12.4f, 12}, {12.5f, 13}, {1024.0f, 1024}, {5000.0f, 1024}, {NAN, 1},
                 {INFINITY, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const FontFaceHandle face = fonts().find_face("UikitTest", FontStyle::normal, 400, c.asked);
        ASSERT_NE(face, 0u);
        EXPECT_EQ(fonts().metrics(face).size, c.size);
    }
    // The test font: ascent 800, descent 200, no gap, on a 1000-unit em.
    const uikit::FontMetrics m = fonts().metrics(fonts().find_face("UikitTest", FontStyle::normal, 400, 20.0f));
    EXPECT_EQ(m.ascent, 16.0f);
    EXPECT_EQ(m.descent, 4.0f);
    EXPECT_EQ(m.line_gap, 0.0f);
    EXPECT_EQ(m.normal_line_height(), 20.0f);
    EXPECT_FLOAT_EQ(m.x_height, 10.0f);
    // One instance per face and size.
    EXPECT_EQ(fonts().find_face("UikitTest", FontStyle::normal, 400, 20.0f),
              fonts().find_face("UikitTest", FontStyle::normal, 400, 19.6f));
}

TEST_F(FontTest, FallbackFacesServeMissingCharacters) {
    const FontFaceHandle face = fonts().find_face("UikitTest", FontStyle::normal, 400, 20.0f);
    ASSERT_NE(face, 0u);
    const uikit::ShapedText shaped =
        uikit::shape_processed(fonts(), "Aé\xF0\x9F\x98\x80" "B", face, 0.0f, uikit::WhiteSpace::pre);
    ASSERT_EQ(shaped.glyphs.size(), 4u);
    const auto* a = fonts().info(shaped.faces[shaped.glyphs[0].face]);
    const auto* e = fonts().info(shaped.faces[shaped.glyphs[1].face]);
    const auto* emoji = fonts().info(shaped.faces[shaped.glyphs[2].face]);
    const auto* b = fonts().info(shaped.faces[shaped.glyphs[3].face]);
    EXPECT_EQ(a->family, "UikitTest");
    EXPECT_EQ(b->family, "UikitTest");
    EXPECT_TRUE(e->fallback);
    EXPECT_EQ(e->source, uikit_test::dejavu_path);
    EXPECT_TRUE(emoji->fallback);
    EXPECT_TRUE(emoji->colour);
    EXPECT_EQ(emoji->source, uikit_test::emoji_path);
    // Each glyph is the one hb-shape picks in the serving face, at the size of the chosen face.
    const RefGlyph e_ref = hb_shape(uikit_test::dejavu_path, "é").at(0);
    const RefGlyph emoji_ref = hb_shape(uikit_test::emoji_path, "\xF0\x9F\x98\x80").at(0);
    EXPECT_EQ(shaped.glyphs[1].glyph, e_ref.glyph);
    EXPECT_EQ(shaped.glyphs[2].glyph, emoji_ref.glyph);
    EXPECT_NEAR(shaped.glyphs[1].advance, e_ref.advance * 20.0f / units_per_em(uikit_test::dejavu_path), 1e-4f);
    EXPECT_NEAR(shaped.glyphs[2].advance, emoji_ref.advance * 20.0f / units_per_em(uikit_test::emoji_path), 1e-4f);
    EXPECT_EQ(fonts().metrics(shaped.faces[shaped.glyphs[2].face]).size, 20);

    // The emoji is a colour glyph scaled from its strike to about the face's size.
    const uikit::GlyphImage* image = fonts().atlas().glyph(shaped.faces[shaped.glyphs[2].face], shaped.glyphs[2].glyph);
    ASSERT_NE(image, nullptr);
    ASSERT_GE(image->page, 0);
    EXPECT_TRUE(image->colour);
    EXPECT_GE(image->width, 18);
    EXPECT_LE(image->width, 28);
    const uikit::AtlasPage& page = fonts().atlas().pages()[static_cast<std::size_t>(image->page)];
    int coloured = 0;
    for (int y = image->y; y < image->y + image->height; ++y) {
        for (int x = image->x; x < image->x + image->width; ++x) {
            const uint8_t* p = &page.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) + static_cast<std::size_t>(x)) * 4];
            coloured += (p[3] > 128 && (p[0] != p[1] || p[1] != p[2])) ? 1 : 0;
        }
    }
    EXPECT_GT(coloured, image->width * image->height / 4);
}

TEST_F(FontTest, ClustersStayInOneFace) {
    const FontFaceHandle face = fonts().find_face("UikitTest", FontStyle::normal, 400, 20.0f);
    const struct {
        const char* text;
        const char* source; // of every glyph after the leading "a"
        std::size_t clusters;
    } cases[] = {
        // The test font has "e" but no combining acute: both come from DejaVu.
        {"ae\xCC\x81", uikit_test::dejavu_path, 2},
        // A family of three joined by zero-width joiners is one colour glyph.
        {"a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", uikit_test::emoji_path, 2},
        // A heart asked for as emoji comes from the colour face though DejaVu has one.
        {"a\xE2\x9D\xA4\xEF\xB8\x8F", uikit_test::emoji_path, 2},
        {"a\xE2\x9D\xA4", uikit_test::dejavu_path, 2},
        // No face has both "e" and the emoji after the joiner: the emoji still comes from its face.
        {"e\xE2\x80\x8D\xF0\x9F\x98\x80", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uikit::ShapedText shaped = uikit::shape_processed(fonts(), c.text, face, 0.0f, uikit::WhiteSpace::pre);
        ASSERT_GE(shaped.glyphs.size(), 2u);
        if (c.source == nullptr) {
            EXPECT_EQ(fonts().info(shaped.faces[shaped.glyphs.back().face])->source, uikit_test::emoji_path);
            continue;
        }
        EXPECT_EQ(shaped.clusters.size(), c.clusters);
        EXPECT_EQ(fonts().info(shaped.faces[shaped.glyphs[0].face])->family, "UikitTest");
        for (std::size_t g = 1; g < shaped.glyphs.size(); ++g) {
            EXPECT_EQ(fonts().info(shaped.faces[shaped.glyphs[g].face])->source, c.source) << g;
        }
    }
}

TEST_F(FontTest, InvalidUtf8ShowsReplacementCharacter) {
    const FontFaceHandle face = fonts().find_face("UikitTest", FontStyle::normal, 400, 10.0f);
    const uikit::ShapedText shaped = uikit::shape_text(
        fonts(), "A\xFF" "B\xC3" "C\xED\xA0\x80" "D", uikit::TextStyle{"UikitTest", FontStyle::normal, 400, 10.0f});
    EXPECT_EQ(shaped.text, "A\xEF\xBF\xBD" "B\xEF\xBF\xBD" "C\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "D");
    EXPECT_EQ(shaped.primary, face);
    EXPECT_EQ(shaped.clusters.size(), 9u);
    // The test font has no U+FFFD; DejaVu's serves it.
    EXPECT_EQ(fonts().info(shaped.faces[shaped.glyphs[1].face])->source, uikit_test::dejavu_path);
}

TEST_F(FontTest, GlyphImagesAreWhiteCoverageAndRasterisedOnce) {
    const FontFaceHandle face = fonts().find_face("UikitTest", FontStyle::normal, 400, 100.0f);
    const uikit::ShapedText shaped = uikit::shape_processed(fonts(), "Hello Hello", face, 0.0f, uikit::WhiteSpace::pre);
    uikit::GlyphAtlas& atlas = fonts().atlas();
    const uint64_t before = atlas.stats().rasterised;
    for (const uikit::ShapedGlyph& g : shaped.glyphs) {
        ASSERT_NE(atlas.glyph(shaped.faces[g.face], g.glyph), nullptr);
    }
    EXPECT_EQ(atlas.stats().rasterised - before, 4u); // H e l o; the space has no pixels
    const uint64_t first = atlas.stats().rasterised;
    for (const uikit::ShapedGlyph& g : shaped.glyphs) {
        atlas.glyph(shaped.faces[g.face], g.glyph);
    }
    EXPECT_EQ(atlas.stats().rasterised, first); // the second pass rasterises nothing

    // 'H' is a box from x 50 to 450 and y 0 to 620 units: at 100 px, 40 x 62 pixels, 5 px right of
    // the pen, full coverage inside, white.
    const uikit::GlyphImage* h = atlas.glyph(face, shaped.glyphs[0].glyph);
    EXPECT_EQ(h->width, 40);
    EXPECT_EQ(h->height, 62);
    EXPECT_FLOAT_EQ(h->left, 5.0f);
    EXPECT_FLOAT_EQ(h->top, 62.0f);
    EXPECT_FALSE(h->colour);
    const uikit::AtlasPage& page = atlas.pages()[static_cast<std::size_t>(h->page)];
    const uint8_t* centre = &page.rgba[(static_cast<std::size_t>(h->y + 31) * static_cast<std::size_t>(page.width) + static_cast<std::size_t>(h->x + 20)) * 4];
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[3], 255);
    const uikit::GlyphImage* space = atlas.glyph(face, shaped.glyphs[5].glyph);
    EXPECT_EQ(space->page, -1);
}

TEST(GlyphAtlasPages, FullPageStartsAnotherAndUploadsFollowChanges) {
    ASSERT_TRUE(uikit_test::require_font(uikit_test::test_font_path, "python3-fonttools"));
    uikit_test::EngineFixture f;
    uikit::FontEngine& fonts = uikit::font_engine(f.engine);
    ASSERT_TRUE(fonts.load_font_face(uikit_test::test_font_path, false));
    uikit::GlyphAtlas& atlas = fonts.atlas();
    atlas.set_page_size(64);
    const FontFaceHandle face = fonts.find_face("UikitTest", FontStyle::normal, 400, 30.0f);
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) {
        text.push_back(c);
    }
    const uikit::ShapedText shaped = uikit::shape_processed(fonts, text, face, 0.0f, uikit::WhiteSpace::pre);
    std::vector<const uikit::GlyphImage*> images;
    for (const uikit::ShapedGlyph& g : shaped.glyphs) {
        images.push_back(atlas.glyph(face, g.glyph));
        ASSERT_NE(images.back(), nullptr);
    }
    ASSERT_GE(atlas.pages().size(), 2u); // 26 glyphs of about 13 x 19 pixels do not fit one 64 x 64 page
    for (std::size_t i = 0; i < images.size(); ++i) {
        const uikit::GlyphImage& a = *images[i];
        const uikit::AtlasPage& page = atlas.pages()[static_cast<std::size_t>(a.page)];
        EXPECT_LE(a.x + a.width, page.width);
        EXPECT_LE(a.y + a.height, page.height);
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            const uikit::GlyphImage& b = *images[j];
            const bool apart = a.page != b.page || a.x + a.width <= b.x || b.x + b.width <= a.x ||
                               a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << "glyphs " << i << " and " << j << " overlap";
        }
    }

    // A renderer without textures (handle 0) leaves shaping and measurement alone.
    int generated = 0;
    atlas.upload([&](const uikit::AtlasPage&) { ++generated; return uikit::TextureHandle{0}; }, {});
    EXPECT_EQ(generated, static_cast<int>(atlas.pages().size()));
    for (const uikit::AtlasPage& page : atlas.pages()) {
        EXPECT_EQ(page.texture, 0u);
    }
    EXPECT_FLOAT_EQ(fonts.string_width(face, "ABC"), 45.0f);
    // Pages without a texture are offered again; then only pages with new pixels, whose old
    // texture is released.
    std::vector<uikit::TextureHandle> released;
    uikit::TextureHandle next = 100;
    atlas.upload([&](const uikit::AtlasPage&) { return ++next; }, [&](uikit::TextureHandle t) { released.push_back(t); });
    EXPECT_EQ(next, 100 + static_cast<uikit::TextureHandle>(atlas.pages().size()));
    EXPECT_TRUE(released.empty()); // 0 is never released
    std::vector<uikit::AtlasPage> before = atlas.pages();
    generated = 0;
    atlas.upload([&](const uikit::AtlasPage&) { ++generated; return uikit::TextureHandle{1}; }, {});
    EXPECT_EQ(generated, 0);
    const uikit::ShapedText more = uikit::shape_processed(fonts, "abc", face, 0.0f, uikit::WhiteSpace::pre);
    for (const uikit::ShapedGlyph& g : more.glyphs) {
        atlas.glyph(face, g.glyph);
    }
    atlas.upload([&](const uikit::AtlasPage&) { return ++next; }, [&](uikit::TextureHandle t) { released.push_back(t); });
    std::set<uikit::TextureHandle> expected_released;
    for (std::size_t i = 0; i < atlas.pages().size(); ++i) {
        SCOPED_TRACE(i);
        const uikit::AtlasPage& page = atlas.pages()[i];
        EXPECT_EQ(page.uploaded_version, page.version);
        if (i < before.size() && before[i].version == page.version) {
            EXPECT_EQ(page.texture, before[i].texture);
        } else {
            EXPECT_GT(page.texture, before.empty() ? 0 : before.back().texture);
            if (i < before.size()) {
                expected_released.insert(before[i].texture);
            }
        }
    }
    EXPECT_EQ(std::set<uikit::TextureHandle>(released.begin(), released.end()), expected_released);
}

} // namespace

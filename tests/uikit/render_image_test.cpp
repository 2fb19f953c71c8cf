// Images through the render interface: `img` loads by source (shared, released by name, bad
// sources), `svg` rasterised by librsvg (compared with rsvg-convert's pixels), its tint, and a
// renderer that has no textures at all.

#include "recording_system.hpp"
#include "test_support/run_program.hpp"

#include "uikit/recording_render.hpp"
#include "uikit/uikit.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using uikit::Colour;
using uikit::testing::RecordedCall;
using uikit::testing::RecordingRenderInterface;
using Kind = RecordedCall::Kind;

const std::string svg_dir = std::string(DWG_UIKIT_TEST_DIR) + "/fixtures/svg/";

struct ImageWorld {
    explicit ImageWorld(bool answer_zero = false) {
        recorder.answer_zero = answer_zero;
        recorder.images["pics/a.png"] = {{8, 6}, std::vector<uint8_t>(8 * 6 * 4, 200)};
        recorder.images["?/game/x/thumb"] = {{4, 4}, std::vector<uint8_t>(4 * 4 * 4, 255)};
        engine.set_system_interface(&system);
        uikit::set_render_interface(engine, &recorder);
        engine.initialise();
        EXPECT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false));
        context = engine.create_context("main", {400, 300});
    }
    ~ImageWorld() { engine.shutdown(); }
    uikit::Document* load(const std::string& sheet, const std::string& body) {
        uikit::Document* d = context->load_document_from_memory(
            "<rml><head><style>body { font-family: UikitTest; font-size: 20px; } div { display: block; }" + sheet +
                "</style></head><body>" + body + "</body></rml>",
            svg_dir + "page.rml");
        EXPECT_NE(d, nullptr);
        d->show();
        return d;
    }
    // Calls of the layout (image loads for sizes) and of the render.
    void frame() {
        recorder.clear_calls();
        context->update();
        uikit::render(*context);
        for (const RecordedCall& c : recorder.of_kind(Kind::geometry)) {
            EXPECT_FALSE(c.indices.empty() || c.vertices.empty()) << "an empty batch";
        }
    }
    std::size_t count(Kind kind) const { return recorder.of_kind(kind).size(); }
    std::vector<RecordedCall> textured() const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : recorder.of_kind(Kind::geometry)) {
            if (c.texture != 0) {
                out.push_back(c);
            }
        }
        return out;
    }
    std::size_t diagnostics_about(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& d : system.diagnostics) {
            n += d.message.find(text) != std::string::npos;
        }
        return n;
    }

    uikit_test::RecordingSystem system;
    RecordingRenderInterface recorder;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

TEST(RenderImage, TwoElementsShareOneLoadAndReleaseByNameReloadsOnce) {
    ImageWorld w;
    // The document lives in fixtures/svg/, so the relative source resolves against it.
    const std::string resolved = svg_dir + "pics/a.png";
    w.recorder.images[resolved] = w.recorder.images["pics/a.png"];
    uikit::Document* doc = w.load("", "<img src=\"pics/a.png\"/><img src=\"pics/a.png\"/>");
    w.frame();
    const auto loads = w.recorder.of_kind(Kind::load);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].source, resolved);
    const auto drawn = w.textured();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].texture, drawn[1].texture);
    // The loaded size feeds layout: the second image sits 8 pixels right of the first.
    EXPECT_FLOAT_EQ(uikit::box_size(*doc->child(0), uikit::BoxArea::content).x, 8.0f);
    EXPECT_FLOAT_EQ(uikit::box_size(*doc->child(0), uikit::BoxArea::content).y, 6.0f);
    EXPECT_FLOAT_EQ(drawn[1].translation.x - drawn[0].translation.x, 8.0f);
    const uikit::TextureHandle first = drawn[0].texture;

    w.recorder.clear_calls();
    EXPECT_TRUE(uikit::release_texture(w.engine, resolved));
    EXPECT_FALSE(uikit::release_texture(w.engine, resolved));
    const auto released = w.recorder.of_kind(Kind::release);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].texture, first);
    w.frame();
    EXPECT_EQ(w.count(Kind::load), 1u);
    EXPECT_EQ(w.textured().size(), 2u);
    EXPECT_NE(w.textured()[0].texture, first);
    w.frame();
    EXPECT_EQ(w.count(Kind::load), 0u);
    EXPECT_FALSE(w.recorder.bad_release);
}

TEST(RenderImage, SpecialSourcesReachTheRendererUnchangedAndTintWithImageColour) {
    ImageWorld w;
    w.load("img { image-color: #ff000080; }", "<img src=\"?/game/x/thumb\"/>");
    w.frame();
    const auto loads = w.recorder.of_kind(Kind::load);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].source, "?/game/x/thumb");
    const auto drawn = w.textured();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].vertices[0].colour, (Colour{255, 0, 0, 128}));
    EXPECT_FLOAT_EQ(drawn[0].vertices[2].position.x, 4.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertices[2].position.y, 4.0f);
}

TEST(RenderImage, AFailedLoadDrawsNothingWithOneDiagnosticPerSource) {
    ImageWorld w;
    w.load("", "<img src=\"/nowhere/x.png\"/><img src=\"/nowhere/x.png\"/><img src=\"/nowhere/y.png\"/>");
    w.frame();
    w.frame();
    EXPECT_TRUE(w.textured().empty());
    EXPECT_EQ(w.diagnostics_about("/nowhere/x.png"), 1u);
    EXPECT_EQ(w.diagnostics_about("/nowhere/y.png"), 1u);
    EXPECT_EQ(w.count(Kind::release), 0u);
}

TEST(RenderImage, ARendererAnsweringHandleZeroEverywhereWorks) {
    ImageWorld w(true);
    w.load("svg { width: 20px; height: 20px; }",
           "<img src=\"?/game/x/thumb\"/><svg src=\"current.svg\"/><div>text</div>");
    w.frame();
    w.frame();
    EXPECT_TRUE(w.textured().empty());
    EXPECT_EQ(w.count(Kind::release), 0u);
    EXPECT_EQ(w.count(Kind::load), 0u); // loaded once, in the first frame
    w.engine.shutdown();
    EXPECT_TRUE(w.recorder.released.empty());
    EXPECT_FALSE(w.recorder.bad_release);
}

// ---- SVG ----

// An 8-bit RGBA, non-interlaced PNG as rsvg-convert writes it.
bool read_png(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8) {
        return false;
    }
    std::vector<uint8_t> idat;
    const auto be32 = [&](std::size_t at) {
        return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
    };
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = be32(at);
        const std::string type(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
        if (type == "IHDR") {
            width = static_cast<int>(be32(at + 8));
            height = static_cast<int>(be32(at + 12));
            if (file[at + 16] != 8 || file[at + 17] != 6 || file[at + 20] != 0) {
                return false;
            }
        } else if (type == "IDAT") {
            idat.insert(idat.end(), file.begin() + static_cast<long>(at) + 8,
                        file.begin() + static_cast<long>(at + 8 + length));
        }
        at += 12 + length;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<uint8_t> raw((stride + 1) * static_cast<std::size_t>(height));
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK || raw_size != raw.size()) {
        return false;
    }
    rgba.assign(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t filter = raw[static_cast<std::size_t>(y) * (stride + 1)];
        const uint8_t* src = &raw[static_cast<std::size_t>(y) * (stride + 1) + 1];
        uint8_t* dst = &rgba[static_cast<std::size_t>(y) * stride];
        const uint8_t* up = y > 0 ? dst - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= 4 ? dst[i - 4] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c = i >= 4 && up != nullptr ? up[i - 4] : 0;
            int predicted = 0;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                break;
            }
            default: return false;
            }
            dst[i] = static_cast<uint8_t>(src[i] + predicted);
        }
    }
    return true;
}

// rsvg-convert as a child process, writing a PNG to a scratch file.
bool reference_pixels(const std::string& svg, int width, int height, bool white_stylesheet, std::vector<uint8_t>& rgba) {
    char scratch[] = "/tmp/uikit_svg_XXXXXX";
    const int fd = mkstemp(scratch);
    if (fd < 0) {
        return false;
    }
    close(fd);
    const std::string w = std::to_string(width), h = std::to_string(height);
    std::vector<std::string> argv = {"rsvg-convert", "-w", w, "-h", h};
    if (white_stylesheet) {
        argv.insert(argv.end(), {"-s", svg_dir + "white.css"});
    }
    argv.insert(argv.end(), {"-o", scratch, svg});
    const dwg::test::ProgramResult run = dwg::test::run_program(argv);
    int pw = 0, ph = 0;
    const bool ok = run.exited && run.status == 0 && read_png(scratch, pw, ph, rgba) && pw == width &&
                    ph == height;
    std::remove(scratch);
    return ok;
}

TEST(RenderSvg, FixturesEqualTheReferenceRasteriserWithinOnePerChannel) {
    struct Case {
        const char* file;
        int width, height;
        bool white;
    };
    const Case cases[] = {{"paths.svg", 80, 60, false},
                          {"strokes.svg", 32, 32, false},
                          {"gradient.svg", 96, 48, false},
                          {"viewbox.svg", 60, 30, false},
                          {"viewbox.svg", 30, 40, false},
                          {"current.svg", 24, 24, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        ImageWorld w;
        w.load("svg { width: " + std::to_string(c.width) + "px; height: " + std::to_string(c.height) +
                   "px; padding: 3px; }",
               std::string("<svg src=\"") + c.file + "\"/>");
        w.frame();
        const auto generated = w.recorder.of_kind(Kind::generate);
        const auto drawn = w.textured();
        ASSERT_EQ(drawn.size(), 1u);
        const auto found = w.recorder.textures.find(drawn[0].texture);
        ASSERT_NE(found, w.recorder.textures.end());
        const uikit::testing::RecordedTexture& texture = found->second;
        ASSERT_EQ(texture.size, (uikit::Vector2i{c.width, c.height}));
        std::vector<uint8_t> reference;
        ASSERT_TRUE(reference_pixels(svg_dir + c.file, c.width, c.height, c.white, reference));
        ASSERT_EQ(reference.size(), texture.rgba.size());
        int worst = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            // Colour channels of fully transparent pixels carry nothing.
            if (i % 4 != 3 && reference[i - i % 4 + 3] == 0 && texture.rgba[i - i % 4 + 3] == 0) {
                continue;
            }
            worst = std::max(worst, std::abs(int{reference[i]} - int{texture.rgba[i]}));
        }
        EXPECT_LE(worst, 1);
        // The image quad covers the content box, inside the padding.
        EXPECT_FLOAT_EQ(drawn[0].vertices[0].position.x, 3.0f);
        EXPECT_FLOAT_EQ(drawn[0].vertices[2].position.x, 3.0f + c.width);
        EXPECT_FLOAT_EQ(drawn[0].vertices[2].position.y, 3.0f + c.height);
    }
}

TEST(RenderSvg, CurrentColourIsWhiteAndTheTintComesFromImageColourElseColour) {
    struct Case {
        const char* style;
        Colour tint;
    };
    const Case cases[] = {{"image-color: #ff0000;", {255, 0, 0, 255}},
                          {"color: #00ff00;", {0, 255, 0, 255}},
                          {"color: #00ff00; image-color: #0000ff;", {0, 0, 255, 255}},
                          {"", {0, 0, 0, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        ImageWorld w;
        w.load(std::string("svg { width: 24px; height: 24px; ") + c.style + " }", "<svg src=\"current.svg\"/>");
        w.frame();
        const auto drawn = w.textured();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].vertices[0].colour, c.tint);
        const auto& texture = w.recorder.textures.at(drawn[0].texture);
        const uint8_t* centre = &texture.rgba[(12 * 24 + 12) * 4];
        EXPECT_EQ((Colour{centre[0], centre[1], centre[2], centre[3]}), (Colour{255, 255, 255, 255}));
    }
}

TEST(RenderSvg, SizeChangesRasteriseAgainAndColourPulsesDoNot) {
    ImageWorld w;
    uikit::Document* d = w.load("svg { width: 24px; height: 24px; }", "<svg id=\"s\" src=\"current.svg\"/>");
    w.frame();
    ASSERT_EQ(w.count(Kind::generate), 1u);
    const uikit::TextureHandle first = w.textured().at(0).texture;
    uikit::Element* s = d->element_by_id("s");
    uikit::set_property(*s, uikit::PropertyId::color, uikit::Property::make_colour({10, 20, 30, 255}));
    w.frame();
    EXPECT_EQ(w.count(Kind::generate), 0u);
    EXPECT_EQ(w.textured().at(0).vertices[0].colour, (Colour{10, 20, 30, 255}));
    uikit::set_property(*s, uikit::PropertyId::width, uikit::Property::px(30.0f));
    w.frame();
    const auto generated = w.recorder.of_kind(Kind::generate);
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].x, 30);
    EXPECT_EQ(generated[0].y, 24);
    const auto released = w.recorder.of_kind(Kind::release);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].texture, first);
    w.engine.shutdown();
    EXPECT_FALSE(w.recorder.bad_release);
    EXPECT_TRUE(w.recorder.textures.empty()); // every texture handed out came back
}

TEST(RenderSvg, ReleaseByNameDropsThePixelsAndTheNextRenderMakesThemAgain) {
    ImageWorld w;
    w.load("svg { width: 24px; height: 24px; }", "<svg src=\"current.svg\"/><svg src=\"paths.svg\"/>");
    w.frame();
    ASSERT_EQ(w.count(Kind::generate), 2u);
    const uikit::TextureHandle first = w.textured().at(0).texture;
    w.recorder.clear_calls();
    EXPECT_TRUE(uikit::release_texture(w.engine, svg_dir + "current.svg"));
    const auto released = w.recorder.of_kind(Kind::release);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].texture, first);
    w.frame();
    const auto generated = w.recorder.of_kind(Kind::generate);
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(w.textured().size(), 2u);
    EXPECT_NE(w.textured().at(0).texture, first);
    EXPECT_EQ(w.count(Kind::release), 0u);
}

TEST(RenderSvg, BadFilesAndSizesDrawNothingWithOneDiagnosticPerSource) {
    ImageWorld w;
    w.load("svg { width: 20px; height: 20px; } #zero { width: 0; } #huge { width: 16385px; }",
           "<svg src=\"missing.svg\"/><svg src=\"missing.svg\"/><svg src=\"invalid.svg\"/>"
           "<svg id=\"zero\" src=\"paths.svg\"/><svg id=\"huge\" src=\"strokes.svg\"/>"
           "<svg src=\"zero.svg\"/><svg src=\"zero.svg\"/>");
    w.frame();
    w.frame();
    EXPECT_TRUE(w.textured().empty());
    EXPECT_EQ(w.diagnostics_about("missing.svg"), 1u);
    EXPECT_EQ(w.diagnostics_about("invalid.svg"), 1u);
    EXPECT_EQ(w.diagnostics_about("paths.svg"), 0u); // laid out at width 0: nothing to draw, nothing wrong
    EXPECT_EQ(w.diagnostics_about("zero.svg"), 1u);  // a file that says it has no width
    EXPECT_EQ(w.diagnostics_about("strokes.svg"), 1u);
    EXPECT_EQ(w.count(Kind::generate), 0u);
}

} // namespace

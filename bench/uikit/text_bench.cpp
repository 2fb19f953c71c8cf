// Shapes and breaks a text of 10,000 words with Lato (fonts-lato) through the engine, then runs
// bare hb_shape calls over the same runs, in the same process, and prints both times and their
// ratio; then rasterises every glyph of the text into the atlas twice (first pass against the
// warm one). Each measurement is the best of several repeats.
#include "uikit/font.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/text.hpp"

#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* font_path = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
constexpr int word_count = 10000;
constexpr int repeats = 5;
constexpr float line_width = 600.0f;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string make_words() {
    std::string text;
    uint32_t state = 12345;
    for (int w = 0; w < word_count; ++w) {
        state = state * 1664525u + 1013904223u;
        const int length = 2 + static_cast<int>((state >> 24) % 9);
        for (int i = 0; i < length; ++i) {
            state = state * 1664525u + 1013904223u;
            text.push_back(static_cast<char>('a' + (state >> 27) % 26 + ((i == 0 && (state & 16)) ? 'A' - 'a' : 0)));
        }
        text.push_back(w % 17 == 16 ? '-' : ' ');
    }
    return text;
}

} // namespace

int main() {
    uikit::FontEngine fonts;
    if (!fonts.load_font_face(font_path, false, uikit::font_weight_automatic, "LatoLatin")) {
        std::fprintf(stderr, "install fonts-lato\n");
        return 1;
    }
    const std::string text = make_words();
    uikit::TextStyle style;
    style.family = "LatoLatin";
    style.size = 20.0f;

    double engine_ms = 1e300;
    std::size_t lines = 0;
    uikit::ShapedText shaped;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        shaped = uikit::shape_text(fonts, text, style);
        lines = uikit::break_lines(shaped, line_width).size();
        engine_ms = std::min(engine_ms, ms_since(start));
    }

    // The same run (one face, no line feeds) with HarfBuzz alone.
    std::ifstream in(font_path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned int>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    double bare_ms = 1e300;
    unsigned int bare_glyphs = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        bare_glyphs = hb_buffer_get_length(buffer);
        bare_ms = std::min(bare_ms, ms_since(start));
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    std::printf("shape+break %d words: %.3f ms (%zu glyphs, %zu lines of %.0f px)\n", word_count, engine_ms,
                shaped.glyphs.size(), lines, line_width);
    std::printf("bare hb_shape:        %.3f ms (%u glyphs)\n", bare_ms, bare_glyphs);
    std::printf("ratio engine/bare:    %.2f\n", engine_ms / bare_ms);

    uikit::GlyphAtlas& atlas = fonts.atlas();
    const auto pass = [&] {
        const auto start = Clock::now();
        for (const uikit::ShapedGlyph& g : shaped.glyphs) {
            atlas.glyph(shaped.faces[g.face], g.glyph);
        }
        return ms_since(start);
    };
    const double first_ms = pass();
    const uint64_t rasterised = atlas.stats().rasterised;
    double warm_ms = 1e300;
    for (int r = 0; r < repeats; ++r) {
        warm_ms = std::min(warm_ms, pass());
    }
    std::printf("atlas first pass:     %.3f ms (%llu glyphs rasterised, %zu pages)\n", first_ms,
                static_cast<unsigned long long>(rasterised), atlas.pages().size());
    std::printf("atlas warm pass:      %.3f ms (%llu rasterised since)\n", warm_ms,
                static_cast<unsigned long long>(atlas.stats().rasterised - rasterised));
    std::printf("ratio first/warm:     %.2f\n", first_ms / warm_ms);
    return 0;
}

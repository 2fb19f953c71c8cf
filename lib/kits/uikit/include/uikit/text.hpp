#pragma once

// Text: white-space processing, case transforms, shaping (per run of one face; runs split where a
// fallback face serves), break opportunities, a line breaker for layout and line alignment.
// Left-to-right only.
//
// Flow for layout: `shape_text` once per text node and style; then `fit_line` from the current
// cluster with the room left on the line, as often as needed (a line may hold pieces of several
// text nodes); `break_lines` is the same for a text that has a block of its own. Positions come
// from `place_line` with the line's alignment.

#include "uikit/font.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Element;

enum class WhiteSpace : uint8_t { normal, pre, nowrap, pre_wrap, pre_line };
enum class TextTransform : uint8_t { none, capitalize, uppercase, lowercase };
enum class TextAlign : uint8_t { left, right, center, justify };

// The inputs of shaping; sizes in pixels.
struct TextStyle {
    std::string family;
    FontStyle style = FontStyle::normal;
    FontWeight weight = 400;
    float size = 16.0f; // rounded to whole pixels when the face is chosen
    float letter_spacing = 0.0f;
    WhiteSpace white_space = WhiteSpace::normal;
    TextTransform transform = TextTransform::none;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// `line-height`: normal, a number times the font size, or a length in pixels (a percentage is
// computed to a length of the element's font size, which children inherit).
struct LineHeight {
    enum class Kind : uint8_t { normal, number, length };
    Kind kind = Kind::normal;
    float value = 0.0f;
};

// A line box of one font: its height and the baseline's distance from its top (CSS half-leading:
// the difference between the line height and ascent + descent is split above and below, the half
// above rounded down to whole pixels).
struct LineBox {
    float height = 0.0f;
    float baseline = 0.0f;
};
LineBox line_box(const FontMetrics& metrics, LineHeight line_height);

struct ShapedGlyph {
    uint32_t glyph = 0;      // glyph index in its face
    uint32_t face = 0;       // index into ShapedText::faces
    float advance = 0.0f;    // pixels, letter spacing included
    float x_offset = 0.0f;   // pixels, right of the pen
    float y_offset = 0.0f;   // pixels, up from the baseline
    uint32_t cluster = 0;    // index into ShapedText::clusters
};

// One unit the breaker never splits: the characters that shaped together (a ligature, a base with
// its marks, an emoji sequence).
struct TextCluster {
    uint32_t text_begin = 0; // byte range in ShapedText::text
    uint32_t text_end = 0;
    uint32_t glyph_begin = 0; // glyph range in ShapedText::glyphs
    uint32_t glyph_end = 0;
    float width = 0.0f;
    // A space that collapses away or hangs at the end of a line (trimmed from the line's width).
    bool space = false;
    bool break_after = false;  // a line may end after this cluster
    bool forced_break = false; // a line must end after this cluster (a preserved line feed)
};

struct ShapedText {
    std::string text; // after white-space processing and the transform, UTF-8
    std::vector<FontFaceHandle> faces;
    std::vector<ShapedGlyph> glyphs;
    std::vector<TextCluster> clusters;
    FontFaceHandle primary = 0; // the chosen face; none when no face could be chosen
    WhiteSpace white_space = WhiteSpace::normal;
    float width = 0.0f; // of everything, spaces included

    bool empty() const { return clusters.empty(); }
    bool ends_with_space() const { return !clusters.empty() && clusters.back().space; }
};

// Collapses white space (normal, nowrap: runs of spaces, tabs and line feeds become one space;
// pre-line keeps line feeds and drops the spaces around them; pre and pre-wrap keep all), then
// applies the transform. `after_space` drops a collapsible space at the start (the text before it
// in the line ended with one). Invalid UTF-8 becomes U+FFFD.
std::string process_white_space(std::string_view text, WhiteSpace mode, bool after_space = false);
std::string transform_text(std::string_view text, TextTransform transform);

// Processes and shapes the text with the face that the style chooses and the fallback faces.
ShapedText shape_text(FontEngine& fonts, std::string_view text, const TextStyle& style, bool after_space = false);
// Shapes already processed text with one chosen face (and its fallbacks); no white-space
// processing, no transform.
ShapedText shape_processed(FontEngine& fonts, std::string text, FontFaceHandle face, float letter_spacing,
                           WhiteSpace mode);

// One line's worth of clusters [begin, end).
struct LineFit {
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0.0f;         // without the spaces that hang at its end
    float hanging_width = 0.0f; // the spaces at its end
    bool forced_break = false;  // it ends in a preserved line feed
};

// Takes clusters from `begin` while they fit in `available` pixels, ending at a break
// opportunity. At the start of a line (`line_start`) collapsible spaces are skipped first and at
// least one unbreakable piece is taken even when it overflows; elsewhere the result is empty
// (end == begin) when not even the first piece fits, so that layout starts a new line. With
// white-space pre or nowrap everything up to the next forced break is taken.
LineFit fit_line(const ShapedText& text, std::size_t begin, float available, bool line_start);
// Every line of a text that has a block of its own.
std::vector<LineFit> break_lines(const ShapedText& text, float available);

struct PlacedGlyph {
    uint32_t glyph = 0;
    FontFaceHandle face = 0;
    float x = 0.0f; // pen position plus offset, from the line's left edge
    float y = 0.0f; // up from the baseline
};

// Positions the glyphs of a line in a box `available` wide. Justify spreads the free room over the
// spaces inside the line, except on the last line and lines ending in a forced break, which align
// left. Returns the line's left edge.
float place_line(const ShapedText& text, const LineFit& line, TextAlign align, float available, bool last_line,
                 std::vector<PlacedGlyph>& out);

// ---- Elements ----

// The text style of an element from its computed values (font size rounded to whole pixels).
TextStyle text_style_of(const Element& element);
LineHeight line_height_of(const Element& element);
TextAlign text_align_of(const Element& element);

// The shaped text of a text node with its parent's computed style, kept in the node's text aspect
// and shaped again only when its text, its style or the font session changed.
const ShapedText& element_shaped_text(Element& text_node, bool after_space = false);

} // namespace uikit

#pragma once

// Fonts: faces loaded from font files (through the engine's file interface), chosen by family,
// style and weight, and instanced at whole-pixel sizes. The engine's font module in the `fonts`
// slot holds them; faces belong to an initialise/shutdown session and are dropped at shutdown.
//
// A face loaded as a fallback face is never chosen by family: it serves the characters that the
// chosen face lacks, in load order. Metrics and advances are unhinted and fractional, in pixels at
// the instance's size; ascent, descent and line gap are whole pixels so that baselines fall on
// pixel rows. Like the engine, the font module belongs to one thread at a time.

#include "uikit/factory.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Engine;
class GlyphAtlas;

enum class FontStyle : uint8_t { normal, italic };

// A face at one pixel size; 0 is none. Handles of an earlier session read as none.
using FontFaceHandle = uint64_t;

// Weights are the CSS 1..1000 scale; `automatic` takes the weight the file states.
using FontWeight = uint16_t;
inline constexpr FontWeight font_weight_automatic = 0;

inline constexpr int min_font_size = 1;
inline constexpr int max_font_size = 1024;
// Sizes in pixels, rounded to whole pixels and clamped to the range above.
int font_pixel_size(float size);

struct FontMetrics {
    int size = 0;          // pixels per em
    float ascent = 0.0f;   // above the baseline, whole pixels
    float descent = 0.0f;  // below the baseline (positive), whole pixels
    float line_gap = 0.0f; // whole pixels
    float x_height = 0.0f;
    float underline_position = 0.0f; // below the baseline (positive)
    float underline_thickness = 0.0f;
    // The `normal` line height: ascent + descent + line gap.
    float normal_line_height() const { return ascent + descent + line_gap; }
};

// What a loaded face says of itself.
struct FontFaceInfo {
    std::string family; // as registered (the caller's override, or the file's family name)
    FontStyle style = FontStyle::normal;
    FontWeight weight = 400;
    bool fallback = false;
    bool colour = false; // colour bitmap strikes (emoji)
    std::string source;  // the path it was loaded from
};

class FontEngine final : public Plugin {
public:
    FontEngine();
    ~FontEngine() override;
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // Reads the file through the engine's file interface. `family`, when not empty, replaces the
    // file's family name. False, with one diagnostic, for a missing, unreadable or non-font file;
    // never throws.
    bool load_font_face(const std::string& path, bool fallback_face, FontWeight weight = font_weight_automatic,
                        std::string_view family = {});
    bool load_font_face_from_memory(std::vector<uint8_t> data, const std::string& source_name, bool fallback_face,
                                    FontWeight weight = font_weight_automatic, std::string_view family = {});

    // The family name a font file states, read through the engine's file interface without loading
    // a face; empty (and no diagnostic) for a missing, unreadable or non-font file. Lets a caller
    // load related files under one family name.
    std::string file_family(const std::string& path) const;

    int face_count() const;
    const FontFaceInfo* face_info(int index) const;

    // The face of exactly this family (case-insensitive), nearest in style and weight; none when
    // the family has no face.
    FontFaceHandle find_face(std::string_view family, FontStyle style, FontWeight weight, float pixel_size);
    // The same, but a family with no face takes the first ordinary face loaded (one diagnostic per
    // family name); none only when no ordinary face is loaded.
    FontFaceHandle choose_face(std::string_view family, FontStyle style, FontWeight weight, float pixel_size);

    // The fallback faces at the size of `face`, in load order.
    std::vector<FontFaceHandle> fallback_faces(FontFaceHandle face);

    bool valid(FontFaceHandle face) const;
    // Zeroed metrics for an invalid handle.
    FontMetrics metrics(FontFaceHandle face) const;
    const FontFaceInfo* info(FontFaceHandle face) const;

    // The width of the text shaped with the face and its fallbacks (default shaping, no preceding
    // character, no letter spacing, white space kept as written); 0 for an invalid handle.
    float string_width(FontFaceHandle face, std::string_view text);

    // Glyph images of every face, rasterised on first use.
    GlyphAtlas& atlas() { return *atlas_; }

    // Bytes of text shaped so far: what laying text out again costs (tests and benchmarks read it).
    uint64_t shaped_bytes() const { return shaped_bytes_; }
    void count_shaped(std::size_t bytes) { shaped_bytes_ += bytes; }

    // Engine hooks: remembers its engine; shutdown drops every face and the atlas.
    bool on_initialise(Engine& engine) override;
    void on_shutdown(Engine& engine) override;

    // For the shaper and the atlas (the engine's own parts).
    struct Instance;
    Instance* instance(FontFaceHandle face) const;

    void set_engine(Engine* engine) { engine_ = engine; }

private:
    struct Impl;
    FontFaceHandle instance_of(int face_index, int size);
    int pick(std::string_view family, FontStyle style, FontWeight weight) const;
    void report(std::string_view source, std::string message) const;

    std::unique_ptr<Impl> impl_;
    std::unique_ptr<GlyphAtlas> atlas_;
    Engine* engine_ = nullptr;
    uint64_t shaped_bytes_ = 0;
};

// The engine's font module, installed on first use.
FontEngine& font_engine(Engine& engine);

// Shorthands over the engine's font module.
bool load_font_face(Engine& engine, const std::string& path, bool fallback_face,
                    FontWeight weight = font_weight_automatic, std::string_view family = {});
std::string font_file_family(Engine& engine, const std::string& path);
FontFaceHandle find_face(Engine& engine, std::string_view family, FontStyle style, FontWeight weight,
                         float pixel_size);
float string_width(Engine& engine, FontFaceHandle face, std::string_view text);

} // namespace uikit

#pragma once

// The font module's own records, shared by its sources (loading, shaping, the atlas).

#include "uikit/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit::detail {

// The bytes of one font file and what FreeType and HarfBuzz made of them.
struct LoadedFace {
    FontFaceInfo info;
    std::vector<uint8_t> data; // FreeType and HarfBuzz read from here; never moved after loading
    FT_Face ft = nullptr;      // for glyph outlines and bitmaps; sized per instance before use
    hb_face_t* hb = nullptr;
    unsigned int units_per_em = 1000;
    ~LoadedFace();
};

} // namespace uikit::detail

namespace uikit {

// A face at one pixel size.
struct FontEngine::Instance {
    detail::LoadedFace* face = nullptr;
    int face_index = 0;
    int size = 0;
    float scale = 1.0f; // pixels per font unit
    hb_font_t* hb = nullptr; // scaled in font units; advances are scaled to pixels by `scale`
    FontMetrics metrics;
    // A colour bitmap face: the strike that FreeType selects for rasterising, and how it scales.
    int strike = -1;
    float strike_scale = 1.0f;
    ~Instance();
};

} // namespace uikit

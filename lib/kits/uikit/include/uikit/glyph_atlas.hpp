#pragma once

// Glyph images in RGBA8 pages. An outline glyph is white with its coverage in alpha; a colour
// glyph (emoji) keeps its colours, scaled from its bitmap strike to the face's size. Alpha is
// straight, not premultiplied. Pages fill shelf by shelf; a glyph that does not fit starts a new
// page. Each glyph is rasterised once per face and size.
//
// The renderer turns pages into textures (`upload`): a page whose pixels changed since its last
// upload, or that has no texture yet, is handed over. A renderer that answers texture 0 only
// leaves the page without a texture (it is offered again at the next upload); shaping,
// measurement and layout never depend on textures.

#include "uikit/font.hpp"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace uikit {

using TextureHandle = std::uintptr_t;

struct AtlasPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4
    uint64_t version = 0;      // bumped at every change of its pixels
    uint64_t uploaded_version = 0;
    TextureHandle texture = 0;
    int shelf_y = 0;      // top of the open shelf
    int shelf_height = 0; // of the open shelf
    int shelf_x = 0;      // next free column in it
};

// A glyph drawn with its pen at x on a baseline at y covers x + left .. x + left + width across and
// y - top .. y - top + height down (y growing downwards).
struct GlyphImage {
    int page = -1; // -1 for a glyph with no pixels (a space)
    int x = 0;     // top-left texel in the page
    int y = 0;
    int width = 0;
    int height = 0;
    float left = 0.0f; // from the pen to the image's left edge, pixels
    float top = 0.0f;  // from the baseline up to the image's top edge, pixels
    bool colour = false;
};

struct AtlasStats {
    uint64_t rasterised = 0; // glyphs drawn into pages
    uint64_t lookups = 0;
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(FontEngine& fonts, int page_size = 1024);

    // Page size for pages started from now on (at least 64).
    void set_page_size(int size);
    // The glyph's image, rasterised into a page on first use; null for an invalid face.
    const GlyphImage* glyph(FontFaceHandle face, uint32_t glyph_index);

    const std::vector<AtlasPage>& pages() const { return pages_; }
    const AtlasStats& stats() const { return stats_; }

    // Hands every page with new pixels or without a texture to `generate` (which answers the
    // texture, 0 for none) and the texture it replaces to `release`.
    void upload(const std::function<TextureHandle(const AtlasPage&)>& generate,
                const std::function<void(TextureHandle)>& release);

    // Drops every page and image (the textures go to `release` first when it is given). The
    // engine's shutdown drops them without a release, so a renderer clears with its own first.
    void clear(const std::function<void(TextureHandle)>& release = {});

private:
    bool place(int width, int height, int& page, int& x, int& y);
    void rasterise(FontFaceHandle face, uint32_t glyph_index, GlyphImage& image);

    FontEngine& fonts_;
    int page_size_;
    std::vector<AtlasPage> pages_;
    struct KeyHash {
        std::size_t operator()(const std::pair<FontFaceHandle, uint32_t>& key) const noexcept {
            return std::hash<uint64_t>()(key.first * 0x9E3779B97F4A7C15ull ^ key.second);
        }
    };
    // Node-based: the images handed out stay where they are while more are added.
    std::unordered_map<std::pair<FontFaceHandle, uint32_t>, GlyphImage, KeyHash> images_;
    AtlasStats stats_;
};

} // namespace uikit

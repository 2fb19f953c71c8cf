#include "uikit/glyph_atlas.hpp"

#include "font_internal.hpp"

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

constexpr int glyph_padding = 1; // transparent texels between glyphs, so sampling never bleeds

// Area-averages a premultiplied BGRA bitmap to `width` x `height` and writes straight RGBA.
std::vector<uint8_t> scale_colour_bitmap(const FT_Bitmap& bitmap, int width, int height) {
    std::vector<uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    const double sx = static_cast<double>(bitmap.width) / width;
    const double sy = static_cast<double>(bitmap.rows) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy;
        const double y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx;
            const double x1 = (x + 1) * sx;
            double sum[4] = {0, 0, 0, 0};
            double area = 0.0;
            for (int py = static_cast<int>(y0); py < static_cast<int>(std::ceil(y1)) && py < static_cast<int>(bitmap.rows); ++py) {
                const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
                for (int px = static_cast<int>(x0); px < static_cast<int>(std::ceil(x1)) && px < static_cast<int>(bitmap.width); ++px) {
                    const double w = wy * (std::min<double>(px + 1, x1) - std::max<double>(px, x0));
                    const uint8_t* s = bitmap.buffer + static_cast<std::ptrdiff_t>(py) * bitmap.pitch + px * 4;
                    for (int k = 0; k < 4; ++k) {
                        sum[k] += w * s[k];
                    }
                    area += w;
                }
            }
            uint8_t* d = out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            if (area <= 0.0) {
                continue;
            }
            const double a = sum[3] / area;
            if (a <= 0.0) {
                continue;
            }
            // BGRA premultiplied in, RGBA straight out.
            d[0] = static_cast<uint8_t>(std::clamp(std::lround(sum[2] / area * 255.0 / a), 0L, 255L));
            d[1] = static_cast<uint8_t>(std::clamp(std::lround(sum[1] / area * 255.0 / a), 0L, 255L));
            d[2] = static_cast<uint8_t>(std::clamp(std::lround(sum[0] / area * 255.0 / a), 0L, 255L));
            d[3] = static_cast<uint8_t>(std::clamp(std::lround(a), 0L, 255L));
        }
    }
    return out;
}

} // namespace

GlyphAtlas::GlyphAtlas(FontEngine& fonts, int page_size) : fonts_(fonts), page_size_(std::max(64, page_size)) {}

void GlyphAtlas::set_page_size(int size) {
    page_size_ = std::max(64, size);
}

const GlyphImage* GlyphAtlas::glyph(FontFaceHandle face, uint32_t glyph_index) {
    ++stats_.lookups;
    const auto key = std::make_pair(face, glyph_index);
    if (const auto found = images_.find(key); found != images_.end()) {
        return &found->second;
    }
    if (!fonts_.valid(face)) {
        return nullptr;
    }
    GlyphImage image;
    rasterise(face, glyph_index, image);
    return &images_.emplace(key, image).first->second;
}

bool GlyphAtlas::place(int width, int height, int& page_index, int& x, int& y) {
    const int w = width + glyph_padding;
    const int h = height + glyph_padding;
    if (!pages_.empty()) {
        AtlasPage& page = pages_.back();
        if (page.shelf_x + w > page.width) {
            // Close the shelf.
            page.shelf_y += page.shelf_height;
            page.shelf_x = 0;
            page.shelf_height = 0;
        }
        if (page.shelf_x + w <= page.width && page.shelf_y + std::max(page.shelf_height, h) <= page.height) {
            page_index = static_cast<int>(pages_.size()) - 1;
            x = page.shelf_x;
            y = page.shelf_y;
            page.shelf_x += w;
            page.shelf_height = std::max(page.shelf_height, h);
            return true;
        }
    }
    // A full page starts another, large enough for the glyph.
    AtlasPage page;
    page.width = std::max(page_size_, w);
    page.height = std::max(page_size_, h);
    page.rgba.assign(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height) * 4, 0);
    page.shelf_x = w;
    page.shelf_height = h;
    pages_.push_back(std::move(page));
    page_index = static_cast<int>(pages_.size()) - 1;
    x = 0;
    y = 0;
    return true;
}

void GlyphAtlas::rasterise(FontFaceHandle face, uint32_t glyph_index, GlyphImage& image) {
    const FontEngine::Instance& instance = *fonts_.instance(face);
    const FT_Face ft = instance.face->ft;
    const bool strike = instance.strike >= 0;
    FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
    if (instance.face->info.colour) {
        flags |= FT_LOAD_COLOR;
    }
    if (strike) {
        if (FT_Select_Size(ft, instance.strike) != 0) {
            return;
        }
    } else if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(instance.size)) != 0) {
        return;
    }
    if (FT_Load_Glyph(ft, glyph_index, flags) != 0) {
        return;
    }
    const FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) {
        return;
    }
    std::vector<uint8_t> rgba;
    int width = static_cast<int>(bitmap.width);
    int height = static_cast<int>(bitmap.rows);
    float left = static_cast<float>(slot->bitmap_left);
    float top = static_cast<float>(slot->bitmap_top);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
        image.colour = true;
        const float s = strike ? instance.strike_scale : 1.0f;
        width = std::max(1, static_cast<int>(std::lround(static_cast<float>(bitmap.width) * s)));
        height = std::max(1, static_cast<int>(std::lround(static_cast<float>(bitmap.rows) * s)));
        left *= s;
        top *= s;
        rgba = scale_colour_bitmap(bitmap, width, height);
    } else {
        rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < width; ++x) {
                uint8_t coverage = 0;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    coverage = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 255 : 0;
                } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    coverage = row[x];
                }
                rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + 3] = coverage;
            }
        }
    }
    int page_index = 0;
    int x = 0;
    int y = 0;
    place(width, height, page_index, x, y);
    AtlasPage& page = pages_[static_cast<std::size_t>(page_index)];
    for (int row = 0; row < height; ++row) {
        std::copy_n(rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4,
                    static_cast<std::size_t>(width) * 4,
                    page.rgba.data() + ((static_cast<std::size_t>(y + row) * static_cast<std::size_t>(page.width)) + static_cast<std::size_t>(x)) * 4);
    }
    ++page.version;
    ++stats_.rasterised;
    image.page = page_index;
    image.x = x;
    image.y = y;
    image.width = width;
    image.height = height;
    image.left = left;
    image.top = top;
}

void GlyphAtlas::upload(const std::function<TextureHandle(const AtlasPage&)>& generate,
                        const std::function<void(TextureHandle)>& release) {
    for (AtlasPage& page : pages_) {
        if (page.texture != 0 && page.version == page.uploaded_version) {
            continue;
        }
        const TextureHandle previous = page.texture;
        page.texture = generate ? generate(page) : 0;
        if (previous != 0 && release) {
            release(previous);
        }
        page.uploaded_version = page.version;
    }
}

void GlyphAtlas::clear(const std::function<void(TextureHandle)>& release) {
    if (release) {
        for (const AtlasPage& page : pages_) {
            if (page.texture != 0) {
                release(page.texture);
            }
        }
    }
    pages_.clear();
    images_.clear();
}

} // namespace uikit

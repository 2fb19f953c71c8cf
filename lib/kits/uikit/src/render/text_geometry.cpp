// Text: one textured quad per glyph from the glyph atlas, at whole pixels, one batch per atlas
// page. Outline glyphs take the text colour; colour glyphs keep theirs (white tint).

#include "render_internal.hpp"

#include "../layout/layout_box.hpp"
#include "uikit/engine.hpp"
#include "uikit/font.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/style.hpp"
#include "uikit/text.hpp"

#include <algorithm>
#include <cmath>

namespace uikit::render_detail {

void build_text(Element& node, const Element& parent, float opacity, std::vector<Batch>& out) {
    const layout_detail::LayoutBox* box = layout_detail::find_box(node);
    if (box == nullptr || !box->laid_out || box->text_pieces.empty() || node.engine() == nullptr) {
        return;
    }
    const ShapedText& text = element_shaped_text(node, box->text_after_space);
    GlyphAtlas& atlas = font_engine(*node.engine()).atlas();
    Colour ink = computed_property(parent, PropertyId::color).colour;
    const float alpha = std::clamp(opacity, 0.0f, 1.0f);
    ink.a = static_cast<uint8_t>(std::lround(ink.a * alpha));
    const Colour white{255, 255, 255, static_cast<uint8_t>(std::lround(255.0f * alpha))};
    if (ink.a == 0) {
        return;
    }
    std::vector<Batch> pages;
    for (const layout_detail::TextPiece& piece : box->text_pieces) {
        float pen = piece.x - box->x;
        const float baseline = piece.y - box->y;
        for (std::size_t c = piece.begin; c < piece.end && c < text.clusters.size(); ++c) {
            const TextCluster& cluster = text.clusters[c];
            for (uint32_t g = cluster.glyph_begin; g < cluster.glyph_end && g < text.glyphs.size(); ++g) {
                const ShapedGlyph& glyph = text.glyphs[g];
                const GlyphImage* image =
                    glyph.face < text.faces.size() ? atlas.glyph(text.faces[glyph.face], glyph.glyph) : nullptr;
                if (image != nullptr && image->page >= 0 && image->width > 0 && image->height > 0) {
                    const float x = std::round(pen + glyph.x_offset + image->left);
                    const float y = std::round(baseline - glyph.y_offset - image->top);
                    const AtlasPage& page = atlas.pages()[static_cast<std::size_t>(image->page)];
                    if (pages.size() <= static_cast<std::size_t>(image->page)) {
                        pages.resize(static_cast<std::size_t>(image->page) + 1);
                    }
                    Batch& b = pages[static_cast<std::size_t>(image->page)];
                    const Colour col = image->colour ? white : ink;
                    const float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
                    const float u0 = image->x / pw, v0 = image->y / ph;
                    const float u1 = (image->x + image->width) / pw, v1 = (image->y + image->height) / ph;
                    const float x1 = x + image->width, y1 = y + image->height;
                    const int first = static_cast<int>(b.vertices.size());
                    b.vertices.push_back({{x, y}, col, {u0, v0}});
                    b.vertices.push_back({{x1, y}, col, {u1, v0}});
                    b.vertices.push_back({{x1, y1}, col, {u1, v1}});
                    b.vertices.push_back({{x, y1}, col, {u0, v1}});
                    b.indices.insert(b.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
                }
                pen += glyph.advance;
            }
        }
    }
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (!pages[p].indices.empty()) {
            pages[p].atlas_page = static_cast<int>(p);
            pages[p].textured = true;
            out.push_back(std::move(pages[p]));
        }
    }
}

} // namespace uikit::render_detail

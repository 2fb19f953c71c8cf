// Drawing a context: documents bottom first; per document, backgrounds and borders, in-flow
// content, then positioned descendants; clips, transforms and opacity per element.

#include "render_internal.hpp"

#include "../layout/layout_box.hpp"
#include "uikit/context.hpp"
#include "uikit/controls.hpp"
#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/font.hpp"
#include "uikit/glyph_atlas.hpp"
#include "uikit/scroll.hpp"
#include "uikit/style.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace uikit {
namespace render_detail {
namespace {

using layout_detail::LayoutBox;

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// What an element inherits from its ancestors for painting, carried down the walk.
struct Inherited {
    float opacity = 1.0f;     // the product down to the element, itself included
    bool transformed = false; // the element or an ancestor has a transform
    bool clipped = false;
    float l = 0, t = 0, r = 0, b = 0; // the clip, in context pixels
};

// The matrix from untransformed context pixels to transformed ones for this element's subtree.
Matrix2D subtree_matrix(const Element& element) {
    Matrix2D back;
    back.e = -absolute_left(element);
    back.f = -absolute_top(element);
    return transform_to_context(element).after(back);
}

// The computed values of one element, looked up once.
class Styled {
public:
    explicit Styled(const Element& element) : element_(element), style_(find_element_style(element)) {
        if (style_ != nullptr && !style_->computed_ready) {
            style_ = nullptr;
        }
    }
    const Property& operator[](PropertyId id) const {
        return style_ != nullptr ? style_->computed[static_cast<std::size_t>(id)] : computed_property(element_, id);
    }

private:
    const Element& element_;
    const ElementStyle* style_;
};

bool near_identity(const Matrix2D& m) {
    const float eps = 1e-4f;
    return std::fabs(m.a - 1) < eps && std::fabs(m.b) < eps && std::fabs(m.c) < eps && std::fabs(m.d - 1) < eps &&
           std::fabs(m.e) < eps && std::fabs(m.f) < eps;
}

class Painter {
public:
    // A painter that does not draw only brings geometry up to date (so that the glyphs it needs
    // are in the atlas before the pages are uploaded).
    Painter(RenderModule& module, RenderInterface& target, Vector2i dims, bool draw)
        : module_(module), target_(target), dims_(dims), draw_(draw) {}

    void document(Document& doc) {
        const LayoutBox* box = layout_detail::find_box(doc);
        if (box == nullptr || !box->laid_out) {
            return;
        }
        // An open select's list goes over the rest of its document: laid out in place, painted last.
        raise_ = open_select_lists(doc);
        layer(doc, root_state(doc));
        for (std::size_t i = 0; i < raised_.size(); ++i) {
            const Deferred list = raised_[i];
            layer(*list.element, list.inherited);
        }
        raised_.clear();
        raise_.clear();
    }

    void finish() {
        if (scissor_on_) {
            target_.EnableScissorRegion(false);
        }
        if (transformed_) {
            target_.SetTransform(nullptr);
        }
    }

private:
    static bool laid_out(const Element& e) {
        const LayoutBox* box = layout_detail::find_box(e);
        return box != nullptr && box->laid_out;
    }

    // position (static first in its keyword list).
    static bool positioned(const Element& e, const Styled& style) {
        return !e.is_text() && style[PropertyId::position].keyword != 0;
    }

    struct Deferred {
        Element* element;
        Inherited inherited;
    };

    // An element with its in-flow descendants, then its positioned descendants.
    void layer(Element& e, const Inherited& inherited) {
        std::vector<Deferred> deferred;
        paint(e, inherited);
        flow(e, inherited, deferred);
        for (const Deferred& p : deferred) {
            if (std::find(raise_.begin(), raise_.end(), p.element) != raise_.end()) {
                // Above the rest of the document, the list leaves its ancestors' clips too.
                Deferred raised = p;
                raised.inherited.clipped = false;
                raised_.push_back(raised);
            } else {
                layer(*p.element, p.inherited);
            }
        }
    }

    void flow(Element& e, const Inherited& inherited, std::vector<Deferred>& deferred) {
        for (int i = 0; i < e.child_count(true); ++i) {
            Element* child = e.child(i);
            if (!laid_out(*child)) {
                continue;
            }
            const Styled style(child->is_text() ? e : *child);
            const Inherited own = derive(inherited, e, *child, style);
            if (positioned(*child, style)) {
                deferred.push_back({child, own});
                continue;
            }
            paint(*child, own);
            flow(*child, own, deferred);
        }
    }

    static Inherited root_state(const Element& root) {
        Inherited out;
        const LayoutBox* box = layout_detail::find_box(root);
        out.opacity = std::clamp(computed_property(root, PropertyId::opacity).number, 0.0f, 1.0f);
        out.transformed = box != nullptr && box->has_transform;
        return out;
    }

    // A child's state from its parent's: the parent's clip narrowed by the parent's padding box
    // when the parent clips (the bounding box of it when transformed), the opacity multiplied.
    static Inherited derive(const Inherited& parent_state, const Element& parent, const Element& child,
                            const Styled& style) {
        Inherited out = parent_state;
        if (!child.is_text()) {
            out.opacity *= std::clamp(style[PropertyId::opacity].number, 0.0f, 1.0f);
            const LayoutBox* box = layout_detail::find_box(child);
            out.transformed = out.transformed || (box != nullptr && box->has_transform);
        }
        if (clips_content(parent)) {
            const Vector2f at = absolute_offset(parent, BoxArea::padding);
            const Vector2f size = box_size(parent, BoxArea::padding);
            float al = at.x, at_ = at.y, ar = at.x + size.x, ab = at.y + size.y;
            if (parent_state.transformed) {
                const Matrix2D m = subtree_matrix(parent);
                const Vector2f corners[4] = {m.apply(at), m.apply({ar, at_}), m.apply({al, ab}), m.apply({ar, ab})};
                al = ar = corners[0].x;
                at_ = ab = corners[0].y;
                for (const Vector2f& c : corners) {
                    al = std::min(al, c.x), ar = std::max(ar, c.x), at_ = std::min(at_, c.y), ab = std::max(ab, c.y);
                }
            }
            if (!out.clipped) {
                out.l = al, out.t = at_, out.r = ar, out.b = ab;
                out.clipped = true;
            } else {
                out.l = std::max(out.l, al), out.t = std::max(out.t, at_);
                out.r = std::min(out.r, ar), out.b = std::min(out.b, ab);
            }
        }
        return out;
    }

    void paint(Element& e, const Inherited& inherited) {
        const bool text = e.is_text();
        if (text && e.parent_node() == nullptr) {
            return;
        }
        // visibility (visible first in its keyword list); display none has no box and never gets here
        const Styled style(text ? *e.parent_node() : e);
        if (style[PropertyId::visibility].keyword != 0) {
            return;
        }
        RenderAspect& aspect = aspect_of(e);
        if (aspect.refreshed_in != module_.frame) {
            refresh(e, aspect, inherited.opacity, style);
            aspect.refreshed_in = module_.frame;
        }
        if (!draw_ || aspect.batches.empty()) {
            return;
        }
        // Clip: skip what is clipped away entirely.
        const bool clipped = inherited.clipped;
        IntRect scissor;
        if (clipped) {
            const int x0 = std::clamp(static_cast<int>(std::floor(inherited.l)), 0, dims_.x);
            const int y0 = std::clamp(static_cast<int>(std::floor(inherited.t)), 0, dims_.y);
            const int x1 = std::clamp(static_cast<int>(std::ceil(inherited.r)), 0, dims_.x);
            const int y1 = std::clamp(static_cast<int>(std::ceil(inherited.b)), 0, dims_.y);
            if (x1 <= x0 || y1 <= y0) {
                return;
            }
            const Rectangle bounds = transformed_bounds(e);
            if (bounds.left >= x1 || bounds.top >= y1 || bounds.left + bounds.width <= x0 ||
                bounds.top + bounds.height <= y0) {
                return;
            }
            scissor = {x0, y0, x1 - x0, y1 - y0};
        }
        // Transform.
        const Matrix2D m = inherited.transformed ? subtree_matrix(e) : Matrix2D{};
        const bool transform = inherited.transformed && !near_identity(m);
        if (transform) {
            const std::array<float, 16> cm = {m.a, m.b, 0, 0, m.c, m.d, 0, 0, 0, 0, 1, 0, m.e, m.f, 0, 1};
            if (!transformed_ || cm != matrix_) {
                target_.SetTransform(cm.data());
                matrix_ = cm;
                transformed_ = true;
            }
        } else if (transformed_) {
            target_.SetTransform(nullptr);
            transformed_ = false;
        }
        if (clipped) {
            if (!scissor_on_) {
                target_.EnableScissorRegion(true);
                scissor_on_ = true;
                scissor_set_ = false;
            }
            if (!scissor_set_ || scissor != scissor_) {
                target_.SetScissorRegion(scissor.x, scissor.y, scissor.w, scissor.h);
                scissor_ = scissor;
                scissor_set_ = true;
            }
        } else if (scissor_on_) {
            target_.EnableScissorRegion(false);
            scissor_on_ = false;
        }
        Vector2f at = absolute_offset(e, BoxArea::border);
        if (text) {
            at = {std::round(at.x), std::round(at.y)}; // glyphs sit on whole pixels
        }
        const std::vector<AtlasPage>* pages = nullptr;
        for (const Batch& batch : aspect.batches) {
            TextureHandle texture = batch.texture;
            if (batch.atlas_page >= 0) {
                if (pages == nullptr) {
                    pages = &font_engine(*module_.engine).atlas().pages();
                }
                texture = static_cast<std::size_t>(batch.atlas_page) < pages->size()
                              ? (*pages)[static_cast<std::size_t>(batch.atlas_page)].texture
                              : 0;
            }
            if (batch.textured && texture == 0) {
                continue;
            }
            ++module_.stats.batches;
            target_.RenderGeometry(batch.vertices.data(), static_cast<int>(batch.vertices.size()),
                                   batch.indices.data(), static_cast<int>(batch.indices.size()), texture, at);
        }
    }

    RenderAspect& aspect_of(Element& e) {
        // The render slot holds nothing but this module's aspect.
        auto* aspect = static_cast<RenderAspect*>(e.aspect(AspectSlot::render));
        if (aspect == nullptr) {
            auto made = std::make_unique<RenderAspect>();
            aspect = made.get();
            aspect->owner = &module_;
            e.set_aspect(AspectSlot::render, std::move(made));
        }
        return *aspect;
    }

    // The key of what the element's geometry is made of, and the geometry again when it changed.
    void refresh(Element& e, RenderAspect& aspect, float opacity, const Styled& p) {
        GeometryKey& key = scratch_;
        {
            // Start from an empty key, keeping the buffers' room.
            std::vector<float> pieces = std::move(key.pieces);
            std::string text = std::move(key.text);
            key = GeometryKey{};
            pieces.clear();
            text.clear();
            key.pieces = std::move(pieces);
            key.text = std::move(text);
        }
        const LayoutBox& box = *layout_detail::find_box(e);
        key.width = box.width;
        key.height = box.height;
        key.opacity = opacity;
        key.colour = p[PropertyId::color].colour;
        Vector2f image_at, image_size;
        Colour tint;
        if (e.is_text()) {
            key.text_node = true;
            for (const layout_detail::TextPiece& p : box.text_pieces) {
                key.pieces.insert(key.pieces.end(), {static_cast<float>(p.begin), static_cast<float>(p.end),
                                                     p.x - box.x, p.y - box.y});
            }
            key.text = static_cast<const TextElement&>(e).text();
            key.pieces.push_back(box.text_after_space ? 1.0f : 0.0f);
        } else {
            const layout_detail::Edges* edges[2] = {&box.border, &box.padding};
            float* into[2] = {key.border, key.padding};
            for (int k = 0; k < 2; ++k) {
                into[k][0] = edges[k]->top, into[k][1] = edges[k]->right;
                into[k][2] = edges[k]->bottom, into[k][3] = edges[k]->left;
            }
            const PropertyId radii[4] = {PropertyId::border_top_left_radius, PropertyId::border_top_right_radius,
                                         PropertyId::border_bottom_right_radius, PropertyId::border_bottom_left_radius};
            const PropertyId colours[4] = {PropertyId::border_top_color, PropertyId::border_right_color,
                                           PropertyId::border_bottom_color, PropertyId::border_left_color};
            for (int s = 0; s < 4; ++s) {
                const Property& radius = p[radii[s]];
                key.radii[s] = radius.unit == Unit::percent ? -radius.number : radius.number;
                key.border_colour[s] = p[colours[s]].colour;
            }
            key.background = p[PropertyId::background_color].colour;
            key.image_colour = p[PropertyId::image_color].colour;
            if (e.tag() == "img" || e.tag() == "svg") {
                image_at = {box.border.left + box.padding.left, box.border.top + box.padding.top};
                image_size = box_size(e, BoxArea::content);
            }
            if (e.tag() == "img") {
                const std::string source = image_source(e);
                if (!source.empty()) {
                    const LoadedImage& loaded = module_.image(source);
                    key.texture = loaded.ok ? loaded.handle : 0;
                    key.texture_size = loaded.size;
                }
                tint = key.image_colour;
                key.image_epoch = module_.image_epoch;
            } else if (e.tag() == "svg") {
                key.texture = svg_texture(e, aspect, image_size);
                key.texture_size = aspect.svg_size;
                // Tint: image-color when set, else the text colour, so colour pulses need no new pixels.
                const Colour white{255, 255, 255, 255};
                tint = key.image_colour != white ? key.image_colour : key.colour;
            }
        }
        if (aspect.valid && aspect.key == key) {
            return;
        }
        ++module_.stats.regenerated;
        aspect.batches.clear();
        if (e.is_text()) {
            build_text(e, *e.parent_node(), key.opacity, aspect.batches);
        } else {
            build_box(e, key.opacity, aspect.batches);
            if (key.texture != 0) {
                build_image(image_at, image_size, key.texture, tint, key.opacity, aspect.batches);
            }
        }
        std::swap(aspect.key, key);
        aspect.valid = true;
    }

    // Rasterises the element's SVG at its content box in whole pixels, again when that changes.
    TextureHandle svg_texture(Element& e, RenderAspect& aspect, Vector2f content) {
        const std::string source = image_source(e);
        const Vector2i size{static_cast<int>(std::lround(content.x)), static_cast<int>(std::lround(content.y))};
        if (aspect.svg_source == source && aspect.svg_size == size && (aspect.svg_texture != 0 || aspect.svg_failed)) {
            return aspect.svg_texture;
        }
        module_.release(aspect.svg_texture);
        aspect.svg_texture = 0;
        aspect.svg_failed = true;
        aspect.svg_source = source;
        module_.svg_users.insert(&aspect);
        aspect.svg_size = size;
        if (source.empty() || size.x <= 0 || size.y <= 0) {
            return 0;
        }
        if (size.x > max_image_side || size.y > max_image_side) {
            module_.report(source, "the SVG \"" + source + "\" is too large to draw at " + std::to_string(size.x) +
                                       "x" + std::to_string(size.y));
            return 0;
        }
        const SvgFile& file = module_.svg_file(source);
        if (!file.ok) {
            return 0;
        }
        std::vector<uint8_t> rgba;
        std::string error;
        if (!rasterise_svg(file, size, rgba, error)) {
            module_.report(source, "cannot draw the SVG \"" + source + "\": " + error);
            return 0;
        }
        TextureHandle handle = 0;
        ++module_.stats.generated;
        if (!target_.GenerateTexture(handle, rgba.data(), size)) {
            module_.release(handle);
            module_.report(source, "the renderer refused the SVG \"" + source + "\"");
            return 0;
        }
        aspect.svg_texture = handle;
        aspect.svg_failed = handle == 0;
        return handle;
    }

    RenderModule& module_;
    RenderInterface& target_;
    Vector2i dims_;
    bool draw_;
    bool scissor_on_ = false;
    bool scissor_set_ = false;
    IntRect scissor_;
    bool transformed_ = false;
    std::array<float, 16> matrix_{};
    GeometryKey scratch_; // reused, so that an unchanged element allocates nothing
    std::vector<Element*> raise_;   // the open select lists of the document being painted
    std::vector<Deferred> raised_;  // those reached, painted after the rest of the document
};

} // namespace
} // namespace render_detail

void render(Context& context) {
    Engine& engine = context.engine();
    render_detail::RenderModule& module = render_detail::render_module(engine);
    if (module.render_interface == nullptr) {
        return;
    }
    RenderInterface& target = *module.render_interface;
    const auto each_document = [&](render_detail::Painter& painter) {
        for (int i = 0; i < context.document_count(); ++i) {
            Document* doc = context.document(i);
            if (doc != nullptr && doc->is_shown()) {
                painter.document(*doc);
            }
        }
    };
    ++module.frame;
    render_detail::Painter refresher(module, target, context.dimensions(), false);
    each_document(refresher);
    // Glyph pages with new pixels become textures before anything is drawn.
    font_engine(engine).atlas().upload(
        [&](const AtlasPage& page) -> TextureHandle {
            TextureHandle handle = 0;
            ++module.stats.generated;
            if (!target.GenerateTexture(handle, page.rgba.data(), {page.width, page.height})) {
                module.release(handle);
                return 0;
            }
            return handle;
        },
        [&](TextureHandle old) { module.release(old); });
    render_detail::Painter painter(module, target, context.dimensions(), true);
    each_document(painter);
    painter.finish();
}

} // namespace uikit

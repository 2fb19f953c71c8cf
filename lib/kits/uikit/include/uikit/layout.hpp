#pragma once

// Layout: boxes for every shown document of a context, computed by `Context::update` (restyle,
// then layout at the context's size; a document's root is a block). Block flow with margin
// collapsing (the table family is laid out as blocks), inline formatting with the text line
// breaker, inline-block, flexbox (flex items have no automatic minimum size), relative, absolute
// and fixed positioning (an absolute item of a flex container with auto insets sits at the
// container's content-box start), replaced `img`/`svg` boxes, overflow and scrolling (scroll.hpp)
// and transforms kept for painting and hit testing. A text input shows its value on one line (white
// space kept) clipped to its padding box and scrolled sideways to keep the caret in view; its caret
// and selection are positioned in its content box. Boxes nested more than 512 deep
// stay empty; trees deeper than `max_tree_depth` are refused when built (element.hpp).
//
// Queries read the last update's boxes and never lay out; before the first update every value is
// 0. Positions are in pixels from the context's top-left; transforms are not applied to them
// (only `transformed_bounds` applies them).
//
// Updates are incremental: a text, tree or layout-affecting style change lays out again only the
// formatting context that holds it, going up only while a box's outer size changes; paint-only
// style changes skip layout.

#include "uikit/element.hpp"
#include "uikit/factory.hpp"

#include <cstddef>
#include <functional>

namespace uikit {

class Context;
class Document;
class Engine;

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vector2f&, const Vector2f&) = default;
};

struct Rectangle {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

enum class BoxArea : uint8_t { margin, border, padding, content };

// A 2D affine matrix: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix2D {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 0.0f;
    Vector2f apply(Vector2f p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // this after `first`
    Matrix2D after(const Matrix2D& first) const;
    bool identity() const { return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f && e == 0.0f && f == 0.0f; }
};

// ---- Queries (last update's values) ----

// The border box's top-left.
float absolute_left(const Element& element);
float absolute_top(const Element& element);
// The top-left of one area of the box.
Vector2f absolute_offset(const Element& element, BoxArea area);
// The size of one area of the box.
Vector2f box_size(const Element& element, BoxArea area);
// The nearest positioned ancestor, else the document; null for a document or an element not laid out.
Element* offset_parent(const Element& element);
// The border box's distance from the offset parent's padding box.
float offset_left(const Element& element);
float offset_top(const Element& element);
// Border widths and the padding box's size.
float client_left(const Element& element);
float client_top(const Element& element);
float client_width(const Element& element);
float client_height(const Element& element);
// Displayed (not `display: none`) and `visibility: visible`; with `include_ancestors`, every
// ancestor displayed too. False for an element outside a context.
bool is_visible(const Element& element, bool include_ancestors = false);
// The pixels per dp of the element's context (1 outside a context).
float dp_ratio(const Element& element);

// The element's own transform about its border box's centre (identity without one), and the
// full one from its border box's local coordinates to the context, ancestors' transforms included.
Matrix2D local_transform(const Element& element);
Matrix2D transform_to_context(const Element& element);
// The axis-aligned bounds of the transformed border box, in context pixels: what hit testing and
// painting use.
Rectangle transformed_bounds(const Element& element);

// ---- Layout module ----

// Gives the intrinsic size in pixels of a replaced element (`img`, `svg`); false when it has none.
using IntrinsicSizeHook = std::function<bool(const Element& element, Vector2f& size)>;

class LayoutModule final : public Plugin {
public:
    void set_intrinsic_size_hook(IntrinsicSizeHook hook) { intrinsic_size_ = std::move(hook); }
    const IntrinsicSizeHook& intrinsic_size_hook() const { return intrinsic_size_; }

    void on_tree_change(Element& parent) override;

private:
    IntrinsicSizeHook intrinsic_size_;
};

LayoutModule& layout_module(Engine& engine);

// Lays out a document now at the given size (what `Context::update` does per shown document,
// after restyling it); returns the number of boxes laid out.
std::size_t layout_document(Document& document, Vector2f size);
// The number of boxes the document's last layout computed.
std::size_t laid_out_boxes(const Document& document);

} // namespace uikit

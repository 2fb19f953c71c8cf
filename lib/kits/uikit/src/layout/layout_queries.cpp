// Geometry queries over the last update's boxes; none of them lays out.

#include "layout_box.hpp"

#include "uikit/context.hpp"
#include "uikit/document.hpp"

#include <algorithm>
#include <cmath>

namespace uikit {

using namespace layout_detail;

namespace {

const LayoutBox* laid_out(const Element& e) {
    const LayoutBox* box = find_box(e);
    return box != nullptr && box->laid_out ? box : nullptr;
}

// How far the box's anchor is scrolled (its own bars do not move).
Vector2f scroll_of_anchor(const Element& e, const LayoutBox& box) {
    if (box.anchor == nullptr || is_generated_bar(e)) {
        return {};
    }
    const LayoutBox* anchor = find_box(*box.anchor);
    return anchor != nullptr ? Vector2f{anchor->scroll_x, anchor->scroll_y} : Vector2f{};
}

Vector2f border_origin(const Element& e) {
    Vector2f at;
    for (const Element* walk = &e; walk != nullptr;) {
        const LayoutBox* box = laid_out(*walk);
        if (box == nullptr) {
            return {};
        }
        at.x += box->x;
        at.y += box->y;
        const Vector2f scrolled = scroll_of_anchor(*walk, *box);
        at.x -= scrolled.x;
        at.y -= scrolled.y;
        walk = box->anchor;
    }
    return at;
}

bool inline_box(const Element& e) {
    return !e.is_text() && display_of(e) == Display::inline_;
}

} // namespace

float absolute_left(const Element& element) {
    return border_origin(element).x;
}

float absolute_top(const Element& element) {
    return border_origin(element).y;
}

Vector2f absolute_offset(const Element& element, BoxArea area) {
    const LayoutBox* box = laid_out(element);
    if (box == nullptr) {
        return {};
    }
    Vector2f at = border_origin(element);
    switch (area) {
    case BoxArea::margin: at.x -= box->margin.left, at.y -= box->margin.top; break;
    case BoxArea::border: break;
    case BoxArea::padding: at.x += box->border.left, at.y += box->border.top; break;
    case BoxArea::content:
        at.x += box->border.left + box->padding.left;
        at.y += box->border.top + box->padding.top;
        break;
    }
    return at;
}

Vector2f box_size(const Element& element, BoxArea area) {
    const LayoutBox* box = laid_out(element);
    if (box == nullptr) {
        return {};
    }
    Vector2f size{box->width, box->height};
    switch (area) {
    case BoxArea::margin: size.x += box->margin.horizontal(), size.y += box->margin.vertical(); break;
    case BoxArea::border: break;
    case BoxArea::padding: size.x -= box->border.horizontal(), size.y -= box->border.vertical(); break;
    case BoxArea::content:
        size.x -= box->border.horizontal() + box->padding.horizontal();
        size.y -= box->border.vertical() + box->padding.vertical();
        break;
    }
    return {std::max(0.0f, size.x), std::max(0.0f, size.y)};
}

Element* offset_parent(const Element& element) {
    if (laid_out(element) == nullptr || element.owner_document() == &element) {
        return nullptr;
    }
    for (Element* a = element.parent_node(); a != nullptr; a = a->parent_node()) {
        if (position_of(*a) != Position::static_ || a == element.owner_document()) {
            return a;
        }
    }
    return nullptr;
}

float offset_left(const Element& element) {
    const Element* parent = offset_parent(element);
    if (parent == nullptr) {
        return absolute_left(element);
    }
    return absolute_left(element) - absolute_offset(*parent, BoxArea::padding).x;
}

float offset_top(const Element& element) {
    const Element* parent = offset_parent(element);
    if (parent == nullptr) {
        return absolute_top(element);
    }
    return absolute_top(element) - absolute_offset(*parent, BoxArea::padding).y;
}

float client_left(const Element& element) {
    const LayoutBox* box = laid_out(element);
    return box == nullptr || inline_box(element) ? 0.0f : box->border.left;
}

float client_top(const Element& element) {
    const LayoutBox* box = laid_out(element);
    return box == nullptr || inline_box(element) ? 0.0f : box->border.top;
}

float client_width(const Element& element) {
    const LayoutBox* box = laid_out(element);
    return box == nullptr || inline_box(element) ? 0.0f
                                                 : std::max(0.0f, box_size(element, BoxArea::padding).x - box->bar_width);
}

float client_height(const Element& element) {
    const LayoutBox* box = laid_out(element);
    return box == nullptr || inline_box(element) ? 0.0f
                                                 : std::max(0.0f, box_size(element, BoxArea::padding).y - box->bar_height);
}

bool is_visible(const Element& element, bool include_ancestors) {
    if (element.context() == nullptr || display_of(element) == Display::none ||
        computed_property(element, PropertyId::visibility).keyword != 0) {
        return false;
    }
    if (include_ancestors) {
        for (const Element* a = element.parent_node(); a != nullptr; a = a->parent_node()) {
            if (display_of(*a) == Display::none) {
                return false;
            }
        }
    }
    return true;
}

float dp_ratio(const Element& element) {
    const Context* context = element.context();
    return context != nullptr ? context->density_independent_pixel_ratio() : 1.0f;
}

Matrix2D local_transform(const Element& element) {
    const LayoutBox* box = laid_out(element);
    return box != nullptr ? box->transform : Matrix2D{};
}

Matrix2D transform_to_context(const Element& element) {
    Matrix2D m;
    for (const Element* walk = &element; walk != nullptr;) {
        const LayoutBox* box = laid_out(*walk);
        if (box == nullptr) {
            return m;
        }
        const Vector2f scrolled = scroll_of_anchor(*walk, *box);
        Matrix2D place;
        place.e = box->x - scrolled.x;
        place.f = box->y - scrolled.y;
        m = place.after(box->transform.after(m));
        walk = box->anchor;
    }
    return m;
}

Rectangle transformed_bounds(const Element& element) {
    const LayoutBox* box = laid_out(element);
    if (box == nullptr) {
        return {};
    }
    const Matrix2D m = transform_to_context(element);
    const Vector2f corners[] = {m.apply({0, 0}), m.apply({box->width, 0}), m.apply({0, box->height}),
                                m.apply({box->width, box->height})};
    float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const Vector2f& c : corners) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    return {left, top, right - left, bottom - top};
}

} // namespace uikit

// Which element is under a point.

#include "uikit/context.hpp"
#include "uikit/controls.hpp"
#include "uikit/document.hpp"
#include "uikit/input.hpp"
#include "uikit/scroll.hpp"
#include "uikit/style.hpp"

#include <cmath>
#include <vector>

namespace uikit {

namespace {

bool inverse(const Matrix2D& m, Matrix2D& out) {
    const float det = m.a * m.d - m.b * m.c;
    if (!(std::fabs(det) > 1e-12f)) {
        return false;
    }
    out.a = m.d / det;
    out.b = -m.b / det;
    out.c = -m.c / det;
    out.d = m.a / det;
    out.e = -(out.a * m.e + out.c * m.f);
    out.f = -(out.b * m.e + out.d * m.f);
    return true;
}

bool inside(const Rectangle& r, Vector2f p) {
    return p.x >= r.left && p.y >= r.top && p.x < r.left + r.width && p.y < r.top + r.height;
}

// A scroll bar lies outside its container's client area, which clips only the content: the bar's
// parts are clipped as the container itself is.
const Element* clipped_as(const Element& element) {
    for (const Element* walk = &element; walk != nullptr; walk = walk->parent_node()) {
        const Element* parent = walk->parent_node();
        if (parent != nullptr && !parent->is_dom_child(walk) &&
            (walk->tag() == "scrollbarvertical" || walk->tag() == "scrollbarhorizontal")) {
            return parent;
        }
    }
    return &element;
}

bool hits_itself(const Element& element, Vector2f point) {
    if (computed_property(element, PropertyId::pointer_events).keyword == 0 ||
        computed_property(element, PropertyId::visibility).keyword != 0) {
        return false;
    }
    // An empty box is never hit: cheap to know, before the walk up for the clip.
    const Vector2f size = box_size(element, BoxArea::border);
    if (!(size.x > 0.0f && size.y > 0.0f)) {
        return false;
    }
    Rectangle clip;
    if (clip_region(*clipped_as(element), clip) && !inside(clip, point)) {
        return false;
    }
    Matrix2D back;
    if (!inverse(transform_to_context(element), back)) {
        return false;
    }
    const Vector2f local = back.apply(point);
    return local.x >= 0.0f && local.y >= 0.0f && local.x < size.x && local.y < size.y;
}

bool positioned(const Element& element) {
    return computed_property(element, PropertyId::position).keyword != 0;
}

Element* hit(Element& element, Vector2f point) {
    if (element.is_text() || computed_property(element, PropertyId::display).keyword == 0) {
        return nullptr;
    }
    // A clipping box hides its descendants outside it.
    if (clips_content(element) && !inside(transformed_bounds(element), point)) {
        return nullptr;
    }
    // Children painted later lie on top: positioned ones after the others, each in tree order.
    const int count = element.child_count(true);
    for (const bool later : {true, false}) {
        for (int i = count; i-- > 0;) {
            Element* child = element.child(i);
            if (positioned(*child) == later) {
                if (Element* found = hit(*child, point)) {
                    return found;
                }
            }
        }
    }
    return hits_itself(element, point) ? &element : nullptr;
}

} // namespace

Element* element_at_point(const Context& context, Vector2f point) {
    for (int i = context.document_count(); i-- > 0;) {
        Document* document = context.document(i);
        if (!document->is_shown()) {
            continue;
        }
        // An open select's list lies above everything else in its document.
        for (Element* list : open_select_lists(*document)) {
            if (is_visible(*list, true)) {
                if (Element* found = hit(*list, point)) {
                    return found;
                }
            }
        }
        if (Element* found = hit(*document, point)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace uikit

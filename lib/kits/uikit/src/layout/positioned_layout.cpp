// Positioned boxes: relative offsets, and absolute and fixed boxes placed by their insets in the
// padding box of their containing block (the nearest positioned ancestor; the context for fixed
// boxes and when there is none), sized between the insets or else shrink-to-fit.

#include "layout_box.hpp"

#include "uikit/controls.hpp"

#include <algorithm>

namespace uikit::layout_detail {

namespace {

const Element* containing_block_of(const Element& e) {
    if (position_of(e) == Position::fixed) {
        return nullptr;
    }
    if (const Element* owner = part_owner(e)) {
        return owner;
    }
    for (const Element* a = e.parent_node(); a != nullptr; a = a->parent_node()) {
        if (position_of(*a) != Position::static_) {
            return a;
        }
    }
    return nullptr;
}

// Where `from`'s border box sits in `to`'s (null: the context), through the boxes' anchors.
Vector2f offset_between(const Element* from, const Element* to) {
    Vector2f at;
    for (const Element* e = from; e != nullptr && e != to;) {
        const LayoutBox* box = find_box(*e);
        if (box == nullptr) {
            break;
        }
        at.x += box->x;
        at.y += box->y;
        e = box->anchor;
    }
    return at;
}

float inset(const Element& e, PropertyId id, float base, bool& is_auto_out) {
    const Property& p = computed_property(e, id);
    is_auto_out = is_auto(p) || (p.unit == Unit::percent && base < 0.0f);
    return is_auto_out ? 0.0f : resolve_length(p, base, 0.0f);
}

// One axis of an absolutely positioned box: its insets and margins at the start and the end.
struct Axis {
    float start, end, margin_start, margin_end;
    bool start_auto, end_auto, margin_start_auto, margin_end_auto, size_auto;
};

// The margin edge's place in the containing block's padding box; auto margins share the room
// left when both insets and the size are given. `margin_start` gets the margin used.
float place(const Axis& a, float cb_size, float size, float static_position, float& margin_start) {
    margin_start = a.margin_start;
    if (!a.start_auto && !a.end_auto && !a.size_auto && (a.margin_start_auto || a.margin_end_auto)) {
        const float free = cb_size - a.start - a.end - size - a.margin_start - a.margin_end;
        margin_start = a.margin_start_auto && a.margin_end_auto ? free / 2.0f
                                                                 : (a.margin_start_auto ? free : a.margin_start);
        return a.start + margin_start;
    }
    if (!a.start_auto) {
        return a.start + a.margin_start;
    }
    if (!a.end_auto) {
        return cb_size - a.end - a.margin_end - size;
    }
    return static_position + a.margin_start;
}

} // namespace

const Element* part_owner(const Element& e) {
    const Element* parent = e.parent_node();
    return parent != nullptr && !e.is_text() && !parent->is_dom_child(&e) && is_text_input(*parent) ? parent : nullptr;
}

Vector2f relative_offset(const Element& e, float containing_width, float containing_height) {
    if (position_of(e) != Position::relative) {
        return {};
    }
    Vector2f out;
    bool left_auto = false, right_auto = false, top_auto = false, bottom_auto = false;
    const float left = inset(e, PropertyId::left, containing_width, left_auto);
    const float right = inset(e, PropertyId::right, containing_width, right_auto);
    const float top = inset(e, PropertyId::top, containing_height, top_auto);
    const float bottom = inset(e, PropertyId::bottom, containing_height, bottom_auto);
    out.x = !left_auto ? left : (!right_auto ? -right : 0.0f);
    out.y = !top_auto ? top : (!bottom_auto ? -bottom : 0.0f);
    return out;
}

void layout_positioned(PositionedFrame& frame, LayoutRun& run) {
    for (Element* element : frame.boxes) {
        Element& e = *element;
        const Element* cb = containing_block_of(e);
        float cb_left = 0.0f, cb_top = 0.0f;
        float cb_width = run.viewport.x;
        float cb_height = run.viewport.y;
        if (cb != nullptr) {
            const LayoutBox* cb_box = find_box(*cb);
            if (cb_box == nullptr || !cb_box->laid_out) {
                continue;
            }
            // A text input's parts are placed in its content box, where its text starts.
            const Edges inner = part_owner(e) != nullptr ? cb_box->padding : Edges{};
            cb_left = cb_box->border.left + inner.left;
            cb_top = cb_box->border.top + inner.top;
            cb_width = std::max(0.0f, cb_box->width - cb_box->border.horizontal() - inner.horizontal());
            cb_height = std::max(0.0f, cb_box->height - cb_box->border.vertical() - inner.vertical());
        }
        bool left_auto = false, right_auto = false, top_auto = false, bottom_auto = false;
        const float left = inset(e, PropertyId::left, cb_width, left_auto);
        const float right = inset(e, PropertyId::right, cb_width, right_auto);
        const float top = inset(e, PropertyId::top, cb_height, top_auto);
        const float bottom = inset(e, PropertyId::bottom, cb_height, bottom_auto);
        auto margin = [&](PropertyId id, bool& was_auto) {
            const Property& p = computed_property(e, id);
            was_auto = is_auto(p);
            return was_auto ? 0.0f : resolve_length(p, cb_width, 0.0f);
        };
        bool ml_auto = false, mr_auto = false, mt_auto = false, mb_auto = false;
        const float ml = margin(PropertyId::margin_left, ml_auto);
        const float mr = margin(PropertyId::margin_right, mr_auto);
        const float mt = margin(PropertyId::margin_top, mt_auto);
        const float mb = margin(PropertyId::margin_bottom, mb_auto);

        Inputs in{cb_width, cb_height, -1.0f, -1.0f, true};
        const bool width_auto = is_auto(computed_property(e, PropertyId::width));
        const bool height_auto = is_auto(computed_property(e, PropertyId::height));
        if (width_auto && !is_replaced(e)) {
            const float room = cb_width - left - right - ml - mr;
            if (!left_auto && !right_auto) {
                in.forced_width = std::max(0.0f, room);
            } else {
                in.forced_width = std::min(std::max(min_content_width(e, run), room), max_content_width(e, run));
            }
        }
        if (height_auto && !is_replaced(e) && !top_auto && !bottom_auto) {
            in.forced_height = std::max(0.0f, cb_height - top - bottom - mt - mb);
        }
        const Outcome r = layout_block(e, in, run);
        LayoutBox& box = box_of(e);
        box.margin = {mt, mr, mb, ml};

        // The static position, for an axis whose insets are both auto.
        const Vector2f from = offset_between(box.static_from, cb);
        const float x = place({left, right, ml, mr, left_auto, right_auto, ml_auto, mr_auto, width_auto}, cb_width,
                              r.width, from.x + box.static_x - cb_left, box.margin.left);
        const float y = place({top, bottom, mt, mb, top_auto, bottom_auto, mt_auto, mb_auto, height_auto}, cb_height,
                              r.height, from.y + box.static_y - cb_top, box.margin.top);
        box.placed_by_insets = true;
        box.anchor = cb;
        box.x = cb_left + x;
        box.y = cb_top + y;
    }
    frame.boxes.clear();
}

} // namespace uikit::layout_detail

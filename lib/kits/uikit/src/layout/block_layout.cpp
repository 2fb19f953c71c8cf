// Block flow: sizes of a block-level box, its in-flow children stacked with CSS margin collapsing
// (between siblings, and between a box and its first or last child when no border or padding
// separates them), runs of inline-level children handed to the inline layout.

#include "layout_box.hpp"

#include "uikit/controls.hpp"
#include "uikit/engine.hpp"
#include "uikit/scroll.hpp"

#include <algorithm>
#include <limits>

namespace uikit::layout_detail {

namespace {

const Property& value(const Element& e, PropertyId id) {
    return computed_property(e, id);
}

float non_negative(float v) {
    return std::max(0.0f, v);
}

bool border_box_sizing(const Element& e) {
    return value(e, PropertyId::box_sizing).keyword == 1;
}

// A box whose content margins never meet its own.
bool establishes_context(const Element& e) {
    if (e.parent_node() == nullptr || e.owner_document() == &e) {
        return true;
    }
    const int display = value(e, PropertyId::display).keyword;
    const Position position = position_of(e);
    return display != 1 || position == Position::absolute || position == Position::fixed ||
           value(e, PropertyId::overflow_x).keyword != 0 || value(e, PropertyId::overflow_y).keyword != 0;
}

bool is_inline_level(const Element& child) {
    const Display d = display_of(child);
    return d == Display::inline_ || d == Display::inline_block;
}

bool out_of_flow(const Element& child) {
    const Position p = position_of(child);
    return p == Position::absolute || p == Position::fixed;
}

// The end of the run of inline-level children from `first`; hidden and positioned children do not
// end a run.
int inline_run_end(const Element& e, int first, int count) {
    int last = first;
    while (last < count && (display_of(*e.child(last)) == Display::none || out_of_flow(*e.child(last)) ||
                            is_inline_level(*e.child(last)))) {
        ++last;
    }
    return last;
}

Edges resolve_edges(const Element& e, PropertyId top, float base, bool allow_negative) {
    auto one = [&](int k) {
        const float v = resolve_length(value(e, static_cast<PropertyId>(static_cast<int>(top) + k)), base, 0.0f);
        return allow_negative ? v : non_negative(v);
    };
    return {one(0), one(1), one(2), one(3)};
}

} // namespace

void clear_subtree(Element& e) {
    if (LayoutBox* box = find_box(e)) {
        box->laid_out = false;
        box->dirty = false;
    }
    for (int i = 0; i < e.child_count(true); ++i) {
        clear_subtree(*e.child(i));
    }
}

void register_positioned(Element& child, const Element& from, float static_x, float static_y, LayoutRun& run) {
    LayoutBox& box = box_of(child);
    box.static_from = &from;
    box.static_x = static_x;
    box.static_y = static_y;
    if (run.frames.empty()) {
        return;
    }
    PositionedFrame& frame = position_of(child) == Position::fixed ? run.frames.front() : run.frames.back();
    frame.boxes.push_back(&child);
}

Outcome layout_block(Element& e, const Inputs& inputs, LayoutRun& run) {
    LayoutBox& box = box_of(e);
    ++run.boxes;
    box.laid_out = true;
    box.dirty = false;
    box.generation = run.generation;
    box.inputs = inputs;
    box.inputs.valid = true;
    box.placed_by_insets = false; // until the positioned layout places it

    const float cb_width = non_negative(clamp_length(inputs.containing_width));
    const float cb_height = inputs.containing_height < 0.0f ? -1.0f : clamp_length(inputs.containing_height);
    box.padding = resolve_edges(e, PropertyId::padding_top, cb_width, false);
    box.border = resolve_edges(e, PropertyId::border_top_width, -1.0f, false);
    box.margin = resolve_edges(e, PropertyId::margin_top, cb_width, true);
    const bool positioned = out_of_flow(e);
    const bool margin_left_auto = is_auto(value(e, PropertyId::margin_left));
    const bool margin_right_auto = is_auto(value(e, PropertyId::margin_right));

    const float pb_width = box.padding.horizontal() + box.border.horizontal();
    const float pb_height = box.padding.vertical() + box.border.vertical();
    const bool border_box = border_box_sizing(e);
    auto content_w = [&](float specified) { return non_negative(border_box ? specified - pb_width : specified); };
    auto content_h = [&](float specified) { return non_negative(border_box ? specified - pb_height : specified); };

    // Replaced boxes take their intrinsic size; an auto axis keeps the aspect ratio.
    Vector2f intrinsic;
    bool has_intrinsic = false;
    if (is_replaced(e) && run.engine != nullptr) {
        const IntrinsicSizeHook& hook = layout_module(*run.engine).intrinsic_size_hook();
        has_intrinsic = hook && hook(e, intrinsic);
        intrinsic = {non_negative(clamp_length(intrinsic.x)), non_negative(clamp_length(intrinsic.y))};
    }

    const Property& width_value = value(e, PropertyId::width);
    const Property& height_value = value(e, PropertyId::height);
    const bool width_auto = is_auto(width_value);
    const bool height_definite = !is_auto(height_value) && !(height_value.unit == Unit::percent && cb_height < 0.0f);
    float height_specified = height_definite ? content_h(resolve_length(height_value, cb_height, 0.0f)) : 0.0f;
    if (inputs.forced_height >= 0.0f && !height_definite) {
        height_specified = non_negative(inputs.forced_height - pb_height);
    }

    float width = 0.0f;
    if (inputs.forced_width >= 0.0f) {
        width = non_negative(inputs.forced_width - pb_width);
    } else if (!width_auto) {
        width = content_w(resolve_length(width_value, cb_width, 0.0f));
    } else if (is_replaced(e)) {
        if (height_definite && has_intrinsic && intrinsic.y > 0.0f) {
            width = height_specified * intrinsic.x / intrinsic.y;
        } else {
            width = intrinsic.x;
        }
    } else {
        width = non_negative(cb_width - (margin_left_auto ? 0.0f : box.margin.left) -
                             (margin_right_auto ? 0.0f : box.margin.right) - pb_width);
    }
    const Property& max_w = value(e, PropertyId::max_width);
    if (!is_auto(max_w)) {
        width = std::min(width, content_w(resolve_length(max_w, cb_width, std::numeric_limits<float>::max())));
    }
    width = std::max(width, content_w(resolve_length(value(e, PropertyId::min_width), cb_width, 0.0f)));
    if (is_replaced(e) && !height_definite && inputs.forced_height < 0.0f && has_intrinsic) {
        height_specified = intrinsic.x > 0.0f ? width * intrinsic.y / intrinsic.x : intrinsic.y;
    }
    const bool height_fixed = height_definite || inputs.forced_height >= 0.0f || is_replaced(e);

    // Auto margins of an in-flow block share the room that is left; without them the right margin
    // gives way (left to right).
    if (!positioned && inputs.forced_width < 0.0f && display_of(e) == Display::block) {
        const float free = cb_width - width - pb_width - (margin_left_auto ? 0.0f : box.margin.left) -
                           (margin_right_auto ? 0.0f : box.margin.right);
        // A box wider than its container leaves no room: its auto margins count as zero.
        const float room = std::max(0.0f, free);
        if (margin_left_auto && margin_right_auto) {
            box.margin.left = box.margin.right = room / 2.0f;
        } else if (margin_left_auto) {
            box.margin.left = room;
        } else if (margin_right_auto) {
            box.margin.right = free;
        }
    }
    box.width = width + pb_width;
    // Scroll bars take their room from the content box.
    const bool scroller = clips_content(e) && !is_replaced(e);
    if (!scroller) {
        box.bar_width = box.bar_height = 0.0f;
    } else if (!box.bars_settled) {
        reserve_bars(e, box);
    }
    width = non_negative(width - box.bar_width);

    const bool new_context = establishes_context(e) || positioned || inputs.forced_width >= 0.0f;
    const bool top_adjoins = !new_context && box.padding.top == 0.0f && box.border.top == 0.0f;
    const bool bottom_adjoins = !new_context && box.padding.bottom == 0.0f && box.border.bottom == 0.0f && !height_fixed;
    const float children_cb_height = height_fixed ? non_negative(height_specified - box.bar_height) : -1.0f;

    const bool makes_frame = position_of(e) != Position::static_ || run.frames.empty() || is_text_input(e);
    if (makes_frame) {
        run.frames.push_back({&e, {}});
    }

    Outcome out;
    CollapsedMargin own_top;
    own_top.add(box.margin.top);
    CollapsedMargin pending; // margins met since the last content
    bool at_top = top_adjoins; // nothing solid yet, and what collapses joins this box's top margin
    float cursor = 0.0f;       // from the content box's top
    bool has_baseline = false;
    float baseline = 0.0f;
    const float content_left = box.border.left + box.padding.left;
    const float content_top = box.border.top + box.padding.top;

    auto solid_content = [&]() {
        if (at_top) {
            own_top.add(pending);
            at_top = false;
        } else {
            cursor += pending.resolve();
        }
        pending = {};
    };

    if (is_flex_container(e) && run.depth < max_layout_depth) {
        ++run.depth;
        bool flex_baseline = false;
        float flex_baseline_at = 0.0f;
        cursor = layout_flex(e, width, children_cb_height, content_left, content_top, run, flex_baseline,
                             flex_baseline_at);
        has_baseline = flex_baseline;
        baseline = content_top + flex_baseline_at;
        at_top = false;
        --run.depth;
    } else if (!is_replaced(e) && run.depth < max_layout_depth) {
        ++run.depth;
        const int count = e.child_count(true);
        int i = 0;
        while (i < count) {
            Element& child = *e.child(i);
            if (display_of(child) == Display::none) {
                clear_subtree(child);
                ++i;
                continue;
            }
            if (out_of_flow(child)) {
                register_positioned(child, e, content_left,
                                    content_top + cursor + (at_top ? 0.0f : pending.resolve()), run);
                ++i;
                continue;
            }
            if (is_inline_level(child)) {
                const int last = inline_run_end(e, i, count);
                const float run_top = cursor + (at_top ? 0.0f : pending.resolve());
                bool line_baseline = false;
                float run_baseline = 0.0f;
                const float lines_height = layout_inline_run(e, i, last, width, content_left, content_top + run_top,
                                                             run, line_baseline, run_baseline);
                if (lines_height > 0.0f || line_baseline) {
                    solid_content();
                    has_baseline = line_baseline;
                    baseline = content_top + cursor + run_baseline;
                    cursor += lines_height;
                }
                i = last;
                continue;
            }
            Inputs child_inputs{width, children_cb_height, -1.0f, -1.0f, true};
            const LayoutBox* kept = find_box(child);
            const bool reuse = run.reuse_clean && kept != nullptr && kept->laid_out && !kept->dirty &&
                               kept->inputs.same(child_inputs) && style_change(child) != StyleChange::layout;
            const Outcome r = reuse ? kept->outcome : layout_block(child, child_inputs, run);
            LayoutBox& cb = box_of(child);
            cb.anchor = &e;
            const Vector2f shift = relative_offset(child, width, children_cb_height);
            if (r.collapses_through) {
                // Where its top border would be with a bottom border: after the margins above it,
                // its own bottom margin left out.
                CollapsedMargin above = pending;
                above.add(r.through_top);
                cb.x = content_left + cb.margin.left + shift.x;
                cb.y = content_top + cursor + (at_top ? 0.0f : above.resolve()) + shift.y;
                pending.add(r.top);
                ++i;
                continue;
            }
            pending.add(r.top);
            solid_content();
            cb.x = content_left + cb.margin.left + shift.x;
            cb.y = content_top + cursor + shift.y;
            if (r.has_baseline) {
                has_baseline = true;
                baseline = content_top + cursor + r.baseline;
            }
            cursor += r.height;
            pending = r.bottom;
            ++i;
        }
        --run.depth;
    }

    float height = 0.0f;
    if (at_top && bottom_adjoins && !height_fixed) {
        // Nothing solid inside: the box's margins and its children's collapse together.
        own_top.add(pending);
        out.through_top = own_top;
        own_top.add(box.margin.bottom);
        out.collapses_through = true;
        out.top = own_top;
        out.bottom = own_top;
    } else {
        if (at_top) {
            own_top.add(pending);
            pending = {};
        }
        out.top = own_top;
        if (bottom_adjoins) {
            pending.add(box.margin.bottom);
            out.bottom = pending;
        } else {
            cursor += pending.resolve();
            out.bottom.add(box.margin.bottom);
        }
        height = height_fixed ? height_specified : non_negative(cursor) + box.bar_height;
    }
    const Property& max_h = value(e, PropertyId::max_height);
    if (!is_auto(max_h) && !(max_h.unit == Unit::percent && cb_height < 0.0f)) {
        height = std::min(height, content_h(resolve_length(max_h, cb_height, 0.0f)));
    }
    const Property& min_h = value(e, PropertyId::min_height);
    if (!(min_h.unit == Unit::percent && cb_height < 0.0f)) {
        const float minimum = content_h(resolve_length(min_h, cb_height, 0.0f));
        if (minimum > height) {
            height = minimum;
            if (out.collapses_through && minimum > 0.0f) {
                out.collapses_through = false;
                out.through_top = {};
                out.top = {};
                out.top.add(box.margin.top);
                out.bottom = {};
                out.bottom.add(box.margin.bottom);
            }
        }
    }
    box.height = height + pb_height;
    out.width = box.width;
    out.height = box.height;
    out.has_baseline = has_baseline;
    out.baseline = baseline;
    box.outcome = out;
    compute_transform(e, box);

    if (makes_frame) {
        PositionedFrame frame = std::move(run.frames.back());
        run.frames.pop_back();
        if (run.frames.empty()) {
            frame.containing_block = nullptr; // the root: its positioned boxes take the context
        }
        layout_positioned(frame, run);
    }
    if (scroller && finish_scroll_container(e, box, run)) {
        // A bar appeared: lay the content out again beside it.
        box.bars_settled = true;
        const Outcome again = layout_block(e, inputs, run);
        box.bars_settled = false;
        return again;
    }
    return out;
}

namespace {

// A preferred border-box width within the box's own min and max widths (percentages of an unknown
// width do not limit it).
float clamp_preferred(const Element& e, float width, float pb) {
    const Property& max_w = value(e, PropertyId::max_width);
    if (!is_auto(max_w) && max_w.unit != Unit::percent) {
        const float limit = resolve_length(max_w, -1.0f, 0.0f);
        width = std::min(width, border_box_sizing(e) ? std::max(limit, pb) : limit + pb);
    }
    const Property& min_w = value(e, PropertyId::min_width);
    if (min_w.unit != Unit::percent) {
        const float floor = resolve_length(min_w, -1.0f, 0.0f);
        width = std::max(width, border_box_sizing(e) ? floor : floor + pb);
    }
    return width;
}

float content_widths(Element& e, LayoutRun& run, bool maximum, bool clamp) {
    const float pb = [&] {
        const Edges p = resolve_edges(e, PropertyId::padding_top, 0.0f, false);
        const Edges b = resolve_edges(e, PropertyId::border_top_width, -1.0f, false);
        return p.horizontal() + b.horizontal();
    }();
    const Property& width_value = value(e, PropertyId::width);
    if (!is_auto(width_value) && width_value.unit != Unit::percent) {
        const float w = resolve_length(width_value, -1.0f, 0.0f);
        const float fixed = border_box_sizing(e) ? std::max(w, pb) : w + pb;
        return clamp ? clamp_preferred(e, fixed, pb) : fixed;
    }
    if (is_replaced(e)) {
        Vector2f size;
        if (run.engine != nullptr && layout_module(*run.engine).intrinsic_size_hook() &&
            layout_module(*run.engine).intrinsic_size_hook()(e, size)) {
            return non_negative(clamp_length(size.x)) + pb;
        }
        return pb;
    }
    float best = 0.0f;
    if (run.depth >= max_layout_depth) {
        return pb;
    }
    ++run.depth;
    const bool flex_row = is_flex_container(e) && value(e, PropertyId::flex_direction).keyword <= 1;
    const float column_gap = std::max(0.0f, resolve_length(value(e, PropertyId::column_gap), -1.0f, 0.0f));
    int items = 0;
    const int count = e.child_count(true);
    int i = 0;
    while (i < count) {
        Element& child = *e.child(i);
        if (display_of(child) == Display::none || out_of_flow(child)) {
            ++i;
            continue;
        }
        if (is_inline_level(child)) {
            const int last = inline_run_end(e, i, count);
            float min_w = 0.0f;
            float max_w = 0.0f;
            inline_run_widths(e, i, last, run, min_w, max_w);
            if (flex_row && max_w > 0.0f && (maximum || value(e, PropertyId::flex_wrap).keyword == 0)) {
                best += (maximum ? max_w : min_w) + (items++ > 0 ? column_gap : 0.0f); // an anonymous item
            } else {
                best = std::max(best, maximum ? max_w : min_w);
            }
            i = last;
            continue;
        }
        const Edges m = resolve_edges(child, PropertyId::margin_top, 0.0f, true);
        const float inner = maximum ? max_content_width(child, run) : min_content_width(child, run);
        if (flex_row) {
            // Items of a row sit side by side; a wrapping row needs only its widest item.
            const bool side_by_side = maximum || value(e, PropertyId::flex_wrap).keyword == 0;
            best = side_by_side ? best + inner + m.horizontal() + (items++ > 0 ? column_gap : 0.0f)
                                : std::max(best, inner + m.horizontal());
        } else {
            best = std::max(best, inner + m.horizontal());
        }
        ++i;
    }
    --run.depth;
    const float result = best + pb;
    return clamp ? clamp_preferred(e, result, pb) : result;
}

} // namespace

float min_content_width(Element& e, LayoutRun& run) {
    return content_widths(e, run, false, true);
}

float max_content_width(Element& e, LayoutRun& run, bool clamp) {
    return content_widths(e, run, true, clamp);
}

} // namespace uikit::layout_detail

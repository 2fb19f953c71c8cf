// Flexbox: items sized from their basis, grown or shrunk with the min/max clamping loop, broken
// into lines when wrapping, placed by justify-content (auto margins first) and aligned by
// align-items; lines share the free cross space. The automatic minimum size of an item is 0.

#include "layout_box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace uikit::layout_detail {

namespace {

constexpr float unlimited = std::numeric_limits<float>::max();

struct Item {
    Element* element = nullptr; // null: an anonymous item holding the text children [text_first, text_last)
    int text_first = 0, text_last = 0;
    Edges margin;
    bool margin_auto[4] = {}; // top, right, bottom, left
    float edges_main = 0.0f;  // padding and border along the main axis
    float edges_cross = 0.0f;
    float base = 0.0f; // content-box basis
    float min_main = 0.0f, max_main = unlimited;
    float target = 0.0f; // content-box main size
    bool frozen = false;
    float grow = 0.0f, shrink = 1.0f;
    float cross = 0.0f; // border-box cross size
    float main_pos = 0.0f, cross_pos = 0.0f;
    float baseline = 0.0f;
    bool has_baseline = false;
    Outcome outcome;
};

struct FlexLine {
    std::size_t begin = 0, end = 0;
    float cross = 0.0f;
    float position = 0.0f;
    float max_above = 0.0f;
};

float margin_main_start(const Item& i, bool row) { return row ? i.margin.left : i.margin.top; }
float margin_main_end(const Item& i, bool row) { return row ? i.margin.right : i.margin.bottom; }
float margin_cross(const Item& i, bool row) { return row ? i.margin.vertical() : i.margin.horizontal(); }
float outer_main(const Item& i, bool row, float content) {
    return content + i.edges_main + margin_main_start(i, row) + margin_main_end(i, row);
}

// The content-box main size an item has before it grows or shrinks: its base within min and max.
float hypothetical_main(const Item& i) {
    return std::clamp(i.base, i.min_main, std::max(i.min_main, i.max_main));
}

// Swaps the margins at the two ends of an axis (the main one of a row when `row`).
void swap_main(Item& i, bool row) {
    if (row) {
        std::swap(i.margin.left, i.margin.right);
        std::swap(i.margin_auto[3], i.margin_auto[1]);
    } else {
        std::swap(i.margin.top, i.margin.bottom);
        std::swap(i.margin_auto[0], i.margin_auto[2]);
    }
}

float px_or(const Element& e, PropertyId id, float base, float fallback) {
    return resolve_length(computed_property(e, id), base, fallback);
}

// Grows or shrinks the line's items to fill `room` (CSS flexible lengths with clamping).
void resolve_lengths(std::vector<Item>& items, const FlexLine& line, float room, bool row) {
    float hypothetical = 0.0f;
    for (std::size_t k = line.begin; k < line.end; ++k) {
        Item& i = items[k];
        i.target = hypothetical_main(i);
        i.frozen = false;
        hypothetical += outer_main(i, row, i.target);
    }
    const bool growing = hypothetical < room;
    for (std::size_t k = line.begin; k < line.end; ++k) {
        Item& i = items[k];
        if ((growing ? i.grow : i.shrink) == 0.0f || (growing && i.base > i.target) ||
            (!growing && i.base < i.target)) {
            i.frozen = true;
        }
    }
    float initial_free = room;
    for (std::size_t k = line.begin; k < line.end; ++k) {
        initial_free -= outer_main(items[k], row, items[k].frozen ? items[k].target : items[k].base);
    }
    for (int round = 0; round < 64; ++round) {
        float used = 0.0f;
        float factors = 0.0f;
        bool open = false;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const Item& i = items[k];
            if (i.frozen) {
                used += outer_main(i, row, i.target);
            } else {
                used += outer_main(i, row, i.base);
                factors += growing ? i.grow : i.shrink * i.base;
                open = true;
            }
        }
        if (!open) {
            break;
        }
        float free = room - used;
        float sum_factors = 0.0f;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            if (!items[k].frozen) {
                sum_factors += growing ? items[k].grow : items[k].shrink;
            }
        }
        // Factors that add up to less than 1 take only that share of the free space.
        if (sum_factors < 1.0f && std::abs(initial_free * sum_factors) < std::abs(free)) {
            free = initial_free * sum_factors;
        }
        float violation = 0.0f;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            Item& i = items[k];
            if (i.frozen) {
                continue;
            }
            float size = i.base;
            if (factors > 0.0f) {
                size += growing ? free * i.grow / factors : free * i.shrink * i.base / factors;
            }
            const float clamped = std::clamp(size, i.min_main, std::max(i.min_main, i.max_main));
            violation += clamped - size;
            i.target = clamped;
        }
        for (std::size_t k = line.begin; k < line.end; ++k) {
            Item& i = items[k];
            if (i.frozen) {
                continue;
            }
            const bool at_min = i.target == i.min_main;
            const bool at_max = i.target == i.max_main;
            if (violation == 0.0f || (violation > 0.0f && at_min) || (violation < 0.0f && at_max)) {
                i.frozen = true;
            }
        }
        if (violation == 0.0f) {
            break;
        }
    }
}

} // namespace

bool is_flex_container(const Element& e) {
    const int display = computed_property(e, PropertyId::display).keyword;
    return !e.is_text() && (display == 5 || display == 6);
}

float layout_flex(Element& e, float width, float height, float left, float top, LayoutRun& run, bool& has_baseline,
                  float& baseline) {
    const int direction = computed_property(e, PropertyId::flex_direction).keyword;
    const bool row = direction == 0 || direction == 1;
    const bool reverse = direction == 1 || direction == 3;
    const int wrap = computed_property(e, PropertyId::flex_wrap).keyword;
    const int align = computed_property(e, PropertyId::align_items).keyword;
    const int justify = computed_property(e, PropertyId::justify_content).keyword;
    const float row_gap = std::max(0.0f, px_or(e, PropertyId::row_gap, height, 0.0f));
    const float column_gap = std::max(0.0f, px_or(e, PropertyId::column_gap, width, 0.0f));
    const float main_gap = row ? column_gap : row_gap;
    const float cross_gap = row ? row_gap : column_gap;
    const float main_size = row ? width : height; // negative: indefinite
    const float cross_size = row ? height : width;

    std::vector<Item> items;
    const int child_count = e.child_count(true);
    for (int c = 0; c < child_count; ++c) {
        Element& child = *e.child(c);
        if (child.is_text()) {
            // A run of text becomes one anonymous item; white space alone makes none.
            int last = c;
            while (last < child_count && e.child(last)->is_text()) {
                ++last;
            }
            float min_w = 0.0f, max_w = 0.0f;
            inline_run_widths(e, c, last, run, min_w, max_w);
            if (max_w > 0.0f) {
                Item i;
                i.text_first = c;
                i.text_last = last;
                if (row) {
                    i.base = max_w;
                } else {
                    bool unused = false;
                    float unused_baseline = 0.0f;
                    i.base = layout_inline_run(e, c, last, width, 0.0f, 0.0f, run, unused, unused_baseline);
                }
                items.push_back(i);
            }
            c = last - 1;
            continue;
        }
        if (display_of(child) == Display::none) {
            clear_subtree(child); // boxes it had before it was hidden are painted no more
            continue;
        }
        const Position p = position_of(child);
        if (p == Position::absolute || p == Position::fixed) {
            register_positioned(child, e, left, top, run); // the content box's start
            continue;
        }
        Item i;
        i.element = &child;
        auto edge = [&](PropertyId id, int k) {
            const Property& v = computed_property(child, id);
            i.margin_auto[k] = is_auto(v);
            return i.margin_auto[k] ? 0.0f : resolve_length(v, width, 0.0f);
        };
        i.margin = {edge(PropertyId::margin_top, 0), edge(PropertyId::margin_right, 1),
                    edge(PropertyId::margin_bottom, 2), edge(PropertyId::margin_left, 3)};
        auto non_negative_px = [&](PropertyId id, float base) { return std::max(0.0f, px_or(child, id, base, 0.0f)); };
        const float pb_h = non_negative_px(PropertyId::padding_left, width) + non_negative_px(PropertyId::padding_right, width) +
                           non_negative_px(PropertyId::border_left_width, -1.0f) +
                           non_negative_px(PropertyId::border_right_width, -1.0f);
        const float pb_v = non_negative_px(PropertyId::padding_top, width) + non_negative_px(PropertyId::padding_bottom, width) +
                           non_negative_px(PropertyId::border_top_width, -1.0f) +
                           non_negative_px(PropertyId::border_bottom_width, -1.0f);
        i.edges_main = row ? pb_h : pb_v;
        i.edges_cross = row ? pb_v : pb_h;
        const bool border_box = computed_property(child, PropertyId::box_sizing).keyword == 1;
        auto content = [&](float specified) { return std::max(0.0f, border_box ? specified - i.edges_main : specified); };
        i.grow = std::max(0.0f, px_or(child, PropertyId::flex_grow, -1.0f, 0.0f));
        i.shrink = std::max(0.0f, px_or(child, PropertyId::flex_shrink, -1.0f, 1.0f));
        const PropertyId main_id = row ? PropertyId::width : PropertyId::height;
        const Property& basis = computed_property(child, PropertyId::flex_basis);
        const Property& main_value = computed_property(child, main_id);
        const bool basis_definite = !is_auto(basis) && !(basis.unit == Unit::percent && main_size < 0.0f);
        const bool main_definite = !is_auto(main_value) && !(main_value.unit == Unit::percent && main_size < 0.0f);
        if (basis_definite) {
            i.base = content(resolve_length(basis, main_size, 0.0f));
        } else if (main_definite) {
            i.base = content(resolve_length(main_value, main_size, 0.0f));
        } else if (row) {
            i.base = std::max(0.0f, max_content_width(child, run, false) - i.edges_main);
        } else {
            // The content height at the cross size the item will have.
            const float stretch_width = std::max(0.0f, width - i.margin.horizontal());
            Inputs measure{width, -1.0f, -1.0f, -1.0f, true};
            if (is_auto(computed_property(child, PropertyId::width))) {
                measure.forced_width = align == 4 ? stretch_width
                                                  : std::min(max_content_width(child, run), stretch_width);
            }
            ++run.depth;
            const Outcome r = layout_block(child, measure, run);
            --run.depth;
            i.base = std::max(0.0f, r.height - i.edges_main);
        }
        const PropertyId min_id = row ? PropertyId::min_width : PropertyId::min_height;
        const PropertyId max_id = row ? PropertyId::max_width : PropertyId::max_height;
        const Property& min_value = computed_property(child, min_id);
        i.min_main = is_auto(min_value) ? 0.0f : content(resolve_length(min_value, main_size, 0.0f));
        const Property& max_value = computed_property(child, max_id);
        i.max_main = is_auto(max_value) || (max_value.unit == Unit::percent && main_size < 0.0f)
                         ? unlimited
                         : content(resolve_length(max_value, main_size, unlimited));
        // Reversed axes start at the other side: so do their margins.
        if (reverse) {
            swap_main(i, row);
        }
        if (wrap == 2) {
            swap_main(i, !row);
        }
        items.push_back(i);
    }

    // Lines.
    std::vector<FlexLine> lines;
    {
        FlexLine line;
        float used = 0.0f;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const float outer = outer_main(items[k], row, hypothetical_main(items[k]));
            const float with_gap = k == line.begin ? outer : used + main_gap + outer;
            if (wrap != 0 && main_size >= 0.0f && k > line.begin && with_gap > main_size) {
                line.end = k;
                lines.push_back(line);
                line = FlexLine{};
                line.begin = k;
                used = outer;
            } else {
                used = with_gap;
            }
        }
        line.end = items.size();
        if (line.end > line.begin || lines.empty()) {
            lines.push_back(line);
        }
    }

    float used_main = 0.0f; // the content's main size when the container's is indefinite
    for (FlexLine& line : lines) {
        float room = main_size;
        if (room < 0.0f) {
            room = 0.0f;
            // The items' hypothetical sizes: their bases clamped by their min and max sizes.
            for (std::size_t k = line.begin; k < line.end; ++k) {
                room += outer_main(items[k], row, hypothetical_main(items[k])) + (k > line.begin ? main_gap : 0.0f);
            }
        }
        const float gaps = line.end > line.begin ? main_gap * static_cast<float>(line.end - line.begin - 1) : 0.0f;
        resolve_lengths(items, line, room - gaps, row);
        // Cross sizes: lay the items out at their main size.
        for (std::size_t k = line.begin; k < line.end; ++k) {
            Item& i = items[k];
            if (i.element == nullptr) {
                const float run_width = row ? i.target : width;
                const float run_height = layout_inline_run(e, i.text_first, i.text_last, run_width, 0.0f, 0.0f, run,
                                                           i.has_baseline, i.baseline);
                i.cross = row ? run_height : run_width;
                if (!i.has_baseline) {
                    i.baseline = run_height;
                }
                if (row && align == 3) {
                    line.max_above = std::max(line.max_above, i.baseline);
                }
                line.cross = std::max(line.cross, i.cross);
                continue;
            }
            Inputs in{width, row ? height : -1.0f, -1.0f, -1.0f, true};
            if (row) {
                in.forced_width = i.target + i.edges_main;
                // A single line of a known height stretches its items at once.
                if (wrap == 0 && cross_size >= 0.0f && align == 4 && !i.margin_auto[0] && !i.margin_auto[2] &&
                    is_auto(computed_property(*i.element, PropertyId::height))) {
                    in.forced_height = std::max(0.0f, cross_size - i.margin.vertical());
                }
            } else {
                in.forced_height = i.target + i.edges_main;
                if (is_auto(computed_property(*i.element, PropertyId::width))) {
                    const float stretch_width = std::max(0.0f, width - i.margin.horizontal());
                    in.forced_width = align == 4 && !i.margin_auto[1] && !i.margin_auto[3]
                                          ? stretch_width
                                          : std::min(max_content_width(*i.element, run), stretch_width);
                }
            }
            ++run.depth;
            i.outcome = layout_block(*i.element, in, run);
            --run.depth;
            i.cross = row ? i.outcome.height : i.outcome.width;
            i.has_baseline = i.outcome.has_baseline;
            i.baseline = i.outcome.has_baseline ? i.outcome.baseline : i.outcome.height;
            const float outer_cross = i.cross + margin_cross(i, row);
            if (row && align == 3) {
                line.max_above = std::max(line.max_above, i.margin.top + i.baseline);
            }
            line.cross = std::max(line.cross, outer_cross);
        }
        if (row && align == 3) {
            float below = 0.0f;
            for (std::size_t k = line.begin; k < line.end; ++k) {
                const Item& i = items[k];
                below = std::max(below, i.cross + i.margin.bottom - i.baseline);
            }
            line.cross = std::max(line.cross, line.max_above + below);
        }
        used_main = std::max(used_main, room);
    }

    // Lines share the free cross space (stretch), or a single line takes the container's size.
    float lines_cross = 0.0f;
    for (const FlexLine& line : lines) {
        lines_cross += line.cross;
    }
    lines_cross += cross_gap * static_cast<float>(lines.size() - 1);
    if (cross_size >= 0.0f) {
        if (wrap == 0) {
            lines.front().cross = cross_size;
        } else if (cross_size > lines_cross) {
            const float extra = (cross_size - lines_cross) / static_cast<float>(lines.size());
            for (FlexLine& line : lines) {
                line.cross += extra;
            }
        }
    }
    {
        float at = 0.0f;
        for (FlexLine& line : lines) {
            line.position = at;
            at += line.cross + cross_gap;
        }
        if (wrap == 2) {
            const float total = at - cross_gap;
            for (FlexLine& line : lines) {
                line.position = total - line.position - line.cross;
            }
        }
    }

    const float container_main = main_size >= 0.0f ? main_size : used_main;
    has_baseline = false;
    for (const FlexLine& line : lines) {
        // Stretch and cross placement.
        for (std::size_t k = line.begin; k < line.end; ++k) {
            Item& i = items[k];
            const PropertyId cross_id = row ? PropertyId::height : PropertyId::width;
            const bool cross_auto = i.element == nullptr || is_auto(computed_property(*i.element, cross_id));
            const bool cross_margin_auto = row ? (i.margin_auto[0] || i.margin_auto[2]) : (i.margin_auto[1] || i.margin_auto[3]);
            if (align == 4 && cross_auto && !cross_margin_auto) {
                const float stretched = std::max(0.0f, line.cross - margin_cross(i, row));
                if (stretched != i.cross && row && i.element != nullptr) {
                    Inputs in{width, height, i.target + i.edges_main, stretched, true};
                    ++run.depth;
                    i.outcome = layout_block(*i.element, in, run);
                    --run.depth;
                    i.baseline = i.outcome.has_baseline ? i.outcome.baseline : i.outcome.height;
                }
                i.cross = stretched;
            }
            const float free = line.cross - i.cross - margin_cross(i, row);
            const float start_margin = row ? i.margin.top : i.margin.left;
            const bool auto_start = row ? i.margin_auto[0] : i.margin_auto[3];
            const bool auto_end = row ? i.margin_auto[2] : i.margin_auto[1];
            float offset = start_margin;
            if (auto_start || auto_end) {
                offset += auto_start && auto_end ? free / 2.0f : (auto_start ? free : 0.0f);
            } else if (align == 1) {
                offset += free;
            } else if (align == 2) {
                offset += free / 2.0f;
            } else if (align == 3 && row && wrap != 2) {
                offset = line.max_above - i.baseline;
            }
            // Lines that wrap in reverse start at the cross axis' end.
            i.cross_pos = wrap == 2 ? line.position + line.cross - offset - i.cross : line.position + offset;
        }
        // Main placement: auto margins take the free space first, then justify-content.
        float used = 0.0f;
        int auto_margins = 0;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const Item& i = items[k];
            used += outer_main(i, row, i.target);
            auto_margins += (row ? i.margin_auto[3] : i.margin_auto[0]) + (row ? i.margin_auto[1] : i.margin_auto[2]);
        }
        const std::size_t count = line.end - line.begin;
        used += count > 0 ? main_gap * static_cast<float>(count - 1) : 0.0f;
        const float free = container_main - used;
        float lead = 0.0f;
        float between = 0.0f;
        const float auto_share = auto_margins > 0 ? std::max(0.0f, free) / static_cast<float>(auto_margins) : 0.0f;
        if (auto_margins == 0 && count > 0) {
            switch (justify) {
            case 1: lead = free; break;
            case 2: lead = free / 2.0f; break;
            case 3: between = count > 1 ? std::max(0.0f, free) / static_cast<float>(count - 1) : 0.0f; break;
            // Distributed space that overflows falls back to the start.
            case 4:
                between = std::max(0.0f, free) / static_cast<float>(count);
                lead = between / 2.0f;
                break;
            case 5:
                between = std::max(0.0f, free) / static_cast<float>(count + 1);
                lead = between;
                break;
            default: break;
            }
        }
        float at = lead;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            Item& i = items[k];
            const bool start_auto = row ? i.margin_auto[3] : i.margin_auto[0];
            const bool end_auto = row ? i.margin_auto[1] : i.margin_auto[2];
            at += margin_main_start(i, row) + (start_auto ? auto_share : 0.0f);
            const float size = i.target + i.edges_main;
            i.main_pos = reverse ? container_main - at - size : at;
            at += size + margin_main_end(i, row) + (end_auto ? auto_share : 0.0f) + main_gap + between;
        }
        for (std::size_t k = line.begin; k < line.end; ++k) {
            Item& i = items[k];
            if (i.element == nullptr) {
                const float x = left + (row ? i.main_pos : i.cross_pos);
                const float y = top + (row ? i.cross_pos : i.main_pos);
                bool run_baseline = false;
                float at_baseline = 0.0f;
                layout_inline_run(e, i.text_first, i.text_last, row ? i.target : i.cross, x, y, run, run_baseline,
                                  at_baseline);
                if (!has_baseline && run_baseline) {
                    has_baseline = true;
                    baseline = (y - top) + at_baseline;
                }
                continue;
            }
            LayoutBox& box = box_of(*i.element);
            box.anchor = &e;
            const Vector2f shift = relative_offset(*i.element, width, height);
            box.x = left + (row ? i.main_pos : i.cross_pos) + shift.x;
            box.y = top + (row ? i.cross_pos : i.main_pos) + shift.y;
            if (!has_baseline && i.has_baseline) {
                has_baseline = true;
                baseline = (box.y - top) + i.baseline; // from the content box's top
            }
        }
    }
    if (row) {
        float total = 0.0f;
        for (const FlexLine& line : lines) {
            total = std::max(total, line.position + line.cross);
        }
        return total;
    }
    return container_main;
}

} // namespace uikit::layout_detail

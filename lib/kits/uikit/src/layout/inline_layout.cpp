// Inline formatting: text, inline elements (with their horizontal margin, border and padding),
// atomic inline boxes (inline-block, replaced) and line breaks, filled into lines with the text
// line breaker, aligned on a shared baseline and by the container's text-align.

#include "layout_box.hpp"

#include "uikit/engine.hpp"
#include "uikit/font.hpp"
#include "uikit/text.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace uikit::layout_detail {

namespace {

// Above and below the baseline. Either may be negative: a line-height smaller than the font puts
// the line box's bottom above the baseline.
struct Extent {
    float above = -std::numeric_limits<float>::max();
    float below = -std::numeric_limits<float>::max();
    void add(float a, float b) {
        above = std::max(above, a);
        below = std::max(below, b);
    }
};

struct FontBox {
    FontMetrics metrics;
    LineBox line;
};

FontBox font_box_of(const Element& styled, LayoutRun& run) {
    FontBox out;
    if (run.engine == nullptr) {
        return out;
    }
    const TextStyle style = text_style_of(styled);
    FontEngine& fonts = font_engine(*run.engine);
    const FontFaceHandle face = fonts.choose_face(style.family, style.style, style.weight, style.size);
    out.metrics = fonts.metrics(face);
    out.line = line_box(out.metrics, line_height_of(styled));
    return out;
}

struct Fragment {
    Element* element = nullptr;
    enum class Kind : uint8_t { text, atomic, inline_edge } kind = Kind::text;
    float x = 0.0f;
    float width = 0.0f;
    float ascent = 0.0f; // the box's top above the baseline
    float descent = 0.0f;
    std::size_t begin = 0; // text: the clusters of the piece
    std::size_t end = 0;
    // Justified text: each space of the piece (its cluster, and the pen after it from `x`), and the
    // pen after the piece's last other cluster (negative: only spaces).
    std::vector<std::pair<std::size_t, float>> spaces;
    float content_end = -1.0f;
};

struct InlineSpan {
    Element* element = nullptr;
    std::size_t line = 0;
    float start = 0.0f;
    float end = 0.0f;
};

// What a line held when an inline element opened on it, so that an element whose content all goes
// to the next line can start there instead.
struct OpenSpan {
    Element* element = nullptr;
    std::size_t pieces = 0;  // the line's pieces before it
    float pen = 0.0f;        // the line's end before its start margin
    float hanging = 0.0f;
    Extent extent;
    bool solid = false;
    float margin_left = 0.0f;
    float edges_left = 0.0f; // its left border and padding
    float above = 0.0f, below = 0.0f; // its font's line box
};

struct Line {
    std::vector<Fragment> fragments;
    Extent extent;
    float end = 0.0f;     // the pen after the last piece
    float hanging = 0.0f; // trailing spaces that hang
    bool solid = false;   // holds something that gives the line a height
    bool forced_end = false; // ends in a line break
    std::size_t pieces = 0;  // text pieces, atomic boxes and line breaks on it
    float top = 0.0f;
    float baseline = 0.0f;
};

class LineBuilder {
public:
    LineBuilder(Element& container, float width, LayoutRun& run)
        : container_(container), width_(width), run_(run), strut_(font_box_of(container, run)) {
        lines_.emplace_back();
    }

    void add(Element& node) {
        const Display d = display_of(node);
        if (d == Display::none) {
            return;
        }
        if (position_of(node) == Position::absolute || position_of(node) == Position::fixed) {
            // Its static position: the start of the current line, from the container's content box.
            register_positioned(node, container_, 0.0f, 0.0f, run_);
            pending_positioned_.push_back({&node, lines_.size() - 1});
            return;
        }
        if (node.is_text()) {
            add_text(node);
        } else if (d == Display::inline_block) {
            add_atomic(node);
        } else if (node.tag() == "br") {
            ++run_.boxes;
            LayoutBox& box = box_of(node);
            mark(box);
            line().solid = true;
            line().extent.add(strut_.line.baseline, strut_.line.height - strut_.line.baseline);
            ++line().pieces;
            box.x = line().end;
            box.width = 0.0f;
            line().forced_end = true;
            new_line();
            after_space_ = false;
        } else if (run_.depth < max_layout_depth) {
            add_inline(node);
        }
    }

    // Closes the lines; returns their height.
    // `left` and `top` place the lines in the container's border box.
    float finish(float left, float top, bool& has_baseline, float& baseline) {
        const TextAlign align = text_align_of(container_);
        float y = 0.0f;
        has_baseline = false;
        for (Line& l : lines_) {
            if (!l.solid) {
                l.top = y;
                l.baseline = y;
                continue;
            }
            l.extent.add(strut_.line.baseline, strut_.line.height - strut_.line.baseline);
            l.top = y;
            l.baseline = y + l.extent.above;
            y += l.extent.above + l.extent.below;
            has_baseline = true;
            baseline = l.baseline;
        }
        for (std::size_t n = 0; n < lines_.size(); ++n) {
            Line& l = lines_[n];
            // Every line but the last and those that a break ends.
            if (align == TextAlign::justify && n + 1 < lines_.size() && !l.forced_end) {
                justify(l, n);
            }
            const float used = l.end - l.hanging;
            float shift = 0.0f;
            if (align == TextAlign::right) {
                shift = width_ - used;
            } else if (align == TextAlign::center) {
                shift = (width_ - used) / 2.0f;
            }
            shift = std::max(0.0f, shift) + left;
            for (Fragment& f : l.fragments) {
                place(f, l, shift, top);
            }
            for (InlineSpan& s : spans_) {
                if (s.line == n) {
                    s.start += shift;
                    s.end += shift;
                }
            }
        }
        place_spans(top);
        for (const auto& [node, line_index] : pending_positioned_) {
            LayoutBox& box = box_of(*node);
            box.static_x = left;
            box.static_y = top + lines_[line_index].top;
        }
        return y;
    }

private:
    Line& line() { return lines_.back(); }

    void mark(LayoutBox& box) {
        box.laid_out = true;
        box.dirty = false;
        box.generation = run_.generation;
        box.anchor = &container_;
        box.margin = box.padding = box.border = {};
    }

    void new_line() {
        // Elements opened on this line that hold nothing yet start on the next one.
        std::size_t moving = 0;
        while (moving < open_.size() && open_[moving].pieces != line().pieces) {
            ++moving;
        }
        if (moving < open_.size()) {
            const OpenSpan& first = open_[moving];
            line().end = first.pen;
            line().hanging = first.hanging;
            line().extent = first.extent;
            line().solid = first.solid;
            for (std::size_t k = moving; k < open_.size(); ++k) {
                drop_span(*open_[k].element);
            }
        }
        // Spans open across the break end on this line and go on at the start of the next.
        for (std::size_t k = 0; k < moving; ++k) {
            close_span(*open_[k].element, line().end - line().hanging); // spaces that hang stay outside
        }
        lines_.emplace_back();
        for (std::size_t k = 0; k < open_.size(); ++k) {
            OpenSpan& open = open_[k];
            if (k < moving) {
                spans_.push_back({open.element, lines_.size() - 1, 0.0f, 0.0f});
                continue;
            }
            open.pieces = 0;
            open.pen = line().end;
            open.hanging = line().hanging;
            open.extent = line().extent;
            open.solid = line().solid;
            start_span(open);
        }
    }

    // Puts an opening inline element's start edges on the current line.
    void start_span(const OpenSpan& open) {
        if (open.margin_left != 0.0f || open.edges_left != 0.0f) {
            line().solid = true;
        }
        line().extent.add(open.above, open.below);
        line().end += open.margin_left;
        spans_.push_back({open.element, lines_.size() - 1, line().end, 0.0f});
        line().end += open.edges_left;
        line().hanging = 0.0f;
    }

    void drop_span(const Element& element) {
        for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
            if (it->element == &element) {
                spans_.erase(std::next(it).base());
                return;
            }
        }
    }

    void close_span(Element& element, float end) {
        for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
            if (it->element == &element) {
                it->end = end;
                return;
            }
        }
    }

    void add_text(Element& node) {
        ++run_.boxes;
        LayoutBox& box = box_of(node);
        mark(box);
        box.text_pieces.clear();
        box.text_after_space = after_space_;
        if (run_.engine == nullptr) {
            return;
        }
        const ShapedText& text = element_shaped_text(node, after_space_);
        if (text.empty()) {
            return;
        }
        const FontBox font = font_box_of(*node.parent_node(), run_);
        const float ascent = font.metrics.ascent;
        const float descent = font.metrics.descent;
        std::size_t at = 0;
        while (at < text.clusters.size()) {
            const bool line_start = line().pieces == 0;
            const LineFit fit = fit_line(text, at, width_ - line().end, line_start);
            if (fit.end == fit.begin) {
                if (fit.begin >= text.clusters.size()) {
                    break; // only spaces that collapse away at the start of the line
                }
                if (line_start) {
                    break; // the breaker takes a piece at a line start; nothing more will come
                }
                new_line();
                continue;
            }
            bool solid = fit.width > 0.0f || fit.forced_break;
            for (std::size_t c = fit.begin; c < fit.end && !solid; ++c) {
                solid = !text.clusters[c].space;
            }
            Fragment f{&node, Fragment::Kind::text, line().end, fit.width + fit.hanging_width, ascent, descent,
                       fit.begin, fit.end};
            if (text_align_of(container_) == TextAlign::justify) {
                float pen = 0.0f;
                for (std::size_t c = fit.begin; c < fit.end; ++c) {
                    pen += text.clusters[c].width;
                    if (text.clusters[c].space) {
                        f.spaces.push_back({c, pen});
                    } else if (!text.clusters[c].forced_break) {
                        f.content_end = pen;
                    }
                }
            }
            line().fragments.push_back(std::move(f));
            ++line().pieces;
            line().end += f.width;
            line().hanging = fit.hanging_width;
            if (solid) {
                line().solid = true;
                line().extent.add(font.line.baseline, font.line.height - font.line.baseline);
            }
            at = fit.end;
            if (fit.forced_break || at < text.clusters.size()) {
                line().forced_end = fit.forced_break;
                new_line();
            }
        }
        after_space_ = text.ends_with_space();
    }

    void add_atomic(Element& node) {
        Inputs in{width_, -1.0f, -1.0f, -1.0f, true};
        const Property& w = computed_property(node, PropertyId::width);
        if (is_auto(w) && !is_replaced(node)) {
            // Shrink to fit the room of the container's line.
            const Edges m{0, resolve_length(computed_property(node, PropertyId::margin_right), width_, 0.0f), 0,
                          resolve_length(computed_property(node, PropertyId::margin_left), width_, 0.0f)};
            const float room = std::max(0.0f, width_ - m.horizontal());
            in.forced_width = std::min(std::max(min_content_width(node, run_), room), max_content_width(node, run_));
        }
        ++run_.depth;
        const Outcome r = layout_block(node, in, run_);
        --run_.depth;
        LayoutBox& box = box_of(node);
        box.anchor = &container_;
        const float outer = r.width + box.margin.horizontal();
        if (line().end + outer > width_ && line().pieces != 0) {
            new_line();
        }
        // Without lines inside, the bottom margin edge sits on the baseline.
        const float above = box.margin.top + (r.has_baseline ? r.baseline : r.height + box.margin.bottom);
        const float below = box.margin.top + r.height + box.margin.bottom - above;
        line().fragments.push_back({&node, Fragment::Kind::atomic, line().end, outer, above, below});
        line().end += outer;
        line().hanging = 0.0f;
        line().solid = true;
        line().extent.add(above, below);
        ++line().pieces;
        after_space_ = false;
    }

    void add_inline(Element& node) {
        ++run_.boxes;
        LayoutBox& box = box_of(node);
        mark(box);
        box.margin.left = resolve_length(computed_property(node, PropertyId::margin_left), width_, 0.0f);
        box.margin.right = resolve_length(computed_property(node, PropertyId::margin_right), width_, 0.0f);
        box.margin.top = resolve_length(computed_property(node, PropertyId::margin_top), width_, 0.0f);
        box.margin.bottom = resolve_length(computed_property(node, PropertyId::margin_bottom), width_, 0.0f);
        auto edge = [&](PropertyId id, float base) {
            return std::max(0.0f, resolve_length(computed_property(node, id), base, 0.0f));
        };
        box.padding = {edge(PropertyId::padding_top, width_), edge(PropertyId::padding_right, width_),
                       edge(PropertyId::padding_bottom, width_), edge(PropertyId::padding_left, width_)};
        box.border = {edge(PropertyId::border_top_width, -1.0f), edge(PropertyId::border_right_width, -1.0f),
                      edge(PropertyId::border_bottom_width, -1.0f), edge(PropertyId::border_left_width, -1.0f)};
        const FontBox font = font_box_of(node, run_);
        const float end = box.padding.right + box.border.right + box.margin.right;
        OpenSpan open{&node,
                      line().pieces,
                      line().end,
                      line().hanging,
                      line().extent,
                      line().solid,
                      box.margin.left,
                      box.border.left + box.padding.left,
                      font.line.baseline,
                      font.line.height - font.line.baseline};
        start_span(open);
        open_.push_back(open);
        ++run_.depth;
        for (int i = 0; i < node.child_count(true); ++i) {
            add(*node.child(i));
        }
        --run_.depth;
        open_.pop_back();
        line().end += box.padding.right + box.border.right;
        close_span(node, line().end);
        line().end += box.margin.right;
        if (end != 0.0f) {
            line().solid = true;
            line().hanging = 0.0f;
        }
        font_of_.push_back({&node, font});
    }

    // Spreads the room left on line `n` over its spaces, except those that hang at its end: text
    // pieces split after each space, and what follows a space moves right by its share.
    void justify(Line& l, std::size_t n) {
        float content_end = -1.0f; // the pen after the line's last cluster that is not a space
        for (const Fragment& f : l.fragments) {
            if (f.kind != Fragment::Kind::text) {
                content_end = std::max(content_end, f.x + f.width);
            } else if (f.content_end >= 0.0f) {
                content_end = std::max(content_end, f.x + f.content_end);
            }
        }
        std::vector<float> opportunities; // the pen after each space that takes a share
        for (const Fragment& f : l.fragments) {
            for (const auto& [cluster, after] : f.spaces) {
                if (f.x + after <= content_end) {
                    opportunities.push_back(f.x + after);
                }
            }
        }
        const float room = width_ - (l.end - l.hanging);
        if (opportunities.empty() || room <= 0.0f) {
            return;
        }
        const float share = room / static_cast<float>(opportunities.size());
        std::sort(opportunities.begin(), opportunities.end());
        auto extra_at = [&](float pen) { // the room added before `pen`
            const auto passed = std::upper_bound(opportunities.begin(), opportunities.end(), pen + 1.0e-3f);
            return share * static_cast<float>(passed - opportunities.begin());
        };
        std::vector<Fragment> spread;
        for (Fragment& f : l.fragments) {
            if (f.kind != Fragment::Kind::text || f.spaces.empty()) {
                f.x += extra_at(f.x);
                spread.push_back(std::move(f));
                continue;
            }
            // One piece up to and with each space that takes a share.
            std::size_t begin = f.begin;
            float from = 0.0f;
            auto cut = [&](std::size_t end, float to, bool takes_share) {
                if (end == begin) {
                    return;
                }
                Fragment piece{f.element, f.kind, f.x + from, to - from, f.ascent, f.descent, begin, end};
                piece.x += extra_at(piece.x);
                piece.width += takes_share ? share : 0.0f;
                spread.push_back(std::move(piece));
                begin = end;
                from = to;
            };
            for (const auto& [cluster, after] : f.spaces) {
                if (f.x + after <= content_end) {
                    cut(cluster + 1, after, true);
                }
            }
            cut(f.end, f.width, false);
        }
        l.fragments = std::move(spread);
        for (InlineSpan& span : spans_) {
            if (span.line == n) {
                span.start += extra_at(span.start);
                span.end += extra_at(span.end);
            }
        }
        l.end += room;
    }

    void place(const Fragment& f, const Line& l, float shift, float top) {
        LayoutBox& box = box_of(*f.element);
        if (f.kind == Fragment::Kind::atomic) {
            const Vector2f offset = relative_offset(*f.element, width_, -1.0f);
            box.x = shift + f.x + box.margin.left + offset.x;
            box.y = top + l.baseline - f.ascent + box.margin.top + offset.y;
            return;
        }
        // A text node's box: the union of its pieces, each as tall as its font.
        const float left = shift + f.x;
        const float upper = top + l.baseline - f.ascent;
        const float lower = top + l.baseline + f.descent;
        box.text_pieces.push_back({f.begin, f.end, left, top + l.baseline});
        if (box.generation != run_.generation || !placed_once(f.element)) {
            box.x = left;
            box.y = upper;
            box.width = f.width;
            box.height = lower - upper;
            placed_.push_back(f.element);
            return;
        }
        const float right = std::max(box.x + box.width, left + f.width);
        const float bottom = std::max(box.y + box.height, lower);
        box.x = std::min(box.x, left);
        box.y = std::min(box.y, upper);
        box.width = right - box.x;
        box.height = bottom - box.y;
    }

    bool placed_once(const Element* e) const {
        return std::find(placed_.begin(), placed_.end(), e) != placed_.end();
    }

    void place_spans(float top) {
        for (const auto& [node, font] : font_of_) {
            LayoutBox& box = box_of(*node);
            bool first = true;
            float left = 0, right = 0, upper = 0, lower = 0;
            for (const InlineSpan& s : spans_) {
                if (s.element != node) {
                    continue;
                }
                const Line& l = lines_[s.line];
                const float u = top + l.baseline - font.metrics.ascent - box.padding.top - box.border.top;
                const float d = top + l.baseline + font.metrics.descent + box.padding.bottom + box.border.bottom;
                if (first) {
                    left = s.start, right = s.end, upper = u, lower = d;
                    first = false;
                } else {
                    left = std::min(left, s.start), right = std::max(right, s.end);
                    upper = std::min(upper, u), lower = std::max(lower, d);
                }
            }
            box.x = left;
            box.y = upper;
            box.width = std::max(0.0f, right - left);
            box.height = std::max(0.0f, lower - upper);
        }
    }

    Element& container_;
    float width_;
    LayoutRun& run_;
    FontBox strut_;
    std::vector<Line> lines_;
    std::vector<OpenSpan> open_;
    std::vector<InlineSpan> spans_;
    std::vector<std::pair<Element*, FontBox>> font_of_;
    std::vector<Element*> placed_;
    std::vector<std::pair<Element*, std::size_t>> pending_positioned_;
    bool after_space_ = false;
};

// Widths for shrink-to-fit over the same pieces the lines are made of.
class WidthMeasure {
public:
    explicit WidthMeasure(LayoutRun& run) : run_(run) {}

    void add(Element& node) {
        const Display d = display_of(node);
        if (d == Display::none || position_of(node) == Position::absolute || position_of(node) == Position::fixed) {
            return;
        }
        if (node.is_text()) {
            if (run_.engine == nullptr) {
                return;
            }
            const ShapedText& text = element_shaped_text(node, after_space_);
            std::size_t at = 0;
            while (at < text.clusters.size()) {
                const LineFit fit = fit_line(text, at, 0.0f, true);
                if (fit.end == fit.begin) {
                    break;
                }
                min_ = std::max(min_, fit.width);
                at = fit.end;
            }
            // The whole text on one line, broken only where it must be.
            at = 0;
            while (at < text.clusters.size()) {
                const LineFit fit = fit_line(text, at, 1.0e9f, line_ == 0.0f);
                if (fit.end == fit.begin) {
                    break;
                }
                line_ += fit.width + fit.hanging_width;
                hanging_ = fit.hanging_width;
                at = fit.end;
                if (fit.forced_break) {
                    end_line();
                }
            }
            after_space_ = text.ends_with_space();
        } else if (d == Display::inline_block) {
            const float m = resolve_length(computed_property(node, PropertyId::margin_left), -1.0f, 0.0f) +
                            resolve_length(computed_property(node, PropertyId::margin_right), -1.0f, 0.0f);
            min_ = std::max(min_, min_content_width(node, run_) + m);
            line_ += max_content_width(node, run_) + m;
            hanging_ = 0.0f;
            after_space_ = false;
        } else if (node.tag() == "br") {
            end_line();
        } else if (run_.depth < max_layout_depth) {
            auto px = [&](PropertyId id) {
                return std::max(0.0f, resolve_length(computed_property(node, id), -1.0f, 0.0f));
            };
            line_ += resolve_length(computed_property(node, PropertyId::margin_left), -1.0f, 0.0f) +
                     px(PropertyId::border_left_width) + px(PropertyId::padding_left);
            ++run_.depth;
            for (int i = 0; i < node.child_count(true); ++i) {
                add(*node.child(i));
            }
            --run_.depth;
            line_ += resolve_length(computed_property(node, PropertyId::margin_right), -1.0f, 0.0f) +
                     px(PropertyId::border_right_width) + px(PropertyId::padding_right);
        }
    }

    void end_line() {
        max_ = std::max(max_, line_ - hanging_);
        line_ = 0.0f;
        hanging_ = 0.0f;
    }

    float min() const { return min_; }
    float max() const { return max_; }

private:
    LayoutRun& run_;
    float min_ = 0.0f;
    float max_ = 0.0f;
    float line_ = 0.0f;
    float hanging_ = 0.0f;
    bool after_space_ = false;
};

} // namespace

float layout_inline_run(Element& container, int first, int last, float width, float left, float top,
                        LayoutRun& run, bool& has_baseline, float& baseline) {
    LineBuilder builder(container, width, run);
    for (int i = first; i < last; ++i) {
        builder.add(*container.child(i));
    }
    return builder.finish(left, top, has_baseline, baseline);
}

void inline_run_widths(Element& container, int first, int last, LayoutRun& run, float& min_w, float& max_w) {
    WidthMeasure measure(run);
    for (int i = first; i < last; ++i) {
        measure.add(*container.child(i));
    }
    measure.end_line();
    min_w = std::max(measure.min(), 0.0f);
    max_w = std::max({measure.max(), measure.min(), 0.0f});
}

} // namespace uikit::layout_detail

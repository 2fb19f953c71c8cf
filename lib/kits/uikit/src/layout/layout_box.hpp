#pragma once

// The box an element keeps in its layout aspect, and the pieces the layout files share.

#include "uikit/layout.hpp"
#include "uikit/property.hpp"
#include "uikit/style.hpp"

#include <cstdint>
#include <vector>

namespace uikit::layout_detail {

struct Edges {
    float top = 0.0f, right = 0.0f, bottom = 0.0f, left = 0.0f;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
    friend bool operator==(const Edges&, const Edges&) = default;
};

// Adjoining margins collapse to the largest positive plus the most negative.
struct CollapsedMargin {
    float positive = 0.0f;
    float negative = 0.0f;
    void add(float m) {
        if (m > positive) positive = m;
        if (m < negative) negative = m;
    }
    void add(const CollapsedMargin& other) {
        add(other.positive);
        add(other.negative);
    }
    float resolve() const { return positive + negative; }
    friend bool operator==(const CollapsedMargin&, const CollapsedMargin&) = default;
};

enum class Display : uint8_t { none, block, inline_, inline_block };
enum class Position : uint8_t { static_, relative, absolute, fixed };

// What a box's parent needs to know of it; equal outcomes let an incremental layout stop.
struct Outcome {
    float width = 0.0f; // border box
    float height = 0.0f;
    CollapsedMargin top; // the top margin with the margins that collapse through it
    CollapsedMargin bottom;
    bool collapses_through = false;
    // A box that margins collapse through: the margins above its top border edge (its own top
    // margin with its children's, without its own bottom margin).
    CollapsedMargin through_top;
    bool has_baseline = false;
    float baseline = 0.0f; // from the border box's top
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// How a box was laid out, to lay it out again alone.
struct Inputs {
    float containing_width = 0.0f;
    float containing_height = -1.0f; // negative: indefinite
    float forced_width = -1.0f;      // a border-box width given by the parent (shrink-to-fit), else negative
    float forced_height = -1.0f;     // a border-box height given by the insets, else negative
    bool valid = false;
    bool same(const Inputs& o) const {
        return valid && o.valid && containing_width == o.containing_width &&
               containing_height == o.containing_height && forced_width == o.forced_width &&
               forced_height == o.forced_height;
    }
};

// One line's piece of a text node: clusters [begin, end) with the pen at `x` on a baseline at `y`,
// both in the border box of the text's container.
struct TextPiece {
    std::size_t begin = 0;
    std::size_t end = 0;
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

class LayoutBox final : public ElementAspect {
public:
    bool laid_out = false; // has a box from the last layout (false: display none or never laid out)
    bool dirty = true;
    uint64_t generation = 0;
    Edges margin, border, padding;
    float width = 0.0f; // border box
    float height = 0.0f;
    const Element* anchor = nullptr; // the offset counts from its border box; null: the context
    float x = 0.0f;
    float y = 0.0f;
    Outcome outcome;
    Inputs inputs;
    // Absolutely positioned boxes: their static position in the border box of `static_from`.
    const Element* static_from = nullptr;
    bool placed_by_insets = false; // the last layout placed it as an absolute or fixed box
    float static_x = 0.0f;
    float static_y = 0.0f;
    Matrix2D transform;
    bool has_transform = false;
    // Scroll containers: the offset, the scrollable extent and the room their bars take.
    float scroll_x = 0.0f;
    float scroll_y = 0.0f;
    // The offset the layout run `scroll_run` started from. A box laid out more than once in a run
    // (measured inside a flex line, then placed) clamps from it each time, so a pass at a passing
    // size does not lose an offset that the final size still allows.
    uint64_t scroll_run = 0;
    float run_scroll_x = 0.0f;
    float run_scroll_y = 0.0f;
    float extent_width = 0.0f;
    float extent_height = 0.0f;
    float bar_width = 0.0f;  // a vertical bar's, taken from the client width
    float bar_height = 0.0f; // a horizontal bar's, taken from the client height
    bool bars_settled = false; // laying out again after a bar appeared: keep the bars
    // A smooth scroll under way.
    bool smoothing = false;
    double smooth_start_time = -1.0; // negative: starts at the next advance
    float smooth_from_x = 0.0f, smooth_from_y = 0.0f, smooth_to_x = 0.0f, smooth_to_y = 0.0f;
    // Text nodes: where each line's piece of the text sits (painting reads these).
    std::vector<TextPiece> text_pieces;
    bool text_after_space = false; // how the text was shaped (see element_shaped_text)
    // Documents only: the boxes their last layout computed, and whether a tree change waits.
    std::size_t boxes_last_layout = 0;
    bool tree_changed = false;
};

// The element's transform about its border box's centre, from its computed primitives.
void compute_transform(const Element& element, LayoutBox& box);

LayoutBox* find_box(const Element& element);
LayoutBox& box_of(Element& element);

Display display_of(const Element& element);
Position position_of(const Element& element);
bool is_replaced(const Element& element);

// Lengths: px (and numbers), percentages of `base` (a negative base: `fallback`), keywords `fallback`.
float resolve_length(const Property& p, float base, float fallback);
bool is_auto(const Property& p);
float clamp_length(float v);

struct LayoutRun;

// Lays out a block-level box (in flow, inline-block or positioned) with the given inputs: sizes,
// then its content; positions of its children are set, its own position is not.
Outcome layout_block(Element& element, const Inputs& inputs, LayoutRun& run);
// The preferred widths of a box's border box for shrink-to-fit; `clamp` false leaves out its own
// min and max widths (a flex item's base size).
float min_content_width(Element& element, LayoutRun& run);
float max_content_width(Element& element, LayoutRun& run, bool clamp = true);

// Lays out the inline-level children [first, last) of a block container into lines `width` wide
// whose top-left sits at (left, top) in the container's border box. Returns the height of the
// lines; `baseline` gets the last line's, from their top.
float layout_inline_run(Element& container, int first, int last, float width, float left, float top,
                        LayoutRun& run, bool& has_baseline, float& baseline);
// The widths of an inline run: the longest unbreakable piece, and the whole without breaks.
void inline_run_widths(Element& container, int first, int last, LayoutRun& run, float& min_w, float& max_w);

// Flex containers lay their items out here instead of in block flow: `width` is the content box's
// width, `height` its height (negative: indefinite), (left, top) its place in the border box.
// Returns the content's height; `baseline` gets the first item's, from the content box's top.
bool is_flex_container(const Element& element);
float layout_flex(Element& element, float width, float height, float left, float top, LayoutRun& run,
                  bool& has_baseline, float& baseline);

// Scroll containers: the generated bars are kept out of the flow; after the content is laid out
// the extent is measured, the offsets clamped and the bars placed. Returns true when a bar that
// auto shows appeared or went, so that the box must be laid out again with the new client width.
bool is_generated_bar(const Element& element);
bool finish_scroll_container(Element& element, LayoutBox& box, LayoutRun& run);
// The room the bars of a scroll container take before layout (the previous layout's, or the
// always shown ones).
void reserve_bars(Element& element, LayoutBox& box);
// Makes the bars of every scroll container below `root` that lacks them; true when any was made.
bool ensure_scroll_bars(Element& root, Engine& engine);

// Boxes whose containing block is the one being laid out wait here until its size is known.
struct PositionedFrame {
    Element* containing_block = nullptr; // null: the context
    std::vector<Element*> boxes;
};

struct LayoutRun {
    Engine* engine = nullptr;
    Vector2f viewport;
    uint64_t generation = 0;
    std::size_t boxes = 0;
    int depth = 0;
    // An incremental run keeps a clean in-flow box whose inputs did not change as it is.
    bool reuse_clean = false;
    std::vector<PositionedFrame> frames;
};

// Queues an absolutely or fixed positioned box with its static position (in the border box of
// `from`) on the frame of its containing block.
void register_positioned(Element& child, const Element& from, float static_x, float static_y, LayoutRun& run);
// Forgets the boxes of a hidden element and everything below it, so nothing paints or hits them.
void clear_subtree(Element& e);
// Lays out the positioned boxes waiting in the frame against their containing blocks.
void layout_positioned(PositionedFrame& frame, LayoutRun& run);
// The text input whose generated part (caret, selection) this is; null for anything else. A text
// input is the containing block of its positioned parts, in its content box.
const Element* part_owner(const Element& element);
// Sizes and places a relatively positioned box's offset.
Vector2f relative_offset(const Element& element, float containing_width, float containing_height);

// Deeper than markup can nest; boxes below this depth stay empty so that the stack holds.
inline constexpr int max_layout_depth = 512;

} // namespace uikit::layout_detail

// The context's update: restyle, then lay out each shown document, the whole of it the first time
// or when the context's size changed, and otherwise only the formatting contexts that hold a
// change, going up while a box's outer size changes.

#include "layout_box.hpp"
#include "../input/context_input.hpp"

#include "uikit/context.hpp"
#include "uikit/controls.hpp"
#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/scroll.hpp"
#include "uikit/style.hpp"

#include <memory>
#include <vector>

namespace uikit {

using namespace layout_detail;

namespace {

uint64_t next_generation() {
    static uint64_t generation = 0; // one engine per thread; only the identity of a run matters
    return ++generation;
}

std::size_t full_layout(Document& document, Vector2f size) {
    LayoutRun run;
    run.engine = document.engine();
    run.viewport = {std::max(0.0f, clamp_length(size.x)), std::max(0.0f, clamp_length(size.y))};
    run.generation = next_generation();
    const Outcome r = layout_block(document, Inputs{run.viewport.x, run.viewport.y, -1.0f, -1.0f, true}, run);
    (void)r;
    LayoutBox& box = box_of(document);
    box.anchor = nullptr;
    box.x = box.margin.left;
    box.y = box.margin.top;
    box.boxes_last_layout = run.boxes;
    box.tree_changed = false;
    mark_style_changes_laid_out(document);
    return run.boxes;
}

// The block container whose layout holds the element's box.
Element* formatting_root(Element* e) {
    while (e != nullptr && e->parent_node() != nullptr &&
           (e->is_text() || display_of(*e) == Display::inline_ || display_of(*e) == Display::none)) {
        e = e->parent_node();
    }
    return e;
}

bool out_of_flow(const Element& e) {
    return position_of(e) == Position::absolute || position_of(e) == Position::fixed;
}

// Lays out the box again with the inputs it had; false when that cannot settle the change here.
bool relayout(Element* root, Document& document, LayoutRun& run) {
    while (root != nullptr) {
        LayoutBox* box = find_box(*root);
        if (box == nullptr || !box->laid_out || !box->inputs.valid) {
            return false;
        }
        const Outcome before = box->outcome;
        const Element* anchor = box->anchor;
        const float x = box->x;
        const float y = box->y;
        run.frames.push_back({nullptr, {}});
        layout_block(*root, box->inputs, run);
        PositionedFrame frame = std::move(run.frames.back());
        run.frames.pop_back();
        layout_positioned(frame, run);
        box->anchor = anchor;
        box->x = x;
        box->y = y;
        if (box->outcome == before || root == &document) {
            return true;
        }
        if (out_of_flow(*root)) {
            return false;
        }
        root = formatting_root(root->parent_node());
    }
    return false;
}

// A change and where its relayout starts: a box whose children changed lays itself out again; a
// box whose own style changed (margins, offsets, display) is laid out by its container.
struct Change {
    Element* root = nullptr;
    bool positioned = false; // an absolute or fixed box that stays one: only it is placed again
};

void collect_dirty(Element& e, std::vector<Change>& out, int depth) {
    LayoutBox* box = find_box(e);
    const bool hidden = display_of(e) == Display::none;
    if (box != nullptr && box->laid_out && style_change(e) == StyleChange::paint) {
        compute_transform(e, *box); // a transform changes nothing in layout, but painting and hit tests read it
    }
    if (style_change(e) == StyleChange::layout || (box == nullptr && !hidden)) {
        if (!hidden && box != nullptr && box->laid_out && box->placed_by_insets && out_of_flow(e)) {
            out.push_back({&e, true}); // dragged or resized: nothing in flow moves
        } else {
            out.push_back({formatting_root(e.parent_node()), false});
        }
        return;
    }
    if (box != nullptr && box->dirty) {
        out.push_back({formatting_root(&e), false});
        return;
    }
    if (hidden || depth >= max_layout_depth) {
        return;
    }
    for (int i = 0; i < e.child_count(true); ++i) {
        collect_dirty(*e.child(i), out, depth + 1);
    }
}

std::size_t relayout_changes(Document& document, Vector2f size, bool restyled) {
    LayoutBox* root = find_box(document);
    if (root == nullptr || !root->laid_out || root->inputs.containing_width != size.x ||
        root->inputs.containing_height != size.y || style_change(document) == StyleChange::layout) {
        return full_layout(document, size);
    }
    if (root->dirty) {
        return full_layout(document, size); // its own children changed
    }
    if (!restyled && !root->tree_changed) {
        root->boxes_last_layout = 0;
        return 0;
    }
    std::vector<Change> dirty;
    for (int i = 0; i < document.child_count(true); ++i) {
        collect_dirty(*document.child(i), dirty, 1);
    }
    constexpr std::size_t most_local_changes = 16;
    if (dirty.size() > most_local_changes) {
        return full_layout(document, size);
    }
    LayoutRun run;
    run.engine = document.engine();
    run.viewport = size;
    run.generation = next_generation();
    run.reuse_clean = true;
    for (const Change& change : dirty) {
        const LayoutBox* done = change.root != nullptr ? find_box(*change.root) : nullptr;
        if (done != nullptr && done->generation == run.generation && !done->dirty) {
            continue; // laid out already with an earlier change's context
        }
        if (change.positioned) {
            PositionedFrame frame{nullptr, {change.root}};
            layout_positioned(frame, run);
            continue;
        }
        if (!relayout(change.root, document, run)) {
            return full_layout(document, size);
        }
    }
    root->boxes_last_layout = run.boxes;
    root->tree_changed = false;
    return run.boxes;
}

// Lays out what the style updates since the last layout changed, however many ran in between.
std::size_t incremental_layout(Document& document, Vector2f size) {
    const std::size_t boxes = relayout_changes(document, size, restyled_since_layout(document) > 0);
    mark_style_changes_laid_out(document);
    return boxes;
}

} // namespace

void LayoutModule::on_tree_change(Element& parent) {
    box_of(parent).dirty = true;
    if (Document* document = parent.owner_document()) {
        box_of(*document).tree_changed = true;
    }
}

LayoutModule& layout_module(Engine& engine) {
    if (auto* module = dynamic_cast<LayoutModule*>(engine.module(ModuleSlot::layout))) {
        return *module;
    }
    auto made = std::make_unique<LayoutModule>();
    LayoutModule& module = *made;
    engine.install_module(ModuleSlot::layout, std::move(made));
    return module;
}

std::size_t layout_document(Document& document, Vector2f size) {
    return full_layout(document, size);
}

std::size_t laid_out_boxes(const Document& document) {
    const LayoutBox* box = find_box(document);
    return box != nullptr ? box->boxes_last_layout : 0;
}

void Context::update() {
    layout_module(engine_); // hears tree changes from now on
    const Vector2f size{static_cast<float>(dimensions_.x), static_cast<float>(dimensions_.y)};
    for (int i = 0; i < document_count(); ++i) {
        Document* doc = document(i);
        if (doc == nullptr || !doc->is_shown()) {
            continue;
        }
        update_style(*doc);
        std::size_t restyled = restyled_since_layout(*doc); // with updates run between two frames
        const LayoutBox* root = find_box(*doc);
        if ((restyled > 0 || root == nullptr || root->tree_changed) && ensure_scroll_bars(*doc, engine_)) {
            restyled += update_style(*doc); // the new bars take their style from the sheet
        }
        if (restyled > 0 && refresh_text_inputs(*doc)) {
            restyled += update_style(*doc); // carets measured with a new font moved
        }
        incremental_layout(*doc, size);
        advance_smooth_scrolls(*doc, engine_.system_interface().elapsed_time());
    }
    // Boxes may have moved under a still pointer. A handler may remove this context: the input
    // state is held here, not through `this`.
    const std::shared_ptr<detail::ContextInput> input = input_;
    Engine& engine = engine_;
    input->refresh_hover();
    // Last, and through the engine: a handler of these may remove this context too.
    send_pending_control_changes(engine);
}

} // namespace uikit

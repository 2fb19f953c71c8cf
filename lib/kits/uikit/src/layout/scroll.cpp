// Overflow: clipping, scroll containers with their generated bars, scroll offsets and extents,
// scrolling an element into view (instantly or smoothly).

#include "layout_box.hpp"

#include "uikit/controls.hpp"
#include "uikit/engine.hpp"
#include "uikit/scroll.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace uikit {

using namespace layout_detail;

namespace {

constexpr std::string_view vertical_bar = "scrollbarvertical";
constexpr std::string_view horizontal_bar = "scrollbarhorizontal";

int overflow(const Element& e, bool vertical) {
    return e.is_text() ? 0 : computed_property(e, vertical ? PropertyId::overflow_y : PropertyId::overflow_x).keyword;
}

Element* find_bar(const Element& e, std::string_view tag) {
    for (int i = e.child_count(false); i < e.child_count(true); ++i) {
        if (e.child(i)->tag() == tag) {
            return e.child(i);
        }
    }
    return nullptr;
}

float sheet_length(const Element& e, PropertyId id) {
    return std::max(0.0f, resolve_length(computed_property(e, id), -1.0f, 0.0f));
}

void hide_subtree(Element& e) {
    if (LayoutBox* box = find_box(e)) {
        box->laid_out = false;
    }
    for (int i = 0; i < e.child_count(true); ++i) {
        hide_subtree(*e.child(i));
    }
}

void place_piece(Element& piece, const Element& bar, float x, float y, float w, float h, LayoutRun& run) {
    LayoutBox& box = box_of(piece);
    ++run.boxes;
    box.laid_out = true;
    box.dirty = false;
    box.generation = run.generation;
    box.margin = box.border = box.padding = {};
    box.anchor = &bar;
    box.x = x;
    box.y = y;
    box.width = std::max(0.0f, w);
    box.height = std::max(0.0f, h);
}

// Lays out a bar along its track: the arrows at the ends (as long as the sheet makes them), the
// track between and the slider in it by the offset.
void place_bar(Element& bar, const Element& owner, const LayoutBox& owner_box, bool vertical, LayoutRun& run) {
    const float client_w = std::max(0.0f, owner_box.width - owner_box.border.horizontal() - owner_box.bar_width);
    const float client_h = std::max(0.0f, owner_box.height - owner_box.border.vertical() - owner_box.bar_height);
    const float thickness = vertical ? owner_box.bar_width : owner_box.bar_height;
    const float length = vertical ? client_h : client_w;
    place_piece(bar, owner, vertical ? owner_box.width - owner_box.border.right - thickness : owner_box.border.left,
                vertical ? owner_box.border.top : owner_box.height - owner_box.border.bottom - thickness,
                vertical ? thickness : length, vertical ? length : thickness, run);
    box_of(bar).anchor = &owner;
    Element* dec = find_bar(bar, "sliderarrowdec");
    Element* inc = find_bar(bar, "sliderarrowinc");
    Element* track = find_bar(bar, "slidertrack");
    Element* slider = find_bar(bar, "sliderbar");
    const PropertyId along = vertical ? PropertyId::height : PropertyId::width;
    const float dec_len = dec != nullptr ? std::min(sheet_length(*dec, along), length / 2.0f) : 0.0f;
    const float inc_len = inc != nullptr ? std::min(sheet_length(*inc, along), length / 2.0f) : 0.0f;
    const float track_len = std::max(0.0f, length - dec_len - inc_len);
    auto put = [&](Element* piece, float start, float size) {
        if (piece != nullptr) {
            vertical ? place_piece(*piece, bar, 0.0f, start, thickness, size, run)
                     : place_piece(*piece, bar, start, 0.0f, size, thickness, run);
        }
    };
    put(dec, 0.0f, dec_len);
    put(track, dec_len, track_len);
    put(inc, dec_len + track_len, inc_len);
    const float client = vertical ? client_h : client_w;
    const float extent = vertical ? owner_box.extent_height : owner_box.extent_width;
    const float offset = vertical ? owner_box.scroll_y : owner_box.scroll_x;
    const float slider_len = extent > 0.0f ? std::min(track_len, track_len * client / extent) : track_len;
    const float range = extent - client;
    put(slider, dec_len + (range > 0.0f ? (track_len - slider_len) * offset / range : 0.0f), slider_len);
}

void clamp_offsets(LayoutBox& box) {
    const float client_w = std::max(0.0f, box.width - box.border.horizontal() - box.bar_width);
    const float client_h = std::max(0.0f, box.height - box.border.vertical() - box.bar_height);
    box.scroll_x = std::clamp(box.scroll_x, 0.0f, std::max(0.0f, box.extent_width - client_w));
    box.scroll_y = std::clamp(box.scroll_y, 0.0f, std::max(0.0f, box.extent_height - client_h));
    if (!std::isfinite(box.scroll_x)) box.scroll_x = 0.0f;
    if (!std::isfinite(box.scroll_y)) box.scroll_y = 0.0f;
}

const LayoutBox* laid_out_box(const Element& e) {
    const LayoutBox* box = find_box(e);
    return box != nullptr && box->laid_out ? box : nullptr;
}

// The bars' slider follows the offset without a layout.
void move_sliders(Element& e, LayoutBox& box) {
    LayoutRun run;
    for (bool vertical : {true, false}) {
        Element* bar = find_bar(e, vertical ? vertical_bar : horizontal_bar);
        const LayoutBox* bar_box = bar != nullptr ? find_box(*bar) : nullptr;
        if (bar_box != nullptr && bar_box->laid_out) {
            place_bar(*bar, e, box, vertical, run);
        }
    }
}

std::vector<ElementHandle>& smoothing_list(Element& e) {
    struct SmoothList final : ElementAspect {
        std::vector<ElementHandle> elements;
    };
    Element& root = e.owner_document() != nullptr ? static_cast<Element&>(*e.owner_document()) : e;
    auto* list = dynamic_cast<SmoothList*>(root.aspect(AspectSlot::scroll));
    if (list == nullptr) {
        auto made = std::make_unique<SmoothList>();
        list = made.get();
        root.set_aspect(AspectSlot::scroll, std::move(made));
    }
    return list->elements;
}

double now_of(const Element& e) {
    return e.engine() != nullptr ? e.engine()->system_interface().elapsed_time() : 0.0;
}

} // namespace

namespace layout_detail {

bool is_generated_bar(const Element& element) {
    const Element* parent = element.parent_node();
    return parent != nullptr && !parent->is_dom_child(&element) &&
           (element.tag() == vertical_bar || element.tag() == horizontal_bar);
}

void reserve_bars(Element& element, LayoutBox& box) {
    // Bars that always show take their room from the start; auto ones once the content overflows.
    const Element* v = find_bar(element, vertical_bar);
    const Element* h = find_bar(element, horizontal_bar);
    box.bar_width = overflow(element, true) == 3 && v != nullptr ? sheet_length(*v, PropertyId::width) : 0.0f;
    box.bar_height = overflow(element, false) == 3 && h != nullptr ? sheet_length(*h, PropertyId::height) : 0.0f;
}

bool finish_scroll_container(Element& element, LayoutBox& box, LayoutRun& run) {
    const float padding_w = std::max(0.0f, box.width - box.border.horizontal());
    const float padding_h = std::max(0.0f, box.height - box.border.vertical());
    float right = 0.0f;
    float bottom = 0.0f;
    for (int i = 0; i < element.child_count(true); ++i) {
        const Element& child = *element.child(i);
        const LayoutBox* c = laid_out_box(child);
        if (c == nullptr || is_generated_bar(child) || c->anchor != &element) {
            continue;
        }
        right = std::max(right, c->x + c->width + c->margin.right - box.border.left);
        bottom = std::max(bottom, c->y + c->height + c->margin.bottom - box.border.top);
    }
    box.extent_width = std::max(padding_w - box.bar_width, right + box.padding.right);
    box.extent_height = std::max(padding_h - box.bar_height, bottom + box.padding.bottom);

    Element* v = find_bar(element, vertical_bar);
    Element* h = find_bar(element, horizontal_bar);
    bool changed = false;
    if (overflow(element, true) == 2 && v != nullptr && box.bar_width == 0.0f &&
        box.extent_height > padding_h - box.bar_height + 0.01f) {
        box.bar_width = sheet_length(*v, PropertyId::width);
        if (box.bar_width > 0.0f) {
            return true; // the content narrows: measure again before deciding on the other bar
        }
    }
    if (overflow(element, false) == 2 && h != nullptr && box.bar_height == 0.0f &&
        box.extent_width > padding_w - box.bar_width + 0.01f) {
        box.bar_height = sheet_length(*h, PropertyId::height);
        changed = changed || box.bar_height > 0.0f;
    }
    if (changed) {
        return true;
    }
    if (box.scroll_run != run.generation) {
        box.scroll_run = run.generation;
        box.run_scroll_x = box.scroll_x;
        box.run_scroll_y = box.scroll_y;
    }
    box.scroll_x = box.run_scroll_x;
    box.scroll_y = box.run_scroll_y;
    clamp_offsets(box);
    for (bool vertical : {true, false}) {
        Element* bar = vertical ? v : h;
        if (bar == nullptr) {
            continue;
        }
        if ((vertical ? box.bar_width : box.bar_height) > 0.0f) {
            place_bar(*bar, element, box, vertical, run);
        } else {
            hide_subtree(*bar);
        }
    }
    return false;
}

bool ensure_scroll_bars(Element& root, Engine& engine) {
    bool made = false;
    if (!root.is_text() && !is_generated_bar(root)) {
        for (bool vertical : {true, false}) {
            const int mode = overflow(root, vertical);
            const std::string_view tag = vertical ? vertical_bar : horizontal_bar;
            if ((mode == 2 || mode == 3) && find_bar(root, tag) == nullptr) {
                ElementPtr bar = engine.instance_element(&root, tag);
                for (const char* piece : {"slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc"}) {
                    bar->append_child(engine.instance_element(bar.get(), piece), false);
                }
                root.append_child(std::move(bar), false);
                made = true;
            }
        }
    }
    const int count = root.child_count(false); // the bars themselves need none
    for (int i = 0; i < count; ++i) {
        made = ensure_scroll_bars(*root.child(i), engine) || made;
    }
    return made;
}

} // namespace layout_detail

bool clips_content(const Element& element) {
    // A text input shows its one line of text through its padding box, scrolled to the caret.
    return overflow(element, true) != 0 || overflow(element, false) != 0 || is_text_input(element);
}

bool is_scroll_container(const Element& element) {
    const int x = overflow(element, false);
    const int y = overflow(element, true);
    return x >= 2 || y >= 2;
}

float scroll_left(const Element& element) {
    const LayoutBox* box = laid_out_box(element);
    return box != nullptr ? box->scroll_x : 0.0f;
}

float scroll_top(const Element& element) {
    const LayoutBox* box = laid_out_box(element);
    return box != nullptr ? box->scroll_y : 0.0f;
}

float scroll_width(const Element& element) {
    const LayoutBox* box = laid_out_box(element);
    if (box == nullptr) {
        return 0.0f;
    }
    return clips_content(element) ? box->extent_width : std::max(0.0f, box->width - box->border.horizontal());
}

float scroll_height(const Element& element) {
    const LayoutBox* box = laid_out_box(element);
    if (box == nullptr) {
        return 0.0f;
    }
    return clips_content(element) ? box->extent_height : std::max(0.0f, box->height - box->border.vertical());
}

namespace {

void set_scroll(Element& element, float value, bool vertical) {
    LayoutBox* box = find_box(element);
    if (box == nullptr || !box->laid_out || !clips_content(element)) {
        return;
    }
    box->smoothing = false;
    (vertical ? box->scroll_y : box->scroll_x) = std::isfinite(value) ? value : 0.0f;
    clamp_offsets(*box);
    move_sliders(element, *box);
}

} // namespace

void set_scroll_left(Element& element, float left) {
    set_scroll(element, left, false);
}

void set_scroll_top(Element& element, float top) {
    set_scroll(element, top, true);
}

namespace {

bool is_open_select_list(const Element& element) {
    const Element* select = element.parent_node();
    return element.tag() == "selectbox" && select != nullptr && select->tag() == "select" && is_select_open(*select);
}

} // namespace

bool clip_region(const Element& element, Rectangle& region) {
    bool clipped = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const Element* a = &element; a != nullptr; a = a->parent_node()) {
        if (is_open_select_list(*a)) {
            break; // it lies above the rest of its document, outside its ancestors' clips
        }
        if (a == &element || !clips_content(*a) || laid_out_box(*a) == nullptr) {
            continue;
        }
        const Vector2f at = absolute_offset(*a, BoxArea::padding);
        const float w = client_width(*a);
        const float h = client_height(*a);
        if (!clipped) {
            left = at.x, top = at.y, right = at.x + w, bottom = at.y + h;
            clipped = true;
        } else {
            left = std::max(left, at.x), top = std::max(top, at.y);
            right = std::min(right, at.x + w), bottom = std::min(bottom, at.y + h);
        }
    }
    if (clipped) {
        region = {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
    }
    return clipped;
}

void scroll_into_view(Element& element, ScrollBehaviour behaviour) {
    if (laid_out_box(element) == nullptr) {
        return;
    }
    struct Step {
        Element* container;
        float from_x, from_y;
    };
    std::vector<Step> steps;
    for (Element* a = element.parent_node(); a != nullptr; a = a->parent_node()) {
        LayoutBox* box = find_box(*a);
        if (box == nullptr || !box->laid_out || !clips_content(*a)) {
            continue;
        }
        // The element's border box in the container's scrolled content, against its client area.
        const Vector2f client_at = absolute_offset(*a, BoxArea::padding);
        const Vector2f size = box_size(element, BoxArea::border);
        const float x = absolute_left(element) - client_at.x + box->scroll_x;
        const float y = absolute_top(element) - client_at.y + box->scroll_y;
        const float cw = client_width(*a);
        const float ch = client_height(*a);
        auto nearest = [](float start, float length, float view, float offset) {
            if (start < offset || length > view) {
                return start;
            }
            if (start + length > offset + view) {
                return start + length - view;
            }
            return offset;
        };
        steps.push_back({a, box->scroll_x, box->scroll_y});
        box->scroll_x = nearest(x, size.x, cw, box->scroll_x);
        box->scroll_y = nearest(y, size.y, ch, box->scroll_y);
        clamp_offsets(*box);
    }
    const double now = now_of(element);
    for (const Step& step : steps) {
        LayoutBox& box = *find_box(*step.container);
        if (behaviour == ScrollBehaviour::instant) {
            box.smoothing = false;
        } else {
            box.smooth_to_x = box.scroll_x;
            box.smooth_to_y = box.scroll_y;
            box.smooth_from_x = box.scroll_x = step.from_x;
            box.smooth_from_y = box.scroll_y = step.from_y;
            box.smooth_start_time = now;
            if (!box.smoothing) {
                smoothing_list(*step.container).push_back(step.container->handle());
            }
            box.smoothing = true;
        }
        move_sliders(*step.container, box);
    }
}

void advance_smooth_scrolls(Element& root, double now) {
    std::vector<ElementHandle>& list = smoothing_list(root);
    for (auto it = list.begin(); it != list.end();) {
        Element* e = it->get();
        LayoutBox* box = e != nullptr ? find_box(*e) : nullptr;
        if (box == nullptr || !box->smoothing) {
            it = list.erase(it);
            continue;
        }
        const double t = std::clamp((now - box->smooth_start_time) / smooth_scroll_seconds, 0.0, 1.0);
        const float eased = static_cast<float>(1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t)); // ease-out
        box->scroll_x = box->smooth_from_x + (box->smooth_to_x - box->smooth_from_x) * eased;
        box->scroll_y = box->smooth_from_y + (box->smooth_to_y - box->smooth_from_y) * eased;
        clamp_offsets(*box);
        move_sliders(*e, *box);
        if (t >= 1.0) {
            box->smoothing = false;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace uikit

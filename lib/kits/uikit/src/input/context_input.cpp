// The context's pointer, wheel, key and text input.

#include "context_input.hpp"

#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/scroll.hpp"
#include "uikit/style.hpp"

#include <algorithm>
#include <cmath>

namespace uikit::detail {

const std::shared_ptr<ContextInput>& context_input(const Context& context) {
    return context.input_;
}

namespace {

bool contains(const std::vector<ElementHandle>& chain, const Element* element) {
    return std::any_of(chain.begin(), chain.end(), [&](const ElementHandle& h) { return h.get() == element; });
}

std::vector<ElementHandle> chain_of(Element* leaf) {
    std::vector<ElementHandle> chain;
    for (Element* walk = leaf; walk != nullptr; walk = walk->parent_node()) {
        chain.push_back(walk->handle());
    }
    return chain;
}

int flag(int modifiers, int bit) {
    return (modifiers & bit) != 0 ? 1 : 0;
}

void add_modifiers(EventParameters& parameters, int modifiers) {
    parameters["ctrl_key"] = flag(modifiers, modifier_ctrl);
    parameters["shift_key"] = flag(modifiers, modifier_shift);
    parameters["alt_key"] = flag(modifiers, modifier_alt);
    parameters["meta_key"] = flag(modifiers, modifier_meta);
}

Element* common_ancestor(Element* a, Element* b) {
    for (Element* x = a; x != nullptr; x = x->parent_node()) {
        for (Element* y = b; y != nullptr; y = y->parent_node()) {
            if (x == y) {
                return x;
            }
        }
    }
    return nullptr;
}

// The element a left press may drag: the nearest with drag not none; `block` stops the search.
Element* drag_element(Element* leaf) {
    for (Element* walk = leaf; walk != nullptr; walk = walk->parent_node()) {
        const int drag = computed_property(*walk, PropertyId::drag).keyword;
        if (drag == 3) { // block
            return nullptr;
        }
        if (drag != 0) {
            return walk;
        }
    }
    return nullptr;
}

// One line of a scroll container, in pixels.
float line_height(const Element& element) {
    const Property& font = computed_property(element, PropertyId::font_size);
    const float size = font.number > 0.0f ? font.number : 16.0f;
    const Property& line = computed_property(element, PropertyId::line_height);
    if (line.unit == Unit::px) {
        return line.number;
    }
    if (line.unit == Unit::number) {
        return line.number * size;
    }
    return size * 1.2f;
}

Element* scroll_container_of(Element* leaf) {
    for (Element* walk = leaf; walk != nullptr; walk = walk->parent_node()) {
        if (is_scroll_container(*walk)) {
            return walk;
        }
    }
    return nullptr;
}

// The scroll container a generated scroll bar part belongs to, and whether the bar is vertical.
Element* bar_owner(Element& part, bool& vertical) {
    for (Element* walk = &part; walk != nullptr; walk = walk->parent_node()) {
        if (walk->tag() == "scrollbarvertical" || walk->tag() == "scrollbarhorizontal") {
            vertical = walk->tag() == "scrollbarvertical";
            return walk->parent_node();
        }
    }
    return nullptr;
}

void scroll_by(Element& container, bool vertical, float pixels) {
    if (vertical) {
        set_scroll_top(container, scroll_top(container) + pixels);
    } else {
        set_scroll_left(container, scroll_left(container) + pixels);
    }
}

} // namespace

EventParameters ContextInput::pointer_parameters(int mods) const {
    EventParameters parameters{{"mouse_x", mouse.x}, {"mouse_y", mouse.y}};
    add_modifiers(parameters, mods);
    return parameters;
}

void ContextInput::update_cursor() {
    Element* leaf = hover_chain.empty() ? nullptr : hover_chain.front().get();
    std::string name;
    if (leaf != nullptr) {
        name = computed_property(*leaf, PropertyId::cursor).text;
    }
    if (!cursor_sent || name != cursor) {
        cursor = name;
        cursor_sent = true;
        context->engine().system_interface().set_mouse_cursor(cursor);
    }
}

void ContextInput::set_hover_chain(Element* leaf) {
    std::vector<ElementHandle> next = chain_of(leaf);
    std::vector<ElementHandle> left;
    for (const ElementHandle& old : hover_chain) {
        if (Element* e = old.get(); e != nullptr && !contains(next, e)) {
            left.push_back(old);
        }
    }
    std::vector<ElementHandle> entered;
    for (const ElementHandle& now : next) {
        if (!contains(hover_chain, now.get())) {
            entered.push_back(now);
        }
    }
    hover_chain = std::move(next);
    for (const ElementHandle& h : left) {
        if (Element* e = h.get()) {
            set_pseudo_class(*e, PseudoClass::hover, false);
        }
    }
    for (const ElementHandle& h : entered) {
        if (Element* e = h.get()) {
            set_pseudo_class(*e, PseudoClass::hover, true);
        }
    }
    update_cursor();
    for (const ElementHandle& h : left) {
        if (Element* e = h.get(); e != nullptr && alive()) {
            dispatch_event(*e, "mouseout", pointer_parameters(modifiers));
        }
    }
    for (const ElementHandle& h : entered) {
        if (Element* e = h.get(); e != nullptr && alive()) {
            dispatch_event(*e, "mouseover", pointer_parameters(modifiers));
        }
    }
}

void ContextInput::refresh_hover() {
    if (alive() && mouse_inside) {
        set_hover_chain(element_at_point(*context, mouse));
    }
}

bool ContextInput::mouse_move(Vector2f point, int mods) {
    const Vector2i size = context->dimensions();
    if (!(point.x >= 0.0f && point.y >= 0.0f && point.x < static_cast<float>(size.x) &&
          point.y < static_cast<float>(size.y))) {
        return true;
    }
    mouse = point;
    mouse_inside = true;
    modifiers = mods;
    set_hover_chain(element_at_point(*context, mouse));
    if (!alive()) {
        return true;
    }
    if (left_down && drag_target) {
        if (!dragging && std::hypot(mouse.x - press_point.x, mouse.y - press_point.y) >= drag_threshold) {
            dragging = true;
            dispatch_event(*drag_target.get(), "dragstart", pointer_parameters(mods));
        }
        if (dragging && alive() && drag_target) {
            dispatch_event(*drag_target.get(), "drag", pointer_parameters(mods));
        }
        if (!alive()) {
            return true;
        }
    }
    if (left_down && bar_container) {
        drag_scroll_bar();
    }
    Element* leaf = hover_chain.empty() ? nullptr : hover_chain.front().get();
    return leaf == nullptr || dispatch_event(*leaf, "mousemove", pointer_parameters(mods));
}

void ContextInput::press_scroll_bar(Element& part) {
    bool vertical = true;
    Element* container = bar_owner(part, vertical);
    if (container == nullptr) {
        return;
    }
    const float client = vertical ? client_height(*container) : client_width(*container);
    if (part.tag() == "sliderbar") {
        bar_container = container->handle();
        bar_vertical = vertical;
        bar_grab_scroll = vertical ? scroll_top(*container) : scroll_left(*container);
    } else if (part.tag() == "sliderarrowdec" || part.tag() == "sliderarrowinc") {
        const float line = line_height(*container);
        scroll_by(*container, vertical, part.tag() == "sliderarrowdec" ? -line : line);
    } else if (part.tag() == "slidertrack") {
        // A page towards the press, from where the bar is.
        Element* bar = nullptr;
        for (int i = 0; i < part.parent_node()->child_count(true); ++i) {
            if (part.parent_node()->child(i)->tag() == "sliderbar") {
                bar = part.parent_node()->child(i);
            }
        }
        const float bar_start = bar == nullptr ? 0.0f : (vertical ? absolute_top(*bar) : absolute_left(*bar));
        const float at = vertical ? mouse.y : mouse.x;
        scroll_by(*container, vertical, at < bar_start ? -client : client);
    }
}

void ContextInput::drag_scroll_bar() {
    Element* container = bar_container.get();
    if (container == nullptr) {
        return;
    }
    // The track's length stands for the whole extent.
    const float extent = bar_vertical ? scroll_height(*container) : scroll_width(*container);
    const float client = bar_vertical ? client_height(*container) : client_width(*container);
    const float moved = bar_vertical ? mouse.y - press_point.y : mouse.x - press_point.x;
    if (client <= 0.0f) {
        return;
    }
    const float offset = bar_grab_scroll + moved * extent / client;
    if (bar_vertical) {
        set_scroll_top(*container, offset);
    } else {
        set_scroll_left(*container, offset);
    }
}

bool ContextInput::button_down(int button, int mods) {
    if (button < mouse_button_left || button > mouse_button_middle) {
        return true;
    }
    modifiers = mods;
    Element* leaf = hover_chain.empty() ? nullptr : hover_chain.front().get();
    if (leaf == nullptr) {
        return true;
    }
    const ElementHandle target = leaf->handle();
    if (button == mouse_button_left) {
        left_down = true;
        press_point = mouse;
        press_target = target;
        dragging = false;
        drag_target = ElementHandle(drag_element(leaf));
        bar_container.reset();
        for (const ElementHandle& h : active_chain) {
            if (Element* e = h.get()) {
                set_pseudo_class(*e, PseudoClass::active, false);
            }
        }
        active_chain = hover_chain;
        for (const ElementHandle& h : active_chain) {
            if (Element* e = h.get()) {
                set_pseudo_class(*e, PseudoClass::active, true);
            }
        }
    }
    EventParameters parameters = pointer_parameters(mods);
    parameters["button"] = button;
    const bool propagating = dispatch_event(*leaf, "mousedown", std::move(parameters));
    if (!alive() || button != mouse_button_left || !target) {
        return propagating;
    }
    // Focus goes to the nearest element that takes it, else the document.
    Element* focus_to = target.get();
    while (focus_to != nullptr &&
           (CanFocusElement(*focus_to) != FocusAbility::focusable || !accepts_focus(*focus_to))) {
        focus_to = focus_to->parent_node();
    }
    if (focus_to == nullptr) {
        focus_to = target.get()->owner_document();
    }
    if (focus_to != nullptr) {
        focus(*focus_to);
    }
    if (alive() && target) {
        press_scroll_bar(*target.get());
    }
    return propagating;
}

bool ContextInput::button_up(int button, int mods) {
    if (button < mouse_button_left || button > mouse_button_middle) {
        return true;
    }
    modifiers = mods;
    Element* leaf = hover_chain.empty() ? nullptr : hover_chain.front().get();
    const ElementHandle target = leaf != nullptr ? leaf->handle() : ElementHandle();
    bool propagating = true;
    if (leaf != nullptr) {
        EventParameters parameters = pointer_parameters(mods);
        parameters["button"] = button;
        propagating = dispatch_event(*leaf, "mouseup", std::move(parameters));
        if (!alive()) {
            return propagating;
        }
    }
    if (button != mouse_button_left || !left_down) {
        return propagating;
    }
    // Clear the press before anyone hears of its end, so a throwing listener leaves no press behind.
    left_down = false;
    bar_container.reset();
    const ElementHandle pressed = std::move(press_target);
    const ElementHandle dragged = std::move(drag_target);
    press_target.reset();
    drag_target.reset();
    const bool was_dragging = dragging;
    dragging = false;
    std::vector<ElementHandle> released = std::move(active_chain);
    active_chain.clear();
    for (const ElementHandle& h : released) {
        if (Element* e = h.get()) {
            set_pseudo_class(*e, PseudoClass::active, false);
        }
    }
    if (was_dragging) {
        if (Element* e = dragged.get()) {
            dispatch_event(*e, "dragend", pointer_parameters(mods));
        }
        return propagating;
    }
    Element* common = common_ancestor(pressed.get(), target.get());
    if (common != nullptr) {
        EventParameters parameters = pointer_parameters(mods);
        parameters["button"] = mouse_button_left;
        dispatch_event(*common, "click", std::move(parameters));
    }
    return propagating;
}

bool ContextInput::wheel(Vector2f delta, int mods) {
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || (delta.x == 0.0f && delta.y == 0.0f)) {
        return true;
    }
    modifiers = mods;
    Element* leaf = hover_chain.empty() ? nullptr : hover_chain.front().get();
    if (leaf == nullptr) {
        return true;
    }
    const ElementHandle target = leaf->handle();
    EventParameters parameters = pointer_parameters(mods);
    parameters["wheel_delta_x"] = delta.x;
    parameters["wheel_delta_y"] = delta.y;
    if (!dispatch_event(*leaf, "mousescroll", std::move(parameters))) {
        return false;
    }
    if (!alive() || !target) {
        return true;
    }
    Element* container = scroll_container_of(target.get());
    if (container == nullptr) {
        return true;
    }
    const float line = line_height(*container);
    if (delta.y != 0.0f) {
        scroll_by(*container, true, delta.y * wheel_lines * line);
    }
    if (delta.x != 0.0f) {
        scroll_by(*container, false, delta.x * wheel_lines * line);
    }
    return false;
}

void ContextInput::leave() {
    mouse_inside = false;
    set_hover_chain(nullptr);
}

Element* ContextInput::key_target() const {
    if (Element* focused = focus_leaf.get()) {
        Document* document = focused->owner_document();
        if (document != nullptr && document->is_shown() && document->context() == context) {
            return focused;
        }
    }
    for (int i = context->document_count(); i-- > 0;) {
        Document* document = context->document(i);
        if (document->is_shown()) {
            return document;
        }
    }
    return nullptr;
}

bool ContextInput::send_key(std::string_view name, KeyIdentifier key, int mods, ElementHandle& target) {
    if (key == key_unknown || key > key_last) {
        return true;
    }
    modifiers = mods;
    Element* to = key_target();
    if (to == nullptr) {
        return true;
    }
    target = to->handle();
    EventParameters parameters{{"key_identifier", static_cast<int>(key)}};
    add_modifiers(parameters, mods);
    return dispatch_event(*to, name, std::move(parameters));
}

bool ContextInput::key_down(KeyIdentifier key, int mods) {
    ElementHandle held;
    if (!send_key("keydown", key, mods, held)) {
        return false;
    }
    if (!alive() || !held) {
        return true;
    }
    if (key == key_tab) {
        if (Element* next = FindNextTabElement(*held.get(), (mods & modifier_shift) == 0)) {
            const ElementHandle to = next->handle();
            if (focus(*next) && to) {
                scroll_into_view(*to.get());
            }
        }
        return false;
    }
    if (key == key_return) {
        EventParameters click = pointer_parameters(mods);
        click["button"] = mouse_button_left;
        dispatch_event(*held.get(), "click", std::move(click));
        return false;
    }
    return true;
}

bool ContextInput::key_up(KeyIdentifier key, int mods) {
    ElementHandle unused;
    return send_key("keyup", key, mods, unused);
}

bool ContextInput::text_input(std::string_view text) {
    Element* target = text.empty() ? nullptr : key_target();
    if (target == nullptr) {
        return true;
    }
    return dispatch_event(*target, "textinput", {{"text", std::string(text)}});
}

} // namespace uikit::detail

namespace uikit {

namespace {

template <class Call>
auto with_input(const std::shared_ptr<detail::ContextInput>& input, Call call) {
    const std::shared_ptr<detail::ContextInput> keep = input; // outlives the context if a handler removes it
    return call(*keep);
}

} // namespace

bool Context::process_mouse_move(int x, int y, int modifiers) {
    return with_input(input_, [&](detail::ContextInput& in) {
        return in.mouse_move({static_cast<float>(x), static_cast<float>(y)}, modifiers);
    });
}

bool Context::process_mouse_button_down(int button, int modifiers) {
    return with_input(input_, [&](detail::ContextInput& in) { return in.button_down(button, modifiers); });
}

bool Context::process_mouse_button_up(int button, int modifiers) {
    return with_input(input_, [&](detail::ContextInput& in) { return in.button_up(button, modifiers); });
}

bool Context::process_mouse_wheel(Vector2f delta, int modifiers) {
    return with_input(input_, [&](detail::ContextInput& in) { return in.wheel(delta, modifiers); });
}

void Context::process_mouse_leave() {
    with_input(input_, [&](detail::ContextInput& in) { in.leave(); });
}

bool Context::process_key_down(KeyIdentifier key, int modifiers) {
    return with_input(input_, [&](detail::ContextInput& in) { return in.key_down(key, modifiers); });
}

bool Context::process_key_up(KeyIdentifier key, int modifiers) {
    return with_input(input_, [&](detail::ContextInput& in) { return in.key_up(key, modifiers); });
}

bool Context::process_text_input(std::string_view text) {
    return with_input(input_, [&](detail::ContextInput& in) { return in.text_input(text); });
}

Element* Context::focus_element() const {
    return input_->focus_leaf.get();
}

Element* Context::hover_element() const {
    return input_->hover_chain.empty() ? nullptr : input_->hover_chain.front().get();
}

Element* focused_element(const Context& context) {
    return context.focus_element();
}

Element* hovered_element(const Context& context) {
    return context.hover_element();
}

void set_debugger_visible(Context& context, bool visible) {
    detail::context_input(context)->debugger_visible = visible;
}

bool is_debugger_visible(const Context& context) {
    return detail::context_input(context)->debugger_visible;
}

} // namespace uikit

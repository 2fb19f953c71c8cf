#include "vorezadi/element.hpp"

#include "vorezadi/ui_context.hpp"

#include <uikit/document.hpp>
#include <uikit/engine.hpp>
#include <uikit/style.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vorezadi {

namespace {

constexpr int border_box = 1; // in the engine's box-sizing list: content-box, border-box

uikit::ElementPtr create_engine_element(const std::string& tag) {
    uikit::Document* document = get_current_context().get_document();
    if (document == nullptr || document->engine() == nullptr) {
        throw std::logic_error("The open UI context has no document to create a \"" + tag + "\" element in");
    }
    return document->engine()->instance_element(document, tag);
}

// Removes one subscription of the listener; false when it has none left.
bool forget_listener(uikit::Element& element, uikit::EventListener* listener) {
    for (const uikit::Element::ListenerEntry& entry : element.event_listeners()) {
        if (entry.listener == listener) {
            const std::string event = entry.event;
            return element.remove_event_listener(event, listener, entry.in_capture_phase);
        }
    }
    return false;
}

} // namespace

Element::Element(ResourceId resource_id, Element* parent_element, uint32_t events, std::string tag,
                 bool text_content)
    : Style(resource_id), can_set_text(text_content) {
    base_owning = create_engine_element(tag);
    base = base_owning.get();
    if (parent_element != nullptr) {
        // A parent whose engine element is gone (or that refuses children) leaves this one detached.
        if (uikit::Element* parent_base = parent_element->get_base()) {
            if (uikit::Element* attached = parent_base->append_child(std::move(base_owning))) {
                base = attached;
            }
        }
        parent_element->add_child(this);
        parent = parent_element;
        parent_id = parent_element->get_resource_id();
    }
    base_handle = base->handle();
    set_display(Display::Block);
    set_property(uikit::PropertyId::box_sizing, uikit::Property::make_keyword(border_box));
    register_event_listeners(events);
}

Element::Element(ResourceId resource_id, uikit::Element* wrapped)
    : Style(resource_id), base(wrapped), base_handle(wrapped), shim(true) {}

Element::~Element() {
    // An engine element that outlives this one (a document, a wrapped element) must not call it.
    if (uikit::Element* engine_element = base_handle.get(); engine_element != nullptr && events_enabled != 0) {
        while (forget_listener(*engine_element, this)) {
        }
    }
    if (shim) {
        return;
    }
    if (!children.empty()) {
        // Taken out first: a child that goes leaves this list alone.
        std::vector<Element*> going;
        going.swap(children);
        const ContextId context = get_current_context();
        for (Element* child : going) {
            context.destroy_resource(child);
        }
    }
    // An engine element without a parent node (a document never attached, or one removed by the
    // engine already) has nothing to be detached from; one the engine destroyed is not touched.
    uikit::Element* engine_element = base_handle.get();
    if (!base_owning && engine_element != nullptr && engine_element->parent_node() != nullptr) {
        engine_element->parent_node()->remove_child(engine_element);
    }
}

void Element::set_property(uikit::PropertyId property, const uikit::Property& value) {
    if (uikit::Element* engine_element = get_base()) {
        uikit::set_property(*engine_element, property, value);
    }
    Style::set_property(property, value);
}

void Element::remove_property(uikit::PropertyId property) {
    if (uikit::Element* engine_element = get_base()) {
        uikit::remove_property(*engine_element, property);
    }
    Style::remove_property(property);
}

bool Element::handle_navigation_event(uikit::Event&) { return false; }

void Element::process_event(const Event&) {}

ElementValue Element::get_element_value() const { return std::monostate{}; }

void Element::set_input_value(const ElementValue&) {}


void Element::add_child(Element* child) {
    if (can_set_text) {
        return;
    }
    children.push_back(child);
    if (shim) {
        get_current_context().add_loose_element(child);
    }
}

bool Element::remove_child(ResourceId child, bool destroy) {
    const auto found = std::find_if(children.begin(), children.end(),
                                    [child](const Element* e) { return e->get_resource_id() == child; });
    if (found == children.end()) {
        return false;
    }
    children.erase(found);
    if (destroy) {
        get_current_context().destroy_resource(child);
    }
    return true;
}

void Element::clear_children() {
    if (children.empty()) {
        return;
    }
    std::vector<Element*> going;
    going.swap(children);
    const ContextId context = get_current_context();
    for (Element* child : going) {
        context.destroy_resource(child);
    }
}

void Element::set_parent(Element* new_parent) {
    uikit::Element* engine_element = get_base();
    if (parent == nullptr || engine_element == nullptr) {
        return;
    }
    parent->remove_child(get_resource_id(), false);
    if (!base_owning && engine_element->parent_node() != nullptr) {
        base_owning = engine_element->parent_node()->remove_child(engine_element);
    }
    parent = new_parent;
    parent_id = new_parent->get_resource_id();
    if (uikit::Element* parent_base = parent->get_base()) {
        if (uikit::Element* attached = parent_base->append_child(std::move(base_owning))) {
            base = attached;
        }
    }
    parent->add_child(this);
}

void Element::rewrap(uikit::Element* element) {
    // The subscriptions move with the element.
    if (uikit::Element* old = base_handle.get()) {
        while (forget_listener(*old, this)) {
        }
    }
    base = element;
    base_handle = uikit::ElementHandle(element);
    register_event_listeners(events_enabled);
}

void Element::set_id(std::string new_id) {
    id = std::move(new_id);
    if (uikit::Element* engine_element = get_base()) {
        engine_element->set_id(id);
    }
}

} // namespace vorezadi

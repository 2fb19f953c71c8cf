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

} // namespace

Element::Element(ResourceId resource_id, Element* parent_element, uint32_t events, std::string tag,
                 bool text_content)
    : Style(resource_id), events_enabled(events), can_set_text(text_content) {
    base_owning = create_engine_element(tag);
    if (parent_element != nullptr) {
        base = parent_element->base->append_child(std::move(base_owning));
        parent_element->add_child(this);
        parent = parent_element;
    } else {
        base = base_owning.get();
    }
    base_handle = base->handle();
    set_display(Display::Block);
    set_property(uikit::PropertyId::box_sizing, uikit::Property::make_keyword(border_box));
}

Element::Element(ResourceId resource_id, uikit::Element* wrapped)
    : Style(resource_id), base(wrapped), base_handle(wrapped), shim(true) {}

Element::~Element() {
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
    uikit::set_property(*base, property, value);
    Style::set_property(property, value);
}

void Element::remove_property(uikit::PropertyId property) {
    uikit::remove_property(*base, property);
    Style::remove_property(property);
}

void Element::process_event(const Event&) {}

void Element::handle_event(const Event& event) { process_event(event); }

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
    if (parent == nullptr) {
        return;
    }
    parent->remove_child(get_resource_id(), false);
    base_owning = parent->base->remove_child(base);
    parent = new_parent;
    base = parent->base->append_child(std::move(base_owning));
    base_handle = base->handle();
    parent->add_child(this);
}

void Element::rewrap(uikit::Element* element) {
    base = element;
    base_handle = uikit::ElementHandle(element);
}

void Element::set_id(std::string new_id) {
    id = std::move(new_id);
    base->set_id(id);
}

} // namespace vorezadi

#include "vorezadi/document.hpp"

#include "vorezadi/navigation.hpp"
#include "vorezadi/ui_context.hpp"

#include <uikit/event.hpp>
#include <uikit/layout.hpp>

#include <string>

namespace vorezadi {

namespace {

// Numbers the documents in order of construction; contexts are created under the global state
// lock, which serialises it.
int doc_counter = 0;

// Focus, Update and Navigate: keys that rise to the document drive its navigation.
constexpr uint32_t document_events =
    event_mask(EventType::Focus) | event_mask(EventType::Update) | event_mask(EventType::Navigate);
static_assert(document_events == 388);

} // namespace

Document::Document(ResourceId resource_id, uikit::Element* document) : Element(resource_id, document) {
    // Destroyed like an owning element: its child resources go with it.
    shim = false;
    set_width(100.0f, Unit::Percent);
    set_height(100.0f, Unit::Percent);
    const int number = doc_counter++;
    is_nav_container = true;
    nav_type = NavigationType::VerticalList;
    debug_name = "Document #" + std::to_string(number);
    register_event_listeners(document_events);
}

bool Document::handle_navigation_event(uikit::Event& event) {
    // Only a key rising from a focused descendant.
    if (event.name() != "keydown" || event.phase() != uikit::EventPhase::bubble || !event.is_propagating()) {
        return false;
    }
    const int key = event.parameter_int("key_identifier", -1);
    RecompNav request;
    if (!RecompNav::from_key(key, get_current_context().get_focused_element(), request)) {
        return false;
    }
    nav_children.clear();
    build_navigation(this, request.focused);
    if (request.focused == nullptr) {
        return false;
    }
    // Under a hidden or disabled container the focused element's containers were not rebuilt:
    // their lists are stale, so nothing moves.
    if (!reached_by_navigation(request.focused)) {
        event.stop_propagation();
        return true;
    }
    Element* target = request.unwind_nav_in_direction(request.focused, -1);
    // Nothing could move (or the way round led back to the focused element): the key is consumed.
    if (target == this || target == request.focused) {
        event.stop_propagation();
        return true;
    }
    Element* leaf = request.dive_nav_from_direction(target);
    event.stop_propagation();
    if (leaf == request.focused || !leaf->focus()) {
        return true;
    }
    leaf->scroll_into_view(false);
    report_focused_element();
    return true;
}

bool Document::reached_by_navigation(const Element* element) const {
    if (uikit::Element* own = get_base(); own == nullptr || !uikit::is_visible(*own, false)) {
        return false;
    }
    for (const Element* ancestor = element->get_parent(); ancestor != nullptr; ancestor = ancestor->get_parent()) {
        if (ancestor == this) {
            return true;
        }
        const uikit::Element* base = ancestor->get_base();
        if (base == nullptr || !uikit::is_visible(*base, false) || !ancestor->is_enabled()) {
            return false;
        }
    }
    return false;
}

void Document::process_event(const Event& event) {
    if (event.type != EventType::Update || !focus_update_pending) {
        return;
    }
    if (Element* focused = get_current_context().get_focused_element()) {
        last_focused_element = focused;
    }
    focus_update_pending = false;
}

void Document::report_focused_element() {
    if (focus_update_pending) {
        return;
    }
    focus_update_pending = true;
    get_current_context().queue_element_update(get_resource_id());
}

void Document::report_hovered_element(Element* element) {
    if (element->is_focusable() == 1) {
        last_hovered_element = element;
    }
}

void Document::report_removed_element(Element* element) {
    if (last_focused_element == element) {
        last_focused_element = nullptr;
    }
    if (last_hovered_element == element) {
        last_hovered_element = nullptr;
    }
}

} // namespace vorezadi

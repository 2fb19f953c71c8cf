#include "vorezadi/document.hpp"

#include "vorezadi/ui_context.hpp"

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

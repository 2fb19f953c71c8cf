#pragma once

// The root element of every context: it wraps the context's engine document but destroys its child
// resources like an owning element, and remembers the last focused and hovered elements.

#include "vorezadi/element.hpp"

namespace vorezadi {

class Document : public Element {
public:
    Document(ResourceId resource_id, uikit::Element* document);

    std::string_view get_type_name() const override { return "Document"; }
    // An arrow key rising from the focused element: rebuilds the navigation tree and moves focus
    // in the key's direction. True when the key was handled (consumed, even when focus stays).
    bool handle_navigation_event(uikit::Event& event) override;
    // Records the focused element on an Update event that a focus change asked for.
    void process_event(const Event& event) override;

    // A focused element of the document asks for its recording at the next update of the context.
    void report_focused_element();
    // The pointer entered the element: remembered when it can take focus.
    void report_hovered_element(Element* element);
    // Forgets an element that is being destroyed.
    void report_removed_element(Element* element);
    Element* get_last_focused_element() const { return last_focused_element; }
    Element* get_last_hovered_element() const { return last_hovered_element; }
    const std::string& get_debug_name() const { return debug_name; }

private:
    // Whether navigation reached the element in the last rebuild: it is in this document's tree and
    // no ancestor between them is hidden or disabled.
    bool reached_by_navigation(const Element* element) const;

    Element* last_focused_element = nullptr;
    Element* last_hovered_element = nullptr;
    bool focus_update_pending = false;
};

} // namespace vorezadi

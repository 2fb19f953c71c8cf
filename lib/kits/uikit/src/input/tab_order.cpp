// The order in which Tab moves focus: tree order over DOM children, wrapping around the document.

#include "uikit/document.hpp"
#include "uikit/input.hpp"
#include "uikit/style.hpp"

namespace uikit {

FocusAbility CanFocusElement(const Element& element) {
    if (!is_visible(element) || computed_property(element, PropertyId::focus).keyword == 0) {
        return FocusAbility::none;
    }
    return computed_property(element, PropertyId::tab_index).keyword == 1 ? FocusAbility::focusable
                                                                         : FocusAbility::descendants_may;
}

namespace {

// DOM children only: the generated scroll bars take no part.
Element* search_children(Element& parent, bool forward) {
    const int count = parent.child_count();
    for (int n = 0; n < count; ++n) {
        Element* child = parent.child(forward ? n : count - 1 - n);
        if (Element* found = SearchFocusSubtree(*child, forward)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

Element* SearchFocusSubtree(Element& element, bool forward) {
    if (element.is_text()) {
        return nullptr;
    }
    switch (CanFocusElement(element)) {
    case FocusAbility::focusable: return &element;
    case FocusAbility::none: return nullptr;
    case FocusAbility::descendants_may: break;
    }
    return search_children(element, forward);
}

Element* FindNextTabElement(Element& current, bool forward) {
    if (forward) {
        if (Element* found = search_children(current, true)) {
            return found;
        }
    }
    Document* document = current.owner_document();
    if (document == nullptr) {
        return nullptr;
    }
    for (Element* child = &current; child != document && child->parent_node() != nullptr;) {
        Element* parent = child->parent_node();
        const int count = parent->child_count();
        bool passed = false;
        for (int n = 0; n < count; ++n) {
            Element* sibling = parent->child(forward ? n : count - 1 - n);
            if (passed) {
                if (Element* found = SearchFocusSubtree(*sibling, forward)) {
                    return found;
                }
            } else if (sibling == child) {
                passed = true;
            }
        }
        child = parent;
    }
    if (&current != document && CanFocusElement(*document) == FocusAbility::focusable) {
        return document;
    }
    return search_children(*document, forward);
}

} // namespace uikit

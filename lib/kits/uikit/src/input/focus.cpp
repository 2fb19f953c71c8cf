// Focus: the :focus leaf, focus and blur events, and what showing and hiding documents do to it.

#include "context_input.hpp"

#include "uikit/document.hpp"
#include "uikit/style.hpp"

namespace uikit {

namespace {

bool is_disabled_control(const Element& element) {
    const std::string& tag = element.tag();
    const bool control = tag == "input" || tag == "button" || tag == "select" || tag == "textarea";
    return control && element.has_attribute("disabled");
}

} // namespace

bool detail::accepts_focus(const Element& element) {
    const Document* document = element.owner_document();
    if (document == nullptr || document->context() == nullptr || !document->is_shown()) {
        return false;
    }
    return is_visible(element, true) && computed_property(element, PropertyId::focus).keyword != 0 &&
           !is_disabled_control(element);
}

bool detail::ContextInput::focus(Element& element) {
    if (!accepts_focus(element)) {
        return false;
    }
    if (focus_leaf.get() == &element) {
        return true;
    }
    const uint64_t request = ++focus_requests;
    if (Element* old = focus_leaf.get()) {
        set_pseudo_class(*old, PseudoClass::focus, false);
    }
    focus_leaf = element.handle();
    set_pseudo_class(element, PseudoClass::focus, true);
    const ElementHandle wanted = element.handle();
    // Only an element that heard "focus" hears "blur"; a request made by a blur handler replaces
    // this one.
    if (Element* announced = focus_announced.get()) {
        focus_announced.reset();
        dispatch_event(*announced, "blur");
        if (!alive() || request != focus_requests) {
            return alive() && focus_leaf.get() == wanted.get() && wanted;
        }
    }
    Element* now = wanted.get();
    if (now == nullptr) {
        return false;
    }
    focus_announced = wanted;
    dispatch_event(*now, "focus");
    return true;
}

void detail::ContextInput::document_shown(Document& document) {
    focus(document);
    refresh_hover();
}

void detail::ContextInput::document_hidden(Document& document) {
    Element* focused = focus_leaf.get();
    if (focused != nullptr && focused->owner_document() == &document) {
        // Focus moves to the topmost document still shown.
        Document* next = nullptr;
        for (int i = context->document_count(); i-- > 0 && next == nullptr;) {
            Document* candidate = context->document(i);
            if (candidate != &document && candidate->is_shown()) {
                next = candidate;
            }
        }
        if (next != nullptr) {
            focus(*next);
        } else {
            set_pseudo_class(*focused, PseudoClass::focus, false);
            focus_leaf.reset();
            if (Element* announced = focus_announced.get()) {
                focus_announced.reset();
                dispatch_event(*announced, "blur");
            }
        }
    }
    if (alive()) {
        refresh_hover();
    }
}

bool focus(Element& element) {
    Context* context = element.context();
    if (context == nullptr) {
        return false;
    }
    const std::shared_ptr<detail::ContextInput> keep = detail::context_input(*context);
    return keep->focus(element);
}

void blur(Element& element) {
    Context* context = element.context();
    if (context == nullptr || context->focus_element() != &element || element.owner_document() == &element) {
        return;
    }
    focus(*element.owner_document());
}

} // namespace uikit

// An element's enabled state, focus and scrolling.

#include "vorezadi/element.hpp"

#include <uikit/input.hpp>
#include <uikit/layout.hpp>
#include <uikit/scroll.hpp>
#include <uikit/style.hpp>

namespace vorezadi {

namespace {

constexpr int keyword_none = 0; // first in the engine's lists of "focus" and "tab-index"
constexpr int keyword_auto = 1;

} // namespace

void Element::set_enabled(bool enable) {
    enabled = enable;
    propagate_disabled(disabled_from_parent);
}

bool Element::is_enabled() const { return enabled && !disabled_from_parent; }

void Element::propagate_disabled(bool disabled_by_parent) {
    disabled_from_parent = disabled_by_parent;
    const bool must_disable = disabled_by_parent || !enabled;
    // A subtree already in the requested state is not walked again.
    if (must_disable == disabled_attribute) {
        return;
    }
    disabled_attribute = must_disable;
    if (uikit::Element* engine_element = get_base()) {
        if (must_disable) {
            engine_element->set_attribute("disabled", "");
        } else {
            engine_element->remove_attribute("disabled");
        }
    }
    const bool now_enabled = !must_disable;
    if ((events_enabled & event_mask(EventType::Enable)) != 0) {
        handle_event({EventType::Enable, EventEnable{now_enabled}});
    }
    for (Element* child : children) {
        child->propagate_disabled(!now_enabled);
    }
}

bool Element::focus() {
    uikit::Element* engine_element = get_base();
    return engine_element != nullptr && uikit::focus(*engine_element);
}

void Element::blur() {
    if (uikit::Element* engine_element = get_base()) {
        uikit::blur(*engine_element);
    }
}

void Element::enable_focus() {
    set_tab_index_auto();
    set_focusable(true);
    for (NavDirection direction : {NavDirection::Up, NavDirection::Down, NavDirection::Left, NavDirection::Right}) {
        set_nav_auto(direction);
    }
}

void Element::scroll_into_view(bool smooth) {
    if (uikit::Element* engine_element = get_base()) {
        uikit::scroll_into_view(*engine_element, smooth ? uikit::ScrollBehaviour::smooth : uikit::ScrollBehaviour::instant);
    }
}

int Element::is_focusable() const {
    const uikit::Element* engine_element = get_base();
    if (engine_element == nullptr || !uikit::is_visible(*engine_element, false) || !enabled ||
        uikit::computed_property(*engine_element, uikit::PropertyId::focus).keyword == keyword_none) {
        return 2;
    }
    return uikit::computed_property(*engine_element, uikit::PropertyId::tab_index).keyword == keyword_auto ? 1 : 0;
}

} // namespace vorezadi

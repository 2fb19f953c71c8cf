// Directional navigation: the navigation tree laid over the element tree, and the request that
// moves through it.

#include "vorezadi/navigation.hpp"

#include <uikit/input.hpp>
#include <uikit/layout.hpp>
#include <uikit/style.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vorezadi {

namespace {

constexpr int focus_keyword_none = 0; // first in the engine's lists of "focus" and "tab-index"
constexpr int tab_index_keyword_auto = 1;

bool visible_by_itself(const Element& element) {
    const uikit::Element* base = element.get_base();
    return base != nullptr && uikit::is_visible(*base, false);
}

// Grid lines step like the lists of their axis.
NavigationType axis_of(NavigationType type) {
    switch (type) {
    case NavigationType::GridColumn: return NavigationType::VerticalList;
    case NavigationType::GridRow: return NavigationType::HorizontalList;
    default: return type;
    }
}

bool is_grid_line(NavigationType type) {
    return type == NavigationType::GridColumn || type == NavigationType::GridRow;
}

struct Rect {
    float left, top, right, bottom;
};

// The content box of the last layout; an empty box at the origin once the engine element is gone.
Rect rect_of(const Element& element) {
    const uikit::Element* base = element.get_base();
    if (base == nullptr) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const uikit::Vector2f offset = uikit::absolute_offset(*base, uikit::BoxArea::content);
    const uikit::Vector2f size = uikit::box_size(*base, uikit::BoxArea::content);
    return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

// How far apart the facing edges are, across a horizontal gap and across a vertical one.
float horizontal_edge_distance(const Rect& f, const Rect& c) {
    return std::min(std::fabs(f.right - c.left), std::fabs(f.left - c.right));
}
float vertical_edge_distance(const Rect& f, const Rect& c) {
    return std::min(std::fabs(f.bottom - c.top), std::fabs(f.top - c.bottom));
}

bool lies_beyond(const Rect& f, const Rect& c, NavDirection direction) {
    switch (direction) {
    case NavDirection::Up: return f.top >= c.bottom;
    case NavDirection::Right: return c.left >= f.right;
    case NavDirection::Down: return c.top >= f.bottom;
    case NavDirection::Left: return f.left >= c.right;
    }
    return false;
}

constexpr float no_distance = std::numeric_limits<float>::max();

} // namespace

void Element::set_as_navigation_container(NavigationType type) {
    nav_type = type;
    is_nav_container = true;
    if (Element* container = get_nav_parent()) {
        container->nav_children.push_back(this);
    }
}

Element* Element::get_nav_parent() const {
    for (Element* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor->is_nav_container) {
            return ancestor;
        }
    }
    return nullptr;
}

void Element::get_all_focusable_children(Element* receiver) const {
    for (Element* child : children) {
        if (!visible_by_itself(*child) || !child->enabled) {
            continue;
        }
        const uikit::Element& base = *child->get_base();
        if (uikit::computed_property(base, uikit::PropertyId::focus).keyword == focus_keyword_none) {
            continue;
        }
        if (uikit::computed_property(base, uikit::PropertyId::tab_index).keyword == tab_index_keyword_auto) {
            receiver->nav_children.push_back(child);
        } else {
            child->get_all_focusable_children(receiver);
        }
    }
}

void Element::build_navigation(Element* container, Element* focused) {
    if (!visible_by_itself(*this)) {
        return;
    }
    for (Element* child : children) {
        if (child == focused) {
            // Kept even when hidden or disabled: navigation starts from it.
            container->nav_children.push_back(child);
            continue;
        }
        if (!visible_by_itself(*child) || !child->enabled) {
            continue;
        }
        if (child->is_nav_container) {
            container->nav_children.push_back(child);
            child->nav_children.clear();
            child->build_navigation(child, focused);
            if (child->nav_children.empty()) {
                child->get_all_focusable_children(child);
            }
            if (child->nav_children.empty()) {
                container->nav_children.pop_back();
            }
            continue;
        }
        if (child->is_focusable() == 1) {
            container->nav_children.push_back(child);
        }
        // Focusable elements nested in this one join the same container.
        child->build_navigation(container, focused);
    }
}

bool RecompNav::from_key(int key_identifier, Element* focused_element, RecompNav& request) {
    request.focused = focused_element;
    switch (key_identifier) {
    case uikit::key_right:
        request.step = 1, request.axis = NavigationType::HorizontalList, request.direction = NavDirection::Right;
        return true;
    case uikit::key_down:
        request.step = 1, request.axis = NavigationType::VerticalList, request.direction = NavDirection::Down;
        return true;
    case uikit::key_left:
        request.step = -1, request.axis = NavigationType::HorizontalList, request.direction = NavDirection::Left;
        return true;
    case uikit::key_up:
        request.step = -1, request.axis = NavigationType::VerticalList, request.direction = NavDirection::Up;
        return true;
    default: return false;
    }
}

Element* RecompNav::get_element_in_nav_direction(Element* from, const std::vector<Element*>& candidates) const {
    if (candidates.empty()) {
        return nullptr;
    }
    const Rect f = rect_of(*from);
    const bool horizontal = axis == NavigationType::HorizontalList;
    Element* best = nullptr;
    float best_primary = no_distance;
    float best_secondary = no_distance;
    for (Element* candidate : candidates) {
        if (candidate == from) {
            continue;
        }
        const Rect c = rect_of(*candidate);
        if (!lies_beyond(f, c, direction)) {
            continue;
        }
        const float across_columns = horizontal_edge_distance(f, c);
        const float across_rows = vertical_edge_distance(f, c);
        const float primary = horizontal ? across_columns : across_rows;
        const float secondary = horizontal ? across_rows : across_columns;
        if (primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
            best = candidate;
            best_primary = primary;
            best_secondary = secondary;
        }
    }
    return best;
}

Element* RecompNav::unwind_nav_in_direction(Element* from, int line_position) const {
    Element* container = from->get_nav_parent();
    if (container == nullptr) {
        return from;
    }
    const std::vector<Element*> entries = container->get_nav_children();
    const auto found = std::find(entries.begin(), entries.end(), from);
    if (found == entries.end()) {
        throw std::runtime_error("This should never ever ever happen. Element not found in its parent's nav children.");
    }
    const int position = static_cast<int>(found - entries.begin());
    const int size = static_cast<int>(entries.size());
    const int next = position + step;
    const NavigationType type = container->get_nav_type();
    const bool steps_along = axis_of(type) == axis;

    if (is_grid_line(type)) {
        // A jump across lines keeps the position in the line; one into a line with no entries
        // goes on as if there were no neighbouring line.
        if (line_position >= 0 && is_grid_line(from->get_nav_type()) && from->get_nav_type() != type &&
            next >= 0 && next < size && entries[next] != nullptr) {
            const std::vector<Element*>& line = entries[next]->get_nav_children();
            if (!line.empty()) {
                return line[std::min<size_t>(static_cast<size_t>(line_position), line.size() - 1)];
            }
        }
        if (steps_along) {
            if (next >= 0 && next < size && entries[next] != nullptr) {
                return entries[next];
            }
            return unwind_nav_in_direction(container, -1);
        }
        return unwind_nav_in_direction(container, position);
    }

    if (steps_along) {
        const bool wraps = container->get_nav_wrapping();
        if (next < 0) {
            return wraps ? entries.back() : unwind_nav_in_direction(container, -1);
        }
        if (next < size && entries[next] != nullptr) {
            return entries[next];
        }
        if (wraps) {
            return step > 0 ? entries.front() : entries.back();
        }
        return unwind_nav_in_direction(container, -1);
    }

    if (type == NavigationType::Spatial) {
        if (Element* nearest = get_element_in_nav_direction(from, entries)) {
            return nearest;
        }
    }
    return unwind_nav_in_direction(container, -1);
}

Element* RecompNav::dive_nav_from_direction(Element* target) const {
    const Rect f = focused != nullptr ? rect_of(*focused) : Rect{0.0f, 0.0f, 0.0f, 0.0f};
    Element* at = target;
    while (!at->get_nav_children().empty()) {
        const std::vector<Element*>& entries = at->get_nav_children();
        if (axis_of(at->get_nav_type()) == axis) {
            at = step > 0 ? entries.front() : entries.back();
            continue;
        }
        const auto primary = std::find_if(entries.begin(), entries.end(),
                                          [](const Element* e) { return e->get_is_primary_focus(); });
        if (primary != entries.end()) {
            at = *primary;
            continue;
        }
        Element* nearest = nullptr;
        float best = no_distance;
        for (Element* entry : entries) {
            if (entry == focused) {
                continue;
            }
            const Rect c = rect_of(*entry);
            const float distance = std::min(vertical_edge_distance(f, c), horizontal_edge_distance(f, c));
            if (distance < best) {
                nearest = entry;
                best = distance;
            }
        }
        if (nearest == nullptr) {
            // Nothing but the focused element in there: focus stays where it is.
            return focused != nullptr ? focused : at;
        }
        at = nearest;
    }
    return at;
}

} // namespace vorezadi

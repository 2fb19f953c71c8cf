#pragma once

// One directional navigation request, made for one arrow key over a freshly built navigation tree:
// leave containers upward until one can move in the key's direction, then descend from what was
// reached to a focusable leaf.

#include "vorezadi/element.hpp"
#include "vorezadi/style_values.hpp"

#include <vector>

namespace vorezadi {

struct RecompNav {
    Element* focused = nullptr;
    int step = 1;                                         // +1 right and down, -1 left and up
    NavigationType axis = NavigationType::VerticalList;   // VerticalList or HorizontalList
    NavDirection direction = NavDirection::Down;

    // The request of an arrow key of the engine (left, up, right, down); false for any other key.
    static bool from_key(int key_identifier, Element* focused, RecompNav& request);

    // The nearest candidate lying wholly beyond `from` in the direction (touching counts), by the
    // distance of the facing edges, ties by the distance across the axis, then by list order;
    // null when none lies beyond.
    Element* get_element_in_nav_direction(Element* from, const std::vector<Element*>& candidates) const;
    // Leaves `from`'s container when it cannot move in the direction, level by level; `line_position`
    // (-1 for none) carries the position in a grid line across to the neighbouring line. Returns the
    // element reached, or the tree's root when nothing could move. std::runtime_error when `from` is
    // missing from its container's list (a tree not rebuilt for this request).
    Element* unwind_nav_in_direction(Element* from, int line_position) const;
    // Descends from a reached element to a leaf: along the container's axis to its first or last
    // entry, else to its primary focus, else to the entry nearest to the focused element.
    Element* dive_nav_from_direction(Element* target) const;
};

} // namespace vorezadi

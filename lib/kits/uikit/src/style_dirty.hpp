#pragma once

// Marking elements for the next style update.

#include "uikit/style.hpp"

#include <set>
#include <string>

namespace uikit {

// What a document's rules ask about: [0] in their rightmost parts (the element matched), [1] in
// their other parts (its ancestors).
struct SelectorFeatures {
    std::set<std::string, std::less<>> classes[2];
    std::set<std::string, std::less<>> ids[2];
    std::set<std::string, std::less<>> attributes[2];
    uint8_t pseudo_classes[2] = {0, 0};
};

namespace detail {

// Marks the element (and with `subtree`, everything below it) and tells its ancestors.
void mark_for_restyle(Element& element, bool subtree);
void note_pseudo_class_change(Element& element, uint8_t bit);
// The document's feature index, rebuilt when its sheets changed.
const SelectorFeatures& features_of(Document& document);

} // namespace detail
} // namespace uikit

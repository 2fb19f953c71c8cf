#pragma once

#include "uikit/element.hpp"
#include "uikit/markup.hpp"

#include <string>
#include <vector>

// The tree dump that tests compare, the same as minidom_trees.py prints: one line per node, two
// spaces of indent per level; an element as "<name>" followed by its attributes as `@name="value"`
// in ascending order, a text as its quoted value. Quoting escapes \ " and control bytes.
namespace uikit_test {

std::string quote(const std::string& text);
// The DOM children of `element`.
std::string dump_children(const uikit::Element& element);
std::string dump_nodes(const std::vector<uikit::MarkupNode>& nodes);
// Text nodes joined, with "\n" for each `br` element, in tree order.
std::string visible_text(const uikit::Element& element);

} // namespace uikit_test

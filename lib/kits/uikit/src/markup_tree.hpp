#pragma once

// Turning read markup into elements, and elements back into markup. Shared by inner markup and
// document loading.

#include "uikit/element.hpp"
#include "uikit/markup.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace uikit::detail {

// Appends the nodes as DOM children of `parent`, making elements through the parent's engine
// (plain elements when it has none).
void build_children(Element& parent, const std::vector<MarkupNode>& nodes);

// Reports the reader's diagnostics through the element's engine (standard error without one).
void report_markup_diagnostics(const Element& element, std::string_view source,
                               const std::vector<MarkupDiagnostic>& diagnostics);

void write_markup(const Element& element, std::string& out);

} // namespace uikit::detail

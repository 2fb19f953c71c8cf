#pragma once

#include "uikit/property.hpp"

#include <string_view>

namespace uikit::detail {

// The CSS colour names (any letter case) and transparent.
bool find_css_colour(std::string_view name, Colour& out);

} // namespace uikit::detail

#pragma once

// How the debugger shows a matrix group: its id and every interpolation setting but decompose.

#include "re64/hle/transform_group.hpp"

#include <string>

namespace RE64 {

std::string transformGroupText(const TransformGroup& group);

} // namespace RE64

#pragma once

#include "vorezadi/ui_context.hpp"

#include <functional>

namespace vorezadi {
class Element;
}

namespace vorezadi::config {
// Draws a part of a settings page into the parent element.
using PageCallback = std::function<void(ContextId context, Element* parent)>;
} // namespace vorezadi::config

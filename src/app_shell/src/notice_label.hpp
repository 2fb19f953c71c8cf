#pragma once

#include "vorezadi/ui_context.hpp"

namespace vorezadi {
class Element;
}

namespace dwg::app {

// The notice's text under the root of `context`, which is open on the calling thread: a Label of
// style Normal (1) with empty text. Placing and colouring it is the caller's.
vorezadi::Element* create_notice_label(vorezadi::ContextId context);

} // namespace dwg::app

#pragma once

#include "vorezadi/ui_context.hpp"

namespace vorezadi {
class Element;
}

namespace dwg::app {

// The notice's text element under the root of `context`, which is open on the calling thread: a
// label of the UI's second typography style with empty text. Styling is the caller's.
vorezadi::Element* create_notice_label(vorezadi::ContextId context);

} // namespace dwg::app

#pragma once

// Form controls. An `input` of type text (or none) or password edits its attribute "value":
// text input inserts at the caret, Backspace and Delete remove, Left, Right, Home and End move
// the caret (with Shift they extend the selection), Ctrl+A selects everything and Ctrl+C, Ctrl+X
// and Ctrl+V go through the system interface's clipboard. Every edit sends "change" with "value";
// setting "value" from code sends nothing. The shown text is a generated (non-DOM) text child; a
// password shows one '*' per character.
//
// An `input` of type checkbox or radio toggles "checked" (and :checked) on a click and sends
// "change"; checking a radio unchecks the others of its name in the document.
//
// A control with the attribute "disabled" takes no focus, clicks or edits.

#include "uikit/element.hpp"

#include <cstddef>
#include <string>

namespace uikit {

class Engine;

// Installs the form controls in the engine's controls slot (every engine starts with them).
void install_controls_module(Engine& engine);

// The caret and the selection of a text input, as byte offsets into "value" (always at character
// boundaries); the selection runs from `selection_start` to `selection_end`, empty when equal.
struct TextSelection {
    std::size_t caret = 0;
    std::size_t selection_start = 0;
    std::size_t selection_end = 0;
};
// Zeros for an element that is not a text input.
TextSelection text_selection(const Element& element);
// Places the caret (clamped to the value, moved back to a character boundary) and clears the
// selection.
void set_caret(Element& element, std::size_t caret);
// What the text input shows ('*' per character for a password); empty for other elements.
std::string shown_text(const Element& element);

} // namespace uikit

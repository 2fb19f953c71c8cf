#pragma once

// Form controls. An `input` of type text (or none) or password edits its attribute "value":
// text input inserts at the caret, Backspace and Delete remove, Left, Right, Home and End move
// the caret (with Shift they extend the selection), Ctrl+A selects everything and Ctrl+C, Ctrl+X
// and Ctrl+V go through the system interface's clipboard. A press places the caret, and dragging
// it (also outside the input) selects up to the pointer until the release. Every edit sends
// "change" with "value"; setting "value" from code sends nothing. The shown text is generated
// (non-DOM) text children, pieces of at most 128 characters, so that an edit reshapes only the piece
// it falls in; a password shows one '*' per character. The input sets white-space: pre on itself
// (one line, spaces kept), clips its text and scrolls it to keep the caret in view; the caret is
// placed again after a style change of its font.
//
// An `input` of type checkbox or radio toggles "checked" (and :checked) on a click and sends
// "change"; checking a radio unchecks the others of its name in the document.
//
// A `select` moves its `option` children (attribute "value", text content) into a generated list
// "selectbox" and shows the chosen option's text in a generated "selectvalue", beside a generated
// "selectarrow". A click on the select opens or closes the list, a click on an option chooses it,
// a click elsewhere or Escape closes it. While open, "selectvalue" carries :checked and Up, Down
// and Return (focus through the options, choose) are kept from the rest of the document. Choosing
// sets "value" and sends "change" with "value". Setting "value" from code chooses the option with
// that value and sends "change" at the next update when the value changed; an unknown value is
// put back.
//
// A control with the attribute "disabled" takes no focus, clicks or edits.

#include "uikit/element.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace uikit {

class Document;
class Engine;

// True for an `input` of type text (or none) or password.
bool is_text_input(const Element& element);

// Installs the form controls in the engine's controls slot (every engine starts with them).
void install_controls_module(Engine& engine);

// Sends the "change" events that values set from code left for the context's update.
void send_pending_control_changes(Engine& engine);
// Places the caret and selection again of the document's text inputs whose font changed since
// they were placed (the context's update, after restyling); true when any moved, so that the
// update restyles again before layout.
bool refresh_text_inputs(Document& document);

bool is_select_open(const Element& select);
// The lists of the document's open selects, which lie above the rest of the document.
std::vector<Element*> open_select_lists(const Document& document);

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

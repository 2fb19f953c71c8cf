#pragma once

// Input through a context: key identifiers and modifiers, focus, the tab order, hit testing and
// the debugger's visibility. The context's own input calls (`Context::process_*`) are declared in
// context.hpp.
//
// Pointer: the element under the pointer and its ancestors carry :hover; each element entered
// hears "mouseover" and each one left "mouseout" (both bubble), also when a layout moves elements
// under a still pointer. "mousedown"/"mouseup" carry "button" (0 left, 1 right, 2 middle),
// "mouse_x" and "mouse_y"; a left press sets :active on the chain under the pointer and focuses
// the nearest ancestor-or-self that takes focus with tab-index auto, else the document. "click"
// goes to the nearest common ancestor of the press and release targets. A left press on an element
// with drag other than none (found upwards; `block` stops the search) followed by 3 px of motion
// sends "dragstart", "drag" per move and "dragend" to it, and no click.
// "mousescroll" carries "wheel_delta_x"/"wheel_delta_y"; unless stopped, each unit scrolls the
// nearest scroll container by 3 lines.
//
// Keys: "keydown"/"keyup" with "key_identifier" and the modifier flags go to the focused element,
// else to the topmost shown document. Unless stopped, Tab and Shift+Tab move focus in tab order
// and Return clicks the focused element; arrow keys do nothing here ("nav-*" are only stored).

#include "uikit/element.hpp"
#include "uikit/layout.hpp"

#include <cstdint>
#include <string_view>

namespace uikit {

class Context;
class Document;

// One byte per key. Values not listed here are unknown keys and change nothing.
enum KeyIdentifier : uint8_t {
    key_unknown = 0,
    key_space = 1,
    key_0 = 2, // to key_9 = 11
    key_a = 12, // to key_z = 37
    key_f_letter = 17,
    key_z = 37,
    key_backspace = 69,
    key_tab = 70,
    key_return = 72,
    key_escape = 81,
    key_prior = 82,
    key_next = 83,
    key_end = 84,
    key_home = 85,
    key_left = 90,
    key_up = 91,
    key_right = 92,
    key_down = 93,
    key_insert = 95,
    key_delete = 96,
    key_f1 = 107, // to key_f14 = 120
    key_f15 = 121, // to key_f24 = 130
    key_f24 = 130,
    key_last = 130,
};

enum KeyModifier : int {
    modifier_ctrl = 1 << 0,
    modifier_shift = 1 << 1,
    modifier_alt = 1 << 2,
    modifier_meta = 1 << 3,
};

// Mouse buttons as the context takes them.
inline constexpr int mouse_button_left = 0;
inline constexpr int mouse_button_right = 1;
inline constexpr int mouse_button_middle = 2;

// Pixels of motion after a left press before a drag starts.
inline constexpr float drag_threshold = 3.0f;
// Lines per wheel unit.
inline constexpr float wheel_lines = 3.0f;

// ---- Focus ----

// Gives the element focus (:focus on it, "blur" to the old one, then "focus" to it). False when
// it is not displayed or not visible, its focus is none, it is a disabled form control or its
// document is hidden or in no context. A focus request made by a handler of these events wins over
// the one that caused them.
bool focus(Element& element);
// When the element holds focus, focus moves to its document.
void blur(Element& element);
Element* focused_element(const Context& context);

// ---- Tab order ----

enum class FocusAbility : uint8_t { focusable = 0, descendants_may = 1, none = 2 };
// none when the element is not visible or its focus is none; focusable when its tab-index is auto.
FocusAbility CanFocusElement(const Element& element);
// The first focusable element of the subtree (DOM children only), in tree or reverse tree order.
Element* SearchFocusSubtree(Element& element, bool forward);
// The element after (or before) `current` in tab order, wrapping around the document; null when
// nothing there takes focus.
Element* FindNextTabElement(Element& current, bool forward);

// ---- Hit testing ----

// The element under the point in the context's shown documents, topmost first: displayed,
// visible, pointer-events not none, inside every clip and its transformed border box; later
// positioned boxes over earlier ones. Null over nothing.
Element* element_at_point(const Context& context, Vector2f point);
Element* hovered_element(const Context& context);

// ---- Debugger ----

// Only its visibility exists: the debugger draws nothing yet.
void set_debugger_visible(Context& context, bool visible);
bool is_debugger_visible(const Context& context);

} // namespace uikit

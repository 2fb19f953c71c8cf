#pragma once

// A context's input state. The context holds it through a shared pointer and each input call keeps
// its own copy, so that a handler removing the context leaves the call with sound state: `context`
// reads null from then on and the call returns.

#include "uikit/context.hpp"
#include "uikit/element.hpp"
#include "uikit/event.hpp"
#include "uikit/input.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace uikit::detail {

struct ContextInput {
    explicit ContextInput(Context& owner) : context(&owner) {}

    bool alive() const { return context != nullptr; }

    bool mouse_move(Vector2f point, int modifiers);
    bool button_down(int button, int modifiers);
    bool button_up(int button, int modifiers);
    bool wheel(Vector2f delta, int modifiers);
    void leave();
    bool key_down(KeyIdentifier key, int modifiers);
    bool key_up(KeyIdentifier key, int modifiers);
    bool text_input(std::string_view text);
    // Hit tests again at the last pointer position (after a layout, or a document shown or hidden).
    void refresh_hover();
    bool focus(Element& element);
    void document_shown(Document& document);
    void document_hidden(Document& document);

    // What a pointer event carries.
    EventParameters pointer_parameters(int modifiers) const;
    Element* key_target() const;
    // A key event to the key target, which `target` then holds; true when nothing stopped it (also
    // for an unknown key or no target, which send nothing).
    bool send_key(std::string_view name, KeyIdentifier key, int mods, ElementHandle& target);
    void set_hover_chain(Element* leaf);
    void update_cursor();
    // The parts of the built-in scroll bars.
    void press_scroll_bar(Element& part);
    void drag_scroll_bar();

    Context* context; // null once the context is destroyed

    ElementHandle focus_leaf;      // carries :focus
    ElementHandle focus_announced; // heard "focus" and has not heard "blur" yet
    uint64_t focus_requests = 0;   // tells a nested request from the one that caused it

    std::vector<ElementHandle> hover_chain;  // the hovered element first, then its ancestors
    std::vector<ElementHandle> active_chain; // :active, set by a left press
    ElementHandle press_target;
    ElementHandle drag_target;
    bool dragging = false;
    bool left_down = false;
    Vector2f press_point;
    Vector2f mouse;
    bool mouse_inside = false;
    int modifiers = 0;
    std::string cursor;
    bool cursor_sent = false;

    // A sliderbar held by the pointer.
    ElementHandle bar_container;
    bool bar_vertical = true;
    float bar_grab_scroll = 0.0f; // the scroll offset when the bar was pressed

    bool debugger_visible = false;
};


// What `focus` checks before it changes anything.
bool accepts_focus(const Element& element);

} // namespace uikit::detail

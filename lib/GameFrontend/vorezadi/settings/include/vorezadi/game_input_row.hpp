#pragma once

// The controls page's rows: one game input with its name, four binding slots (two lines of two) and
// one icon button that clears the input (a clearable input) or resets it to its defaults (any
// other). A row knows nothing of profiles or players: it reports presses through the page's
// callbacks, and the page pushes the bindings to show. Everything here runs on the thread that has
// the settings modal's context open.

#include "vorezadi/binding_button.hpp"
#include "vorezadi/button.hpp"
#include "vorezadi/element.hpp"

#include <gameinput/game_input.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

// The style state of the focused or hovered row.
inline constexpr std::string_view active_state_style_name = "cont_opt_active";

// One shown game input, as the page builds it from the input layer's tables.
struct GameInputContext {
    std::string name;
    std::string description; // shown by the page on hover
    gameinput::GameInput input = gameinput::GameInput::COUNT;
    bool clearable = false;
};

// The container of one section of rows.
class GameInputRowsWrapper : public Element {
public:
    GameInputRowsWrapper(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0u, "div", false) {}
    std::string_view get_type_name() const override { return "GameInputRowsWrapper"; }

    bool is_menu = false; // the "Menu Inputs" section, hidden for keyboard profiles
};

// An invisible box 16 dp around a row: scrolled into view, it keeps the row clear of the edge.
class ScrollBuffer : public Element {
public:
    ScrollBuffer(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0u, "div", false) {}
    std::string_view get_type_name() const override { return "ScrollBuffer"; }
};

class GameInputRow : public Element {
public:
    // `on_hover` may be empty; the other two are called with the row's input and the slot (0..3)
    // or whether the action button resets (true) rather than clears (false).
    GameInputRow(ResourceId resource_id, Element* parent, const GameInputContext& context,
                 std::function<void()> on_hover, std::function<void(gameinput::GameInput, int)> on_bind,
                 std::function<void(gameinput::GameInput, bool)> on_clear_or_reset);

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "GameInputRow"; }

    // Ends every slot's recording look and relabels the slots whose field changed; the fields are
    // the input's current ones in slot order (the page passes four).
    void update_bindings(std::vector<gameinput::InputField>& fields);
    // Fits every button's label; true when none is left to fit, at once when the section is hidden.
    bool fit_binding_labels();
    void focus_on_first_binding();

    gameinput::GameInput get_input() const { return input; }
    const std::vector<BindingButton*>& get_binding_buttons() const { return binding_buttons; }
    IconButton* get_action_button() const { return action_button; }
    ScrollBuffer* get_scroll_buffer() const { return scroll_buffer; }
    Element* get_name_label() const { return name_label; }
    Element* get_bindings_container() const { return bindings_container; }

private:
    gameinput::GameInput input;
    std::vector<gameinput::InputField> displayed_bindings;
    ScrollBuffer* scroll_buffer = nullptr;        // owned by the context, like the children below
    std::vector<BindingButton*> binding_buttons;  // slot order
    Element* name_label = nullptr;
    Element* bindings_container = nullptr;
    IconButton* action_button = nullptr;
    Style active_style{no_resource};
    std::function<void()> hover_callback;
};

} // namespace vorezadi

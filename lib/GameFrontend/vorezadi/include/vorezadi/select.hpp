#pragma once

// A drop-down list on the engine's select control. The control opens and closes the list, moves
// through it and chooses; the widget styles the control's generated parts, adds a caret (turned
// while the list is open) and a focus ring, marks the chosen entry with a bar and turns the
// control's "change" into change callbacks with the chosen entry and its index.

#include "vorezadi/callback_list.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

// The engine's generated parts of a select: the open list, the shown choice and the arrow.
inline constexpr std::string_view select_element_selectbox = "selectbox";
inline constexpr std::string_view select_element_selectvalue = "selectvalue";
inline constexpr std::string_view select_element_selectarrow = "selectarrow";

struct SelectOption {
    SelectOption(std::string text, std::string value) : text(std::move(text)), value(std::move(value)) {}
    std::string text;
    std::string value; // matched against the select's value
    int32_t extra = 2; // carried along, not interpreted
};

// One entry of the list; the chosen one is "active".
class Option : public Element {
public:
    Option(ResourceId resource_id, Element* parent, const SelectOption& option);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Option"; }

    void set_active(bool active);
    bool is_active() const { return active; }
    const std::string& get_text() const { return text; }

private:
    std::string text;
    std::string value;
    int32_t extra;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style active_style{no_resource};
    bool active = false;
};

class Select : public Element {
public:
    // Made under `parent` inside a wrapper of its own; the entry whose value is `initial_value` is
    // shown chosen, without callbacks (none when it is empty or matches no entry).
    Select(ResourceId resource_id, Element* parent, std::vector<SelectOption> options, std::string initial_value);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Select"; }

    void add_change_callback(std::function<void(SelectOption&, int)> callback);
    // (Re)creates the option elements from the entries.
    void add_option_elements();

    // -1 until an entry is chosen.
    int get_selected_index() const { return selected_index; }
    Element* get_wrapper() const { return wrapper; }
    Svg* get_caret() const { return caret; }
    const std::vector<Option*>& get_option_elements() const { return option_elements; }

private:
    int32_t selected_index = -1;
    std::string initial_value;
    Element* wrapper = nullptr;
    Svg* caret = nullptr;
    std::vector<SelectOption> options;
    std::vector<Option*> option_elements;
    bool open = false;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    Style hover_disabled_style{no_resource};
    CallbackList<SelectOption&, int> change_callbacks;
    // The control reports a value set from code at its next update; that report of the initial
    // value is not the user's choice and runs no callbacks.
    bool initial_change_pending = false;
};

} // namespace vorezadi

#pragma once

// A horizontal group of upper-case text options of which one is selected, identified by its index.
// The selected option shows its underline; left and right move the focus between the options, and
// navigation targets set on the group pass on to the options that leave it. The index is the
// group's element value.

#include "vorezadi/callback_list.hpp"
#include "vorezadi/container.hpp"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace vorezadi {

class Radio;

class RadioOption : public Element {
public:
    RadioOption(ResourceId resource_id, Element* parent, std::string_view text, uint32_t index);
    // An option destroyed on its own (a mod's destroy call) leaves its group.
    ~RadioOption() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "LabelRadioOption"; }

    void set_pressed_callback(std::function<void(uint32_t)> callback) { pressed_callback = std::move(callback); }
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }
    // "checked" on or off, and the option preferred when navigation enters the group.
    void set_selected_state(bool selected);
    uint32_t get_index() const { return index; }

private:
    friend class Radio;
    Radio* group = nullptr; // set by the group's add_option, cleared when the group goes first
    Style hover_style{no_resource};
    Style checked_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    std::function<void(uint32_t)> pressed_callback;
    std::function<void(bool)> focus_callback;
    uint32_t index;
};

class Radio : public Container {
public:
    Radio(ResourceId resource_id, Element* parent);
    ~Radio() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "LabelRadio"; }

    // The first option becomes the selected one (index 0) without callbacks.
    void add_option(std::string_view text);
    // Silent: no callbacks; nothing when the index is already that.
    void set_index(uint32_t index);
    uint32_t get_index() const { return index; }
    // As the user's choice: the index-changed callbacks run when the index changes.
    void option_selected(uint32_t index);
    void add_index_changed_callback(std::function<void(uint32_t)> callback);
    // Replaces the single focus callback; an empty one is skipped.
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }
    // Moves "checked" to the option at `index` (none when out of range) and stores the index
    // whatever it is.
    void set_index_internal(uint32_t index, bool unconditional, bool run_callbacks);

    ElementValue get_element_value() const override { return index; }
    // A floating value truncated toward zero; monostate does nothing.
    void set_input_value(const ElementValue& value) override;

    // On the group itself, then on every option for up and down, on the last option for right and
    // on the first for left.
    void set_nav_auto(NavDirection direction) override;
    void set_nav_none(NavDirection direction) override;
    void set_nav(NavDirection direction, Element* target) override;
    void set_nav_manual(NavDirection direction, const std::string& target) override;

    // By index; null where an option was destroyed on its own (the others keep their indices).
    const std::vector<RadioOption*>& get_options() const { return options; }

private:
    friend class RadioOption;
    // Empties the option's slot and links its neighbours to each other (or, at an end of the group,
    // to what the group has for that side).
    void forget_option(RadioOption* option);
    RadioOption* first_option() const;
    RadioOption* last_option() const;

    template <class Apply>
    void fan_out_nav(NavDirection direction, Apply apply);

    std::vector<RadioOption*> options;
    uint32_t index = 0;
    CallbackList<uint32_t> index_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

} // namespace vorezadi

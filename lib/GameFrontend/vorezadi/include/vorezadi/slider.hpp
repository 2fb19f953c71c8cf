#pragma once

// A horizontal value slider: the value as text, then a bar with a round knob (the circle). It
// follows the pointer on the bar, steps with left and right navigation, pulses its circle while
// focused and reports user changes through value-changed callbacks.

#include "vorezadi/callback_list.hpp"
#include "vorezadi/clickable.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/label.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

enum class SliderType : uint32_t { Decimal = 0, Percent = 1, Integer = 2 };

// The value's text in the type's format, cut to 31 characters; unknown types format as Integer.
std::string format_slider_value(SliderType type, double value, int precision);

class Slider : public Element {
public:
    Slider(ResourceId resource_id, Element* parent, SliderType type);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Slider"; }
    ElementValue get_element_value() const override { return value; }
    // u32, float and double set the value silently; the monostate does nothing.
    void set_input_value(const ElementValue& input) override;

    // Snaps to the step and stores the result, even outside the range; silent, and nothing at all
    // when the snapped value is the current one.
    void set_value(double v) { set_value_internal(v, false, false); }
    // These store the number only: the circle and text follow at the next change of the value.
    void set_min_value(double v) { min_value = v; }
    void set_max_value(double v) { max_value = v; }
    void set_step_value(double v) { step_value = v; }
    void set_precision(int p) { precision = p; }
    double get_value() const { return value; }
    double get_min_value() const { return min_value; }
    double get_max_value() const { return max_value; }
    double get_step_value() const { return step_value; }
    int get_precision() const { return precision; }

    // Refuses an empty function with std::invalid_argument.
    void add_value_changed_callback(std::function<void(double)> callback);
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }
    // One navigation step up or down, kept within the range; with step 0 nothing happens.
    void do_step(bool increase);

    Label* get_value_label() const { return value_label; }
    Clickable* get_bar_container() const { return bar_container; }
    Clickable* get_bar() const { return bar; }
    Clickable* get_circle() const { return circle; }

private:
    double snap(double v) const;
    void set_value_internal(double v, bool unconditional, bool run_callbacks);
    // Stores an already snapped value: nothing when unchanged unless unconditional.
    void store_value(double v, bool unconditional, bool run_callbacks);
    // User input: snapped, then kept within the range, with callbacks.
    void set_user_value(double v);
    void update_value_from_mouse(float x);
    void update_circle_position();
    void update_label_text();

    SliderType type;
    Label* value_label = nullptr;
    Clickable* bar_container = nullptr;
    Clickable* bar = nullptr;
    Clickable* circle = nullptr;
    double value = 50.0;
    double min_value = 0.0;
    double max_value = 100.0;
    double step_value = 0.0;
    int precision = 0;
    CallbackList<double> value_changed_callbacks;
    std::function<void(bool)> focus_callback;
};

} // namespace vorezadi

#pragma once

// One binding slot of one game input on the controls page: a focusable button that shows the bound
// input's text in the prompt font (shrunk until it fits), a question mark for an input the input
// layer cannot name, or a pulsing red recording mark while the page waits for the new input. Built
// and used on the thread that has its UI context open.

#include "vorezadi/button_style.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

class BindingButton : public Element {
public:
    BindingButton(ResourceId resource_id, Element* parent, const std::string& binding);

    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "BindingButton"; }

    // Shows the text, or the question mark for gameinput::unknown_device_input.
    void set_binding(const std::string& text);
    // The recording look; it changes opacities only, so ending it shows what set_binding chose.
    void set_is_binding(bool binding);
    // Callbacks run in the order added, before a click flips the recording look. An empty function
    // is refused with std::invalid_argument naming the button.
    void add_pressed_callback(std::function<void()> callback);
    // Shrinks the label to the largest whole-pixel prompt-font size (at most its 32 dp) whose text
    // fits inside the padding. False when that cannot be decided yet: no layout width, no ratio, or
    // no "promptfont" face; the font size is then left as it was.
    bool fit_label();

    // The button's box, shared with anything that must line up with it.
    static void apply_sizing_styling(Element* element);

    bool get_is_binding() const { return is_binding; }
    const std::string& get_binding() const { return binding; }
    Element* get_label() const { return label; }
    Svg* get_unknown_icon() const { return unknown_icon; }
    Element* get_recording_overlay() const { return recording_overlay; }
    Element* get_recording_dot() const { return recording_dot; }
    const Style& get_focus_style() const { return focus_style; }

private:
    void apply_binding_style();
    void apply_recording_style();
    void apply_recording_look();
    void pulse_recording_dot();
    void pulse_focus_colours();

    bool is_binding = false;
    std::string binding;
    Element* label = nullptr;                 // owned by the context, like every child below
    Svg* unknown_icon = nullptr;
    Element* recording_overlay = nullptr;
    Element* recording_dot = nullptr;
    Element* recording_ring_holder = nullptr;
    Svg* recording_ring = nullptr;
    Style hover_style{no_resource};
    Style focus_style{no_resource};
    Style disabled_style{no_resource};
    PressedCallbacks pressed_callbacks;
};

} // namespace vorezadi

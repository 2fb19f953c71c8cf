#pragma once

// A binding's press seen once per device: it counts from the poll in which it goes down until it is
// released, and one held while the latch was reset counts only once released and pressed again.
namespace dwg::app {

struct PressLatch {
    bool previous_controller = true;
    bool previous_keyboard = true;
    bool controller_latched = false;
    bool keyboard_latched = false;

    // Feeds this poll's readings; true while either device's press is latched.
    bool update(bool controller, bool keyboard) {
        latch(controller_latched, controller, previous_controller);
        latch(keyboard_latched, keyboard, previous_keyboard);
        previous_controller = controller;
        previous_keyboard = keyboard;
        return controller_latched || keyboard_latched;
    }
    void reset() { *this = PressLatch{}; }

    friend bool operator==(const PressLatch&, const PressLatch&) = default;

private:
    static void latch(bool& latched, bool now, bool before) {
        if (!now) {
            latched = false;
        } else if (!before) {
            latched = true;
        }
    }
};

} // namespace dwg::app

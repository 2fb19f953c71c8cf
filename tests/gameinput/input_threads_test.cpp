#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/motion.hpp"
#include "gameinput/mouse.hpp"
#include "gameinput/rumble.hpp"
#include "input_fixture.hpp"
#include "test_fields.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::InputField;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::key;
using gameinput_test::VirtualPad;

constexpr int rounds = 120;

using InputThreads = gameinput_test::InputStateTest;

// The guest thread polls, reads bindings, motion and the mouse and switches rumble, and the VI thread
// advances rumble, while the main thread records events, feeds sensors and the mouse, connects and
// removes pads, moves the overlay and changes the stick inversions. Every value read must be one a
// binding can have.
TEST_F(InputThreads, ReadsWhileEventsPadsAndInversionsChange) {
    VirtualPad steady(0x4000, 0x0001, "Steady Pad");
    ASSERT_NE(gameinput::register_controller_device(steady.device_index()), nullptr);
    steady.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    steady.set_button(SDL_CONTROLLER_BUTTON_A, true);
    VirtualPad::apply();
    gameinput_test::fake_devices().keys[SDL_SCANCODE_W] = 1;

    const InputField chord = key(SDL_SCANCODE_S).holding(key(SDL_SCANCODE_LCTRL));
    const std::vector<InputField> fields = {key(SDL_SCANCODE_W), key(SDL_SCANCODE_S), chord, button(0), button(1),
                                            axis(1), axis(-1), axis(2), axis(-2), axis(5)};
    std::atomic<bool> done{false};
    std::atomic<int> bad_values{0};
    std::atomic<long> reads{0};
    std::latch reading(1);
    std::thread guest([&] {
        bool first = true;
        while (!done.load()) {
            gameinput::poll_inputs();
            for (const InputField& field : fields) {
                const float value = gameinput::get_input_analog(0, field);
                const bool held = gameinput::get_input_digital(0, field);
                if (!(value >= 0.0f && value <= 1.0f)) {
                    ++bad_values;
                }
                gameinput::claim_input_chord(0, field, false);
                (void)held;
                (void)gameinput::input_field_blocked(0, field);
            }
            float x = 0;
            float y = 0;
            gameinput::get_gyro_deltas(0, &x, &y);
            gameinput::take_mouse_deltas(&x, &y);
            if (!(std::isfinite(x) && std::isfinite(y))) {
                ++bad_values;
            }
            gameinput::set_rumble(0, reads.load() % 3 == 0);
            gameinput::get_right_analog(0, &x, &y);
            if (!(x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f)) {
                ++bad_values;
            }
            // The steady pad leans right by half throughout; the inversion may flip between two reads,
            // but each direction reads either the lean or nothing.
            for (const InputField& field : {axis(1), axis(-1)}) {
                const float lean = gameinput::get_input_analog(0, field);
                if (lean != 0.0f && std::abs(lean - 0.5f) > 1e-6f) {
                    ++bad_values;
                }
            }
            ++reads;
            if (first) {
                reading.count_down();
                first = false;
            }
        }
    });
    std::thread vi([&] {
        while (!done.load()) {
            gameinput::update_rumble();
            std::this_thread::yield();
        }
    });
    reading.wait();
    for (int round = 0; round < rounds; ++round) {
        auto pad = std::make_unique<VirtualPad>(0x4000, static_cast<uint16_t>(0x0100 + round % 2), "Coming And Going");
        gameinput::register_controller_device(pad->device_index());
        gameinput::record_input_event(gameinput_test::key_event(true, SDL_SCANCODE_LCTRL));
        gameinput::record_input_event(gameinput_test::key_event(round % 2 == 0, SDL_SCANCODE_S));
        gameinput::record_input_event(gameinput_test::controller_button_event(true, pad->instance(), 0));
        gameinput::record_input_event(gameinput_test::controller_axis_event(pad->instance(), 1, -20000));
        SDL_ControllerSensorEvent sensor{};
        sensor.which = pad->instance();
        sensor.sensor = round % 2 ? SDL_SENSOR_GYRO : SDL_SENSOR_ACCEL;
        sensor.timestamp = static_cast<uint32_t>(1000 + 4 * round);
        sensor.data[0] = 0.25f;
        sensor.data[1] = 9.0f;
        gameinput::update_controller_sensor(sensor);
        gameinput::add_mouse_deltas(1.5f, -2.0f);
        gameinput::add_mouse_wheel_delta(round % 2 ? 1 : -1);
        gameinput::set_stick_axis_inversions(round % 2 == 0, round % 3 == 0, false, round % 4 == 0);
        gameinput::set_controller_button_overlay(0x4000, static_cast<uint16_t>(0x0100 + round % 3), 1u << 16,
                                                 round % 2 ? 1u << 16 : 0);
        if (round % 5 == 0) {
            gameinput::record_input_event(gameinput_test::focus_lost_event());
        }
        gameinput::record_input_event(gameinput_test::key_event(false, SDL_SCANCODE_LCTRL));
        gameinput::remove_controller_state(pad->instance());
    }
    gameinput::set_stick_axis_inversions(false, false, false, false);
    done = true;
    guest.join();
    vi.join();
    EXPECT_EQ(bad_values.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(gameinput::get_registered_controller_count(), 1u);
}

} // namespace

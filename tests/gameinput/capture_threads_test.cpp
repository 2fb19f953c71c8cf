#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "binding_fixture.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/controller_profiles.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/profiles.hpp"
#include "test_fields.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput_test::key;
namespace binding = gameinput::binding;
namespace profiles = gameinput::profiles;

constexpr int rounds = 150;

using CaptureThreads = gameinput_test::BindingTest;

// The UI thread starts captures, the main thread feeds them (and publishes the edges of its events),
// the guest thread samples the pad, and this thread creates controller profiles. Every capture
// completes with Ctrl+W, or with W alone when it started between the two presses, and every sample
// reads the held key and nothing else.
TEST_F(CaptureThreads, CapturesSamplesAndNewProfiles) {
    profiles::set_input_binding(sp_keyboard, GameInput::A, 0, key(SDL_SCANCODE_SPACE));
    profiles::set_input_binding(sp_keyboard, GameInput::DPAD_UP, 0, key(SDL_SCANCODE_I));
    gameinput_test::fake_devices().keys[SDL_SCANCODE_SPACE] = 1; // held throughout, never changed
    const InputField ctrl_w = key(SDL_SCANCODE_W).holding(key(SDL_SCANCODE_LCTRL));

    std::atomic<bool> done{false};
    std::atomic<int> bad_samples{0};
    std::atomic<int> samples{0};
    std::latch started(3);
    std::thread ui([&] {
        started.arrive_and_wait();
        for (int round = 0; round < rounds; ++round) {
            binding::start_scanning(0, GameInput::JUMP, round % 4, InputDevice::Keyboard);
            while (binding::is_binding() && !done.load()) {
                std::this_thread::yield();
            }
        }
    });
    std::thread main_events([&] {
        started.arrive_and_wait();
        while (!done.load()) {
            binding::scan_input(key(SDL_SCANCODE_LCTRL), true, -1);
            gameinput_test::feed(gameinput_test::key_event(true, SDL_SCANCODE_LCTRL));
            binding::scan_input(key(SDL_SCANCODE_W), true, -1);
            gameinput_test::feed(gameinput_test::key_event(true, SDL_SCANCODE_W));
            binding::scan_input(key(SDL_SCANCODE_W), false, -1);
            gameinput_test::feed(gameinput_test::key_event(false, SDL_SCANCODE_W));
            binding::scan_input(key(SDL_SCANCODE_LCTRL), false, -1);
            gameinput_test::feed(gameinput_test::key_event(false, SDL_SCANCODE_LCTRL));
            gameinput_test::feed(gameinput_test::key_event(true, SDL_SCANCODE_I));
            gameinput_test::feed(gameinput_test::key_event(false, SDL_SCANCODE_I));
            binding::stop_skipping_events();
        }
    });
    std::thread guest([&] {
        started.arrive_and_wait();
        while (!done.load()) {
            gameinput::poll_inputs();
            gameinput::begin_binding_frame();
            uint16_t buttons = 0;
            float x = 1.0f;
            float y = 1.0f;
            profiles::get_n64_input(0, &buttons, &x, &y);
            // A held; D-pad up only from a tap that fell into this frame.
            if ((buttons != 0x8000 && buttons != 0x8800) || x != 0.0f || y != 0.0f) {
                ++bad_samples;
            }
            ++samples;
        }
    });

    std::vector<int> created;
    for (int round = 0; round < rounds; ++round) {
        gameinput::ControllerGUID guid;
        guid.vendor = 0x7000;
        guid.product = round;
        guid.crc16 = 0x1234;
        guid.hash = gameinput::hash_controller_identity(guid.vendor, guid.product, guid.version, guid.crc16);
        created.push_back(gameinput::get_or_create_controller_profile_index(guid));
    }
    ui.join();
    done = true;
    main_events.join();
    guest.join();

    EXPECT_EQ(bad_samples.load(), 0);
    EXPECT_GT(samples.load(), 0);
    EXPECT_EQ(std::set<int>(created.begin(), created.end()).size(), static_cast<size_t>(rounds));
    for (const int profile : created) {
        EXPECT_EQ(profiles::get_input_profile_name(profile), "Controller");
    }
    for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
        const InputField stored = profiles::get_input_binding(sp_keyboard, GameInput::JUMP, slot);
        EXPECT_TRUE(stored == ctrl_w || stored == key(SDL_SCANCODE_W)) << slot;
    }
    EXPECT_FALSE(binding::is_binding());
}

} // namespace

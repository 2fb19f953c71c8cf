#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "gameinput/controller_profiles.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::ControllerGUID;
using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
namespace profiles = gameinput::profiles;
namespace players = gameinput::players;

constexpr int rounds = 150;

const InputField ui_first{InputType::Key, 26};
const InputField ui_second = InputField{InputType::Key, 26}.holding(InputField{InputType::Key, 224});

ControllerGUID guid_of_round(int round) {
    const int32_t product = 0x4000 + round;
    return ControllerGUID{gameinput::hash_controller_identity(0x7777, product, 1, round), "serial-" + std::to_string(round),
                          0x7777, product, 1, round};
}

void commit_pads(SDL_GameController* first, SDL_GameController* second) {
    gameinput::detail::with_player_state([&](gameinput::detail::PlayerState& state) {
        state.players[0] = {first, false, {}};
        state.players[1] = {second, true, {}};
        state.player_count = 2;
        state.pending_players[0] = {second, false, {}};
        state.pending_count = 1;
    });
}

// The guest thread samples the pad and the UI reads bindings while the main thread adds profiles and
// controllers and detaches pads, and the UI thread edits bindings. Readers check that every value
// they see is one that was written whole.
TEST(StoreThreads, ReadersDuringAddsEditsAndDetaches) {
    gameinput_test::VirtualPad pad_a(0x7777, 0x0001, "Thread Pad A");
    gameinput_test::VirtualPad pad_b(0x7777, 0x0002, "Thread Pad B");
    profiles::initialize_input_bindings();
    commit_pads(pad_a.controller(), pad_b.controller());
    const int first_profile = profiles::add_input_profile("threads_edit_target", "Edited", InputDevice::Keyboard, true);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<long> reads{0};
    // The main thread starts changing the store once every other thread has gone round once.
    std::latch running(3);

    auto reader = [&] {
        long local_reads = 0;
        while (!done.load(std::memory_order_acquire)) {
            const int count = profiles::get_input_profile_count();
            const int newest = count - 1;
            const std::string& key = profiles::get_input_profile_key(newest);
            if (key.empty() || profiles::get_input_profile_by_key(key) != newest) {
                failures.fetch_add(1);
            }
            const InputField edited = profiles::get_input_binding(first_profile, GameInput::B, 1);
            if (!(edited == InputField{} || edited == ui_first || edited == ui_second)) {
                failures.fetch_add(1);
            }
            if (!profiles::get_input_binding(newest, GameInput::A, 0).valid()) {
                failures.fetch_add(1);
            }
            const size_t controllers = profiles::get_controller_count();
            if (controllers > 0) {
                const ControllerGUID& guid = profiles::get_controller_guid(static_cast<int>(controllers - 1));
                const int profile = profiles::get_controller_profile_index(static_cast<int>(controllers - 1));
                if (guid.hash != gameinput::hash_controller_identity(guid.vendor, guid.product, guid.version, guid.crc16) ||
                    profile < 0 || profile >= profiles::get_input_profile_count()) {
                    failures.fetch_add(1);
                }
            }
            const gameinput::Player player = players::get_player(0, false);
            if (player.controller != nullptr && player.controller != pad_a.controller()) {
                failures.fetch_add(1);
            }
            const InputDevice device = players::get_player_input_device(1, false);
            if (device != InputDevice::Controller && device != InputDevice::Keyboard) {
                failures.fetch_add(1);
            }
            (void)profiles::get_input_profile_for_player(1, InputDevice::Keyboard);
            if (local_reads++ == 0) {
                running.count_down();
            }
        }
        reads.fetch_add(local_reads);
    };

    auto ui_editor = [&] {
        bool flip = false;
        bool counted = false;
        while (!done.load(std::memory_order_acquire)) {
            profiles::set_input_binding(first_profile, GameInput::B, 1, flip ? ui_first : ui_second);
            flip = !flip;
            if (flip) {
                gameinput::clear_mapping(first_profile, GameInput::B);
            }
            profiles::set_input_profile_for_player(1, first_profile, InputDevice::Keyboard);
            if (!counted) {
                counted = true;
                running.count_down();
            }
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(reader);
    threads.emplace_back(reader);
    threads.emplace_back(ui_editor);
    running.wait();

    for (int round = 0; round < rounds; ++round) {
        const InputDevice device = round % 2 == 0 ? InputDevice::Keyboard : InputDevice::Controller;
        const int profile = profiles::add_input_profile("threads_" + std::to_string(round), "Round", device, round % 3 == 0);
        profiles::set_input_binding(profile, GameInput::A, 0, InputField{InputType::Key, 4 + round % 26});
        if (round % 10 == 0) {
            profiles::reset_profile_bindings(profile, device);
        }
        profiles::add_controller(guid_of_round(round), profile);
        if (round % 5 == 0) {
            gameinput::remember_connected_controller(guid_of_round(rounds + round));
        }
        if (round % 4 == 0) {
            players::detach_controller(pad_a.controller());
            players::detach_controller(pad_b.controller());
        } else if (round % 4 == 2) {
            commit_pads(pad_a.controller(), pad_b.controller());
        }
    }
    done.store(true, std::memory_order_release);
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(reads.load(), 0);
    for (int round = 0; round < rounds; ++round) {
        const int index = profiles::get_controller_by_guid(guid_of_round(round));
        ASSERT_GE(index, 0) << round;
        EXPECT_EQ(profiles::get_input_profile_key(profiles::get_controller_profile_index(index)),
                  "threads_" + std::to_string(round));
    }
    gameinput::detail::with_player_state([](gameinput::detail::PlayerState& state) { state = {}; });
}

} // namespace

#include "binding_fixture.hpp"

#include <atomic>

#include "action_edges.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/profiles.hpp"
#include "profile_store.hpp"

namespace gameinput_test {

int fresh_profile(gameinput::InputDevice device) {
    static std::atomic<int> next{0};
    const std::string key = "test_profile_" + std::to_string(next++);
    return gameinput::profiles::add_input_profile(key, key, device, false);
}

void reset_bindings_state() {
    gameinput::detail::reset_menu_bindings_for_testing();
    gameinput::binding::stop_scanning();
    gameinput::binding::stop_skipping_events();
    for (auto& player : gameinput::detail::action_edges()) {
        for (auto& half : player) {
            for (auto& edge : half) {
                edge.held_slots = 0;
                edge.pending_presses = 0;
                edge.frame_presses = 0;
            }
        }
    }
}

void feed(const SDL_Event& event) {
    gameinput::record_input_event(event);
    gameinput::profiles::claim_active_chords();
    (void)gameinput::detail::publish_binding_edges();
    if (event.type == SDL_MOUSEWHEEL) {
        gameinput::release_input_event_pulse(event);
        (void)gameinput::detail::publish_binding_edges();
    }
}

void feed_key(int scancode, bool down) {
    fake_devices().keys[static_cast<size_t>(scancode)] = down ? 1 : 0;
    feed(key_event(down, scancode));
}

void ProfileStoreTest::SetUp() {
    gameinput::detail::reset_profile_store_for_testing();
}

void ProfileStoreTest::TearDown() {
    gameinput::detail::reset_profile_store_for_testing();
}

void BindingTest::SetUp() {
    InputStateTest::SetUp();
    gameinput::detail::reset_profile_store_for_testing();
    gameinput::profiles::initialize_input_bindings();
    sp_keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
    sp_controller = gameinput::profiles::get_sp_controller_profile_index();
    for (const int profile : {sp_keyboard, sp_controller}) {
        for (size_t action = 0; action < gameinput::game_input_count; ++action) {
            gameinput::profiles::clear_input_binding(profile, static_cast<gameinput::GameInput>(action));
        }
    }
    auto& store = gameinput::detail::profile_store();
    {
        std::unique_lock lock(store.mutex);
        for (auto& pair : store.player_profiles) {
            pair = {-1, -1};
        }
        store.player_profiles[0] = {sp_controller, sp_keyboard};
    }
    reset_bindings_state();
}

void BindingTest::TearDown() {
    reset_bindings_state();
    gameinput::detail::reset_profile_store_for_testing();
    InputStateTest::TearDown();
}

} // namespace gameinput_test

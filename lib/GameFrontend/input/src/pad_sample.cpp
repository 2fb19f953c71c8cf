#include <algorithm>
#include <array>
#include <vector>

#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "profile_reads.hpp"

namespace gameinput::profiles {

namespace {

constexpr size_t first_button = static_cast<size_t>(GameInput::A);
constexpr size_t last_pad_input = static_cast<size_t>(GameInput::DPAD_RIGHT);

// The console pad's button bit of actions A (4) to DPAD_RIGHT (17).
constexpr std::array<uint16_t, last_pad_input - first_button + 1> n64_button_values{
    0x8000, 0x4000, 0x2000, 0x0020, 0x0010, 0x1000, 0x0008, 0x0004, 0x0002, 0x0001, 0x0800, 0x0400, 0x0200, 0x0100,
};

using PadBindings = std::array<std::array<InputField, binding_slot_count>, last_pad_input + 1>;

struct Chord {
    InputField field;
    bool analog;
};

// Whether an action's chords claim now: the menu toggle whenever it is enabled, the other menu actions
// while a UI context has the input, game actions while none has.
bool claims_now(GameInput input, bool capturing) {
    if (get_game_input_disabled(input)) {
        return false;
    }
    return input == GameInput::TOGGLE_MENU || get_game_input_is_menu(input) == capturing;
}

void collect_chords(int profile, bool capturing, std::vector<Chord>& chords) {
    detail::with_profile_mappings(profile, [&](const detail::ProfileMappings& mappings) {
        for (size_t action = 0; action < game_input_count; ++action) {
            if (!claims_now(static_cast<GameInput>(action), capturing)) {
                continue;
            }
            for (const InputField& field : mappings[action]) {
                if (field.modifiers[0].input_type != InputType::None) {
                    chords.push_back(Chord{field, action <= static_cast<size_t>(GameInput::X_AXIS_POS)});
                }
            }
        }
    });
}

bool counts_in_sample(const InputField& field) {
    return field.input_type != InputType::None && field.input_type != InputType::MouseWheel;
}

struct ProfileRead {
    int player;       // whose inputs are read
    int frame_player; // whose frame presses count
    InputDevice device;
    const std::array<InputField, binding_slot_count>* slots;
};

bool button_down(const ProfileRead& read, GameInput input) {
    if (binding_frame_pressed(read.frame_player, input, read.device)) {
        return true;
    }
    for (const InputField& field : *read.slots) {
        if (counts_in_sample(field) && get_input_digital(read.player, field)) {
            return true;
        }
    }
    return false;
}

// How far one stick direction is pushed, 0..1.
float direction(const ProfileRead& read, GameInput input) {
    float sum = binding_frame_pressed(read.frame_player, input, read.device) ? 1.0f : 0.0f;
    for (const InputField& field : *read.slots) {
        if (counts_in_sample(field)) {
            sum += get_input_analog(read.player, field);
        }
    }
    return std::clamp(sum, 0.0f, 1.0f);
}

} // namespace

void claim_active_chords() {
    const bool single_player = players::is_single_player_mode();
    const uint64_t assigned = players::get_number_of_assigned_players();
    const int count = single_player ? 1 : static_cast<int>(std::min<uint64_t>(assigned, max_player_count));
    if (count == 0) {
        return;
    }
    const bool capturing = game_input_disabled();
    std::vector<Chord> chords;
    for (int player = 0; player < count; ++player) {
        const std::array<int, 2> pair = detail::player_profile_pair(player);
        chords.clear();
        collect_chords(pair[1], capturing, chords); // Keyboard first, then Controller
        collect_chords(pair[0], capturing, chords);
        // Claimed after the store's lock is released: the chord state takes the input state's mutex.
        for (const Chord& chord : chords) {
            claim_input_chord(player, chord.field, chord.analog);
        }
    }
}

bool get_n64_input(int player, uint16_t* buttons, float* x, float* y) {
    claim_active_chords();
    *buttons = 0;
    *x = 0.0f;
    *y = 0.0f;
    if (game_input_disabled() || player < 0 || player >= max_player_count) {
        return true;
    }
    const bool single_player = players::is_single_player_mode();
    int controller_profile = -1;
    int keyboard_profile = -1;
    if (single_player) {
        controller_profile = get_sp_controller_profile_index();
        keyboard_profile = get_sp_keyboard_profile_index();
    } else {
        const std::array<int, 2> pair = detail::player_profile_pair(player);
        controller_profile = pair[0];
        keyboard_profile = pair[1];
    }
    // In single-player mode the frame presses are kept for player 0 alone, whichever player is read.
    const int frame_player = single_player ? 0 : player;

    PadBindings controller_bindings{};
    PadBindings keyboard_bindings{};
    auto copy_into = [](PadBindings& target) {
        return [&target](const detail::ProfileMappings& mappings) {
            std::copy_n(mappings.begin(), target.size(), target.begin());
        };
    };
    const bool has_controller = detail::with_profile_mappings(controller_profile, copy_into(controller_bindings));
    const bool has_keyboard = detail::with_profile_mappings(keyboard_profile, copy_into(keyboard_bindings));

    auto read_of = [&](InputDevice device, const PadBindings& bindings, GameInput input) {
        return ProfileRead{player, frame_player, device, &bindings[static_cast<size_t>(input)]};
    };
    uint16_t word = 0;
    for (size_t action = first_button; action <= last_pad_input; ++action) {
        const auto input = static_cast<GameInput>(action);
        const bool down =
            (has_controller && button_down(read_of(InputDevice::Controller, controller_bindings, input), input)) ||
            (has_keyboard && button_down(read_of(InputDevice::Keyboard, keyboard_bindings, input), input));
        if (down) {
            word |= n64_button_values[action - first_button];
        }
    }

    auto axis = [&](InputDevice device, const PadBindings& bindings, GameInput positive, GameInput negative) {
        return direction(read_of(device, bindings, positive), positive) -
               direction(read_of(device, bindings, negative), negative);
    };
    float stick_x = 0.0f;
    float stick_y = 0.0f;
    if (has_controller) {
        stick_x += axis(InputDevice::Controller, controller_bindings, GameInput::X_AXIS_POS, GameInput::X_AXIS_NEG);
        stick_y += axis(InputDevice::Controller, controller_bindings, GameInput::Y_AXIS_POS, GameInput::Y_AXIS_NEG);
    }
    // The dead zone belongs to the controller's part; the keyboard's is added after it.
    apply_joystick_deadzone(stick_x, stick_y, &stick_x, &stick_y);
    if (has_keyboard) {
        stick_x += axis(InputDevice::Keyboard, keyboard_bindings, GameInput::X_AXIS_POS, GameInput::X_AXIS_NEG);
        stick_y += axis(InputDevice::Keyboard, keyboard_bindings, GameInput::Y_AXIS_POS, GameInput::Y_AXIS_NEG);
    }
    *buttons = word;
    *x = std::clamp(stick_x, -1.0f, 1.0f);
    *y = std::clamp(stick_y, -1.0f, 1.0f);
    return true;
}

} // namespace gameinput::profiles

#pragma once

// The input state's record and its locks, shared by the registry, the chord states, the overlay and
// the reads.
//
// Lock order: see profiles.hpp. Code that calls SDL's controller functions while holding the mutex
// takes SDL's joystick lock first (`ControllerLock`). `mouse_mutex` is held alone, never together with
// the mutex.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

#include "gameinput/chords.hpp"
#include "gameinput/profiles.hpp"
#include "motion/motion_state.hpp"

namespace gameinput {

// A motion state with both automatic gyro calibrations on.
inline motion::MotionState calibrating_motion_state() {
    motion::MotionState state;
    state.set_calibration_mode(motion::calibrate_while_still | motion::calibrate_by_fusion);
    return state;
}

struct ControllerState {
    SDL_GameController* controller = nullptr; // null in an entry made without a handle
    std::array<float, 3> accel{};              // last accelerometer sample, in g
    motion::MotionState motion = calibrating_motion_state();
    uint32_t last_gyro_timestamp = 0;          // SDL milliseconds of the last gyro event, 0 for none
    std::array<float, 2> rotation_delta{};       // handed to the current poll
    std::array<float, 2> rotation_accumulated{}; // received since the last poll
    bool rumble_unsupported = false;             // a rumble request failed; never cleared
    InputChordState chord_state;                 // this controller's buttons and axes
};

namespace detail {

inline constexpr int32_t no_overlay_target = -2;

struct InputState {
    // Written by the poll, read by the reads on any thread.
    std::atomic<const uint8_t*> keys{nullptr}; // SDL's keyboard array (SDL keeps it current); null before the first poll
    std::atomic<uint32_t> key_mods{0};
    std::atomic<int32_t> key_count{0};
    int64_t wheel_accumulated = 0; // guarded by mouse_mutex; within the i32 range
    std::atomic<int32_t> wheel_pulse{0}; // -1, 0 or +1: the wheel direction held during this poll

    std::mutex mutex;
    // Every field from here to the rumble arrays is guarded by mutex.
    std::vector<SDL_GameController*> polled_controllers; // rebuilt at each poll
    std::unordered_map<int32_t, ControllerState> controllers; // by joystick instance id
    InputChordState chord_state;         // keyboard, mouse buttons and wheel
    InputChordState overlay_chord_state; // overlay buttons while the overlay drives no controller
    uint64_t event_sequence = 0;         // stamps presses; one counter for every device
    uint16_t overlay_vendor = 0;
    uint16_t overlay_product = 0;
    uint32_t overlay_mask = 0;    // bit b: controller button b is fed by the overlay
    uint32_t overlay_pressed = 0; // subset of overlay_mask
    int32_t overlay_target = no_overlay_target;
    std::array<float, max_player_count> rumble_levels{};
    std::array<bool, max_player_count> rumble_on{};

    std::mutex mouse_mutex;
    // Guarded by mouse_mutex (with wheel_accumulated above).
    std::array<float, 2> mouse_delta{};
    std::array<float, 2> mouse_accumulated{};

    // Set by the UI thread, read by the reads.
    std::atomic<uint8_t> stick_inversions{0}; // bits: left x, left y, right x, right y
    std::atomic<bool> right_analog_suppressed{false};
};

InputState& input_state();

// SDL's joystick lock for the scope, taken before the input state's mutex (see the lock order).
class ControllerLock {
public:
    ControllerLock() { SDL_LockJoysticks(); }
    ~ControllerLock() { SDL_UnlockJoysticks(); }
    ControllerLock(const ControllerLock&) = delete;
    ControllerLock& operator=(const ControllerLock&) = delete;
};

// Runs `use` on the state under its mutex.
template <class Use>
decltype(auto) with_input_state(Use&& use) {
    InputState& state = input_state();
    std::lock_guard lock(state.mutex);
    return use(state);
}

// The three SDL state getters the poll and the mouse-button read use; tests replace them, because
// events pushed into SDL do not change SDL's keyboard and mouse state.
struct SdlStateGetters {
    const Uint8* (*keyboard_state)(int* count) = SDL_GetKeyboardState;
    SDL_Keymod (*mod_state)() = SDL_GetModState;
    Uint32 (*mouse_state)(int* x, int* y) = SDL_GetMouseState;
};
void set_sdl_state_getters(const SdlStateGetters& getters);
SdlStateGetters sdl_state_getters();

// The UI hooks' answers, asked before any lock is taken.
bool ui_capturing_input();
float joystick_deadzone_fraction(); // percent / 100, as f32

// The binding with stick inversions applied to its stick-axis atoms (while no UI context captures
// input), as the plain axis read applies them.
InputField physical_field(const InputField& field, uint8_t inversions, bool capturing);

// The three ways an event changes one atom state, with s the event's stamp. A stamp of 0 marks a
// press that was not seen starting (the overlay switched on while held): it stays blocked until released.
void press_atom(InputAtomState& atom, uint64_t s);  // a key or button pressed
void release_atom(InputAtomState& atom);            // released: value, stamps and claim cleared
void block_atom(InputAtomState& atom);              // held: blocked until released
// One direction of a stick or trigger moved to `amount` (0 or more).
void move_axis_atom(InputAtomState& atom, float amount, uint64_t s);

// The caller holds the mutex. The chord states a controller-class binding of the player is read
// in: every registered controller in single-player mode, else the player's committed controller,
// plus the overlay's own chord state when the overlay drives none of them in single-player mode.
std::vector<InputChordState*> player_chord_states(InputState& state, int player);
// The binding's value through the atom states: the keyboard's for keyboard-class inputs, the largest
// over the player's controllers for controller-class ones. Takes the mutex.
float chord_value(int player, const InputField& field, bool analog);

// The instance id of a registered handle, -1 when it is not registered.
int32_t instance_of(const InputState& state, SDL_GameController* controller);
// The player's committed controller; null in single-player mode's stead or for a player outside 0..127.
SDL_GameController* committed_controller(int player);

} // namespace detail

} // namespace gameinput

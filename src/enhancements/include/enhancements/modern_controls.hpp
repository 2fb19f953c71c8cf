#pragma once

// The modern twin-stick controls: their settings, the per-controller samples that the input
// callback hands in at every controller read, and the per-thread records of the player-control
// transactions that the input routing and the player-control hooks share.
//
// Threads: the option setters run on the thread that applies configuration, `sample_aim` and
// `sample_direct_actions` on the thread that serves controller reads, `clear_mouse_aim` also on the
// main thread, and the hooks on the game thread. Everything process-wide here is atomic (relaxed:
// each value stands alone); pending mouse motion is added with a compare-and-swap loop and taken
// with an exchange, so motion between two joypad reads is counted exactly once. The scope records
// and the scalars below them are thread-local to the guest thread that runs the hooks.

#include <array>
#include <atomic>
#include <cstdint>

namespace dwg::enhancements {

inline constexpr int modern_controller_count = 4;

// Settings.
extern std::atomic<bool> modern_controls;
// Starts at 1 and grows at every set_modern_controls; the game thread resets its modern state when
// it sees a value it has not observed.
extern std::atomic<uint64_t> modern_controls_revision;
extern std::atomic<bool> mouse_acceleration;
extern std::atomic<int> joystick_sensitivity;   // percent, 25..100
extern std::atomic<int> joystick_sensitivity_x; // percent, 50..150
extern std::atomic<int> joystick_sensitivity_y; // percent, 50..150

// One controller's look samples.
struct AimSample {
    std::atomic<float> aim_x{0}, aim_y{0};     // combined look in the game's stick range, -80..80
    std::atomic<float> right_x{0}, right_y{0}; // the right stick as sampled, -1..1
    // Mouse motion (already multiplied by the gain) taken by the last joypad read.
    std::atomic<float> consumed_mouse_x{0}, consumed_mouse_y{0};
    // Mouse motion accumulated since the last joypad read.
    std::atomic<float> pending_mouse_x{0}, pending_mouse_y{0};
};

using ButtonWords = std::array<std::atomic<uint16_t>, modern_controller_count>;

extern std::array<AimSample, modern_controller_count> aims;
// Direct actions held at the last input poll: Jump 0x0008, Crouch 0x0004.
extern ButtonWords sampled_direct_action_buttons;
// Direct actions held across a scheme change, a menu or a native lockout: ignored until released.
extern ButtonWords suppressed_direct_action_buttons;
// Direct actions last routed on the menu path and on the gameplay path (edge detection).
extern ButtonWords menu_direct_action_buttons;
extern ButtonWords routed_direct_action_buttons;
// Movement directions (the four C bits) last routed to the game (edge detection).
extern ButtonWords routed_movement_buttons;
// 1 when the physical aim button (the game's R) was held at the last joypad read.
extern std::array<std::atomic<uint8_t>, modern_controller_count> physical_aim_buttons;

inline constexpr uint16_t direct_jump = 0x0008;
inline constexpr uint16_t direct_crouch = 0x0004;

// One verified player-control transaction of the game for the player driven by one controller, and
// the input routed for it. All zero at rest.
struct ModernPlayerScope {
    uint32_t player = 0; // guest address of the player record
    uint32_t object = 0; // guest address of the player's world object
    bool active = false;
    bool armed = false; // waits for its joypad read
    bool native_lockout = false;
    uint8_t entry_state = 0;
    int16_t entry_facing = 0;
    int16_t entry_heading = 0;
    int16_t entry_pitch = 0;
    std::array<float, 3> entry_position{};
    bool fine_aim_ran = false;
    bool state_zero_borrowed = false;
    bool momentum_recorded = false;
    float forward_before = 0, lateral_before = 0, forward_after = 0, lateral_after = 0;
    float recorded_timestep = 0;
    uint16_t recorded_movement = 0;
    int16_t recorded_heading = 0;
    bool pitch_staged = false;
    int16_t staged_pitch = 0;
    bool heading_staged = false;
    int16_t staged_heading = 0;
    bool look_staged = false;
    uint8_t saved_byte_13e = 0, saved_byte_576 = 0;
    // The joypad record as read, before routing.
    bool snapshot_valid = false;
    uint32_t held = 0, pressed = 0, released = 0;
    // Stick words in the order x, second x, y, second y.
    std::array<int32_t, 4> native_stick_words{};
    std::array<int32_t, 4> routed_stick_words{};
    std::array<int32_t, 4> fine_aim_axes{}; // aim x, aim x, aim y, aim y while aiming
    int32_t look_x = 0, look_y = 0;         // for direct look
    uint16_t aiming_movement = 0;
    uint16_t movement_directions = 0;
    bool direct_look = false;

    bool operator==(const ModernPlayerScope&) const = default;
};

// The travel of an action in progress (a jump, a roll, a crawl, powered flight) for one controller.
struct ModernActionTravel {
    uint32_t player = 0;
    uint32_t object = 0;
    int16_t movement_heading = 0;
    int16_t facing = 0;
    int16_t heading = 0;
    bool valid = false;

    bool operator==(const ModernActionTravel&) const = default;
};

extern thread_local std::array<ModernPlayerScope, modern_controller_count> modern_player_scopes;
extern thread_local std::array<ModernActionTravel, modern_controller_count> modern_action_travel;
// The controller whose joypad record is routed in the open transaction; -1 when none.
extern thread_local int active_modern_input_controller;
// The revision this thread last reset its modern state for; 0 at start.
extern thread_local uint64_t observed_modern_controls_revision;
extern thread_local bool skip_borrowed_state_zero;

// Zeroes the mouse motion of every aim sample, stores the flag, bumps the revision and zeroes every
// per-controller button word.
void set_modern_controls(bool enabled);
bool modern_controls_enabled();
void set_mouse_acceleration(bool enabled);
// Each stores its value clamped to its option's range (user_options.hpp): general 25..100,
// horizontal and vertical 50..150.
void set_joystick_sensitivity_general(int percent);
void set_joystick_sensitivity_horizontal(int percent);
void set_joystick_sensitivity_vertical(int percent);
void set_joystick_sensitivity(int general, int horizontal, int vertical);

// Once per input poll per controller: the right stick in -1..1 and the mouse motion since the last
// poll. A controller outside 0..3, or a value that is not finite, changes nothing.
void sample_aim(int controller, float right_x, float right_y, float mouse_dx, float mouse_dy);
// Once per input poll: the Jump and Crouch inputs held. A controller outside 0..3 changes nothing.
void sample_direct_actions(int controller, bool jump, bool crouch);
// Zeroes the consumed and pending mouse motion of every controller.
void clear_mouse_aim();
// Zeroes one controller's consumed and pending mouse motion; nothing outside 0..3.
void discard_mouse_counts(int controller);
// Whether the physical aim button was held at the controller's last joypad read; false outside 0..3.
bool physical_aim_active(int controller);

// The scope of the player's controller, when the player address is usable, its controller byte
// (player + 0x00) is 0..3, that scope is active and belongs to this player, and the game's camera
// selector still gives the player-attached camera to the scope's object; otherwise null. Throws what
// the camera ownership query throws.
ModernPlayerScope* active_scope_for_player(uint8_t* rdram, uint32_t player);

// Whether the player walks on the ground in its ordinary state (used by sprint): false for an
// unusable player; see the routing hooks for the scope's part.
bool grounded_traversal_active(uint8_t* rdram, uint32_t player);

} // namespace dwg::enhancements

namespace dwg::modern_input {

// An aim value as a native stick value: 0 for NaN or 0, +-80 beyond +-80, otherwise
// sign(v) * (40 + max(1, ceil(40 * (|v| / 80)^2))): any non-zero input leaves the game's dead zone
// and the response is quadratic above it.
int manual_aim_axis(float value);

} // namespace dwg::modern_input

#include "self_tests/frontend_bindings.hpp"

#include "self_tests/harness.hpp"

#include "gameinput/binding.hpp"
#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/controls_file.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/game_input.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "gameinput/ui_hooks.hpp"
#include "recomp/config_path.hpp"
#include "vorezadi/input_hooks.hpp"
#include "vorezadi/settings_ids.hpp"
#include "vorezadi/settings_tabs.hpp"
#include "vorezadi/ui_events.hpp"

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::deck_grips::Edges;
using dwg::self_tests::FixtureDirectory;
using dwg::self_tests::require;
using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;

constexpr char bindings_pass_line[] =
    "DWG-97-A3 linked frontend capture/events/menu/raw taps/persistence/native-button publication PASS";
constexpr char bindings_refusal[] = "Refusing existing binding fixture";
constexpr char pad_name[] = "DWG Binding Fixture";
constexpr char pad_mapping[] =
    ",DWG Binding Fixture,a:b0,b:b1,x:b2,y:b3,back:b4,start:b6,leftstick:b7,rightstick:b8,leftshoulder:b9,"
    "rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,paddle1:b16,paddle2:b17,paddle3:b18,"
    "paddle4:b19,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";

// Scan codes.
constexpr SDL_Scancode key_g = SDL_SCANCODE_G;
constexpr SDL_Scancode key_m = SDL_SCANCODE_M;
constexpr SDL_Scancode key_escape = SDL_SCANCODE_ESCAPE;
constexpr SDL_Scancode key_ctrl = SDL_SCANCODE_LCTRL;
constexpr SDL_Scancode key_alt = SDL_SCANCODE_LALT;

// Pad buttons.
constexpr int32_t pad_a = SDL_CONTROLLER_BUTTON_A;
constexpr int32_t pad_b = SDL_CONTROLLER_BUTTON_B;
constexpr int32_t pad_left_shoulder = SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
constexpr int32_t pad_l4 = SDL_CONTROLLER_BUTTON_PADDLE2;
constexpr int32_t pad_l5 = SDL_CONTROLLER_BUTTON_PADDLE4;
constexpr int32_t pad_r5 = SDL_CONTROLLER_BUTTON_PADDLE3;

// Console-controller buttons.
constexpr uint16_t console_a = 0x8000;
constexpr uint16_t console_b = 0x4000;

// The UI event of a keyboard combination's press of the menu toggle.
constexpr int32_t menu_press_code =
    (0x4457 << 16) + static_cast<int32_t>(GameInput::TOGGLE_MENU) * 4 + 1;

InputField key(SDL_Scancode code) { return {InputType::Key, code}; }
InputField mouse(int32_t button) { return {InputType::MouseButton, button}; }
InputField pad(int32_t button) { return {InputType::ControllerButton, button}; }
InputField axis(int32_t signed_index) { return {InputType::ControllerAxis, signed_index}; }
InputField wheel(int32_t direction) { return {InputType::MouseWheel, direction}; }

void deliver(SDL_Event event) { gameinput::sdl_event_filter(nullptr, &event, false); }

void key_event(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    // 0 while SDL's video is down: nothing in the input path may depend on it.
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    deliver(event);
}
void key_down(SDL_Scancode code) { key_event(code, true); }
void key_up(SDL_Scancode code) { key_event(code, false); }

void right_mouse(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    deliver(event);
}

void wheel_up() {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    deliver(event);
}

void focus_lost() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    deliver(event);
}

void axis_event(SDL_JoystickID pad_id, uint8_t axis_index, int16_t value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = pad_id;
    event.caxis.axis = axis_index;
    event.caxis.value = value;
    deliver(event);
}

// Whether the action's press edge is there for player 0; taking it consumes it.
bool pressed(GameInput input) { return gameinput::take_binding_press(input, InputDevice::None, 0); }

uint16_t console_buttons() {
    uint16_t buttons = 0;
    float x = 0;
    float y = 0;
    gameinput::profiles::get_n64_input(0, &buttons, &x, &y);
    return buttons;
}

bool menu_event_queued() {
    bool found = false;
    SDL_Event event{};
    while (vorezadi::try_deque_event(event)) {
        if (event.type == SDL_USEREVENT && event.user.code == menu_press_code) found = true;
    }
    return found;
}

// SDL's game-controller and event subsystems for the test's life, and the virtual pads it attached:
// on the way out, whichever way, SDL is quit, which detaches them too.
class SdlSession {
public:
    SdlSession() {
        SDL_SetMainReady();
        if (SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) throw std::runtime_error(SDL_GetError());
    }
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;

    SDL_JoystickID attach_fixture_pad(uint16_t vendor, uint16_t product) {
        SDL_VirtualJoystickDesc description{};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = 6;
        description.nbuttons = 21;
        description.nhats = 0;
        description.vendor_id = vendor;
        description.product_id = product;
        description.button_mask = 0x1FFFFF;
        description.axis_mask = 0x3F;
        description.name = pad_name;
        const int index = SDL_JoystickAttachVirtualEx(&description);
        require(index >= 0, "Virtual controller attachment failed");
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        pads_.push_back(id);

        char guid[33] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
        require(SDL_GameControllerAddMapping((std::string(guid) + pad_mapping).c_str()) >= 0,
                "Virtual controller mapping failed");
        require(gameinput::register_controller_device(index) != nullptr, "Virtual controller registration failed");
        return id;
    }

    const std::vector<SDL_JoystickID>& pads() const { return pads_; }

private:
    std::vector<SDL_JoystickID> pads_;
};

// Every queued SDL event through the input layer's filter, as the program's event pump hands them.
void pump_events() {
    SDL_GameControllerUpdate();
    SDL_Event event{};
    while (SDL_PollEvent(&event)) gameinput::sdl_event_filter(nullptr, &event, false);
}

void set_pad_button(SDL_JoystickID pad_id, int32_t button, bool down) {
    SDL_GameController* controller = gameinput::get_controller_from_joystick_id(pad_id);
    require(controller != nullptr && SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(controller), button,
                                                                  down ? 1 : 0) == 0,
            "Virtual button injection failed");
    pump_events();
}

struct Grips {
    void (*apply)(const Edges&);

    void zero() const { apply(Edges{}); }
    // Both pairs available, with the given grips held.
    void held(bool l4, bool l5, bool r5) const {
        Edges snapshot;
        snapshot.upper_available = true;
        snapshot.lower_available = true;
        snapshot.l4_held = l4;
        snapshot.l5_held = l5;
        snapshot.r5_held = r5;
        apply(snapshot);
    }
};

void capture(GameInput input, InputDevice device) { gameinput::binding::start_scanning(0, input, 0, device); }

struct Profiles {
    int keyboard;
    int controller;

    InputField keyboard_binding(GameInput input, size_t slot = 0) const {
        return gameinput::profiles::get_input_binding(keyboard, input, slot);
    }
    InputField controller_binding(GameInput input, size_t slot = 0) const {
        return gameinput::profiles::get_input_binding(controller, input, slot);
    }
    void bind_keyboard(GameInput input, const InputField& field, size_t slot = 0) const {
        gameinput::profiles::set_input_binding(keyboard, input, slot, field);
    }
    void bind_controller(GameInput input, const InputField& field, size_t slot = 0) const {
        gameinput::profiles::set_input_binding(controller, input, slot, field);
    }
};

Profiles set_up(const fs::path& folder, void (*configure_controls)()) {
    recomp::register_config_path(folder);
    vorezadi::config::GeneralTabOptions options;
    options.has_rumble_strength = true;
    vorezadi::config::create_general_tab(options, "General");
    // The UI's own hooks: the menu events go to the UI's real event queue.
    gameinput::set_ui_hooks(std::make_shared<vorezadi::InputHooks>());
    gameinput::players::set_single_player_mode(true);
    configure_controls();
    gameinput::profiles::initialize_input_bindings();

    const Profiles profiles{gameinput::profiles::get_sp_keyboard_profile_index(),
                            gameinput::profiles::get_sp_controller_profile_index()};
    gameinput::profiles::reset_profile_bindings(profiles.keyboard, InputDevice::Keyboard);
    gameinput::profiles::reset_profile_bindings(profiles.controller, InputDevice::Controller);
    profiles.bind_keyboard(GameInput::SAVE_STATE, key(key_g).holding(key(key_ctrl)));
    return profiles;
}

void check_keyboard_combinations(const Profiles& p) {
    const InputField ctrl_g = key(key_g).holding(key(key_ctrl));

    key_down(key_g);
    key_down(key_ctrl);
    require(!pressed(GameInput::SAVE_STATE), "Late modifier activated save");

    key_up(key_g);
    key_down(key_g);
    key_up(key_g);
    const bool first = pressed(GameInput::SAVE_STATE);
    const bool second = pressed(GameInput::SAVE_STATE);
    require(first && !second, "Complete press/release between frames did not produce exactly one save");

    key_down(key_g);
    pressed(GameInput::SAVE_STATE);
    key_up(key_ctrl);
    key_down(key_ctrl);
    require(!pressed(GameInput::SAVE_STATE) && !gameinput::get_event_input_digital(0, key(key_g)),
            "Modifier re-press transferred ownership to a new action");
    key_up(key_g);
    key_up(key_ctrl);

    capture(GameInput::RESTORE_STATE, InputDevice::Keyboard);
    key_down(key_alt);
    right_mouse(true);
    right_mouse(false);
    require(!gameinput::binding::is_binding() &&
                p.keyboard_binding(GameInput::RESTORE_STATE) == mouse(SDL_BUTTON_RIGHT).holding(key(key_alt)),
            "Mouse combination capture lost the held key");
    key_up(key_alt);
    gameinput::binding::stop_skipping_events();

    capture(GameInput::A, InputDevice::Keyboard);
    key_down(key_ctrl);
    key_down(key_g);
    require(gameinput::binding::is_binding(), "Capture committed before release");
    key_up(key_g);
    require(!gameinput::binding::is_binding() && p.keyboard_binding(GameInput::A) == ctrl_g,
            "Real event capture lost held combination");
    require(!pressed(GameInput::SAVE_STATE), "Binding capture triggered gameplay");
    key_up(key_ctrl);
    gameinput::binding::stop_skipping_events();

    key_down(key_ctrl);
    key_down(key_g);
    require((console_buttons() & console_a) != 0, "Captured combination did not reach native N64 button publication");
    key_up(key_g);
    key_up(key_ctrl);

    capture(GameInput::A, InputDevice::Keyboard);
    key_down(key_ctrl);
    key_down(key_escape);
    require(!gameinput::binding::is_binding() && p.keyboard_binding(GameInput::A) == ctrl_g,
            "Cancelled capture overwrote the binding");
    key_up(key_escape);
    key_up(key_ctrl);
    gameinput::binding::stop_skipping_events();
    menu_event_queued();

    p.bind_keyboard(GameInput::TOGGLE_MENU, key(key_m).holding(key(key_ctrl)));
    key_down(key_m);
    key_down(key_ctrl);
    require(!menu_event_queued(), "Menu activated from a bare or late-modified key");
    key_up(key_m);
    key_down(key_m);
    require(menu_event_queued(), "Qualified menu combination was not queued for the actual UI");
    key_up(key_m);
    key_up(key_ctrl);

    gameinput::profiles::clear_input_binding(p.keyboard, GameInput::A);
    gameinput::profiles::clear_input_binding(p.keyboard, GameInput::B);
    p.bind_keyboard(GameInput::A, wheel(1).holding(key(key_ctrl)));
    p.bind_keyboard(GameInput::B, wheel(1));
    key_down(key_ctrl);
    wheel_up();
    key_up(key_ctrl);
    gameinput::poll_inputs();
    gameinput::begin_binding_frame();
    require((console_buttons() & (console_a | console_b)) == console_a,
            "Modified wheel lost its action or also fired the bare binding");
    gameinput::begin_binding_frame();
    require(console_buttons() <= 0x3FFF, "Wheel press repeated after consumption");
    p.bind_keyboard(GameInput::A, ctrl_g);
    pressed(GameInput::SAVE_STATE);
}

// Against the controller profile's factory bindings: save is L5 holding L4, restore R5 holding L4.
void check_grip_taps(const Profiles& p, const Grips& grips) {
    grips.held(false, false, false);
    grips.held(false, true, false);
    require(!pressed(GameInput::SAVE_STATE), "Bare L5 saved state");
    grips.held(true, true, false);
    require(!pressed(GameInput::SAVE_STATE), "L5 before L4 saved state");
    grips.held(true, false, false);
    grips.held(true, true, false);
    grips.held(true, false, false);
    require(pressed(GameInput::SAVE_STATE), "Raw ordered L4/L5 tap was lost");
    grips.held(true, false, true);
    grips.held(true, false, false);
    require(pressed(GameInput::RESTORE_STATE), "Raw L4/R5 did not restore");
    grips.zero();
    require(!gameinput::get_event_input_digital(0, p.controller_binding(GameInput::SAVE_STATE)),
            "Disconnected raw controller retained an action");
}

void check_persistence(const Profiles& p, const fs::path& folder,
                       void (*migrate_held_bindings)(const fs::path&)) {
    const fs::path file = folder / "controls.json";
    require(gameinput::profiles::save_controls_config(file), "Cannot save binding fixture");
    gameinput::profiles::clear_input_binding(p.keyboard, GameInput::A);
    const bool loaded = gameinput::profiles::load_controls_config(file);
    require(loaded && p.keyboard_binding(GameInput::A) == key(key_g).holding(key(key_ctrl)),
            "Persistent combo changed on reload");

    const int custom = gameinput::profiles::add_input_profile("fixture-custom", "Custom", InputDevice::Controller, true);
    gameinput::profiles::set_input_binding(custom, GameInput::SAVE_STATE, 0, pad(pad_l5));
    p.bind_controller(GameInput::SAVE_STATE, pad(pad_l5));
    migrate_held_bindings(folder);
    const InputField kept = gameinput::profiles::get_input_binding(custom, GameInput::SAVE_STATE, 0);
    const InputField migrated = p.controller_binding(GameInput::SAVE_STATE);
    const bool one_modifier = migrated.modifiers[0].input_type != InputType::None &&
                              migrated.modifiers[1].input_type == InputType::None;
    require(kept == pad(pad_l5) && one_modifier,
            "Factory migration replaced a custom state binding or omitted factory safety");
}

void check_focus_loss() {
    key_down(key_ctrl);
    key_down(key_g);
    focus_lost();
    require(!pressed(GameInput::SAVE_STATE) && !gameinput::get_event_input_digital(0, key(key_g).holding(key(key_ctrl))),
            "Focus interruption retained a pending save or held combination");
    key_up(key_g);
    key_down(key_g);
    require(!pressed(GameInput::SAVE_STATE), "Suspended modifier qualified another press");
    key_up(key_g);
    key_up(key_ctrl);
}

void check_controllers(const Profiles& p, SdlSession& sdl, const Grips& grips) {
    const SDL_JoystickID pad_p = sdl.attach_fixture_pad(0x1234, 0x5678);
    const SDL_JoystickID pad_q = sdl.attach_fixture_pad(dwg::deck_grips::handheld_vendor, 0x11FF);

    p.bind_controller(GameInput::SAVE_STATE, pad(pad_a).holding(pad(pad_left_shoulder)));
    set_pad_button(pad_p, pad_left_shoulder, true);
    set_pad_button(pad_q, pad_a, true);
    require(!pressed(GameInput::SAVE_STATE), "Combination was synthesized across two controllers");
    set_pad_button(pad_p, pad_a, true);
    require(pressed(GameInput::SAVE_STATE), "Same-controller combination did not fire");
    set_pad_button(pad_p, pad_a, false);
    set_pad_button(pad_p, pad_left_shoulder, false);
    set_pad_button(pad_q, pad_a, false);

    capture(GameInput::RESTORE_STATE, InputDevice::Controller);
    set_pad_button(pad_p, pad_left_shoulder, true);
    set_pad_button(pad_q, pad_a, true);
    set_pad_button(pad_p, pad_b, true);
    set_pad_button(pad_p, pad_b, false);
    require(!gameinput::binding::is_binding() &&
                p.controller_binding(GameInput::RESTORE_STATE) == pad(pad_b).holding(pad(pad_left_shoulder)),
            "Capture accepted a second controller or lost its original owner");
    set_pad_button(pad_p, pad_left_shoulder, false);
    set_pad_button(pad_q, pad_a, false);
    gameinput::binding::stop_skipping_events();

    capture(GameInput::SPRINT, InputDevice::Controller);
    set_pad_button(pad_p, pad_left_shoulder, true);
    axis_event(pad_p, 0, 24000);
    require(gameinput::binding::is_binding(), "Controller axis capture committed on press");
    axis_event(pad_p, 0, 0);
    require(!gameinput::binding::is_binding() &&
                p.controller_binding(GameInput::SPRINT) == axis(1).holding(pad(pad_left_shoulder)),
            "Controller axis capture lost the held modifier");
    set_pad_button(pad_p, pad_left_shoulder, false);
    gameinput::binding::stop_skipping_events();

    p.bind_controller(GameInput::SAVE_STATE, pad(pad_a).holding(pad(pad_l4)));
    grips.zero();
    grips.held(false, false, false);
    grips.held(true, false, false);
    require(gameinput::controller_overlay_source() == pad_q, "Raw Deck overlay did not identify its unique virtual pad");
    set_pad_button(pad_p, pad_a, true);
    require(!pressed(GameInput::SAVE_STATE), "Raw Deck modifier leaked to an unrelated pad");
    set_pad_button(pad_q, pad_a, true);
    require(pressed(GameInput::SAVE_STATE), "Raw Deck modifier did not combine with its SDL face button");
    set_pad_button(pad_p, pad_a, false);
    set_pad_button(pad_q, pad_a, false);

    const InputField l4_l5 = pad(pad_l5).holding(pad(pad_l4));
    p.bind_controller(GameInput::SAVE_STATE, l4_l5);
    grips.held(true, true, false);
    require(pressed(GameInput::SAVE_STATE), "Paired raw state combination did not fire");
    gameinput::remove_controller_state(pad_q);
    require(!gameinput::get_event_input_digital(0, l4_l5), "Controller removal transferred held ownership to raw fallback");
    pressed(GameInput::SAVE_STATE);
    grips.held(true, true, false);
    require(!pressed(GameInput::SAVE_STATE), "Raw poll rearmed a disconnected held combination");
    grips.held(false, false, false);
    grips.held(true, false, false);
    grips.held(true, true, false);
    require(pressed(GameInput::SAVE_STATE), "Fresh raw combination failed after releasing interrupted inputs");
    grips.zero();

    // The right stick's suppression hides a bare and a held right-stick binding alike.
    for (const bool held : {false, true}) {
        gameinput::profiles::clear_input_binding(p.controller, GameInput::A);
        const InputField right_stick = held ? axis(3).holding(pad(pad_left_shoulder)) : axis(3);
        p.bind_controller(GameInput::A, right_stick);
        set_pad_button(pad_p, pad_left_shoulder, true);
        axis_event(pad_p, 2, 24000);
        gameinput::begin_binding_frame();
        gameinput::set_right_analog_suppressed(true);
        const bool bypassed = (console_buttons() & console_a) != 0 ||
                              gameinput::get_input_digital(0, axis(3).holding(pad(pad_left_shoulder))) ||
                              gameinput::get_input_analog(0, axis(3).holding(pad(pad_left_shoulder))) != 0.0f;
        require(!bypassed, "Native right-stick suppression was bypassed by a held combination or retained press");
        gameinput::set_right_analog_suppressed(false);
        require(gameinput::binding_frame_pressed(0, GameInput::A, InputDevice::Controller),
                "Unsuppressed axis press was lost");
        axis_event(pad_p, 2, 0);
        set_pad_button(pad_p, pad_left_shoulder, false);
        gameinput::begin_binding_frame();
    }

    p.bind_controller(GameInput::A, pad(pad_a), 1);
    set_pad_button(pad_p, pad_a, true);
    set_pad_button(pad_p, pad_a, false);
    gameinput::begin_binding_frame();
    gameinput::set_right_analog_suppressed(true);
    require((console_buttons() & console_a) != 0,
            "Axis suppression removed the action's independent face-button alternative");
    gameinput::set_right_analog_suppressed(false);
    gameinput::remove_controller_state(pad_p);
    dwg::self_tests::detach_virtual_pads(sdl.pads());
}

} // namespace

namespace dwg::self_tests {

void detach_virtual_pads(std::span<const SDL_JoystickID> pads) {
    for (auto pad_id = pads.rbegin(); pad_id != pads.rend(); ++pad_id) {
        int index = -1;
        for (int device = 0; device < SDL_NumJoysticks(); ++device) {
            if (SDL_JoystickGetDeviceInstanceID(device) == *pad_id) index = device;
        }
        require(index >= 0 && SDL_JoystickDetachVirtual(index) == 0, "Virtual controller detach failed");
    }
}

} // namespace dwg::self_tests

int dwg_test_frontend_bindings(const char* fixture_directory, void (*configure_controls)(),
                               void (*migrate_held_bindings)(const std::filesystem::path&),
                               void (*apply_deck_snapshot)(const dwg::deck_grips::Edges&)) {
    return dwg::self_tests::run_scenario("DWG-97-A3: %s\n", [&] {
        FixtureDirectory fixture(fixture_directory, bindings_refusal);
        {
            SdlSession sdl;
            const Profiles profiles = set_up(fixture.path(), configure_controls);
            const Grips grips{apply_deck_snapshot};
            check_keyboard_combinations(profiles);
            check_grip_taps(profiles, grips);
            check_persistence(profiles, fixture.path(), migrate_held_bindings);
            check_focus_loss();
            check_controllers(profiles, sdl, grips);
            dwg::self_tests::print_pass_line(bindings_pass_line);
        }
        fixture.remove();
        return dwg::self_tests::passed;
    });
}

#pragma once

// The vocabulary of input: the game actions that can be bound, the two device classes that hold
// bindings, and one binding (a physical input with up to three held modifiers), with the per-action
// metadata the controls page shows and the built-in default bindings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gameinput {

// The enumerator names are also the keys of the saved controls.
enum class GameInput : uint32_t {
    Y_AXIS_POS,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    JUMP,
    CROUCH,
    SPRINT,
    QUICK_SWITCH,
    SAVE_STATE,
    RESTORE_STATE,
    INTERACT,
    QUICK_SWITCH_MODIFIER,
    WEAPON_SLOT_1,
    WEAPON_SLOT_2,
    WEAPON_SLOT_3,
    WEAPON_SLOT_4,
    QUICK_GRENADE,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    TOGGLE_VISUALS,
    ASSIGN_WEAPON_SLOT_1,
    ASSIGN_WEAPON_SLOT_2,
    ASSIGN_WEAPON_SLOT_3,
    ASSIGN_WEAPON_SLOT_4,
    ASSIGN_THROWABLE,
    QUICK_SWITCH_STICKS,
    COUNT, // the number of actions; stands for "no action" where a field must hold one
};

inline constexpr size_t game_input_count = static_cast<size_t>(GameInput::COUNT);

// The class of device a binding belongs to.
enum class InputDevice : uint32_t {
    Controller = 0, // controller buttons and axes
    Keyboard = 1,   // keys, mouse buttons and the mouse wheel
    None = 2,
};

// The kind of one physical input; the valid ids of each kind are given beside it.
enum class InputType : uint32_t {
    None = 0,             // id 0 only
    Key = 1,              // SDL scancode 1..511
    MouseButton = 2,      // SDL mouse button 1..32
    ControllerButton = 3, // SDL game-controller button 0..20
    ControllerAxis = 4,   // +-(SDL axis index + 1), signed by the direction of SDL's value: +-1..+-6
    MouseWheel = 5,       // +1 up, -1 down
};

// One physical input.
struct InputAtom {
    InputType input_type = InputType::None;
    int32_t input_id = 0;

    friend bool operator==(const InputAtom&, const InputAtom&) = default;
};

inline constexpr size_t max_binding_modifiers = 3;

// One binding: the main input and the inputs that must be held before it. Used modifier slots come
// first; an unused slot is type 0 with id 0. All zero is the empty binding (a free profile slot).
struct InputField {
    InputType input_type = InputType::None;
    int32_t input_id = 0;
    std::array<InputAtom, max_binding_modifiers> modifiers{};

    friend bool operator==(const InputField&, const InputField&) = default;

    // Whether every stored binding rule holds: ids in range, modifiers packed and never the mouse
    // wheel, of the main input's device class, and no input twice. The empty binding is valid.
    bool valid() const;
    // A copy with the modifier's main input in the first free modifier slot. Throws
    // std::invalid_argument "Too many or nested binding modifiers" when no slot is free or the
    // modifier is itself a chord, and "Invalid input combination" when the result is not valid.
    InputField holding(const InputField& modifier) const;
    // The display text: prompt-font glyphs in UTF-8, modifiers first, each followed by " + ".
    std::string to_string() const;
};

// The text of a binding whose physical input has no name; the settings UI compares binding texts
// with it.
extern const std::string unknown_device_input;

// Names, descriptions and the disabled set are tailored by the application during start-up, before
// other threads read them; the getters return references into process-wide tables. The name,
// description and enum-name accessors take 0..43 and throw std::out_of_range otherwise.
const std::string& get_game_input_name(GameInput input);
void set_game_input_name(GameInput input, std::string name);
const std::string& get_game_input_description(GameInput input);
void set_game_input_description(GameInput input, std::string description);
const std::string& get_game_input_enum_name(GameInput input);
std::array<std::string, game_input_count> get_default_game_input_descriptions();
// Any value is accepted: an unknown action is not disabled (and cannot be), is clearable and is no
// menu action. The disabled set may change while other threads read it.
bool get_game_input_disabled(GameInput input);
void set_game_input_disabled(GameInput input, bool disabled);
bool get_game_input_clearable(GameInput input);
bool get_game_input_is_menu(GameInput input);

// The built-in default bindings in slot order; an action without defaults (or a device other than
// Controller and Keyboard) gets one shared empty list. The first lookup, whatever its arguments,
// freezes the defaults: the references stay valid for the whole run.
const std::vector<InputField>& get_default_mapping_for_input(InputDevice device, GameInput input);
// Replace an action's defaults; std::runtime_error "Cannot set default mapping after it has been
// used." once any default has been looked up.
void set_default_mapping_for_keyboard(GameInput input, const std::vector<InputField>& mapping);
void set_default_mapping_for_controller(GameInput input, const std::vector<InputField>& mapping);

} // namespace gameinput

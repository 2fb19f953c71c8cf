#include <SDL2/SDL_keyboard.h>

#include <iterator>
#include <string>

#include "game_hooks/input_prompts.hpp"

namespace dwg::input_prompts {

namespace {

constexpr std::size_t max_name_length = label_size - 1;

// SDL game-controller buttons 0..20.
constexpr const char* button_names[] = {
    "A",  "B",  "X",  "Y",  "VIEW", "HOME", "MENU", "LS", "RS", "LB", "RB", "D-PAD UP", "D-PAD DOWN",
    "D-PAD LEFT", "D-PAD RIGHT", "OPTIONS", "R4", "L4", "R5", "L5", "TOUCHPAD",
};

// Controller axes by |id| - 1: the name for the positive and for the negative direction.
struct AxisNames {
    const char* positive;
    const char* negative;
};
constexpr AxisNames axis_names[] = {
    {"LS RIGHT", "LS LEFT"}, {"LS DOWN", "LS UP"}, {"RS RIGHT", "RS LEFT"},
    {"RS DOWN", "RS UP"},    {"LT", "LT"},         {"RT", "RT"},
};

std::string key_name_ascii(int scancode, KeyNamer key_name) {
    const char* name = key_name(scancode);
    std::string out;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        if (*c >= 32 && *c <= 126) {
            out += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
        }
    }
    return out;
}

std::string atom_name(gameinput::InputType type, int32_t id, KeyNamer key_name) {
    using gameinput::InputType;
    switch (type) {
    case InputType::Key:
        return key_name_ascii(id, key_name);
    case InputType::MouseButton:
        return id >= 1 && id <= 99 ? "MOUSE " + std::to_string(id) : std::string();
    case InputType::ControllerButton:
        return id >= 0 && id < static_cast<int32_t>(std::size(button_names)) ? button_names[id] : "";
    case InputType::ControllerAxis: {
        const int32_t index = (id < 0 ? -id : id) - 1;
        if (id == 0 || index >= static_cast<int32_t>(std::size(axis_names))) {
            return {};
        }
        return id > 0 ? axis_names[index].positive : axis_names[index].negative;
    }
    case InputType::MouseWheel:
        return id == 1 ? "WHEEL UP" : id == -1 ? "WHEEL DOWN" : "";
    case InputType::None:
        break;
    }
    return {};
}

} // namespace

const char* sdl_key_name(int scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) {
        return nullptr;
    }
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

std::string ascii_binding_name(const gameinput::InputField& binding, KeyNamer key_name) {
    const std::string main = atom_name(binding.input_type, binding.input_id, key_name);
    if (main.empty()) {
        return {};
    }
    std::string joined;
    for (const gameinput::InputAtom& modifier : binding.modifiers) {
        if (modifier.input_type != gameinput::InputType::None) {
            joined += atom_name(modifier.input_type, modifier.input_id, key_name);
            joined += '+';
        }
    }
    joined += main;
    return joined.size() <= max_name_length ? joined : std::string();
}

} // namespace dwg::input_prompts

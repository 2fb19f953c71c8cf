#include "prompt_fixture.hpp"

#include "gameinput/player_assignment.hpp"
#include "gameinput/profiles.hpp"
#include "recomp/guest_memory.hpp"

namespace prompt_test {

uint8_t* guest_ram() {
    static uint8_t* const rdram = recomp::reserve_guest_memory();
    return rdram;
}

void write_text(uint32_t address, std::string_view text) {
    uint8_t* rdram = guest_ram();
    for (std::size_t i = 0; i <= text.size(); ++i) {
        MEM_B(i, address) = static_cast<int8_t>(i < text.size() ? text[i] : '\0');
    }
}

std::string read_text(uint32_t address, std::size_t max) {
    uint8_t* rdram = guest_ram();
    std::string text;
    for (std::size_t i = 0; i < max; ++i) {
        const char c = static_cast<char>(MEM_B(i, address));
        if (c == '\0') {
            break;
        }
        text += c;
    }
    return text;
}

void write_word(uint32_t address, uint32_t value) {
    uint8_t* rdram = guest_ram();
    MEM_W(0, address) = static_cast<int32_t>(value);
}

uint32_t read_word(uint32_t address) {
    uint8_t* rdram = guest_ram();
    return static_cast<uint32_t>(MEM_W(0, address));
}

void write_halfword(uint32_t address, uint16_t value) {
    uint8_t* rdram = guest_ram();
    MEM_HU(0, address) = value;
}

gameinput::InputField key(int scancode) {
    return {gameinput::InputType::Key, scancode, {}};
}

gameinput::InputField mouse(int button) {
    return {gameinput::InputType::MouseButton, button, {}};
}

gameinput::InputField pad_button(int button) {
    return {gameinput::InputType::ControllerButton, button, {}};
}

gameinput::InputField chord(gameinput::InputField main, std::initializer_list<gameinput::InputField> modifiers) {
    std::size_t slot = 0;
    for (const gameinput::InputField& modifier : modifiers) {
        main.modifiers.at(slot++) = {modifier.input_type, modifier.input_id};
    }
    return main;
}

void reset_prompt_bindings() {
    namespace profiles = gameinput::profiles;
    // No player holds a device: an assignment committed with nobody in it.
    gameinput::playerassignment::start();
    gameinput::playerassignment::commit_player_assignment();
    gameinput::playerassignment::process_sdl_event(nullptr); // serves the commit's close request
    profiles::initialize_input_bindings();
    for (const int profile : {profiles::get_sp_keyboard_profile_index(), profiles::get_sp_controller_profile_index()}) {
        for (gameinput::GameInput input : {gameinput::GameInput::Z, gameinput::GameInput::A,
                                           gameinput::GameInput::INTERACT, gameinput::GameInput::START,
                                           gameinput::GameInput::CROUCH}) {
            profiles::clear_input_binding(profile, input);
        }
    }
}

void bind_keyboard(gameinput::GameInput input, const gameinput::InputField& field, std::size_t slot) {
    gameinput::profiles::set_input_binding(gameinput::profiles::get_sp_keyboard_profile_index(), input, slot, field);
}

} // namespace prompt_test

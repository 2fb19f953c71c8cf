#pragma once

// What the button-prompt tests share: guest memory reserved as the runtime reserves it, guest
// strings and words read and written with the console's byte order, and player 0's bindings set
// through the real profile store.

#include <cstdint>
#include <string>
#include <string_view>

#include "gameinput/game_input.hpp"
#include "recomp.h"

namespace prompt_test {

// The process's guest memory: the whole 32-bit space reserved, the 512 MiB guest addresses reach
// accessible, all zero at first.
uint8_t* guest_ram();

void write_text(uint32_t address, std::string_view text); // with its NUL
std::string read_text(uint32_t address, std::size_t max = 2048);
void write_word(uint32_t address, uint32_t value);
uint32_t read_word(uint32_t address);
void write_halfword(uint32_t address, uint16_t value);

gameinput::InputField key(int scancode);
gameinput::InputField mouse(int button);
gameinput::InputField pad_button(int button);
// `main` held with `modifiers` (each one atom), in slot order.
gameinput::InputField chord(gameinput::InputField main, std::initializer_list<gameinput::InputField> modifiers);

// Leaves player 0 without a device, creates the single-player profiles and empties the five prompt
// inputs in both.
void reset_prompt_bindings();
// Binds `input` in slot `slot` of the single-player keyboard profile.
void bind_keyboard(gameinput::GameInput input, const gameinput::InputField& field, std::size_t slot = 0);

} // namespace prompt_test

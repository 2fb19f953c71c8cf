#pragma once

// Small builders and checks shared by the input tests.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gameinput/game_input.hpp"

namespace gameinput {

// Failure messages show bindings as numbers.
inline void PrintTo(const InputField& field, std::ostream* out) {
    *out << '{' << static_cast<uint32_t>(field.input_type) << ' ' << field.input_id;
    for (const InputAtom& modifier : field.modifiers) {
        if (modifier.input_type != InputType::None || modifier.input_id != 0) {
            *out << " +" << static_cast<uint32_t>(modifier.input_type) << ' ' << modifier.input_id;
        }
    }
    *out << '}';
}

} // namespace gameinput

namespace gameinput_test {

inline gameinput::InputField key(int32_t scancode) {
    return gameinput::InputField{gameinput::InputType::Key, scancode};
}
inline gameinput::InputField button(int32_t id) {
    return gameinput::InputField{gameinput::InputType::ControllerButton, id};
}
inline gameinput::InputField axis(int32_t id) {
    return gameinput::InputField{gameinput::InputType::ControllerAxis, id};
}

// `call` must throw an Error whose text is `message`.
template <class Error, class Call>
void expect_error(Call&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

} // namespace gameinput_test

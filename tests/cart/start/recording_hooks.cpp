#include "recording_hooks.hpp"

#include "dwg_host_imports.h"

#include <string>

namespace cart_test {

namespace {

std::vector<std::string> calls;
int32_t answer = 0;

template <typename... Arguments>
void record(const char* hook, Arguments... arguments) {
    std::string line = hook;
    ((line += " " + std::to_string(arguments)), ...);
    calls.push_back(line);
}

} // namespace

std::vector<std::string>& recorded_hook_calls() { return calls; }

void set_recording_hook_answer(int32_t value) { answer = value; }

} // namespace cart_test

extern "C" int dwg_should_protect_tribal_object(uint8_t*, uint32_t object) {
    cart_test::record("dwg_should_protect_tribal_object", object);
    return cart_test::answer;
}

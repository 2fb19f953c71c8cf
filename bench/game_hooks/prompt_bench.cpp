// Prints the median time of publish_adapted_prompt on a 60-character guest text with two tokens,
// next to a memcpy of the same 60 bytes, and their ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL2/SDL_scancode.h>

#include "bench_support/median.hpp"
#include "game_hooks/input_prompts.hpp"
#include "gameinput/profiles.hpp"
#include "recomp/guest_memory.hpp"

int main() {
    namespace profiles = gameinput::profiles;
    profiles::initialize_input_bindings();
    const int keyboard = profiles::get_sp_keyboard_profile_index();
    profiles::set_input_binding(keyboard, gameinput::GameInput::Z, 0, {gameinput::InputType::MouseButton, 1, {}});
    profiles::set_input_binding(keyboard, gameinput::GameInput::A, 0, {gameinput::InputType::Key, SDL_SCANCODE_SPACE, {}});
    dwg::input_prompts::refresh_bindings(false);

    uint8_t* rdram = recomp::reserve_guest_memory();
    const std::string text = "Hold the Z Button to aim, then press the A Button to fire it"; // 60 characters
    constexpr uint32_t text_at = 0x80300000u;
    constexpr uint32_t stack = 0x80200000u;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        MEM_B(i, text_at) = static_cast<int8_t>(i < text.size() ? text[i] : '\0');
    }

    constexpr int calls = 100'000;
    uint64_t sink = 0;
    const double publish_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < calls; ++i) {
            recomp_context ctx{};
            ctx.r29 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(stack)));
            const uint32_t published = dwg::input_prompts::publish_adapted_prompt(rdram, &ctx, text_at, true);
            if (published == 0) {
                return false;
            }
            sink += published;
        }
        return true;
    });
    char copy[64];
    const double memcpy_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < calls; ++i) {
            std::memcpy(copy, rdram + (text_at & 0x1FFFFFFFu), text.size());
            asm volatile("" : : "r"(copy) : "memory"); // keep the copy
            sink += static_cast<uint8_t>(copy[i % 60]);
        }
        return true;
    });
    std::printf("100,000 prompts of 60 characters, two tokens: publish %.2f ms, memcpy %.2f ms, ratio %.1f "
                "(checksum %llu)\n",
                publish_ms, memcpy_ms, publish_ms / memcpy_ms, static_cast<unsigned long long>(sink));
    recomp::release_guest_memory(rdram);
    return 0;
}

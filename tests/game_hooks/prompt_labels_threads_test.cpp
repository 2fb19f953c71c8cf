// The labels under their sequence counters: one thread refreshes them while another reads them,
// and every read is one whole label.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <string>
#include <thread>

#include "game_hooks/input_prompts.hpp"
#include "prompt_fixture.hpp"

namespace {

namespace prompts = dwg::input_prompts;
using gameinput::GameInput;
using prompt_test::chord;
using prompt_test::key;

TEST(PromptLabelThreads, EveryReadIsAWholeLabel) {
    prompt_test::reset_prompt_bindings();
    // Two labels that differ at every position, so a mixed copy is neither.
    const gameinput::InputField long_binding =
        chord(key(SDL_SCANCODE_CURRENCYUNIT), {key(SDL_SCANCODE_THOUSANDSSEPARATOR),
                                               key(SDL_SCANCODE_DECIMALSEPARATOR), key(SDL_SCANCODE_CURRENCYSUBUNIT)});
    const gameinput::InputField short_binding = prompt_test::mouse(1);
    const std::string long_name = prompts::ascii_binding_name(long_binding);
    const std::string short_name = prompts::ascii_binding_name(short_binding);
    ASSERT_EQ(long_name.size(), 64u);

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < 1000; ++i) {
            prompt_test::bind_keyboard(GameInput::Z, i % 2 == 0 ? long_binding : short_binding);
            prompts::refresh_bindings(false);
        }
        writing.store(false);
    });
    int reads = 0;
    int torn = 0;
    int changes = 0;
    std::string last;
    while (writing.load()) {
        const std::string label = prompts::read_label(prompts::PromptBinding::Z).data();
        if (label != long_name && label != short_name && label != "UNBOUND") {
            ++torn;
        }
        changes += label != last ? 1 : 0;
        last = label;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(std::string(prompts::read_label(prompts::PromptBinding::Z).data()), short_name);
    EXPECT_GT(reads, 0);
}

} // namespace

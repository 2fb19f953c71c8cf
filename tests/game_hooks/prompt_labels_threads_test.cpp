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

    // The writer flips the binding at least 1,000 times and goes on until the reader has read 1,000
    // times and seen both labels, so the reads overlap the writes however the threads are scheduled
    // (bounded, should a label never show).
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<bool> saw_long{false}, saw_short{false};
    std::thread writer([&] {
        for (int i = 0; i < 1000 || ((reads.load() < 1000 || !saw_long.load() || !saw_short.load()) && i < 1'000'000);
             ++i) {
            prompt_test::bind_keyboard(GameInput::Z, i % 2 == 0 ? long_binding : short_binding);
            prompts::refresh_bindings(false);
        }
        writing.store(false);
        // Read once the reader has stopped: the last refresh is what stays.
        prompt_test::bind_keyboard(GameInput::Z, short_binding);
        prompts::refresh_bindings(false);
    });
    int torn = 0;
    while (writing.load()) {
        const std::string label = prompts::read_label(prompts::PromptBinding::Z).data();
        if (label == long_name) {
            saw_long.store(true);
        } else if (label == short_name) {
            saw_short.store(true);
        } else if (label != "UNBOUND") {
            ++torn;
        }
        reads.fetch_add(1);
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads.load() << " reads";
    EXPECT_TRUE(saw_long.load() && saw_short.load()) << "the reads saw one label only";
    EXPECT_EQ(std::string(prompts::read_label(prompts::PromptBinding::Z).data()), short_name);
}

} // namespace

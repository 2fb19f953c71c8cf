// The prompt from several threads at once: openers racing each other, and workers opening,
// updating and closing prompts while the present thread runs frames and presses the buttons with
// real clicks. Every wait is bounded: a deadlock ends the program with a message instead of hanging.

#include "prompt_world.hpp"

#include <test_support/bounded_wait.hpp>

#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace prompt_test {
namespace {

using vorezadi::ButtonStyle;

class PromptThreads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    PromptWorld world;
};

// One counter per action.
struct Runs {
    explicit Runs(std::size_t count) : counts(std::make_unique<std::atomic<int>[]>(count)), size(count) {}
    std::function<void()> counter(std::size_t which) {
        return [this, which] { counts[which].fetch_add(1); };
    }
    std::unique_ptr<std::atomic<int>[]> counts;
    std::size_t size;
};

TEST_F(PromptThreads, EveryPromptDisplacedByARacingOpenerRunsItsCancelActionOnce) {
    constexpr std::size_t rounds = 200;
    constexpr std::size_t openers = 2;
    Runs confirms(openers * rounds);
    Runs cancels(openers * rounds);
    std::atomic<int> ready{0};
    std::vector<std::future<void>> done;
    for (std::size_t t = 0; t < openers; ++t) {
        done.push_back(std::async(std::launch::async, [&, t] {
            ready.fetch_add(1);
            dwg::test::wait_until([&] { return ready.load() == int(openers); }, "both openers to start");
            for (std::size_t i = 0; i < rounds; ++i) {
                const std::size_t id = t * rounds + i;
                vorezadi::open_choice_prompt("Race", std::to_string(id), "Yes", "No", confirms.counter(id),
                                             cancels.counter(id), ButtonStyle::Success, ButtonStyle::Danger, true);
            }
            SDL_TLSCleanup(); // as the workers below do
        }));
    }
    for (const std::future<void>& opener : done) {
        dwg::test::wait_for_future(opener, "an opener to finish");
    }
    vorezadi::close_prompt();
    EXPECT_FALSE(vorezadi::is_prompt_open());
    for (std::size_t id = 0; id < openers * rounds; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cancels.counts[id].load(), 1);
        EXPECT_EQ(confirms.counts[id].load(), 0);
    }
}

TEST_F(PromptThreads, WorkersAndButtonPressesRunEveryActionAtMostOnce) {
    constexpr std::size_t workers = 3;
    constexpr std::size_t rounds = 40;
    Runs confirms(workers * rounds);
    Runs cancels(workers * rounds);
    std::atomic<std::size_t> finished{0};
    std::atomic<std::size_t> frames{0};
    std::vector<std::future<void>> done;
    for (std::size_t t = 0; t < workers; ++t) {
        done.push_back(std::async(std::launch::async, [&, t] {
            for (std::size_t i = 0; i < rounds; ++i) {
                const std::size_t id = t * rounds + i;
                switch (i % 3) {
                case 0:
                    vorezadi::open_info_prompt("Info", "info", "OK", cancels.counter(id), ButtonStyle::Primary);
                    break;
                case 1:
                    vorezadi::open_choice_prompt("Choice", "choice", "Yes", "No", confirms.counter(id),
                                                 cancels.counter(id), ButtonStyle::Success, ButtonStyle::Danger,
                                                 i % 2 == 0);
                    break;
                default: vorezadi::open_notification("Note", "note"); break;
                }
                const uint64_t generation = vorezadi::get_prompt_generation();
                // Two frames with their presses between each open and its update.
                const std::size_t seen = frames.load();
                dwg::test::wait_until([&] { return frames.load() >= seen + 2; }, "two frames");
                vorezadi::update_prompt_text("updated " + std::to_string(id), generation);
                if (i % 4 == 3) {
                    vorezadi::close_prompt(generation);
                }
            }
            // Showing a prompt under the mouse sets the cursor from this thread; SDL's headless
            // driver has none and keeps its error text in this thread's SDL storage, which only
            // SDL's own threads release by themselves.
            SDL_TLSCleanup();
            finished.fetch_add(1);
        }));
    }
    // The present thread: frames, and a press on whichever button a shown prompt has.
    const auto deadline = std::chrono::steady_clock::now() + dwg::test::wait_limit;
    for (std::size_t frame = 0; finished.load() < workers; ++frame) {
        if (std::chrono::steady_clock::now() > deadline) {
            dwg::test::give_up_waiting("the prompt workers to finish");
        }
        PromptWorld::frame();
        frames.fetch_add(1);
        const char* button = frame % 2 == 0 ? "prompt-confirm" : "prompt-cancel";
        if (vorezadi::is_prompt_open() && PromptWorld::displayed(button)) {
            PromptWorld::click(button);
        }
    }
    for (const std::future<void>& worker : done) {
        dwg::test::wait_for_future(worker, "a prompt worker to finish");
    }
    vorezadi::close_prompt();
    int confirmed = 0;
    for (std::size_t id = 0; id < workers * rounds; ++id) {
        confirmed += confirms.counts[id].load();
    }
    EXPECT_GT(confirmed, 0) << "no press reached a confirm button";
    for (std::size_t id = 0; id < workers * rounds; ++id) {
        SCOPED_TRACE(id);
        EXPECT_LE(cancels.counts[id].load(), 1);
        EXPECT_LE(confirms.counts[id].load(), 1);
        EXPECT_LE(cancels.counts[id].load() + confirms.counts[id].load(), 1);
    }
}

} // namespace
} // namespace prompt_test

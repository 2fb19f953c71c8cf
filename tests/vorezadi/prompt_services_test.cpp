// The local build's services over the prompt, driven through the per-frame driver: one script of
// queued prompt operations run against them and against the build tests' in-memory double, which
// must give the same observations.

#include "prompt_world.hpp"

#include <vorezadi/prompt_services.hpp>

#include "sync_services.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace prompt_test {
namespace {

using BuildStyle = dwg::local_aot::ButtonStyle;
using dwg::local_aot::Services;

// How a script reaches one implementation besides the interface: letting the UI run what was
// queued, pressing the shown prompt's button and reading its body.
struct Harness {
    Services& services;
    std::function<void()> settle;
    std::function<void()> press;
    std::function<std::string()> body;
};

std::vector<std::string> run_script(Harness& h) {
    std::vector<std::string> seen;
    int presses = 0;
    uint64_t info = 0;
    uint64_t note = 0;
    const auto on_ui = [&](std::function<void()> action) {
        h.services.queue_ui_action(std::move(action));
        h.settle();
    };
    const auto generation = [&] { return h.services.get_prompt_generation(); };

    on_ui([&] {
        h.services.open_info_prompt("Building", "starting", "Cancel", [&] { ++presses; }, BuildStyle::Danger);
        info = generation();
    });
    seen.push_back(info != 0 ? "info shown" : "info has no generation");
    seen.push_back("body " + h.body());
    on_ui([&] { h.services.update_prompt_text("half way", info); });
    seen.push_back("body " + h.body());
    h.press();
    seen.push_back("presses " + std::to_string(presses));

    on_ui([&] {
        h.services.open_notification("Done", "ready");
        note = generation();
    });
    seen.push_back(note > info ? "notification newer" : "notification not newer");
    seen.push_back("body " + h.body());
    on_ui([&] { h.services.update_prompt_text("stale", info); });
    on_ui([&] { h.services.update_prompt_text("no generation", 0); });
    seen.push_back("body " + h.body());
    on_ui([&] { h.services.close_prompt(info); });
    seen.push_back(generation() == note ? "stale close ignored" : "stale close closed");
    on_ui([&] { h.services.close_prompt(note); });
    seen.push_back("generation " + std::to_string(generation()));
    seen.push_back("presses " + std::to_string(presses));
    seen.push_back(h.services.shutdown_token().stop_requested() ? "stopping" : "running");
    return seen;
}

class PromptServicesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    PromptWorld world;
};

TEST_F(PromptServicesTest, TheUiAndTheDoubleAnswerOneScriptAlike) {
    vorezadi::PromptServices ui;
    Harness on_ui{ui, [] { PromptWorld::frame(); }, [] { PromptWorld::click("prompt-cancel"); },
                  [] {
                      PromptWorld::frame();
                      return PromptWorld::text("prompt-body");
                  }};
    const std::vector<std::string> from_ui = run_script(on_ui);

    cart_test::SyncServices sync;
    std::size_t prompts_seen = 0;
    std::size_t texts_at_open = 0;
    // The double keeps what was opened and every update apart: the body is the last update since the
    // last open, else the opened text.
    Harness on_double{sync, [] {}, [&] { sync.press_button(); },
                      [&] {
                          if (sync.prompts.size() != prompts_seen) {
                              prompts_seen = sync.prompts.size();
                              texts_at_open = sync.texts.size();
                          }
                          return sync.texts.size() > texts_at_open ? sync.texts.back() : sync.prompts.back().body;
                      }};
    const std::vector<std::string> from_double = run_script(on_double);

    EXPECT_EQ(from_ui, from_double);
    EXPECT_EQ(from_ui, (std::vector<std::string>{"info shown", "body starting", "body half way", "presses 1",
                                                  "notification newer", "body ready", "body ready",
                                                  "stale close ignored", "generation 0", "presses 1", "running"}));
}

TEST_F(PromptServicesTest, TheBuildsButtonStylesAreTheUisAndOthersAreRefused) {
    vorezadi::PromptServices ui;
    const struct {
        BuildStyle build;
        vorezadi::ButtonStyle shown;
    } rows[] = {{BuildStyle::Secondary, vorezadi::ButtonStyle::Secondary},
                {BuildStyle::Danger, vorezadi::ButtonStyle::Danger}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.build));
        ui.open_info_prompt("H", "B", "OK", [] {}, r.build);
        EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), r.shown);
    }
    try {
        ui.open_info_prompt("H", "B", "OK", [] {}, BuildStyle(3));
        FAIL() << "style 3 accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown prompt button style 3");
    }
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), vorezadi::ButtonStyle::Danger);
    ui.close_prompt(0);
}

} // namespace
} // namespace prompt_test

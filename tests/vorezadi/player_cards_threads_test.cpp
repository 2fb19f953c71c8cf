// The player-assignment dialog's close request served by the input layer's main thread while the
// present thread is in the middle of the dialog's update: the hook returns without waiting for the
// dialog's context, and the controls page, rebuilt at the next frame's updates, sees the dialog
// hidden. Every wait is bounded: a hook that waited for the context ends the program with a message.

#include "prompt_world.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/assign_players_modal.hpp>
#include <vorezadi/config_page_controls.hpp>
#include <vorezadi/input_hooks.hpp>

#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>
#include <gameinput/ui_hooks.hpp>

#include <test_support/bounded_wait.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace player_cards_threads_test {
namespace {

using vorezadi::AssignPlayersModal;
using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::ResourceId;
namespace playerassignment = gameinput::playerassignment;

// An element of the dialog's context whose update, once armed, holds the present thread inside the
// context's updates until the test releases it.
class UpdateGate : public Element {
public:
    UpdateGate(ResourceId id, Element* parent) : Element(id, parent, 0u, "div", false) {}
    void process_event(const Event& event) override {
        if (event.type != EventType::Update) {
            return;
        }
        if (armed.exchange(false)) {
            entered = true;
            dwg::test::wait_until([this] { return released.load(); }, "the test to release the dialog's update");
        }
        queue_update();
    }
    std::atomic<bool> armed{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

// The controls page, noting what it sees of the dialog whenever it rebuilds itself.
struct PageRebuild {
    bool dialog_shown;
    bool dialog_open;
};

class ObservedControlsPage : public vorezadi::ConfigPageControls {
public:
    using ConfigPageControls::ConfigPageControls;
    void process_event(const Event& event) override {
        const uint64_t renders = get_renders();
        ConfigPageControls::process_event(event);
        if (get_renders() != renders) {
            rebuilds.push_back({vorezadi::is_context_shown(vorezadi::assign_players_modal_context),
                                vorezadi::assign_players_modal_instance->get_is_open()});
        }
    }
    std::vector<PageRebuild> rebuilds; // present thread only
};

class PlayerAssignmentThreads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        gameinput::profiles::initialize_input_bindings();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    prompt_test::PromptWorld world;
};

TEST_F(PlayerAssignmentThreads, CloseHookReturnsMidUpdateAndThePageRebuildSeesTheDialogHidden) {
    {
        vorezadi::UiStateLock lock;
        AssignPlayersModal::init();
    }
    gameinput::players::set_single_player_mode(false);
    gameinput::players::set_player_count_range(1, 4);
    const ContextId page_context = vorezadi::create_context();
    page_context.open();
    auto* page = vorezadi_test::add_element<ObservedControlsPage>(page_context, page_context.get_root_element());
    page_context.close();
    vorezadi::show_context(page_context, "");
    gameinput::set_ui_hooks(std::make_shared<vorezadi::InputHooks>());
    prompt_test::PromptWorld::frame();
    ASSERT_TRUE(page->rebuilds.empty());
    playerassignment::start();
    AssignPlayersModal::open();
    const ContextId dialog_context = vorezadi::assign_players_modal_context;
    dialog_context.open();
    auto* gate = vorezadi_test::add_element<UpdateGate>(dialog_context, dialog_context.get_root_element());
    dialog_context.close();
    prompt_test::PromptWorld::frame();
    ASSERT_TRUE(vorezadi::is_context_shown(dialog_context));

    // "Keep players": the assignment ends and asks for the dialog to close.
    playerassignment::stop_and_close_modal();
    gate->armed = true;
    std::atomic<bool> frame_done{false};
    std::thread present([&] {
        prompt_test::PromptWorld::frame();
        frame_done = true;
    });
    dwg::test::wait_until([&] { return gate->entered.load(); }, "the frame to enter the dialog's update");

    const uint64_t requests_before = vorezadi::get_controls_page_update_requests();
    std::atomic<pid_t> input_tid{0};
    std::atomic<bool> served{false};
    std::thread input([&] {
        input_tid = dwg::test::current_thread_id();
        playerassignment::process_sdl_event(nullptr);
        served = true;
    });
    dwg::test::wait_until([&] { return input_tid.load() != 0; }, "the input thread to start");
    dwg::test::wait_until_blocked(input_tid, [&] { return served.load(); },
                                  "the close request to be served or to wait");
    const bool returned_mid_update = served && !frame_done;
    const bool rebuild_asked = vorezadi::get_controls_page_update_requests() == requests_before + 1;

    gate->released = true;
    dwg::test::wait_until([&] { return frame_done.load() && served.load(); }, "the frame and the input thread to end");
    present.join();
    input.join();
    EXPECT_TRUE(returned_mid_update) << "the close hook waited for the dialog's context";
    EXPECT_TRUE(rebuild_asked);
    // The frame that was running when the request came has rebuilt nothing; the next one hides
    // the dialog in its actions and then rebuilds the page.
    EXPECT_TRUE(page->rebuilds.empty());
    prompt_test::PromptWorld::frame();
    ASSERT_EQ(page->rebuilds.size(), 1u);
    EXPECT_FALSE(page->rebuilds[0].dialog_shown);
    EXPECT_FALSE(page->rebuilds[0].dialog_open);
    EXPECT_FALSE(vorezadi::is_context_shown(dialog_context));
    EXPECT_TRUE(vorezadi::is_context_shown(page_context));

    gameinput::set_ui_hooks(nullptr);
}

} // namespace
} // namespace player_cards_threads_test

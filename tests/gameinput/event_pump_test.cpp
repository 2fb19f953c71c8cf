#include <gtest/gtest.h>

#include <string>

#include "binding_fixture.hpp"
#include "test_support/fresh_process.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/events.hpp"
#include "recomp/game_status.hpp"

namespace {

using gameinput::VisualToggleSource;

class EventPump : public gameinput_test::BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        recomp::game_status = 0;
        BindingTest::TearDown();
    }

    // Runs one pass and returns what it printed on stderr.
    static std::string pass() {
        testing::internal::CaptureStderr();
        gameinput::handle_events();
        return testing::internal::GetCapturedStderr();
    }
    static std::string requested(void (*request)(const char*), const char* source) {
        testing::internal::CaptureStderr();
        request(source);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(EventPump, SettingsMenuRequests) {
    EXPECT_EQ(requested(gameinput::request_config_open, "pause_options"),
              "DWG_CONTROLLER settings request source=pause_options\n");
    EXPECT_EQ(pass(), "DWG_CONTROLLER R4 menu=open\n");
    EXPECT_EQ(hooks->config_opens.load(), 1);
    EXPECT_EQ(pass(), "") << "a request is served once";

    // Open while shown does nothing; a toggle while shown closes; a toggle while hidden opens.
    requested(gameinput::request_config_open, nullptr);
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(requested(gameinput::request_r4_toggle, nullptr), "DWG_CONTROLLER R4 request source=unknown\n");
    EXPECT_EQ(pass(), "DWG_CONTROLLER R4 menu=closed\n");
    EXPECT_EQ(hooks->config_closes.load(), 1);
    requested(gameinput::request_r4_toggle, "diagnostic");
    EXPECT_EQ(pass(), "DWG_CONTROLLER R4 menu=open\n");
    // Both at once while shown: the open wins, and open while shown does nothing.
    requested(gameinput::request_r4_toggle, "diagnostic");
    requested(gameinput::request_config_open, "pause_options");
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(hooks->config_opens.load(), 2);
    EXPECT_EQ(hooks->config_closes.load(), 1);

    // Another context has the input: the request is dropped, not kept.
    hooks->config_shown = false;
    hooks->capturing = true;
    requested(gameinput::request_r4_toggle, "diagnostic");
    EXPECT_EQ(pass(), "");
    hooks->capturing = false;
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(hooks->config_opens.load(), 2);
    // The launcher or the settings menu on top may open it.
    hooks->capturing = true;
    for (auto* top : {&hooks->launcher_top, &hooks->config_top}) {
        *top = true;
        hooks->config_shown = false;
        requested(gameinput::request_config_open, "pause_options");
        EXPECT_EQ(pass(), "DWG_CONTROLLER R4 menu=open\n");
        *top = false;
    }
    EXPECT_EQ(hooks->config_opens.load(), 4);
}

TEST_F(EventPump, VisualToggleCounter) {
    testing::internal::CaptureStderr();
    gameinput::pulse_visual_enhancement_toggle(VisualToggleSource::Binding, "binding");
    gameinput::pulse_visual_enhancement_toggle(VisualToggleSource::Binding, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DWG_CONTROLLER Select request source=binding pending=1\n"
              "DWG_CONTROLLER Select request source=unknown pending=2\n");
    // Nothing while enhanced textures are not ready; then one toggle per pass.
    pass();
    EXPECT_EQ(hooks->visual_toggles.load(), 0);
    hooks->enhancements_ready = true;
    pass();
    EXPECT_EQ(hooks->visual_toggles.load(), 1);
    pass();
    EXPECT_EQ(hooks->visual_toggles.load(), 2);
    pass();
    EXPECT_EQ(hooks->visual_toggles.load(), 2);
    EXPECT_EQ(hooks->visual_refreshes.load(), 4) << "the status is refreshed every pass";

    // While one source holds the toggle, another's pulse adds nothing.
    testing::internal::CaptureStderr();
    gameinput::set_visual_enhancement_toggle_pressed(VisualToggleSource::Diagnostic, true, "diagnostic");
    gameinput::pulse_visual_enhancement_toggle(VisualToggleSource::Binding, "binding");
    gameinput::set_visual_enhancement_toggle_pressed(VisualToggleSource::Diagnostic, false, "diagnostic");
    // A source that is no single bit is ignored.
    gameinput::pulse_visual_enhancement_toggle(static_cast<VisualToggleSource>(5), "both");
    gameinput::pulse_visual_enhancement_toggle(static_cast<VisualToggleSource>(0), "none");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DWG_CONTROLLER Select request source=diagnostic pending=1\n");
    pass();
    pass();
    EXPECT_EQ(hooks->visual_toggles.load(), 3);
}

TEST_F(EventPump, OneGameStartNoticePerRunAndTheSkipFlagLastsOnePass) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    pass();
    EXPECT_EQ(hooks->game_started_notices.load(), 0);
    recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
    pass();
    pass();
    EXPECT_EQ(hooks->game_started_notices.load(), 1);

    gameinput::binding::start_scanning(0, gameinput::GameInput::A, 0, gameinput::InputDevice::Keyboard);
    gameinput::binding::stop_scanning();
    EXPECT_TRUE(gameinput::binding::should_skip_events());
    pass();
    EXPECT_FALSE(gameinput::binding::should_skip_events());
}

} // namespace

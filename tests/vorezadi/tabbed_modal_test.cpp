// The tabbed modal and its tab strip: stepping over hidden tabs, vetoes on switching and closing,
// hiding the active tab, lazy content built at the next Update, and the focused tab's pulse.

#include "ui_context_world.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/label.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/tabbed_modal.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_clock.hpp>

#include <uikit/uikit.hpp>

#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::MenuAction;
using vorezadi::TabbedModal;
using vorezadi::TabCloseContext;

Event tab_menu_action(MenuAction action) { return {EventType::MenuAction, vorezadi::EventMenuAction{action}}; }

class TabbedModalTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new vorezadi_test::UiWorld;
        // The profile store is the process's: set up once, whichever suite comes first.
        if (gameinput::profiles::get_sp_keyboard_profile_index() < 0) {
            gameinput::profiles::initialize_input_bindings();
        }
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        gameinput::players::set_single_player_mode(true);
        modal = TabbedModal::create_modal(vorezadi::ModalType{});
        modal->context.open();
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::destroy_all_contexts();
    }
    // Tabs named by one letter; each records the calls it gets and builds a label with its id.
    void add_tabs(const std::string& ids) {
        for (char c : ids) {
            const std::string id(1, c);
            modal->add_tab(
                id, id,
                [this, id](ContextId, Element* body) {
                    log.push_back("create " + id);
                    vorezadi::create_element<vorezadi::Label>(body, id, vorezadi::theme::Typography::Body);
                },
                [this, id](TabCloseContext c) {
                    log.push_back("can " + id + std::to_string(c.value));
                    return !veto;
                },
                [this, id](TabCloseContext c) { log.push_back("close " + id + std::to_string(c.value)); });
        }
    }
    void update() { modal->handle_event(Event::update()); }
    int active() const { return modal->get_tab_set()->get_active_tab(); }
    size_t body_children() const { return modal->body->get_children().size(); }

    static inline vorezadi_test::UiWorld* world = nullptr;
    TabbedModal* modal = nullptr;
    std::vector<std::string> log;
    bool veto = false;
};

using Log = std::vector<std::string>;

TEST_F(TabbedModalTest, FirstTabIsActiveAndBuiltAtTheFirstUpdateAfterOpening) {
    EXPECT_EQ(modal->get_type_name(), "TabbedModal");
    add_tabs("ABC");
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(modal->get_current_tab(), -1);
    update();
    EXPECT_TRUE(log.empty());
    modal->open();
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_TRUE(log.empty());
    update();
    EXPECT_EQ(log, (Log{"create A"}));
    EXPECT_EQ(body_children(), 1u);
    // Re-opening keeps the tab and asks it with 0.
    log.clear();
    EXPECT_TRUE(modal->close());
    modal->open();
    update();
    EXPECT_EQ(log, (Log{"can A1", "close A1", "can A0", "close A0"}));
    EXPECT_EQ(modal->get_current_tab(), 0);
}

TEST_F(TabbedModalTest, SteppingSkipsHiddenTabsAndWraps) {
    add_tabs("ABC");
    modal->set_tab_visible("B", false);
    modal->open();
    struct Step {
        MenuAction action;
        int expected;
    };
    const Step steps[] = {{MenuAction::TabRight, 2}, {MenuAction::TabRight, 0}, {MenuAction::TabLeft, 2},
                          {MenuAction::TabLeft, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.action));
        modal->handle_event(tab_menu_action(step.action));
        EXPECT_EQ(active(), step.expected);
        EXPECT_EQ(modal->get_current_tab(), step.expected);
    }
}

TEST_F(TabbedModalTest, SingleVisibleTabIsKept) {
    add_tabs("AB");
    modal->set_tab_visible("B", false);
    modal->open();
    log.clear();
    modal->navigate_tab_direction(1);
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(TabbedModalTest, VetoKeepsTheTabAndTheDialog) {
    add_tabs("AB");
    modal->open();
    update();
    log.clear();
    veto = true;
    modal->set_selected_tab("B");
    update();
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(modal->get_current_tab(), 0);
    EXPECT_EQ(log, (Log{"can A0"}));
    EXPECT_EQ(body_children(), 1u);
    EXPECT_FALSE(modal->close());
    EXPECT_TRUE(modal->is_open());
    veto = false;
    log.clear();
    modal->set_selected_tab(1);
    update();
    EXPECT_EQ(log, (Log{"can A0", "close A0", "create B"}));
}

TEST_F(TabbedModalTest, HidingTheActiveTabMovesOnAndHidingAllLeavesNone) {
    add_tabs("ABC");
    modal->open();
    update();
    modal->set_selected_tab(2);
    update();
    log.clear();
    modal->set_tab_visible("C", false);
    EXPECT_EQ(active(), 0);
    update();
    EXPECT_EQ(log, (Log{"can C0", "close C0", "create A"}));
    modal->set_tab_visible("A", false);
    modal->set_tab_visible("B", false);
    EXPECT_EQ(active(), -1);
    EXPECT_EQ(modal->get_current_tab(), -1);
    update();
    EXPECT_EQ(body_children(), 0u);
    // Stepping from no active tab with every tab hidden ends and selects nothing.
    modal->navigate_tab_direction(1);
    modal->navigate_tab_direction(-1);
    EXPECT_EQ(active(), -1);
    // A tab shown again is not selected.
    modal->set_tab_visible("B", true);
    EXPECT_FALSE(modal->get_tab_set()->get_tabs()[1]->is_selected());
    EXPECT_EQ(active(), -1);
}

TEST_F(TabbedModalTest, ClickingTheActiveTabCallsNothing) {
    add_tabs("AB");
    modal->open();
    log.clear();
    modal->get_tab_set()->get_tabs()[0]->handle_event(Event{EventType::Click, vorezadi::EventClick{}});
    EXPECT_TRUE(log.empty());
    modal->get_tab_set()->get_tabs()[1]->handle_event(Event{EventType::Click, vorezadi::EventClick{}});
    EXPECT_EQ(modal->get_current_tab(), 1);
}

TEST_F(TabbedModalTest, FooterShowsTheTabActionsInTheFixedOrder) {
    const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
    ASSERT_GE(keyboard, 0);
    const gameinput::InputField f{gameinput::InputType::Key, SDL_SCANCODE_F, {}};
    for (gameinput::GameInput input : {gameinput::GameInput::TOGGLE_MENU, gameinput::GameInput::BACK_MENU,
                                       gameinput::GameInput::TAB_LEFT_MENU, gameinput::GameInput::TAB_RIGHT_MENU}) {
        gameinput::profiles::clear_input_binding(keyboard, input);
        gameinput::profiles::set_input_binding(keyboard, input, 0, f);
    }
    modal->render_menu_actions();
    modal->context.process_updates();
    std::vector<std::string> labels;
    for (const Element* group : modal->get_footer()->get_children()) {
        const uikit::Element& base = *group->get_children().front()->get_base();
        ASSERT_GT(base.child_count(), 0);
        labels.push_back(static_cast<const uikit::TextElement*>(base.child(0))->text());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Back:", "Close:", "Previous Tab:", "Next Tab:"}));
}

TEST_F(TabbedModalTest, EmptyCreateFunctionIsRefused) {
    EXPECT_THROW(modal->add_tab("A", "a", {}, {}, {}), std::invalid_argument);
    EXPECT_EQ(modal->get_tab_set(), nullptr);
}

std::chrono::nanoseconds pulse_now{};
std::chrono::nanoseconds read_pulse_now() { return pulse_now; }

TEST_F(TabbedModalTest, FocusedTabUnderlinePulsesWithTheUiClock) {
    using namespace std::chrono_literals;
    add_tabs("AB");
    vorezadi::Tab* tab = modal->get_tab_set()->get_tabs()[0];
    const auto underline = [&] {
        const uikit::Property* colour =
            uikit::local_property(*tab->get_indicator()->get_base(), uikit::PropertyId::background_color);
        return colour == nullptr ? vorezadi::Color{} : vorezadi::Color{colour->colour.r, colour->colour.g,
                                                                      colour->colour.b, colour->colour.a};
    };
    const auto same = [](const vorezadi::Color& a, const vorezadi::Color& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    vorezadi::clock::set_source(read_pulse_now);
    pulse_now = 9750ms; // the start of a period: one end of the pulse
    tab->handle_event(Event{EventType::Focus, vorezadi::EventFocus{true}});
    tab->handle_event(Event::update());
    const vorezadi::Color first = underline();
    EXPECT_TRUE(same(first, vorezadi::get_pulse_color(750)));
    pulse_now = 9750ms + 375ms; // half a period on: the other end
    tab->handle_event(Event::update());
    const vorezadi::Color second = underline();
    EXPECT_TRUE(same(second, vorezadi::get_pulse_color(750)));
    EXPECT_FALSE(same(first, second)) << "the underline pulses";
    // Without focus an Update leaves the last colour.
    tab->handle_event(Event{EventType::Focus, vorezadi::EventFocus{false}});
    pulse_now = 9750ms + 500ms;
    tab->handle_event(Event::update());
    EXPECT_TRUE(same(underline(), second));
    // Selecting another tab and this one again gives it the solid underline.
    modal->set_selected_tab(1);
    modal->set_selected_tab(0);
    EXPECT_TRUE(same(underline(), vorezadi::theme::get_theme_color(vorezadi::theme::color::BorderSolid)));
    vorezadi::clock::set_source(nullptr);
}

} // namespace

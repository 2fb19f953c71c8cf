#include "recording_links.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/element.hpp>
#include <vorezadi/menu_action_mapping.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::ResourceId;
using vorezadi::Unit;
using vorezadi_test::add_element;

constexpr uint32_t bit(EventType type) { return vorezadi::event_mask(type); }

std::string describe(const Event& event) {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            const std::string type = std::to_string(static_cast<uint32_t>(event.type));
            if constexpr (std::is_same_v<T, vorezadi::EventClick>) {
                return "click " + std::to_string(int(v.x)) + "," + std::to_string(int(v.y));
            } else if constexpr (std::is_same_v<T, vorezadi::EventEnable>) {
                return std::string("enable ") + (v.active ? "true" : "false");
            } else if constexpr (std::is_same_v<T, vorezadi::EventNavigate>) {
                return "navigate " + std::to_string(static_cast<int>(v.direction));
            } else if constexpr (std::is_same_v<T, vorezadi::EventMenuAction>) {
                return "menu action " + std::to_string(static_cast<int>(v.action));
            } else if constexpr (std::is_same_v<T, vorezadi::EventMouseButton>) {
                return "mouse button " + std::to_string(v.button) + (v.pressed ? " down" : " up");
            } else {
                return "event " + type;
            }
        },
        event.variant);
}

// Records what reaches process_event (Update events aside), into its own list or a shared one;
// optionally throws on a click, or notes the context open while it runs.
class Recorder : public Element {
public:
    Recorder(ResourceId id, Element* parent, uint32_t events, std::vector<std::string>* log = nullptr,
             std::string tag = "div")
        : Element(id, parent, events, std::move(tag), false), log(log != nullptr ? log : &own) {}
    void process_event(const Event& event) override {
        if (event.type == EventType::Update) {
            return;
        }
        open_during = vorezadi::get_current_context();
        log->push_back((name.empty() ? std::string(get_type_name()) : name) + " " + describe(event));
        if (throw_on_click && event.type == EventType::Click) {
            throw_on_click = false;
            throw std::runtime_error("boom");
        }
    }
    std::string_view get_type_name() const override { return "Recorder"; }
    std::string name;
    std::vector<std::string> own;
    std::vector<std::string>* log;
    ContextId open_during;
    bool throw_on_click = false;
};

class UiElementEvents : public vorezadi_test::UiDocumentTest<UiElementEvents> {
protected:
    void TearDown() override {
        UiDocumentTest::TearDown();
        world->system.now = -1.0;
    }
    Recorder* recorder(Element* parent, uint32_t events, std::vector<std::string>* log = nullptr,
                       std::string tag = "div") {
        return add_element<Recorder>(context, parent, events, log, std::move(tag));
    }
    void click_at(int x, int y) {
        world->context->process_mouse_move(x, y, 0);
        world->context->process_mouse_button_down(uikit::mouse_button_left, 0);
        world->context->process_mouse_button_up(uikit::mouse_button_left, 0);
    }

};


bool has_disabled(const Element* e) { return e->get_base()->has_attribute("disabled"); }

TEST_F(UiElementEvents, DisablingAParentDisablesEachEnabledDescendantOnce) {
    std::vector<std::string> log;
    const auto named = [&](Element* parent, uint32_t events, const char* name) {
        Recorder* r = recorder(parent, events, &log);
        r->name = name;
        return r;
    };
    Recorder* parent = named(root, bit(EventType::Enable), "parent");
    Recorder* taker = named(parent, bit(EventType::Enable), "taker");
    Recorder* quiet = named(parent, 0, "quiet");
    Recorder* grandchild = named(taker, bit(EventType::Enable), "grandchild");
    Recorder* off = named(parent, bit(EventType::Enable), "off");
    Recorder* under_off = named(off, bit(EventType::Enable), "under_off");
    off->set_enabled(false);
    EXPECT_EQ(log, (std::vector<std::string>{"off enable false", "under_off enable false"}));
    EXPECT_TRUE(has_disabled(under_off));
    log.clear();

    parent->set_enabled(false);
    for (const Element* e : {parent, taker, quiet, grandchild, off, under_off}) {
        EXPECT_TRUE(has_disabled(e));
        EXPECT_FALSE(e->is_enabled());
    }
    // The walk stops at the element that was disabled already.
    EXPECT_EQ(log, (std::vector<std::string>{"parent enable false", "taker enable false", "grandchild enable false"}));
    EXPECT_TRUE(parent->is_pseudo_class_set("disabled"));
    log.clear();

    parent->set_enabled(true);
    for (const Element* e : {parent, taker, quiet, grandchild}) {
        EXPECT_FALSE(has_disabled(e));
        EXPECT_TRUE(e->is_enabled());
    }
    EXPECT_TRUE(has_disabled(off));
    EXPECT_TRUE(has_disabled(under_off));
    EXPECT_FALSE(under_off->is_enabled());
    EXPECT_EQ(log, (std::vector<std::string>{"parent enable true", "taker enable true", "grandchild enable true"}));
    // Setting the state it has changes nothing.
    parent->set_enabled(true);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(UiElementEvents, ADisabledButtonRefusesFocus) {
    Element* button = add_element<Element>(context, root, 0u, "button", false);
    button->set_width(50, Unit::Px);
    button->set_height(20, Unit::Px);
    button->enable_focus();
    settle();
    EXPECT_EQ(button->is_focusable(), 1);
    button->set_enabled(false);
    EXPECT_TRUE(button->is_pseudo_class_set("disabled"));
    EXPECT_FALSE(button->focus());
    button->set_enabled(true);
    EXPECT_TRUE(button->focus());
    EXPECT_EQ(uikit::focused_element(*world->context), button->get_base());
    button->blur();
    EXPECT_NE(uikit::focused_element(*world->context), button->get_base());
}

TEST_F(UiElementEvents, AClickOnALabelInsideAButtonGivesTheButtonOneClick) {
    Recorder* button = recorder(root, bit(EventType::Click) | bit(EventType::MouseButton));
    button->set_width(100, Unit::Px);
    button->set_height(40, Unit::Px);
    Element* label = add_element<Element>(context, button, 0u, "div", true);
    label->set_height(40, Unit::Px);
    label->set_text("Start");
    settle();
    click_at(12, 7);
    EXPECT_EQ(button->own, (std::vector<std::string>{"Recorder mouse button 0 down", "Recorder mouse button 0 up",
                                                       "Recorder click 12,7"}));
    button->own.clear();

    world->context->process_mouse_button_down(uikit::mouse_button_right, 0);
    world->context->process_mouse_button_up(uikit::mouse_button_right, 0);
    EXPECT_EQ(button->own, (std::vector<std::string>{"Recorder mouse button 1 down", "Recorder mouse button 1 up"}));
    button->own.clear();
    // Buttons the UI has no use for, and presses without a button, give nothing.
    uikit::dispatch_event(*label->get_base(), "mousedown", {{"button", 3}, {"mouse_x", 1.0f}});
    uikit::dispatch_event(*label->get_base(), "mouseup", {{"mouse_x", 1.0f}});
    EXPECT_TRUE(button->own.empty());
    for (int b : {0, 1, 2, 3, -1, 7}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(vorezadi::convert_rml_mouse_button(b), b >= 0 && b <= 2 ? uint32_t(b) : 3u);
    }
}

TEST_F(UiElementEvents, KeysBecomeNavigateThenMenuActions) {
    Recorder* both = recorder(root, bit(EventType::Navigate) | bit(EventType::MenuAction));
    both->set_height(20, Unit::Px);
    both->enable_focus();
    Recorder* menu_only = recorder(root, bit(EventType::MenuAction));
    menu_only->set_height(20, Unit::Px);
    menu_only->enable_focus();
    settle();
    const struct {
        Recorder* element;
        uikit::KeyIdentifier key;
        std::vector<std::string> events;
    } cases[] = {
        {both, uikit::key_up, {"Recorder navigate 0"}},
        {both, uikit::key_left, {"Recorder navigate 3"}},
        {both, uikit::key_escape, {"Recorder menu action 4"}},
        {both, uikit::key_a, {}},
        {menu_only, uikit::key_return, {"Recorder menu action 1"}},
        {menu_only, uikit::key_down, {}},
        {menu_only, uikit::key_f_letter, {"Recorder menu action 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        ASSERT_TRUE(c.element->focus());
        c.element->own.clear();
        world->context->process_key_down(c.key, 0);
        world->context->process_key_up(c.key, 0);
        EXPECT_EQ(c.element->own, c.events);
    }
}

TEST_F(UiElementEvents, ModCallbacksAreQueuedInBindingOrderBeforeTheElementHearsTheEvent) {
    vorezadi_test::RecordingLinks links;
    Recorder* button = recorder(root, bit(EventType::Click), &links.calls);
    button->set_height(30, Unit::Px);
    button->register_callback(context, 0x80401000u, 0x80500000u);
    button->register_callback(context, 0x80402000u, 7u);
    settle();
    // The update every added element gets reached the callbacks too.
    ASSERT_EQ(links.calls.size(), 2u);
    EXPECT_NE(links.calls[0].find(" event 7 callback 2151682048"), std::string::npos);
    links.calls.clear();
    click_at(5, 5);
    const std::string id = std::to_string(button->get_resource_id().id);
    EXPECT_EQ(links.calls,
              (std::vector<std::string>{"queue_ui_callback " + id + " event 1 callback 2151682048 userdata 2152726528",
                                        "queue_ui_callback " + id + " event 1 callback 2151686144 userdata 7",
                                        "Recorder click 5,5"}));
}

TEST_F(UiElementEvents, HandlersRunWithTheirOwnContextOpenAndTheCallersComesBack) {
    Recorder* button = recorder(root, bit(EventType::Click));
    button->set_height(30, Unit::Px);
    settle();
    context.close();
    const ContextId other = vorezadi::create_context(world->context->create_document());
    other.open();

    click_at(5, 5);
    ASSERT_EQ(button->own.size(), 1u);
    EXPECT_EQ(button->open_during, context);
    EXPECT_EQ(vorezadi::get_current_context(), other);

    // A handler that throws: one line, the caller's context back, and the next click works.
    button->throw_on_click = true;
    testing::internal::CaptureStderr();
    click_at(6, 6);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics, "[ERROR] The event handler of a Recorder element failed: boom\n");
    EXPECT_EQ(vorezadi::get_current_context(), other);
    click_at(7, 7);
    EXPECT_EQ(button->own.back(), "Recorder click 7,7");
    EXPECT_EQ(button->own.size(), 3u);
    EXPECT_EQ(vorezadi::get_current_context(), other);
}

TEST(UiMenuKeyMap, TheSixRowsBothWays) {
    namespace map = vorezadi::menu_action_mapping;
    using gameinput::GameInput;
    using vorezadi::MenuAction;
    const struct {
        uikit::KeyIdentifier key;
        MenuAction action;
        GameInput input;
        int32_t sdl_key;
    } rows[] = {
        {uikit::key_return, MenuAction::Accept, GameInput::ACCEPT_MENU, 13},
        {uikit::key_f_letter, MenuAction::Apply, GameInput::APPLY_MENU, 0x66},
        {uikit::key_f15, MenuAction::Back, GameInput::BACK_MENU, 0x4000006A},
        {uikit::key_escape, MenuAction::Toggle, GameInput::TOGGLE_MENU, 0x1B},
        {uikit::KeyIdentifier(122), MenuAction::TabLeft, GameInput::TAB_LEFT_MENU, 0x4000006B},
        {uikit::KeyIdentifier(123), MenuAction::TabRight, GameInput::TAB_RIGHT_MENU, 0x4000006C},
    };
    ASSERT_EQ(map::rml_key_to_action.size(), 6u);
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.key));
        EXPECT_EQ(map::menu_action_from_rml_key(r.key), r.action);
        EXPECT_EQ(map::game_input_from_menu_action(r.action), r.input);
        const map::key_map& row = map::rml_key_to_action.at(r.key);
        EXPECT_EQ(row.sdl_keycode, r.sdl_key);
        EXPECT_EQ(row.rml_key, r.key);
    }
    EXPECT_EQ(static_cast<int>(GameInput::ACCEPT_MENU), 32);
    EXPECT_EQ(map::menu_action_from_rml_key(uikit::key_up), MenuAction::None);
    EXPECT_EQ(map::menu_action_from_rml_key(uikit::key_unknown), MenuAction::None);
    EXPECT_EQ(static_cast<uint32_t>(map::game_input_from_menu_action(MenuAction::None)), 44u);
    EXPECT_EQ(static_cast<uint32_t>(map::game_input_from_menu_action(static_cast<MenuAction>(7))), 44u);
    for (int scancode = -1; scancode < 300; ++scancode) {
        SCOPED_TRACE(scancode);
        EXPECT_EQ(map::is_sdl_input_fake_mapped(scancode), scancode >= 106 && scancode <= 108);
    }
}

TEST_F(UiElementEvents, ScrollingIntoViewBringsARowInsideTheList) {
    Element* list = add_element<Element>(context, root, 0u, "div", false);
    list->set_height(100, Unit::Px);
    list->set_width(200, Unit::Px);
    list->set_overflow(vorezadi::Overflow::Hidden);
    std::vector<Element*> rows;
    for (int i = 0; i < 10; ++i) {
        Element* row = add_element<Element>(context, list, 0u, "div", false);
        row->set_height(30, Unit::Px);
        rows.push_back(row);
    }
    settle();
    const auto inside = [&](const Element* row) {
        const float top = list->get_absolute_top() + list->get_client_top();
        return row->get_absolute_top() >= top &&
               row->get_absolute_top() + 30 <= top + list->get_client_height();
    };
    Element* below = rows[7];
    EXPECT_FALSE(inside(below));
    below->scroll_into_view(false);
    EXPECT_TRUE(inside(below));
    EXPECT_EQ(list->get_scroll_top(), 8 * 30 - 100);

    // Smooth: nothing moves until context updates advance the clock past the scroll's length.
    uikit::set_scroll_top(*list->get_base(), 0);
    world->system.now = 10.0;
    world->context->update();
    rows[9]->scroll_into_view(true);
    EXPECT_EQ(list->get_scroll_top(), 0.0f);
    world->system.now = 10.0 + uikit::smooth_scroll_seconds / 2;
    world->context->update();
    EXPECT_GT(list->get_scroll_top(), 0.0f);
    EXPECT_FALSE(inside(rows[9]));
    world->system.now = 10.0 + uikit::smooth_scroll_seconds + 0.01;
    world->context->update();
    EXPECT_TRUE(inside(rows[9]));
    EXPECT_EQ(list->get_scroll_top(), 10 * 30 - 100);
}

} // namespace

// The form widgets (radio group, select drop-down, text input and scroll container) in a UI
// context over an engine document, driven through the engine context's pointer, key and text
// input: the states and callbacks they keep, the navigation a radio group hands to its options,
// and the engine's select and input controls observed rather than imitated.

#include "ui_context_world.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/radio.hpp>
#include <vorezadi/select.hpp>
#include <vorezadi/text_input.hpp>
#include <vorezadi/theme.hpp>

#include <uikit/controls.hpp>
#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace form_widgets_test {

using uikit::Property;
using uikit::PropertyId;
using vorezadi::Color;
using vorezadi::Element;
using vorezadi::NavDirection;
using vorezadi::Option;
using vorezadi::Radio;
using vorezadi::RadioOption;
using vorezadi::ScrollContainer;
using vorezadi::ScrollDirection;
using vorezadi::Select;
using vorezadi::SelectOption;
using vorezadi::TextInput;
using vorezadi::create_element;
namespace theme = vorezadi::theme;

const Property* local(const Element* element, PropertyId id) {
    return uikit::local_property(*element->get_base(), id);
}

std::string nav_target(const Element* element, PropertyId id) {
    const Property* p = local(element, id);
    if (p == nullptr) {
        return "(unset)";
    }
    return p->unit == uikit::Unit::string ? p->text : "keyword " + std::to_string(p->keyword);
}

Color themed(theme::color which) { return theme::get_theme_color(which); }

// The engine element of the generated part of a select with that tag.
uikit::Element* generated_part(const Select* select, std::string_view tag) {
    uikit::Element* base = select->get_base();
    for (int i = 0; i < base->child_count(true); ++i) {
        if (base->child(i)->tag() == tag) {
            return base->child(i);
        }
    }
    ADD_FAILURE() << "no " << tag;
    return nullptr;
}

// The text the closed select shows.
std::string shown_choice(const Select* select) {
    uikit::Element* value = generated_part(select, vorezadi::select_element_selectvalue);
    std::string text;
    for (int i = 0; value != nullptr && i < value->child_count(true); ++i) {
        if (value->child(i)->is_text()) {
            text += static_cast<uikit::TextElement*>(value->child(i))->text();
        }
    }
    return text;
}

float caret_rotation(const Select* select) {
    const auto* transform = select->get_caret()->get_existing_transform();
    if (transform != nullptr) {
        for (const uikit::TransformPrimitive& primitive : *transform) {
            if (primitive.kind == uikit::TransformPrimitive::Kind::rotate) {
                return primitive.x;
            }
        }
    }
    return 0.0f;
}

std::vector<bool> active_marks(const Select* select) {
    std::vector<bool> marks;
    for (const Option* option : select->get_option_elements()) {
        marks.push_back(option->is_active());
        EXPECT_EQ(option->is_style_enabled("active"), option->is_active());
    }
    return marks;
}

std::vector<SelectOption> devices() { return {{"Default", "0"}, {"USB", "1"}}; }

// With the UI's fonts, so that text gives the widgets their sizes.
class UiFormWidgets : public vorezadi_test::UiDocumentTest<UiFormWidgets> {
protected:
    static void SetUpTestSuite() {
        UiDocumentTest::SetUpTestSuite();
        const std::string assets = DWG_ASSETS_DIR;
        ASSERT_TRUE(uikit::load_font_face(world->engine, assets + "/LatoLatin-Regular.ttf", false,
                                          uikit::font_weight_automatic, "LatoLatin"));
    }
    void SetUp() override {
        UiDocumentTest::SetUp();
        document->set_source(std::string(DWG_ASSETS_DIR) + "/");
        root->set_font_family("LatoLatin");
    }
    void move_to(float x, float y) { world->context->process_mouse_move(int(x), int(y), 0); }
    void press() {
        world->context->process_mouse_button_down(uikit::mouse_button_left, 0);
        world->context->process_mouse_button_up(uikit::mouse_button_left, 0);
    }
    // A real click at the middle of the engine element's border box.
    void click(const uikit::Element& element) {
        const uikit::Vector2f at = uikit::absolute_offset(element, uikit::BoxArea::border);
        const uikit::Vector2f size = uikit::box_size(element, uikit::BoxArea::border);
        move_to(at.x + size.x / 2, at.y + size.y / 2);
        press();
    }
    void click(const Element* element) { click(*element->get_base()); }
};

// --- Radio group -------------------------------------------------------------------------------

struct RadioWorld {
    Radio* radio;
    std::vector<RadioOption*> options;
    std::vector<uint32_t> changes;
};

RadioWorld make_abc(Element* parent) {
    RadioWorld w{create_element<Radio>(parent), {}, {}};
    for (const char* text : {"A", "B", "C"}) {
        w.radio->add_option(text);
    }
    w.options = w.radio->get_options();
    return w;
}

std::vector<bool> checked_marks(const RadioWorld& w) {
    std::vector<bool> marks;
    for (const RadioOption* option : w.options) {
        marks.push_back(option->is_style_enabled(vorezadi::checked_state));
        EXPECT_EQ(option->get_is_primary_focus(), marks.back());
    }
    return marks;
}

TEST_F(UiFormWidgets, RadioOptionsAreLinkedInOrderAndTheFirstIsChecked) {
    RadioWorld w = make_abc(root);
    ASSERT_EQ(w.options.size(), 3u);
    EXPECT_EQ(w.radio->get_index(), 0u);
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(w.radio->get_type_name(), "LabelRadio");
    EXPECT_EQ(w.options[1]->get_type_name(), "LabelRadioOption");
    EXPECT_EQ(w.radio->get_nav_type(), vorezadi::NavigationType::HorizontalList);
    const auto ref = [&](int i) { return "#" + w.options[i]->get_id(); };
    EXPECT_EQ(nav_target(w.options[0], PropertyId::nav_right), ref(1));
    EXPECT_EQ(nav_target(w.options[1], PropertyId::nav_left), ref(0));
    EXPECT_EQ(nav_target(w.options[1], PropertyId::nav_right), ref(2));
    EXPECT_EQ(nav_target(w.options[2], PropertyId::nav_left), ref(1));
    // The ends keep the automatic navigation they were made with.
    EXPECT_EQ(nav_target(w.options[0], PropertyId::nav_left), "keyword 1");
    EXPECT_EQ(nav_target(w.options[2], PropertyId::nav_right), "keyword 1");
    // The text is upper-cased by style, not rewritten; the checked option turns white.
    settle();
    EXPECT_EQ(uikit::local_property(*w.options[0]->get_base(), PropertyId::text_transform)->keyword, 2);
    EXPECT_EQ(uikit::computed_property(*w.options[0]->get_base(), PropertyId::color).colour, themed(theme::color::White));
    EXPECT_EQ(uikit::computed_property(*w.options[1]->get_base(), PropertyId::color).colour, themed(theme::color::TextInactive));
}

TEST_F(UiFormWidgets, RadioSetIndexMovesTheCheckSilentlyAndKeepsAnOutOfRangeIndex) {
    RadioWorld w = make_abc(root);
    w.radio->add_index_changed_callback([&](uint32_t i) { w.changes.push_back(i); });
    w.radio->set_index(2);
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{false, false, true}));
    w.radio->set_index(2);
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{false, false, true}));
    w.radio->set_index(7);
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(w.radio->get_index(), 7u);
    EXPECT_EQ(std::get<uint32_t>(w.radio->get_element_value()), 7u);
    EXPECT_TRUE(w.changes.empty());
    // Back in range from out of range: nothing to uncheck.
    w.radio->set_index(0);
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{true, false, false}));
}

TEST_F(UiFormWidgets, RadioAClickFocusesAndChecksItsOptionAndReportsOnce) {
    RadioWorld w = make_abc(root);
    w.radio->add_index_changed_callback([&](uint32_t i) { w.changes.push_back(i); });
    w.radio->add_index_changed_callback([&](uint32_t i) { w.changes.push_back(100 + i); });
    settle();
    click(w.options[1]);
    EXPECT_EQ(uikit::focused_element(*world->context), w.options[1]->get_base());
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(w.changes, (std::vector<uint32_t>{1, 101}));
    click(w.options[1]);
    EXPECT_EQ(w.changes, (std::vector<uint32_t>{1, 101}));
    EXPECT_EQ(w.radio->get_index(), 1u);
}

TEST_F(UiFormWidgets, RadioInputValuesTruncateTowardZero) {
    RadioWorld w = make_abc(root);
    w.radio->add_index_changed_callback([&](uint32_t i) { w.changes.push_back(i); });
    const struct {
        const char* name;
        vorezadi::ElementValue value;
        uint32_t index;
    } cases[] = {
        {"double 1.9", 1.9, 1},          {"float 2.7", 2.7f, 2},         {"u32 0", uint32_t{0}, 0},
        {"double -0.5", -0.5, 0},        {"double 4294967297.2", 4294967297.2, 1},
        {"monostate keeps 1", std::monostate{}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.radio->set_input_value(c.value);
        EXPECT_EQ(w.radio->get_index(), c.index);
    }
    EXPECT_EQ(checked_marks(w), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(w.changes.empty());
}

TEST_F(UiFormWidgets, RadioNavigationSetOnTheGroupLeavesFromTheRightOptions) {
    RadioWorld w = make_abc(root);
    Element* below = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Row,
                                                         vorezadi::JustifyContent::FlexStart, 0u);
    const std::string to_below = "#" + below->get_id();
    const std::string b_ref = "#" + w.options[1]->get_id();
    w.radio->set_nav(NavDirection::Down, below);
    w.radio->set_nav_manual(NavDirection::Right, "#far-right");
    w.radio->set_nav_none(NavDirection::Left);
    w.radio->set_nav_auto(NavDirection::Up);
    EXPECT_EQ(nav_target(w.radio, PropertyId::nav_down), to_below);
    EXPECT_EQ(nav_target(w.radio, PropertyId::nav_right), "#far-right");
    const struct {
        int option;
        std::string up, right, down, left;
    } expected[] = {
        {0, "keyword 1", b_ref, to_below, "keyword 0"},
        {1, "keyword 1", "#" + w.options[2]->get_id(), to_below, "#" + w.options[0]->get_id()},
        {2, "keyword 1", "#far-right", to_below, b_ref},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.option);
        const RadioOption* option = w.options[e.option];
        EXPECT_EQ(nav_target(option, PropertyId::nav_up), e.up);
        EXPECT_EQ(nav_target(option, PropertyId::nav_right), e.right);
        EXPECT_EQ(nav_target(option, PropertyId::nav_down), e.down);
        EXPECT_EQ(nav_target(option, PropertyId::nav_left), e.left);
    }
    // An empty group takes the setting on itself only.
    Radio* empty = create_element<Radio>(root);
    empty->set_nav(NavDirection::Down, below);
    EXPECT_EQ(nav_target(empty, PropertyId::nav_down), to_below);
}

TEST_F(UiFormWidgets, RadioOptionDestroyedOnItsOwnLeavesTheGroupLinkedAroundIt) {
    RadioWorld w = make_abc(root);
    w.radio->add_index_changed_callback([&](uint32_t i) { w.changes.push_back(i); });
    // As a mod's destroy call does it: the option goes through its parent.
    ASSERT_TRUE(w.radio->remove_child(w.options[1]->get_resource_id(), true));
    const auto ref = [&](int i) { return "#" + w.options[i]->get_id(); };
    EXPECT_EQ(nav_target(w.options[0], PropertyId::nav_right), ref(2));
    EXPECT_EQ(nav_target(w.options[2], PropertyId::nav_left), ref(0));
    // The others keep their indices; the gone one's index checks nothing.
    w.radio->set_index(1);
    w.radio->set_index(2);
    EXPECT_TRUE(w.options[2]->is_style_enabled(vorezadi::checked_state));
    EXPECT_FALSE(w.options[0]->is_style_enabled(vorezadi::checked_state));
    w.radio->set_nav_none(NavDirection::Down);
    w.radio->set_enabled(false);
    w.radio->set_enabled(true);
    settle();
    click(w.options[0]);
    EXPECT_EQ(w.changes, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(w.options[0]->is_style_enabled(vorezadi::checked_state));
    // The first and the last options go too: the group's ends follow.
    ASSERT_TRUE(w.radio->remove_child(w.options[2]->get_resource_id(), true));
    w.radio->set_nav_manual(NavDirection::Right, "#far-right");
    EXPECT_EQ(nav_target(w.options[0], PropertyId::nav_right), "#far-right");
    ASSERT_TRUE(w.radio->remove_child(w.options[0]->get_resource_id(), true));
    w.radio->set_index(0);
    w.radio->set_nav_manual(NavDirection::Left, "#far-left");
    EXPECT_EQ(nav_target(w.radio, PropertyId::nav_left), "#far-left");
}

TEST_F(UiFormWidgets, RadioFocusMovingBetweenOptionsReportsFalseThenTrue) {
    RadioWorld w = make_abc(root);
    std::vector<bool> seen;
    w.radio->set_focus_callback([&](bool active) { seen.push_back(active); });
    settle();
    ASSERT_TRUE(w.options[0]->focus());
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    seen.clear();
    world->context->process_key_down(uikit::key_right, 0);
    EXPECT_EQ(uikit::focused_element(*world->context), w.options[1]->get_base());
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(w.options[0]->is_style_enabled(vorezadi::focus_state));
    EXPECT_TRUE(w.options[1]->is_style_enabled(vorezadi::focus_state));
    // An empty focus callback is skipped.
    w.radio->set_focus_callback({});
    w.options[2]->focus();
    EXPECT_TRUE(w.options[2]->is_style_enabled(vorezadi::focus_state));
}

TEST_F(UiFormWidgets, RadioDisablingTheGroupDisablesEveryOption) {
    RadioWorld w = make_abc(root);
    w.radio->set_enabled(false);
    for (const RadioOption* option : w.options) {
        EXPECT_TRUE(option->is_style_enabled(vorezadi::disabled_state));
        EXPECT_EQ(option->is_focusable(), 2);
    }
    w.radio->set_enabled(true);
    for (const RadioOption* option : w.options) {
        EXPECT_FALSE(option->is_style_enabled(vorezadi::disabled_state));
    }
}

TEST_F(UiFormWidgets, EmptyChangeCallbacksAreRefused) {
    RadioWorld w = make_abc(root);
    Select* select = create_element<Select>(root, devices(), std::string("0"));
    TextInput* input = create_element<TextInput>(root, true);
    EXPECT_THROW(w.radio->add_index_changed_callback({}), std::invalid_argument);
    EXPECT_THROW(select->add_change_callback({}), std::invalid_argument);
    EXPECT_THROW(input->add_text_changed_callback({}), std::invalid_argument);
    // Nothing was added: the next change runs nothing and ends nothing.
    w.radio->option_selected(2);
    EXPECT_EQ(w.radio->get_index(), 2u);
}

// --- Select ------------------------------------------------------------------------------------

TEST_F(UiFormWidgets, SelectShowsItsInitialValueWithoutCallbacks) {
    Select* select = create_element<Select>(root, devices(), std::string("1"));
    int calls = 0;
    select->add_change_callback([&](SelectOption&, int) { ++calls; });
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(active_marks(select), (std::vector<bool>{false, true}));
    // The control reports the value set from code at its next update; the widget keeps quiet.
    settle();
    settle();
    EXPECT_EQ(shown_choice(select), "USB");
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(active_marks(select), (std::vector<bool>{false, true}));
    EXPECT_EQ(calls, 0);
    // Its wrapper holds it, the focus ring and the caret, under the given parent.
    ASSERT_EQ(select->get_parent(), select->get_wrapper());
    EXPECT_EQ(select->get_wrapper()->get_parent(), root);
    EXPECT_EQ(select->get_caret()->get_parent(), select->get_wrapper());
}

TEST_F(UiFormWidgets, SelectWithoutAMatchingInitialValueHasNoChoice) {
    for (const char* initial : {"", "9"}) {
        SCOPED_TRACE(initial);
        Select* select = create_element<Select>(root, devices(), std::string(initial));
        int calls = 0;
        select->add_change_callback([&](SelectOption&, int) { ++calls; });
        settle();
        EXPECT_EQ(select->get_selected_index(), -1);
        EXPECT_EQ(active_marks(select), (std::vector<bool>{false, false}));
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(UiFormWidgets, SelectChoosingAnEntryReportsItAndTurnsTheCaret) {
    Select* select = create_element<Select>(root, devices(), std::string("1"));
    std::vector<std::pair<std::string, int>> seen;
    select->add_change_callback([&](SelectOption& o, int i) { seen.emplace_back(o.text, i); });
    select->add_change_callback([&](SelectOption& o, int i) { seen.emplace_back(o.value, i); });
    settle();
    EXPECT_EQ(caret_rotation(select), 0.0f);
    click(select);
    ASSERT_TRUE(uikit::is_select_open(*select->get_base()));
    context.process_updates();
    EXPECT_EQ(caret_rotation(select), std::numbers::pi_v<float>);
    settle();
    click(select->get_option_elements()[0]);
    EXPECT_FALSE(uikit::is_select_open(*select->get_base()));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Default", 0}, {"0", 0}}));
    EXPECT_EQ(select->get_selected_index(), 0);
    EXPECT_EQ(active_marks(select), (std::vector<bool>{true, false}));
    // The caret turns back at the next processed update.
    EXPECT_EQ(caret_rotation(select), std::numbers::pi_v<float>);
    context.process_updates();
    EXPECT_EQ(caret_rotation(select), 0.0f);
    settle();
    EXPECT_EQ(shown_choice(select), "Default");
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiFormWidgets, SelectAChangeToAnUnknownValueClearsTheMarksAndRunsNothing) {
    Select* select = create_element<Select>(root, devices(), std::string("1"));
    int calls = 0;
    select->add_change_callback([&](SelectOption&, int) { ++calls; });
    settle();
    // The control puts an unknown value set from code back, so only a change event can carry one.
    uikit::dispatch_event(*select->get_base(), "change", {{"value", std::string("nothing")}});
    EXPECT_EQ(active_marks(select), (std::vector<bool>{false, false}));
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(calls, 0);
}

TEST_F(UiFormWidgets, SelectEntriesSharingAValueAreBothMarkedAndTheLaterWins) {
    Select* select = create_element<Select>(
        root, std::vector<SelectOption>{{"First", "x"}, {"Second", "x"}, {"Third", "y"}}, std::string("y"));
    std::vector<std::pair<std::string, int>> seen;
    select->add_change_callback([&](SelectOption& o, int i) { seen.emplace_back(o.text, i); });
    settle();
    click(select);
    settle();
    click(select->get_option_elements()[0]);
    EXPECT_EQ(active_marks(select), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(select->get_selected_index(), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Second", 1}}));
}

TEST_F(UiFormWidgets, SelectOptionsReportHoverOnStandardOutput) {
    Select* select = create_element<Select>(root, devices(), std::string("0"));
    settle();
    click(select);
    settle();
    const uikit::Element& first = *select->get_option_elements()[0]->get_base();
    const uikit::Vector2f at = uikit::absolute_offset(first, uikit::BoxArea::border);
    testing::internal::CaptureStdout();
    // Inside the option's padding, where the option itself (not its label) is under the pointer.
    move_to(at.x + 2, at.y + 2);
    const bool hovered = select->get_option_elements()[0]->is_style_enabled(vorezadi::hover_state);
    move_to(0, 470);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(hovered);
    EXPECT_EQ(out, "Option hovered: Default\nOption hovered: Default\n");
    EXPECT_FALSE(select->get_option_elements()[0]->is_style_enabled(vorezadi::hover_state));
}

TEST_F(UiFormWidgets, AnOpenSelectLeavesItsClippingScrollContainerAndEveryEntryTakesAClick) {
    // A short box that clips, its select's row at the bottom edge: the list opens past the box.
    auto* frame = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                      vorezadi::JustifyContent::FlexStart, 0u);
    frame->set_height(60.0f, vorezadi::Unit::Px);
    frame->set_width(300.0f, vorezadi::Unit::Px);
    auto* scroll = create_element<ScrollContainer>(frame, ScrollDirection::Vertical);
    create_element<vorezadi::Container>(scroll, vorezadi::FlexDirection::Column, vorezadi::JustifyContent::FlexStart, 0u)
        ->set_height(12.0f, vorezadi::Unit::Px);
    Select* select = create_element<Select>(scroll, devices(), std::string("0"));
    std::vector<int> chosen;
    select->add_change_callback([&](SelectOption&, int i) { chosen.push_back(i); });
    settle();
    const float clip_bottom = uikit::absolute_top(*scroll->get_base()) + uikit::client_height(*scroll->get_base());
    ASSERT_LE(clip_bottom, 61.0f);
    for (const int entry : {1, 0, 1}) {
        SCOPED_TRACE(entry);
        click(select);
        settle();
        ASSERT_TRUE(uikit::is_select_open(*select->get_base()));
        const uikit::Element& option = *select->get_option_elements()[entry]->get_base();
        // The last entry lies wholly below the box's edge (a focused entry may have scrolled the
        // box a little since).
        const uikit::Element& last = *select->get_option_elements().back()->get_base();
        EXPECT_GE(uikit::absolute_top(last), clip_bottom);
        uikit::Rectangle clip;
        EXPECT_FALSE(uikit::clip_region(option, clip)) << "the open list is clipped";
        click(option);
    }
    EXPECT_EQ(chosen, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(select->get_selected_index(), 1);
    // Closed, the select's own parts are clipped by the box again.
    uikit::Rectangle clip;
    EXPECT_TRUE(uikit::clip_region(*select->get_base(), clip));
}

// --- Text input --------------------------------------------------------------------------------

TEST_F(UiFormWidgets, OnlyAFieldThatIsNotPlainTextIsAPasswordField) {
    TextInput* password = create_element<TextInput>(root, false);
    TextInput* plain = create_element<TextInput>(root, true);
    ASSERT_NE(password->get_base()->attribute("type"), nullptr);
    EXPECT_EQ(*password->get_base()->attribute("type"), "password");
    EXPECT_EQ(plain->get_base()->attribute("type"), nullptr);
    EXPECT_EQ(plain->get_type_name(), "TextInput");
}

TEST_F(UiFormWidgets, SetTextShowsTheTextWithoutCallbacks) {
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain);
        TextInput* input = create_element<TextInput>(root, plain);
        int calls = 0;
        input->add_text_changed_callback([&](const std::string&) { ++calls; });
        input->set_text("hi");
        EXPECT_EQ(input->get_text(), "hi");
        settle();
        EXPECT_EQ(uikit::shown_text(*input->get_base()), plain ? "hi" : "**");
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(UiFormWidgets, TypingReportsTheWholeTextAtEveryChange) {
    TextInput* input = create_element<TextInput>(root, true);
    std::vector<std::string> seen;
    input->add_text_changed_callback([&](const std::string& text) { seen.push_back(text); });
    input->add_text_changed_callback([&](const std::string& text) { seen.push_back("2:" + text); });
    settle();
    click(input);
    world->context->process_text_input("a");
    world->context->process_text_input("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "2:a", "ab", "2:ab"}));
    EXPECT_EQ(input->get_text(), "ab");
    // A change that leaves the text as it was is still reported.
    seen.clear();
    uikit::dispatch_event(*input->get_base(), "change");
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "2:ab"}));
    world->context->process_key_down(uikit::key_backspace, 0);
    EXPECT_EQ(input->get_text(), "a");
}

TEST_F(UiFormWidgets, TheFocusCallbackRunsBeforeTheFocusLook) {
    TextInput* input = create_element<TextInput>(root, false);
    std::vector<std::string> seen;
    input->set_focus_callback([&](bool active) {
        settle();
        const bool look = uikit::computed_property(*input->get_base(), PropertyId::border_top_color).colour == themed(theme::color::Primary);
        seen.push_back(std::string(active ? "focus" : "blur") + (input->is_style_enabled(vorezadi::focus_state) ? " on" : " off") +
                       (look ? " primary" : ""));
    });
    settle();
    ASSERT_TRUE(input->focus());
    settle();
    EXPECT_EQ(uikit::computed_property(*input->get_base(), PropertyId::border_top_color).colour, themed(theme::color::Primary));
    input->blur();
    EXPECT_EQ(seen, (std::vector<std::string>{"focus off", "blur on primary"}));
    EXPECT_FALSE(input->is_style_enabled(vorezadi::focus_state));
}

// --- Scroll container --------------------------------------------------------------------------

TEST_F(UiFormWidgets, ScrollContainersScrollAlongTheirOneAxis) {
    const struct {
        uint32_t direction;
        bool x, y;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {7, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        auto* box = create_element<ScrollContainer>(root, static_cast<ScrollDirection>(c.direction));
        EXPECT_EQ(local(box, PropertyId::overflow_x) != nullptr, c.x);
        EXPECT_EQ(local(box, PropertyId::max_width) != nullptr, c.x);
        EXPECT_EQ(local(box, PropertyId::overflow_y) != nullptr, c.y);
        EXPECT_EQ(local(box, PropertyId::max_height) != nullptr, c.y);
        if (c.x) {
            EXPECT_EQ(local(box, PropertyId::overflow_x)->keyword, 2); // auto
        }
        if (c.y) {
            EXPECT_EQ(local(box, PropertyId::overflow_y)->keyword, 2);
            EXPECT_EQ(local(box, PropertyId::max_height)->unit, uikit::Unit::percent);
            EXPECT_EQ(local(box, PropertyId::max_height)->number, 100.0f);
        }
        EXPECT_EQ(local(box, PropertyId::flex_grow)->number, 1.0f);
        EXPECT_EQ(local(box, PropertyId::height)->unit, uikit::Unit::percent);
        EXPECT_EQ(box->get_type_name(), "ScrollContainer");
    }
}

} // namespace form_widgets_test

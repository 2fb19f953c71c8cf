// The value and switch widgets (clickable, slider, toggle and icon toggle) in a UI context over an
// engine document, driven through the engine context's pointer input and the UI clock: snapping,
// range, formats, steps, pointer and drag input, the focus pulse, and the toggle's floater slide
// and state colours.

#include "ui_context_world.hpp"

#include <vorezadi/clickable.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/slider.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/toggle.hpp>
#include <vorezadi/ui_clock.hpp>

#include <uikit/input.hpp>
#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace uikit {
void PrintTo(const Colour& c, std::ostream* out); // with the pulse colour tests
} // namespace uikit

namespace slider_toggle_test {

using uikit::Property;
using uikit::PropertyId;
using vorezadi::Clickable;
using vorezadi::Color;
using vorezadi::DragPhase;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::IconToggle;
using vorezadi::NavDirection;
using vorezadi::Slider;
using vorezadi::SliderType;
using vorezadi::Toggle;
using vorezadi::ToggleSize;
using vorezadi::create_element;
namespace theme = vorezadi::theme;
using namespace std::chrono_literals;

const Property* local(const Element* element, PropertyId id) {
    return uikit::local_property(*element->get_base(), id);
}

// The element's own length in the unit; NaN (failing every comparison) when it has none in it.
float length(const Element* element, PropertyId id, uikit::Unit unit) {
    const Property* p = local(element, id);
    if (p == nullptr || p->unit != unit) {
        ADD_FAILURE() << "no length " << int(id) << " in unit " << int(unit);
        return std::numeric_limits<float>::quiet_NaN();
    }
    return p->number;
}

float circle_percent(const Slider* slider) {
    return length(slider->get_circle(), PropertyId::left, uikit::Unit::percent);
}

float floater_dp(const Toggle* toggle) { return length(toggle->get_floater(), PropertyId::left, uikit::Unit::dp); }

Color colour(const Element* element, PropertyId id) {
    const Property* p = local(element, id);
    if (p == nullptr || p->unit != uikit::Unit::colour) {
        ADD_FAILURE() << "no colour " << int(id);
        return {};
    }
    return p->colour;
}

Color themed(theme::color which, int alpha = -1) {
    Color c = theme::get_theme_color(which);
    if (alpha >= 0) {
        c.a = static_cast<uint8_t>(alpha);
    }
    return c;
}

using vorezadi_test::shown_text;

Event navigate(NavDirection direction) { return {EventType::Navigate, vorezadi::EventNavigate{direction}}; }

std::atomic<std::chrono::nanoseconds::rep> now_ns{0};
std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns.load()); }

class UiSliderToggle : public vorezadi_test::UiDocumentTest<UiSliderToggle> {
protected:
    void SetUp() override {
        UiDocumentTest::SetUp();
        now_ns = std::chrono::nanoseconds(10s).count();
        vorezadi::clock::set_source(test_clock);
    }
    void TearDown() override {
        vorezadi::clock::set_source(nullptr);
        UiDocumentTest::TearDown();
    }
    // A slider 400 px wide with its value-changed calls recorded, laid out.
    Slider* slider(double min, double max, double step, double value) {
        Slider* s = create_element<Slider>(root, SliderType::Integer);
        s->set_width(400.0f, Unit::Px);
        s->set_min_value(min);
        s->set_max_value(max);
        s->set_step_value(step);
        s->set_value(value);
        s->add_value_changed_callback([this](double v) { changes.push_back(v); });
        settle();
        return s;
    }
    // Pointer x at the fraction of the bar container's width.
    static float bar_x(const Slider* s, float fraction) {
        const Clickable* bar = s->get_bar_container();
        return bar->get_absolute_left() + bar->get_client_width() * fraction;
    }
    static float bar_y(const Slider* s) {
        const Clickable* bar = s->get_bar();
        return bar->get_absolute_top() + 1.0f;
    }
    void move_to(float x, float y) { world->context->process_mouse_move(int(x), int(y), 0); }
    void down(int button = uikit::mouse_button_left) { world->context->process_mouse_button_down(button, 0); }
    void up(int button = uikit::mouse_button_left) { world->context->process_mouse_button_up(button, 0); }
    void click_at(float x, float y) {
        move_to(x, y);
        down();
        up();
    }
    void click(const Element* e) {
        click_at(e->get_absolute_left() + e->get_client_width() / 2, e->get_absolute_top() + e->get_client_height() / 2);
    }
    void advance(std::chrono::nanoseconds by) {
        now_ns += by.count();
        context.process_updates();
    }

    using Unit = vorezadi::Unit;
    std::vector<double> changes;
};

// --- Slider ----------------------------------------------------------------------------------

TEST_F(UiSliderToggle, SliderSnapsToTheStepAndStoresValuesOutsideTheRange) {
    const struct {
        double step, given, stored;
        float circle;
    } cases[] = {
        {0.5, 0.74, 0.5, 0.5f},   {0.5, 0.75, 1.0, 1.0f},  {0.0, 0.74, 0.74, 0.74f},
        {0.0, 150.0, 150.0, 100.0f}, {0.0, -20.0, -20.0, 0.0f}, {10.0, 44.0, 40.0, 40.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " given " << c.given);
        Slider* s = slider(0, 100, c.step, 50);
        s->set_value(c.given);
        EXPECT_EQ(s->get_value(), c.stored);
        EXPECT_NEAR(circle_percent(s), c.circle, 1e-4);
        EXPECT_TRUE(changes.empty()) << "set_value is silent";
        context.process_updates();
        EXPECT_EQ(shown_text(s->get_value_label()), std::to_string(int(c.stored)));
    }
}

TEST_F(UiSliderToggle, SliderSetValueWithTheCurrentValueDoesNothingEvenAfterARangeChange) {
    Slider* s = slider(0, 100, 0, 50);
    ASSERT_FLOAT_EQ(circle_percent(s), 50.0f);
    s->set_max_value(200);
    s->set_value(50);
    EXPECT_FLOAT_EQ(circle_percent(s), 50.0f) << "the circle moves only when the value changes";
    s->set_value(100);
    EXPECT_FLOAT_EQ(circle_percent(s), 50.0f);
    EXPECT_EQ(s->get_max_value(), 200);
}

TEST_F(UiSliderToggle, SliderTextFormats) {
    const struct {
        SliderType type;
        double value;
        int precision;
        std::string text;
    } cases[] = {
        {SliderType::Percent, 99.9, 0, "99%"},       {SliderType::Integer, -2.7, 0, "-2"},
        {SliderType::Decimal, 1.0, 2, "1.00"},       {static_cast<SliderType>(7), 3.9, 0, "3"},
        {SliderType::Decimal, 1.0, 40, "1." + std::string(29, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vorezadi::format_slider_value(c.type, c.value, c.precision), c.text);
        Slider* s = create_element<Slider>(root, c.type);
        s->set_precision(c.precision);
        s->set_value(c.value);
        context.process_updates();
        EXPECT_EQ(shown_text(s->get_value_label()), c.text);
    }
    EXPECT_EQ(vorezadi::format_slider_value(SliderType::Decimal, 1.0, 40).size(), 31u);
}

TEST_F(UiSliderToggle, SliderStepsStayInTheRangeAndReportOnlyChanges) {
    const struct {
        double min, max, step, value;
        NavDirection direction;
        double expected;
    } cases[] = {
        {0, 100, 30, 90, NavDirection::Right, 90},  {0, 100, 10, 100, NavDirection::Right, 100},
        {0, 100, 10, 0, NavDirection::Left, 0},     {0, 100, 40, 80, NavDirection::Right, 100},
        {0, 100, 10, 50, NavDirection::Left, 40},   {0, 100, 0, 50, NavDirection::Right, 50},
        {0, 100, 10, 50, NavDirection::Up, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " from " << c.value << " dir " << int(c.direction));
        changes.clear();
        Slider* s = slider(c.min, c.max, c.step, c.value);
        s->handle_event(navigate(c.direction));
        EXPECT_EQ(s->get_value(), c.expected);
        EXPECT_EQ(changes, c.expected != c.value ? std::vector<double>{c.expected} : std::vector<double>{});
    }
}

TEST_F(UiSliderToggle, SliderPointerBeyondTheBarGivesTheEndsWithinTheRange) {
    const struct {
        double step;
        float fraction;
        double expected;
    } cases[] = {{0, -0.2f, 0}, {0, 1.2f, 100}, {40, 1.2f, 100}, {40, -0.2f, 0}, {0, 0.25f, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " at " << c.fraction);
        changes.clear();
        Slider* s = slider(0, 100, c.step, 50);
        // Pressed on the bar, then dragged to the fraction.
        move_to(bar_x(s, 0.5f), bar_y(s));
        down();
        move_to(bar_x(s, c.fraction), bar_y(s));
        up();
        EXPECT_NEAR(s->get_value(), c.expected, 0.5);
        root->remove_child(s->get_resource_id(), true);
        settle();
    }
}

TEST_F(UiSliderToggle, SliderPressOnTheCircleChangesTheValueOnceAndDragsReportEachChange) {
    Slider* s = slider(0, 100, 1, 20);
    const Clickable* circle = s->get_circle();
    const float y = circle->get_absolute_top() + circle->get_client_height() / 2;
    const float x = circle->get_absolute_left() + circle->get_client_width() / 2 + 2;
    move_to(x, y);
    down();
    ASSERT_EQ(changes.size(), 1u) << "the press reaches circle, bar and container, one change";
    const double pressed_at = changes.back();
    EXPECT_NEAR(pressed_at, 20, 1.5);
    for (float f : {0.4f, 0.6f, 0.6f, 0.8f}) {
        move_to(bar_x(s, f), y);
    }
    up();
    ASSERT_GE(changes.size(), 4u);
    EXPECT_NEAR(changes.back(), 80, 1);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_NE(changes[i], changes[i - 1]) << "a callback only for a changed value";
    }
    EXPECT_EQ(s->get_value(), changes.back());
}

TEST_F(UiSliderToggle, SliderWithAnEmptyRangeSitsAtItsStart) {
    Slider* s = slider(5, 5, 0, 5);
    s->set_value(9);
    EXPECT_FLOAT_EQ(circle_percent(s), 0.0f);
    move_to(bar_x(s, 0.7f), bar_y(s));
    down();
    up();
    EXPECT_EQ(s->get_value(), 5);
}

TEST_F(UiSliderToggle, DisabledSliderIgnoresThePointerAndShowsAGreyCircle) {
    Slider* s = slider(0, 100, 0, 50);
    s->set_enabled(false);
    context.process_updates();
    EXPECT_EQ(colour(s->get_circle(), PropertyId::background_color), themed(theme::color::BW25));
    move_to(bar_x(s, 0.9f), bar_y(s));
    down();
    move_to(bar_x(s, 0.1f), bar_y(s));
    up();
    EXPECT_EQ(s->get_value(), 50);
    EXPECT_TRUE(changes.empty());
    s->set_enabled(true);
    EXPECT_EQ(colour(s->get_circle(), PropertyId::background_color), themed(theme::color::TextDim));
}

TEST_F(UiSliderToggle, SliderIsOneTabStopBeforeAndAfterADisableAndEnable) {
    Slider* s = slider(0, 100, 10, 50);
    const Element* parts[] = {s->get_bar_container(), s->get_bar(), s->get_circle()};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(s->is_focusable(), 1);
        for (const Element* part : parts) {
            EXPECT_NE(part->is_focusable(), 1) << part->get_id();
        }
        s->set_enabled(false);
        s->set_enabled(true);
        settle();
    }
}

TEST_F(UiSliderToggle, SliderCirclePulsesOnTheUiClockWhileFocused) {
    Slider* s = slider(0, 100, 0, 50);
    std::vector<bool> focus_calls;
    s->set_focus_callback([&](bool f) { focus_calls.push_back(f); });
    now_ns = std::chrono::nanoseconds(9750ms).count();
    ASSERT_TRUE(s->focus());
    for (auto at : {0ms, 375ms, 750ms}) {
        SCOPED_TRACE(at.count());
        now_ns = std::chrono::nanoseconds(9750ms + at).count();
        context.process_updates();
        EXPECT_EQ(colour(s->get_circle(), PropertyId::background_color), vorezadi::get_pulse_color(750));
    }
    EXPECT_EQ(colour(s->get_circle(), PropertyId::background_color), themed(theme::color::SecondaryL));
    s->blur();
    context.process_updates();
    EXPECT_EQ(colour(s->get_circle(), PropertyId::background_color), themed(theme::color::TextDim));
    EXPECT_EQ(focus_calls, (std::vector<bool>{true, false}));
}

TEST_F(UiSliderToggle, SliderTakesEachInputValueAlternativeSilently) {
    const struct {
        vorezadi::ElementValue input;
        double expected;
    } cases[] = {{uint32_t{7}, 7}, {2.5f, 2.5}, {-3.25, -3.25}, {std::monostate{}, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.index());
        Slider* s = slider(0, 100, 0, 50);
        s->set_input_value(c.input);
        EXPECT_EQ(s->get_value(), c.expected);
        EXPECT_EQ(std::get<double>(s->get_element_value()), c.expected);
    }
    EXPECT_TRUE(changes.empty());
}

// --- Clickable -------------------------------------------------------------------------------

TEST_F(UiSliderToggle, ClickablePressesForTheLeftButtonAndDragsOnlyWhenDraggable) {
    for (bool draggable : {false, true}) {
        SCOPED_TRACE(draggable);
        Clickable* c = create_element<Clickable>(root, draggable);
        c->set_width(200.0f, Unit::Px);
        c->set_height(50.0f, Unit::Px);
        std::vector<std::string> seen;
        c->add_pressed_callback([&](float, float) { seen.push_back("press"); });
        c->add_clicked_callback([&](float, float) { seen.push_back("click"); });
        c->add_dragged_callback([&](float, float, DragPhase p) { seen.push_back("drag" + std::to_string(int(p))); });
        settle();
        const float x = c->get_absolute_left() + 20, y = c->get_absolute_top() + 20;
        move_to(x, y);
        down(uikit::mouse_button_right);
        up(uikit::mouse_button_right);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "press"), 0) << "no press for the right button";
        seen.clear();
        down();
        move_to(x + 10, y);
        move_to(x + 20, y);
        up();
        const std::vector<std::string> expected =
            draggable ? std::vector<std::string>{"press", "drag1", "drag2", "drag2", "drag3"}
                      : std::vector<std::string>{"press", "click"};
        EXPECT_EQ(seen, expected);
        seen.clear();
        c->set_enabled(false);
        down();
        move_to(x + 40, y);
        up();
        click_at(x, y);
        EXPECT_TRUE(seen.empty()) << "a disabled clickable ignores everything";
        root->remove_child(c->get_resource_id(), true);
        settle();
    }
}

TEST_F(UiSliderToggle, EmptyCallbacksAreRefused) {
    Clickable* c = create_element<Clickable>(root, true);
    Slider* s = create_element<Slider>(root, SliderType::Decimal);
    Toggle* t = create_element<Toggle>(root, ToggleSize::Medium);
    EXPECT_THROW(c->add_clicked_callback({}), std::invalid_argument);
    EXPECT_THROW(c->add_pressed_callback({}), std::invalid_argument);
    EXPECT_THROW(c->add_dragged_callback({}), std::invalid_argument);
    EXPECT_THROW(s->add_value_changed_callback({}), std::invalid_argument);
    EXPECT_THROW(t->add_checked_callback({}), std::invalid_argument);
}

// --- Toggle ----------------------------------------------------------------------------------

TEST_F(UiSliderToggle, ToggleRestsAtItsSizesEnds) {
    const struct {
        ToggleSize size;
        float unchecked, checked;
    } cases[] = {{ToggleSize::Medium, 6, 34}, {ToggleSize::Large, 8, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.size));
        Toggle* t = create_element<Toggle>(root, c.size);
        EXPECT_FLOAT_EQ(floater_dp(t), c.unchecked);
        std::vector<bool> calls;
        t->add_checked_callback([&](bool v) { calls.push_back(v); });
        t->set_checked(true);
        EXPECT_FLOAT_EQ(floater_dp(t), c.checked) << "set_checked jumps";
        t->set_checked(true);
        EXPECT_TRUE(calls.empty()) << "set_checked is silent";
        EXPECT_TRUE(t->is_checked());
    }
}

TEST_F(UiSliderToggle, ToggleClickRunsCallbacksAtOnceAndSlidesOnTheClock) {
    Toggle* t = create_element<Toggle>(root, ToggleSize::Medium);
    std::vector<bool> calls;
    t->add_checked_callback([&](bool v) { calls.push_back(v); });
    settle();
    click(t);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_FLOAT_EQ(floater_dp(t), 6) << "the floater starts from where it is";
    advance(10ms);
    EXPECT_NEAR(floater_dp(t), 6 + 7.4f, 1e-3);
    advance(10ms);
    EXPECT_NEAR(floater_dp(t), 6 + 14.8f, 1e-3);
    // A second click turns it around mid-slide.
    click(t);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    advance(10ms);
    EXPECT_NEAR(floater_dp(t), 6 + 7.4f, 1e-3);
    // A clock going back counts as no time.
    now_ns -= std::chrono::nanoseconds(5ms).count();
    context.process_updates();
    EXPECT_NEAR(floater_dp(t), 6 + 7.4f, 1e-3);
    advance(100ms);
    EXPECT_FLOAT_EQ(floater_dp(t), 6);
    // 28 dp take about 38 ms: not there at 37 ms, there at 38 ms.
    click(t);
    advance(37ms);
    EXPECT_LT(floater_dp(t), 34);
    advance(1ms);
    EXPECT_FLOAT_EQ(floater_dp(t), 34);
}

TEST_F(UiSliderToggle, DisabledToggleIgnoresClicksAndDimsItsFloater) {
    Toggle* t = create_element<Toggle>(root, ToggleSize::Medium);
    settle();
    t->set_enabled(false);
    click(t);
    EXPECT_FALSE(t->is_checked());
    EXPECT_EQ(colour(t->get_floater(), PropertyId::background_color), themed(theme::color::TextDim, 128));
    t->set_checked(true);
    EXPECT_EQ(colour(t->get_floater(), PropertyId::background_color), themed(theme::color::PrimaryD, 128));
}

TEST_F(UiSliderToggle, ToggleColoursPerState) {
    using theme::color;
    const struct {
        bool icon, checked, hover;
        color track_border, track_background, floater;
    } cases[] = {
        {false, false, false, color::BW50, color::Transparent, color::TextDim},
        {false, false, true, color::BW50, color::WhiteA5, color::TextDim},
        {false, true, false, color::Primary, color::Transparent, color::Primary},
        {false, true, true, color::Primary, color::PrimaryA30, color::Primary},
        {true, false, false, color::Secondary, color::Transparent, color::Secondary},
        {true, false, true, color::Secondary, color::SecondaryA30, color::Secondary},
        {true, true, true, color::Primary, color::PrimaryA30, color::Primary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.icon << c.checked << c.hover);
        Toggle* t = c.icon ? create_element<IconToggle>(root, std::string("icons/Cont.svg"),
                                                        std::string("icons/Keyboard.svg"), ToggleSize::Medium)
                           : create_element<Toggle>(root, ToggleSize::Medium);
        t->set_checked(c.checked);
        t->handle_event({EventType::Hover, vorezadi::EventHover{c.hover}});
        EXPECT_EQ(colour(t, PropertyId::border_top_color), themed(c.track_border));
        EXPECT_EQ(colour(t, PropertyId::background_color), themed(c.track_background));
        EXPECT_EQ(colour(t->get_inner_border(), PropertyId::border_top_color), themed(c.track_border));
        EXPECT_EQ(colour(t->get_floater(), PropertyId::background_color), themed(c.floater));
    }
}

TEST_F(UiSliderToggle, IconToggleSwapsItsIconOpacitiesOnEachChange) {
    auto* t = create_element<IconToggle>(root, std::string("icons/Cont.svg"), std::string("icons/Keyboard.svg"),
                                         ToggleSize::Large);
    settle();
    const auto opacities = [&] {
        return std::vector<float>{local(t->get_unchecked_icon(), PropertyId::opacity)->number,
                                  local(t->get_checked_icon(), PropertyId::opacity)->number};
    };
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 0.5f}));
    click(t);
    EXPECT_EQ(opacities(), (std::vector<float>{0.5f, 1.0f}));
    t->set_checked(false);
    EXPECT_EQ(opacities(), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_FLOAT_EQ(length(t->get_unchecked_icon(), PropertyId::width, uikit::Unit::dp), 40);
    EXPECT_FLOAT_EQ(length(t->get_unchecked_icon(), PropertyId::left, uikit::Unit::dp), 16);
    EXPECT_FLOAT_EQ(length(t->get_checked_icon(), PropertyId::right, uikit::Unit::dp), 16);
}

} // namespace slider_toggle_test

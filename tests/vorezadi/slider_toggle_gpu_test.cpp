// Sliders and toggles drawn by the per-frame driver on the UI frame fixture: sliders at 0 %, 50 %
// and 100 % and a disabled one, medium and large toggles at rest in both states, and an icon
// toggle in both states. Places follow the widgets' geometry; colours are the widgets' themes.

#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include <vorezadi/container.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/slider.hpp>
#include <vorezadi/toggle.hpp>

namespace ui_frame_gpu_test {

namespace {

using vorezadi::ToggleSize;
using vorezadi::create_element;

// Within two steps per channel: the track's opacity rounds once more than a plain composite.
testing::AssertionResult pixel_near(const dwg::test::Image& image, int x, int y, const Color& expected) {
    const uint8_t* got = image.pixel(x, y);
    const int want[3] = {expected.r, expected.g, expected.b};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c]) > 2) {
            return testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << int(got[0]) << ", "
                                               << int(got[1]) << ", " << int(got[2]) << "), expected (" << want[0]
                                               << ", " << want[1] << ", " << want[2] << ")";
        }
    }
    return testing::AssertionSuccess();
}

// The colour drawn inside a toggle's track, whose opacity is 0.9.
Color in_track(theme::color which) {
    Color c = theme::get_theme_color(which);
    c.a = static_cast<uint8_t>(std::lround(c.a * 0.9));
    return composite(c, background);
}

int brightest(const dwg::test::Image& image, const Rect& box) {
    int best = 0;
    for (int y = int(box.top) + 1; y < int(box.top + box.height) - 1; ++y) {
        for (int x = int(box.left) + 1; x < int(box.left + box.width) - 1; ++x) {
            const uint8_t* p = image.pixel(x, y);
            best = std::max(best, std::min({int(p[0]), int(p[1]), int(p[2])}));
        }
    }
    return best;
}

} // namespace

TEST_F(UiFrameGpu, SlidersAndTogglesDrawTheirKnobsAtTheirPlacesInTheirColours) {
    const ContextId id = vorezadi::create_context();
    id.open();
    Element* root = id.get_root_element();
    const auto wrapper = [&](const char* name, int left, int top, int width, int height) {
        auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                        vorezadi::JustifyContent::FlexStart, 0u);
        place(*box, {name, left, top, width, height, theme::color::Text, -1});
        return box;
    };
    struct SliderCase {
        double value;
        bool enabled;
        float fraction;
        theme::color circle;
    };
    const SliderCase slider_cases[] = {{0, true, 0.0f, theme::color::TextDim},
                                       {50, true, 0.5f, theme::color::TextDim},
                                       {100, true, 1.0f, theme::color::TextDim},
                                       {25, false, 0.25f, theme::color::BW25}};
    std::vector<vorezadi::Slider*> sliders;
    int row = 0;
    for (const SliderCase& c : slider_cases) {
        auto* s = create_element<vorezadi::Slider>(wrapper("wslider", 40, 40 + 60 * row++, 500, 40),
                                                   vorezadi::SliderType::Percent);
        s->set_value(c.value);
        s->set_enabled(c.enabled);
        sliders.push_back(s);
    }
    struct ToggleCase {
        ToggleSize size;
        bool checked;
        float rest;
        theme::color floater;
    };
    const ToggleCase toggle_cases[] = {{ToggleSize::Medium, false, 6, theme::color::TextDim},
                                       {ToggleSize::Medium, true, 34, theme::color::Primary},
                                       {ToggleSize::Large, false, 8, theme::color::TextDim},
                                       {ToggleSize::Large, true, 80, theme::color::Primary}};
    std::vector<vorezadi::Toggle*> toggles;
    row = 0;
    for (const ToggleCase& c : toggle_cases) {
        auto* t = create_element<vorezadi::Toggle>(wrapper("wtoggle", 700, 40 + 100 * row++, 200, 80), c.size);
        t->set_checked(c.checked);
        toggles.push_back(t);
    }
    std::vector<vorezadi::IconToggle*> icon_toggles;
    for (bool checked : {false, true}) {
        auto* t = create_element<vorezadi::IconToggle>(wrapper("wicon", 1000, 40 + 100 * int(checked), 200, 80),
                                                      std::string("icons/Cont.svg"), std::string("icons/Keyboard.svg"),
                                                      ToggleSize::Large);
        t->set_checked(checked);
        icon_toggles.push_back(t);
    }
    id.close();
    vorezadi::show_context(id, "");
    present(); // laid out
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    for (std::size_t i = 0; i < sliders.size(); ++i) {
        SCOPED_TRACE(i);
        const Rect bar = border_box(sliders[i]->get_bar());
        EXPECT_NEAR(bar.height, 2.0f, 0.01f);
        // The circle: 16 dp, centred on the bar's point at the value's fraction. Its −7 dp top
        // margin collapses with the bar's 8 dp one (the bar has no border or padding), so the two
        // share their top edge, 1 dp into the bar container.
        const Rect circle = border_box(sliders[i]->get_circle());
        EXPECT_NEAR(circle.width, 16.0f, 0.01f);
        EXPECT_NEAR(circle.left + 8, bar.left + bar.width * slider_cases[i].fraction, 0.5f);
        EXPECT_NEAR(circle.top, bar.top, 0.5f);
        EXPECT_NEAR(bar.top, border_box(sliders[i]->get_bar_container()).top + 1, 0.5f);
        const int cx = int(bar.left + bar.width * slider_cases[i].fraction);
        const Color knob = composite(with_alpha(slider_cases[i].circle, -1), background);
        EXPECT_TRUE(pixel_near(actual, cx, int(bar.top) + 5, knob));
        EXPECT_TRUE(pixel_near(actual, cx, int(bar.top) + 11, knob));
        EXPECT_TRUE(pixel_near(actual, cx, int(bar.top) + 20, background));
    }
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        SCOPED_TRACE(i);
        const vorezadi::ToggleSizing& s = vorezadi::toggle_sizing(toggle_cases[i].size);
        const Rect track = border_box(toggles[i]);
        EXPECT_NEAR(track.width, s.track_width, 0.01f);
        const Rect floater = border_box(toggles[i]->get_floater());
        EXPECT_NEAR(floater.left - track.left, toggle_cases[i].rest, 0.5f);
        const int cy = int(track.top + track.height / 2);
        EXPECT_TRUE(pixel_near(actual, int(track.left + toggle_cases[i].rest + s.floater_width / 2), cy,
                               in_track(toggle_cases[i].floater)));
        // The other end of the track is empty: the page shows through.
        const float other = toggle_cases[i].checked ? s.inset : s.track_width - s.inset - s.floater_width;
        EXPECT_TRUE(pixel_near(actual, int(track.left + other + s.floater_width / 2), cy, background));
        // The inner border, inside the track's edge, in the state's main colour.
        const Rect inner = border_box(toggles[i]->get_inner_border());
        const theme::color main = toggle_cases[i].checked ? theme::color::Primary : theme::color::BW50;
        const Color edge = composite(with_alpha(main, int(std::lround(theme::get_theme_color(main).a * 0.9))), background);
        EXPECT_TRUE(pixel_near(actual, int(inner.left + inner.width / 2), int(inner.top), edge)) << inner.top;
    }
    // Icon toggles: the icon of the current state at full opacity reaches near white; the other,
    // at half, never does.
    for (std::size_t i = 0; i < icon_toggles.size(); ++i) {
        SCOPED_TRACE(i);
        const bool checked = i == 1;
        const Rect on = border_box(checked ? icon_toggles[i]->get_checked_icon() : icon_toggles[i]->get_unchecked_icon());
        const Rect off = border_box(checked ? icon_toggles[i]->get_unchecked_icon() : icon_toggles[i]->get_checked_icon());
        EXPECT_NEAR(on.width, 40.0f, 0.01f);
        EXPECT_GE(brightest(actual, on), 215);
        EXPECT_LT(brightest(actual, off), 190);
        EXPECT_GT(brightest(actual, off), background.b + 10) << "the dim icon is drawn";
    }

    vorezadi::hide_context(id);
}

} // namespace ui_frame_gpu_test

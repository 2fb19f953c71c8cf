// The form widgets drawn by the per-frame driver on the UI frame fixture: a radio group with its
// second option checked, a closed select, an open one whose list lies over the content below it
// with its caret turned, a password field holding two characters and a vertical scroll container
// scrolled halfway. Their boxes are Chromium's for the same tree; the colours are the widgets'.

#include "ui_frame_fixture.hpp"

#include <vorezadi/container.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/radio.hpp>
#include <vorezadi/select.hpp>
#include <vorezadi/text_input.hpp>

#include <uikit/controls.hpp>
#include <uikit/event.hpp>
#include <uikit/layout.hpp>
#include <uikit/scroll.hpp>

#include <numbers>

namespace ui_frame_gpu_test {

namespace {

using vorezadi::create_element;

testing::AssertionResult near_colour(const dwg::test::Image& image, int x, int y, const vorezadi::Color& expected) {
    const uint8_t* got = image.pixel(x, y);
    for (int c = 0; c < 3; ++c) {
        const int want = c == 0 ? expected.r : c == 1 ? expected.g : expected.b;
        if (std::abs(got[c] - want) > 1) {
            return testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << int(got[0]) << ", "
                                               << int(got[1]) << ", " << int(got[2]) << "), expected ("
                                               << int(expected.r) << ", " << int(expected.g) << ", "
                                               << int(expected.b) << ")";
        }
    }
    return testing::AssertionSuccess();
}

vorezadi::Color over_page(theme::color which, int alpha = -1) {
    vorezadi::Color top = theme::get_theme_color(which);
    if (alpha >= 0) {
        top.a = static_cast<uint8_t>(alpha);
    }
    return {over(top.r, background.r, top.a), over(top.g, background.g, top.a), over(top.b, background.b, top.a), 255};
}

struct Frame {
    float left, top, width, height;
};
Frame frame_of(const uikit::Element& element) {
    const uikit::Vector2f size = uikit::box_size(element, uikit::BoxArea::border);
    return {uikit::absolute_left(element), uikit::absolute_top(element), size.x, size.y};
}

} // namespace

TEST_F(UiFrameGpu, FormWidgetsMatchChromiumsBoxesAndTheirColours) {
    const ContextId id = vorezadi::create_context();
    id.open();
    Element* root = id.get_root_element();
    const auto wrapper = [&](const char* name, int left, int top, int width, int height) {
        auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                        vorezadi::JustifyContent::FlexStart, 0u);
        place(*box, {name, left, top, width, height, theme::color::Text, -1});
        box->set_color(theme::color::Text);
        return box;
    };
    auto* radio = create_element<vorezadi::Radio>(wrapper("wradio", 40, 40, 600, 60));
    radio->set_id("radio");
    // Upper-case-invariant texts, which the test font Chromium measures with covers.
    for (const char* text : {"10", "20", "300"}) {
        radio->add_option(text);
    }
    radio->set_index(1);
    const std::vector<vorezadi::SelectOption> entries{{"Default", "0"}, {"USB", "1"}};
    auto* closed = create_element<vorezadi::Select>(wrapper("wclosed", 40, 140, 400, 60), entries, std::string("1"));
    closed->set_id("closed");
    auto* open = create_element<vorezadi::Select>(wrapper("wopen", 500, 140, 400, 60), entries, std::string("0"));
    open->set_id("open");
    auto* below = wrapper("below", 500, 210, 400, 200);
    below->set_background_color(theme::color::Danger);
    auto* password = create_element<vorezadi::TextInput>(wrapper("winput", 40, 460, 300, 60), false);
    password->set_id("password");
    password->set_text("ab");
    auto* scroll = create_element<vorezadi::ScrollContainer>(wrapper("wscroll", 1000, 40, 300, 200),
                                                             vorezadi::ScrollDirection::Vertical);
    scroll->set_id("scroll");
    auto* top_half = create_element<vorezadi::Container>(scroll, vorezadi::FlexDirection::Column,
                                                         vorezadi::JustifyContent::FlexStart, 0u);
    top_half->set_id("tophalf");
    top_half->set_flex_shrink(0.0f);
    top_half->set_height(200.0f, Unit::Dp);
    top_half->set_background_color(theme::color::Primary);
    auto* bottom_half = create_element<vorezadi::Container>(scroll, vorezadi::FlexDirection::Column,
                                                            vorezadi::JustifyContent::FlexStart, 0u);
    bottom_half->set_id("bottomhalf");
    bottom_half->set_flex_shrink(0.0f);
    bottom_half->set_height(200.0f, Unit::Dp);
    bottom_half->set_background_color(theme::color::Success);
    id.close();
    vorezadi::show_context(id, "");
    present(); // laid out
    uikit::dispatch_event(*open->get_base(), "click");
    ASSERT_TRUE(uikit::is_select_open(*open->get_base()));
    uikit::Element& scroll_base = *scroll->get_base();
    uikit::set_scroll_top(scroll_base, (uikit::scroll_height(scroll_base) - uikit::client_height(scroll_base)) / 2);
    present(); // the caret turns at the next frame's updates
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    // Boxes: the tree dumped is the checked-in Chromium case, and each element's border box is the
    // one Chromium gave it (the scrolled content moved up by the scroll).
    const std::string cases = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_cases.txt";
    EXPECT_EQ(html_of_children(*id.get_document()), case_markup(cases, "form widgets"))
        << "the form widgets' tree changed: update " << cases << " and regenerate its values";
    const std::map<std::string, ChromiumRect> chromium =
        chromium_rects(std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_values.txt", "form widgets");
    ASSERT_GE(chromium.size(), 20u);
    const float scrolled = uikit::scroll_top(scroll_base);
    EXPECT_NEAR(scrolled, 100.0f, 0.5f);
    for (const auto& [name, want] : chromium) {
        SCOPED_TRACE(name);
        const uikit::Element* element = id.get_document()->element_by_id(name);
        ASSERT_NE(element, nullptr);
        const Frame got = frame_of(*element);
        // Chromium's boxes include transforms: the carets are moved up by half their height.
        const bool caret = element == open->get_caret()->get_base() || element == closed->get_caret()->get_base();
        const double shift = name == "tophalf" || name == "bottomhalf" ? scrolled : caret ? -want.height / 2 : 0.0;
        // Chromium draws the 1.1 dp borders one pixel wide, so boxes sized by their borders differ
        // by up to 0.22 pixels.
        constexpr double border_snap = 0.25;
        EXPECT_NEAR(got.top, want.y - shift, border_snap);
        EXPECT_NEAR(got.height, want.height, border_snap);
        // The radio options' bold text is measured with another face than Chromium's test font:
        // their widths, and so the places along the row, differ.
        if (name.starts_with("LabelRadioOption-")) {
            continue;
        }
        EXPECT_NEAR(got.left, want.x, border_snap);
        EXPECT_NEAR(got.width, want.width, border_snap);
    }

    // The radio group: only the checked option's underline shows.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Frame option = frame_of(*radio->get_options()[i]->get_base());
        const vorezadi::Color underline = i == 1 ? over_page(theme::color::Text) : background;
        EXPECT_TRUE(near_colour(actual, int(option.left + option.width / 2), int(option.top + option.height - 1), underline));
    }
    // The closed select shows its choice inside its border.
    const Frame closed_box = frame_of(*closed->get_base());
    EXPECT_TRUE(near_colour(actual, int(closed_box.left + closed_box.width / 2), int(closed_box.top),
                            over_page(theme::color::ElevatedBorder)));
    EXPECT_EQ(closed->get_selected_index(), 1);
    // The open one: its list lies over the box below it, and its caret is turned.
    const uikit::Element* list = nullptr;
    for (int i = 0; i < open->get_base()->child_count(true); ++i) {
        if (open->get_base()->child(i)->tag() == vorezadi::select_element_selectbox) {
            list = open->get_base()->child(i);
        }
    }
    ASSERT_NE(list, nullptr);
    const Frame list_box = frame_of(*list);
    const Frame below_box = frame_of(*below->get_base());
    ASSERT_GT(list_box.top + list_box.height, below_box.top + 12);
    const vorezadi::Color danger = over_page(theme::color::Danger);
    const vorezadi::Color list_fill = theme::get_theme_color(theme::color::Background3);
    const vorezadi::Color on_danger{over(list_fill.r, danger.r, list_fill.a), over(list_fill.g, danger.g, list_fill.a),
                                    over(list_fill.b, danger.b, list_fill.a), 255};
    // Inside an entry's right padding, where only the list's fill lies over the box below.
    EXPECT_TRUE(near_colour(actual, int(list_box.left + list_box.width) - 6, int(below_box.top) + 10, on_danger));
    EXPECT_TRUE(near_colour(actual, int(below_box.left + below_box.width - 4), int(below_box.top + below_box.height - 4), danger));
    const auto* turn = open->get_caret()->get_existing_transform();
    ASSERT_NE(turn, nullptr);
    bool rotated = false;
    for (const uikit::TransformPrimitive& step : *turn) {
        rotated = rotated || (step.kind == uikit::TransformPrimitive::Kind::rotate &&
                              std::abs(step.x - std::numbers::pi_v<float>) < 1e-4f);
    }
    EXPECT_TRUE(rotated);
    // The password field shows two masks and draws something of them.
    EXPECT_EQ(uikit::shown_text(*password->get_base()), "**");
    const Frame field = frame_of(*password->get_base());
    int inked = 0;
    for (int y = int(field.top) + 3; y < int(field.top + field.height) - 3; ++y) {
        for (int x = int(field.left) + 3; x < int(field.left + field.width) - 3; ++x) {
            inked += near_colour(actual, x, y, background) ? 0 : 1;
        }
    }
    EXPECT_GT(inked, 10);
    // The scroll container, halfway down: the end of the top half, the start of the bottom half,
    // and nothing of its content below its box.
    const Frame scroll_box = frame_of(scroll_base);
    EXPECT_TRUE(near_colour(actual, int(scroll_box.left) + 20, int(scroll_box.top) + 10, over_page(theme::color::Primary)));
    EXPECT_TRUE(near_colour(actual, int(scroll_box.left) + 20, int(scroll_box.top) + 150, over_page(theme::color::Success)));
    EXPECT_TRUE(near_colour(actual, int(scroll_box.left) + 20, int(scroll_box.top + scroll_box.height) + 10, background));

    vorezadi::hide_context(id);
    vorezadi::destroy_context(id);
}

} // namespace ui_frame_gpu_test

// The prompt drawn by the per-frame driver on the UI frame fixture: the quit prompt over the
// coloured background, its boxes Chromium's for the same tree, the overlay and the box composited
// over the game, the box centred and no wider than 700 dp, the texts inked inside their boxes and
// the buttons in their styles; then a notification, which draws no footer.

#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/button_style.hpp>
#include <vorezadi/prompt.hpp>
#include <vorezadi/ui_clock.hpp>

#include <chrono>

#include <map>
#include <string>

namespace ui_frame_gpu_test {

namespace {

// A fixed point of the focus pulse, so the focused button's ring has one colour.
std::chrono::nanoseconds prompt_clock() { return CaseClock::epoch + std::chrono::seconds(10); }

const uikit::Element& prompt_part(const char* id) {
    vorezadi::UiStateLock lock;
    const uikit::Element* found = vorezadi::get_prompt_context().get_document()->element_by_id(id);
    if (found == nullptr) {
        throw std::runtime_error(std::string("no prompt part ") + id);
    }
    return *found;
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left - 0.01f && inner.top >= outer.top - 0.01f &&
           inner.left + inner.width <= outer.left + outer.width + 0.01f &&
           inner.top + inner.height <= outer.top + outer.height + 0.01f;
}

// The button's own fill, sampled inside its left padding halfway down.
Color button_fill(vorezadi::ButtonStyle style, bool focused, const Color& under) {
    const std::optional<vorezadi::ButtonColour> scheme = vorezadi::button_colour(style);
    const vorezadi::ButtonAlphas alphas = vorezadi::button_alphas(scheme->colour, scheme->flat);
    return composite(with_alpha(scheme->colour, focused ? alphas.hover_focus.background : alphas.normal.background),
                     under);
}

} // namespace

TEST_F(UiFrameGpu, TheQuitPromptAndANotificationOverTheGame) {
    vorezadi::clock::set_source(prompt_clock);
    vorezadi::open_quit_game_prompt();
    present(); // the texts arrive with the first frame's updates
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    const std::string cases = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_cases.txt";
    {
        vorezadi::UiStateLock lock;
        EXPECT_EQ(html_of_children(*vorezadi::get_prompt_context().get_document()), case_markup(cases, "quit prompt"))
            << "the prompt's tree changed: update " << cases << " and regenerate its values";
    }
    const std::map<std::string, ChromiumRect> chromium =
        chromium_rects(std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_values.txt", "quit prompt");
    const char* const parts[] = {"prompt-overlay", "prompt-box",    "prompt-header", "prompt-body",
                                 "prompt-footer",  "prompt-confirm", "prompt-cancel"};
    for (const char* id : parts) {
        SCOPED_TRACE(id);
        ASSERT_EQ(chromium.count(id), 1u);
        const ChromiumRect& want = chromium.at(id);
        // Chromium draws a 1.1 dp border 1 px wide, so each border laid out before an edge moves it
        // by 0.1 px there: three at most (the box's two and the footer's rule).
        constexpr double border_snap = 3 * 0.1 + 0.01;
        const Rect got = border_box(prompt_part(id));
        EXPECT_NEAR(got.left, want.x, border_snap);
        EXPECT_NEAR(got.top, want.y, border_snap);
        EXPECT_NEAR(got.width, want.width, border_snap);
        EXPECT_NEAR(got.height, want.height, border_snap);
    }

    const Rect box = border_box(prompt_part("prompt-box"));
    EXPECT_LE(box.width, 700.0f);
    EXPECT_NEAR(box.left + box.width / 2, frame_width / 2.0f, 0.5f);
    EXPECT_NEAR(box.top + box.height / 2, frame_height / 2.0f, 0.5f);
    const Rect footer = border_box(prompt_part("prompt-footer"));
    for (const char* id : {"prompt-header", "prompt-body", "prompt-footer"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(inside(border_box(prompt_part(id)), box));
    }
    for (const char* id : {"prompt-confirm", "prompt-cancel"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(inside(border_box(prompt_part(id)), footer));
    }

    // The overlay dims the whole game picture; the box lies over the overlay.
    const Color dimmed = composite(with_alpha(theme::color::BGOverlay, -1), background);
    EXPECT_TRUE(pixel_is(actual, 10, 10, dimmed));
    EXPECT_TRUE(pixel_is(actual, frame_width - 10, frame_height - 10, dimmed));
    const Color box_fill = composite(with_alpha(theme::color::ModalOverlay, -1), dimmed);
    EXPECT_TRUE(pixel_is(actual, int(box.left) + 12, int(box.top) + 12, box_fill));

    // Texts in the text colour inside their boxes.
    const Color text = theme::get_theme_color(theme::color::Text);
    for (const char* id : {"prompt-header", "prompt-body"}) {
        SCOPED_TRACE(id);
        expect_tinted(actual, border_box(prompt_part(id)), box_fill, text, true);
    }
    // Confirm in style 5 (Danger), cancel in style 2 (Elevated) with the focus.
    const struct {
        const char* id;
        vorezadi::ButtonStyle style;
        bool focused;
    } buttons[] = {{"prompt-confirm", vorezadi::ButtonStyle(5), false}, {"prompt-cancel", vorezadi::ButtonStyle(2), true}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        const Rect button = border_box(prompt_part(b.id));
        EXPECT_TRUE(pixel_is(actual, int(button.left) + 4, int(button.top + button.height / 2),
                             button_fill(b.style, b.focused, box_fill)));
    }

    // A notification: header and body only, nothing drawn where the footer was.
    vorezadi::open_notification("Saving", "Please wait.");
    present();
    const dwg::test::Image notification = present();
    const Rect note_box = border_box(prompt_part("prompt-box"));
    EXPECT_NEAR(note_box.top + note_box.height / 2, frame_height / 2.0f, 0.5f);
    expect_tinted(notification, border_box(prompt_part("prompt-header")), box_fill, text, true);
    const Rect body = border_box(prompt_part("prompt-body"));
    // Below the body's bottom margin lies the box's own border: no footer rule, no buttons.
    for (int y = int(body.top + body.height) + 1; y < int(note_box.top + note_box.height) - 2; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(pixel_is(notification, int(note_box.left + note_box.width / 2), y, box_fill));
    }
    vorezadi::close_prompt();
    present();
    vorezadi::clock::set_source(CaseClock::running);
}

} // namespace ui_frame_gpu_test

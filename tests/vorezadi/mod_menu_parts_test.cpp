// The mod menu's parts in a UI context over an engine document drawn through the engine kit's
// recording render interface: the list's rows (focus, hover and drag through real pointer and focus
// input, the views' state colours and focus pulse on an injected UI clock), the spacers' animation
// and highlight, and the details panel's states, texts and callbacks.

#include "ui_context_world.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/mod_details_panel.hpp>
#include <vorezadi/mod_entry.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/ui_clock.hpp>

#include <uikit/property_registry.hpp>
#include <uikit/recording_render.hpp>
#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace uikit {
void PrintTo(const Colour& c, std::ostream* out); // with the pulse colour tests
} // namespace uikit

namespace mod_menu_parts_test {

using recomp::mods::DeprecationStatus;
using recomp::mods::ModDetails;
using uikit::Colour;
using uikit::PropertyId;
using uikit::testing::RecordedCall;
using vorezadi::DragPhase;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventDrag;
using vorezadi::EventType;
using vorezadi::ModDetailsPanel;
using vorezadi::ModEntryButton;
using vorezadi::ModEntrySpacer;
using vorezadi::ModEntryView;
using vorezadi::create_element;
using namespace std::chrono_literals;

// A colour as CSS writes it, read by the engine's own parser.
Colour css(const std::string& text) {
    uikit::Property parsed;
    EXPECT_TRUE(uikit::ColourParser().ParseValue(parsed, text, {})) << text;
    return parsed.colour;
}

Colour computed(const Element* element, PropertyId id) {
    return uikit::computed_property(*element->get_base(), id).colour;
}

// The element's own height in dp; -1 when it has none in dp.
float height_dp(const Element* element) {
    const uikit::Property* p = uikit::local_property(*element->get_base(), PropertyId::height);
    return p != nullptr && p->unit == uikit::Unit::dp ? p->number : -1.0f;
}

std::atomic<std::chrono::nanoseconds::rep> now_ns{0};
std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns.load()); }

// A spacer that counts the Update events it hears, to show when its animation stops asking.
class CountingSpacer : public ModEntrySpacer {
public:
    using ModEntrySpacer::ModEntrySpacer;
    void process_event(const Event& event) override {
        updates += event.type == EventType::Update;
        ModEntrySpacer::process_event(event);
    }
    int updates = 0;
};

struct DragSeen {
    uint32_t index;
    float x, y;
    DragPhase phase;
    friend bool operator==(const DragSeen&, const DragSeen&) = default;
};
void PrintTo(const DragSeen& d, std::ostream* out) {
    *out << "{" << d.index << ", " << d.x << ", " << d.y << ", phase " << int(d.phase) << "}";
}

// Queued thumbnails are the recording render interface's images; any other name fails to load.
const std::string queued_thumbnail = "?/mods/queued_mod/thumb";
const std::string missing_thumbnail = "?/mods/missing_mod/thumb";

class UiModMenuParts : public vorezadi_test::UiDocumentTest<UiModMenuParts> {
protected:
    static void SetUpTestSuite() {
        render = new uikit::testing::RecordingRenderInterface;
        render->images[queued_thumbnail] = {{2, 2}, std::vector<uint8_t>(16, 0xFF)};
        world = new vorezadi_test::UiWorld(render);
    }
    static void TearDownTestSuite() {
        UiDocumentTest::TearDownTestSuite();
        delete render;
        render = nullptr;
    }
    void SetUp() override {
        UiDocumentTest::SetUp();
        now_ns = std::chrono::nanoseconds(10s).count();
        vorezadi::clock::set_source(test_clock);
        world->system.diagnostics.clear();
        render->clear_calls();
    }
    void TearDown() override {
        vorezadi::clock::set_source(nullptr);
        UiDocumentTest::TearDown();
    }
    // A row whose callbacks record what they hear.
    ModEntryButton* row(uint32_t index) {
        ModEntryButton* button = create_element<ModEntryButton>(root, index);
        button->set_mod_selected_callback([this](uint32_t i) { selected.push_back(i); });
        button->set_mod_drag_callback(
            [this](uint32_t i, const EventDrag& d) { drags.push_back({i, d.x, d.y, d.phase}); });
        return button;
    }
    void set_clock(std::chrono::nanoseconds at) { now_ns = at.count(); }
    void advance(std::chrono::nanoseconds by) {
        now_ns += by.count();
        context.process_updates();
    }
    // Updates, restyles, lays out and draws one frame.
    void frame() {
        settle();
        uikit::render(*world->context);
    }
    // Textured batches drawn at the element's place.
    static int textured_batches_at(const Element* element) {
        int count = 0;
        for (const RecordedCall& call : render->of_kind(RecordedCall::Kind::geometry)) {
            count += call.texture != 0 && call.translation.x == element->get_absolute_left() &&
                     call.translation.y == element->get_absolute_top();
        }
        return count;
    }

    static inline uikit::testing::RecordingRenderInterface* render = nullptr;
    std::vector<uint32_t> selected;
    std::vector<DragSeen> drags;
};

// --- Rows ------------------------------------------------------------------------------------

TEST_F(UiModMenuParts, FocusMovingBetweenRowsSelectsTheOldRowThenTheNew) {
    ModEntryButton* a = row(3);
    ModEntryButton* b = row(7);
    settle();
    ASSERT_TRUE(a->focus());
    EXPECT_EQ(selected, std::vector<uint32_t>{3});
    EXPECT_TRUE(a->get_view()->is_style_enabled(vorezadi::focus_state));
    selected.clear();
    ASSERT_TRUE(b->focus());
    EXPECT_EQ(selected, (std::vector<uint32_t>{3, 7}));
    EXPECT_FALSE(a->get_view()->is_style_enabled(vorezadi::focus_state));
    EXPECT_TRUE(b->get_view()->is_style_enabled(vorezadi::focus_state));
    EXPECT_EQ(a->get_type_name(), "ModEntryButton");
    EXPECT_EQ(a->get_id().rfind("ModEntryButton-", 0), 0u) << a->get_id();
}

TEST_F(UiModMenuParts, PointerHoverAndDragReachTheRow) {
    ModEntryButton* a = row(2);
    settle();
    const float x = a->get_absolute_left() + 200, y = a->get_absolute_top() + 40;
    world->context->process_mouse_move(int(x), int(y), 0);
    EXPECT_TRUE(a->get_view()->is_style_enabled(vorezadi::hover_state));
    world->context->process_mouse_button_down(uikit::mouse_button_left, 0);
    world->context->process_mouse_move(int(x), int(y) + 30, 0);
    world->context->process_mouse_move(int(x), int(y) + 60, 0);
    world->context->process_mouse_button_up(uikit::mouse_button_left, 0);
    ASSERT_GE(drags.size(), 3u);
    EXPECT_EQ(drags.front(), (DragSeen{2, x, y + 30, DragPhase::Start}));
    EXPECT_EQ(drags.back(), (DragSeen{2, x, y + 60, DragPhase::End}));
    for (std::size_t i = 1; i + 1 < drags.size(); ++i) {
        EXPECT_EQ(drags[i].phase, DragPhase::Move);
    }
    world->context->process_mouse_leave();
    EXPECT_FALSE(a->get_view()->is_style_enabled(vorezadi::hover_state));
}

TEST_F(UiModMenuParts, EveryDragEventReachesTheCallbackUnchanged) {
    ModEntryButton* a = row(5);
    const DragPhase phases[] = {DragPhase::None, DragPhase::Start, DragPhase::Move, DragPhase::End,
                                static_cast<DragPhase>(9)};
    std::vector<DragSeen> expected;
    float x = 1.5f;
    for (DragPhase phase : phases) {
        a->handle_event({EventType::Drag, EventDrag{x, -x, phase}});
        expected.push_back({5, x, -x, phase});
        x *= 3;
    }
    EXPECT_EQ(drags, expected);
    EXPECT_TRUE(selected.empty());
}

TEST_F(UiModMenuParts, ViewStateColours) {
    // Border, background and text colours, by hand from the theme's table.
    const struct {
        bool checked, hover, focus;
        const char *border, *background, *text;
    } cases[] = {
        {false, false, false, "#FFFFFF0D", "#FFFFFF0D", "#F2F2F2"},
        {true, false, false, "#FFFFFF99", "#FFFFFF33", "#FFFFFF"},
        {false, true, false, "#FFFFFF4D", "#FFFFFF0D", "#F2F2F2"},
        {true, true, false, "#F2F2F2", "#FFFFFF33", "#FFFFFF"},
        {false, false, true, "#F79E08CC", "#FFFFFF0D", "#F2F2F2"},
        {true, true, true, "#F79E08CC", "#FFFFFF33", "#FFFFFF"},
    };
    ModEntryButton* button = row(0);
    ModEntryView* view = button->get_view();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "checked " << c.checked << " hover " << c.hover << " focus " << c.focus);
        button->set_selected(c.checked);
        button->handle_event({EventType::Hover, vorezadi::EventHover{c.hover}});
        view->set_focused(c.focus);
        settle();
        EXPECT_EQ(computed(view, PropertyId::border_left_color), css(c.border));
        EXPECT_EQ(computed(view, PropertyId::border_top_color), css(c.border));
        EXPECT_EQ(computed(view, PropertyId::background_color), css(c.background));
        EXPECT_EQ(computed(view, PropertyId::color), css(c.text));
        EXPECT_EQ(button->get_is_primary_focus(), c.checked);
    }
}

TEST_F(UiModMenuParts, FocusedViewPulsesOnTheUiClockUntilFocusIsLost) {
    ModEntryButton* button = row(1);
    ModEntryView* view = button->get_view();
    settle();
    // 26 periods of 750 ms: a period starts here.
    const auto start = 19500ms;
    set_clock(start);
    ASSERT_TRUE(button->focus());
    Colour last;
    for (auto at : {0ms, 180ms, 375ms}) {
        SCOPED_TRACE(at.count());
        set_clock(start + at);
        frame();
        last = vorezadi::get_pulse_color(750);
        EXPECT_EQ(computed(view, PropertyId::color), last);
        if (at == 0ms) {
            EXPECT_EQ(last, css("#FFD794")) << "SecondaryL at the start of a period";
        }
        EXPECT_EQ(computed(view, PropertyId::border_left_color), css("#F79E08CC"));
    }
    EXPECT_EQ(last, css("#F79E08")) << "Secondary half a period on";
    button->blur();
    advance(100ms);
    settle();
    EXPECT_EQ(computed(view, PropertyId::color), css("#F2F2F2"));
    // The focus look back without an update: it keeps the last pulse, since no update runs any more.
    view->set_focused(true);
    advance(200ms);
    settle();
    EXPECT_NE(vorezadi::get_pulse_color(750), last);
    EXPECT_EQ(computed(view, PropertyId::color), last);
    EXPECT_EQ(selected, (std::vector<uint32_t>{1, 1}));
}

TEST_F(UiModMenuParts, RowShowsTheModAndNeverAPreviousOnesTexts) {
    ModEntryButton* button = row(0);
    ModDetails details;
    details.display_name = "Fast <Travel> & more";
    details.short_description = "Shorter";
    details.description = "Long text";
    button->set_mod_details(details);
    button->set_mod_enabled(false);
    context.process_updates();
    ModEntryView* view = button->get_view();
    EXPECT_EQ(vorezadi_test::shown_text(view->get_name_label()), "Fast <Travel> & more");
    EXPECT_EQ(vorezadi_test::shown_text(view->get_description_label()), "Shorter");
    EXPECT_FLOAT_EQ(uikit::local_property(*view->get_base(), PropertyId::opacity)->number, 0.5f);
    button->set_mod_details(ModDetails{});
    button->set_mod_enabled(true);
    context.process_updates();
    EXPECT_EQ(vorezadi_test::shown_text(view->get_name_label()), "");
    EXPECT_EQ(vorezadi_test::shown_text(view->get_description_label()), "");
    EXPECT_FLOAT_EQ(uikit::local_property(*view->get_base(), PropertyId::opacity)->number, 1.0f);
}

// --- Spacers ---------------------------------------------------------------------------------

TEST_F(UiModMenuParts, SpacerSlidesAtItsSpeedAndStopsAtTheTarget) {
    auto* spacer = create_element<CountingSpacer>(root);
    spacer->set_target_height(128.0f, true);
    EXPECT_EQ(spacer->get_height(), 0.0f);
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE(step);
        advance(16ms);
        EXPECT_EQ(spacer->updates, step);
        EXPECT_NEAR(spacer->get_height(), 16.0f * step, 1e-3);
        EXPECT_NEAR(height_dp(spacer), 16.0f * step, 1e-3);
    }
    EXPECT_LT(spacer->get_height(), 128.0f) << "not there after 112 ms";
    advance(16ms);
    EXPECT_EQ(spacer->get_height(), 128.0f);
    EXPECT_EQ(height_dp(spacer), 128.0f);
    advance(16ms);
    advance(16ms);
    EXPECT_EQ(spacer->updates, 8) << "no update after the target is reached";
    // And back down, never past the target.
    spacer->set_target_height(100.0f, true);
    advance(1s);
    EXPECT_EQ(spacer->get_height(), 100.0f);
    EXPECT_EQ(spacer->updates, 9);
}

TEST_F(UiModMenuParts, SpacerWithinTheSnapDistanceIsThereAtOnceAndQueuesNothing) {
    for (bool animate : {false, true}) {
        SCOPED_TRACE(animate);
        auto* spacer = create_element<CountingSpacer>(root);
        context.process_updates(); // the update every new element gets
        spacer->updates = 0;
        spacer->set_target_height(50.0f, false);
        EXPECT_EQ(height_dp(spacer), 50.0f);
        spacer->set_target_height(50.005f, animate);
        EXPECT_EQ(spacer->get_height(), 50.005f);
        EXPECT_EQ(height_dp(spacer), 50.005f);
        spacer->check_height_distance();
        advance(16ms);
        EXPECT_EQ(spacer->updates, 0);
    }
    auto* spacer = create_element<CountingSpacer>(root);
    context.process_updates();
    spacer->updates = 0;
    spacer->set_target_height(90.0f, false);
    advance(16ms);
    EXPECT_EQ(spacer->updates, 0);
    EXPECT_EQ(spacer->get_height(), 90.0f) << "without animation the height jumps";
}

TEST_F(UiModMenuParts, SpacerClockGoingBackMovesNothing) {
    auto* spacer = create_element<CountingSpacer>(root);
    spacer->set_target_height(128.0f, true);
    advance(16ms);
    ASSERT_NEAR(spacer->get_height(), 16.0f, 1e-3);
    advance(-5ms);
    EXPECT_NEAR(spacer->get_height(), 16.0f, 1e-3);
    EXPECT_EQ(spacer->updates, 2);
    advance(16ms);
    EXPECT_NEAR(spacer->get_height(), 32.0f, 1e-3) << "the step after counts from the earlier time";
}

TEST_F(UiModMenuParts, SpacerHighlight) {
    ModEntrySpacer* spacer = create_element<ModEntrySpacer>(root);
    const struct {
        bool active;
        const char *border, *background;
    } cases[] = {{true, "#A7BFF1", "#A7BFF13F"}, {false, "transparent", "transparent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        spacer->set_active(c.active);
        settle();
        EXPECT_EQ(spacer->is_active(), c.active);
        EXPECT_EQ(computed(spacer, PropertyId::border_top_color), css(c.border));
        EXPECT_EQ(computed(spacer, PropertyId::background_color), css(c.background));
    }
}

// --- Details panel ---------------------------------------------------------------------------

ModDetails sample_details(std::vector<std::string> authors, std::string suffix) {
    ModDetails d;
    d.mod_id = "sample";
    d.display_name = "Sample Mod";
    d.description = "What it does, at length.";
    d.short_description = "What it does.";
    d.version = {1, 2, 0, std::move(suffix)};
    d.authors = std::move(authors);
    return d;
}

TEST_F(UiModMenuParts, DetailsPanelStates) {
    ModDetailsPanel* panel = create_element<ModDetailsPanel>(root);
    std::vector<bool> toggled;
    panel->set_mod_toggled_callback([&](bool on) { toggled.push_back(on); });
    const std::string required = "A currently enabled mod requires this mod";
    const struct {
        std::vector<std::string> authors;
        std::string suffix;
        bool enabled, toggle_enabled, note, configurable;
        DeprecationStatus status;
        std::string version, authors_text, note_text; // no note text: the note is hidden
    } cases[] = {
        {{"A", "B"}, "-beta", true, true, false, true, DeprecationStatus::None, "1.2.0-beta", "Authors: A, B", ""},
        {{}, "", true, false, true, false, DeprecationStatus::None, "1.2.0", "Authors:", required},
        {{"A"}, "", false, false, true, true, DeprecationStatus::Integrated, "1.2.0", "Authors: A",
         "This mod has already been integrated into the game"},
        {{}, "", true, false, true, false, DeprecationStatus::VersionHasIssues, "1.2.0", "Authors:",
         "This version of the mod is known to cause issues. Please update it"},
        {{}, "", false, true, true, false, DeprecationStatus::ModHasIssues, "1.2.0", "Authors:",
         "This mod is known to cause issues. Please uninstall it"},
        {{}, "", false, true, false, true, DeprecationStatus::ModHasIssues, "1.2.0", "Authors:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " " + c.authors_text + " note " + c.note_text);
        panel->set_mod_details(sample_details(c.authors, c.suffix), queued_thumbnail, c.enabled, c.toggle_enabled,
                               c.note, c.configurable, c.status);
        settle();
        EXPECT_EQ(panel->get_enable_toggle()->is_checked(), c.enabled);
        EXPECT_EQ(panel->get_enable_toggle()->is_enabled(), c.toggle_enabled);
        EXPECT_EQ(panel->get_configure_button()->is_enabled(), c.configurable);
        EXPECT_EQ(vorezadi_test::shown_text(panel->get_title_label()), "Sample Mod");
        EXPECT_EQ(vorezadi_test::shown_text(panel->get_version_label()), c.version);
        EXPECT_EQ(vorezadi_test::shown_text(panel->get_authors_label()), c.authors_text);
        EXPECT_EQ(vorezadi_test::shown_text(panel->get_description_label()), "What it does, at length.");
        EXPECT_EQ(uikit::is_visible(*panel->get_enable_label()->get_base()), !c.note_text.empty());
        if (!c.note_text.empty()) {
            EXPECT_EQ(vorezadi_test::shown_text(panel->get_enable_label()), c.note_text);
            EXPECT_EQ(computed(panel->get_enable_label(), PropertyId::color), css("#1D5DE2"));
        }
        EXPECT_EQ(panel->get_mod_details().authors, c.authors);
    }
    EXPECT_TRUE(toggled.empty()) << "showing a mod never reports a toggle";
}

TEST_F(UiModMenuParts, DetailsPanelForwardsPressesOnlyToItsCallbacks) {
    ModDetailsPanel* panel = create_element<ModDetailsPanel>(root);
    EXPECT_EQ(panel->get_mod_details().version.to_string(), "-1.-1.-1") << "nothing shown yet";
    panel->set_mod_details(sample_details({}, ""), queued_thumbnail, false, true, false, true, DeprecationStatus::None);
    settle();
    // Without callbacks presses change the toggle and nothing else, and report no error.
    testing::internal::CaptureStderr();
    vorezadi_test::click_middle(*world->context, panel->get_enable_toggle());
    vorezadi_test::click_middle(*world->context, panel->get_configure_button());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(panel->get_enable_toggle()->is_checked());

    std::vector<bool> toggled;
    int configure_presses = 0;
    panel->set_mod_toggled_callback([&](bool on) { toggled.push_back(on); });
    panel->set_mod_configure_pressed_callback([&] { ++configure_presses; });
    vorezadi_test::click_middle(*world->context, panel->get_enable_toggle());
    vorezadi_test::click_middle(*world->context, panel->get_configure_button());
    EXPECT_EQ(toggled, std::vector<bool>{false});
    EXPECT_EQ(configure_presses, 1);

    // Locked: the value stays, presses do nothing.
    panel->set_mod_details(sample_details({}, ""), queued_thumbnail, true, true, false, false, DeprecationStatus::None);
    panel->disable_toggle();
    settle();
    EXPECT_FALSE(panel->get_enable_toggle()->is_enabled());
    EXPECT_TRUE(panel->get_enable_toggle()->is_checked());
    vorezadi_test::click_middle(*world->context, panel->get_enable_toggle());
    vorezadi_test::click_middle(*world->context, panel->get_configure_button());
    EXPECT_TRUE(panel->get_enable_toggle()->is_checked());
    EXPECT_EQ(toggled, std::vector<bool>{false});
    EXPECT_EQ(configure_presses, 1);
}

TEST_F(UiModMenuParts, EmptyDetailsShowEmptyLabelsNeverThePreviousMods) {
    ModDetailsPanel* panel = create_element<ModDetailsPanel>(root);
    panel->set_mod_details(sample_details({"A"}, ""), queued_thumbnail, true, true, true, true,
                           DeprecationStatus::None);
    context.process_updates();
    panel->set_mod_details(ModDetails{}, "", false, true, false, false, DeprecationStatus::None);
    context.process_updates();
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_title_label()), "");
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_version_label()), "0.0.0");
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_authors_label()), "Authors:");
    EXPECT_EQ(vorezadi_test::shown_text(panel->get_description_label()), "");
    EXPECT_TRUE(panel->get_mod_details().mod_id.empty());
}

TEST_F(UiModMenuParts, ThumbnailNeverQueuedShowsAnEmptyImageReportedOnce) {
    ModDetailsPanel* panel = create_element<ModDetailsPanel>(root);
    panel->set_mod_details(sample_details({}, ""), missing_thumbnail, true, true, false, true,
                           DeprecationStatus::None);
    ModEntryButton* missing_row = row(0);
    missing_row->set_mod_thumbnail(missing_thumbnail);
    ModEntryButton* queued_row = row(1);
    queued_row->set_mod_thumbnail(queued_thumbnail);
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    int loads = 0;
    for (const RecordedCall& call : render->of_kind(RecordedCall::Kind::load)) {
        loads += call.source == missing_thumbnail;
    }
    EXPECT_EQ(loads, 1);
    const std::string& log = world->system.diagnostics;
    const std::string line = "cannot load the image \"" + missing_thumbnail + "\"";
    const std::size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_EQ(textured_batches_at(panel->get_thumbnail_image()), 0);
    EXPECT_EQ(textured_batches_at(missing_row->get_view()->get_thumbnail_image()), 0);
    EXPECT_EQ(textured_batches_at(queued_row->get_view()->get_thumbnail_image()), 3) << "one per frame";
}

} // namespace mod_menu_parts_test

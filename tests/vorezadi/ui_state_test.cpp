// The UI state on the build's real assets (through an application tree whose assets folder links
// them), SDL's dummy video driver and the engine's recording render interface: construction, the
// fonts, the shown-context stack with its focus rules, documents, label targets and the image
// forwarding.

#include "ui_assets_tree.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/fonts.hpp>
#include <vorezadi/label_target.hpp>
#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/ui_actions.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <test_support/files.hpp>
#include <test_support/scoped_environment.hpp>
#include <uikit/recording_render.hpp>
#include <uikit/uikit.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui_state_test {

namespace fs = std::filesystem;
using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::UIState;
using vorezadi::Unit;
using vorezadi_test::add_element;
using Kind = uikit::testing::RecordedCall::Kind;

std::vector<std::string> boxes; // texts that reached the message-box sink
void record_box(const char*, const char* text) { boxes.emplace_back(text); }

using vorezadi_test::AssetsTree;
using vorezadi_test::register_fonts;

class UiStateTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        boxes.clear();
        vorezadi::set_message_box_sink(record_box);
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        register_fonts();
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::destroy_all_contexts();
        vorezadi::reset_ui_state();
        vorezadi::install_ui_state_calls({});
        vorezadi::set_message_box_sink(nullptr);
    }
    // Builds and installs a state drawing through the recording interface; the engine's diagnostics
    // of the build are kept.
    UIState& install() {
        testing::internal::CaptureStderr();
        auto made = std::make_unique<UIState>(window, &recording);
        build_diagnostics = testing::internal::GetCapturedStderr();
        UIState& state = *made;
        vorezadi::install_ui_state(std::move(made));
        return state;
    }
    // A context of two focusable boxes `<prefix>1` and `<prefix>2` (which hear focus, so the context
    // records the last focused one), the second its autofocus element.
    ContextId make_context(const std::string& prefix, bool captures_mouse = true, bool captures_input = true) {
        const ContextId id = vorezadi::create_context();
        id.set_captures_mouse(captures_mouse);
        id.set_captures_input(captures_input);
        id.open();
        Element* root = id.get_root_element();
        for (const char* n : {"1", "2"}) {
            Element* box = add_element<Element>(id, root, vorezadi::event_mask(vorezadi::EventType::Focus), "div", false);
            box->set_id(prefix + n);
            box->set_width(100, Unit::Px);
            box->set_height(20, Unit::Px);
            box->set_background_color(vorezadi::Color{200, 40, 40, 255});
            box->enable_focus();
            named[prefix + n] = box;
        }
        id.set_autofocus_element(named.at(prefix + "2"));
        id.close();
        return id;
    }
    void settle() { vorezadi::get_ui_state()->context().update(); }
    // Focuses the element and lets its context record it as the last focused one.
    void focus_and_record(ContextId id, const std::string& name) {
        settle();
        ASSERT_TRUE(named.at(name)->focus());
        id.open();
        id.process_updates();
        id.close();
        ASSERT_EQ(id.get_last_focused_element(), named.at(name));
    }
    std::string focused_name() {
        const uikit::Element* focused = vorezadi::get_ui_state()->context().focus_element();
        return focused == nullptr ? "nothing" : focused->id().empty() ? "a document" : std::string(focused->id());
    }

    static inline SDL_Window* window = nullptr;
    AssetsTree tree;
    uikit::testing::RecordingRenderInterface recording;
    std::string build_diagnostics;
    std::map<std::string, Element*> named;
};

TEST_F(UiStateTest, BuildsTheEngineOnTheWindowWithItsInterfacesAndFontsInOrder) {
    UIState& state = install();
    EXPECT_FALSE(state.draws_through_owner());
    EXPECT_EQ(state.render_owner().get_rml_interface(), nullptr);
    EXPECT_EQ(uikit::render_interface(state.engine()), &recording);
    EXPECT_EQ(&state.engine().system_interface(), &state.system_interface());
    EXPECT_EQ(state.context().name(), "main");
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    EXPECT_EQ(state.context().dimensions(), (uikit::Vector2i{width, height}));
    vorezadi::get_window_size(width, height);
    EXPECT_EQ((uikit::Vector2i{width, height}), (uikit::Vector2i{640, 480}));
    EXPECT_FALSE(uikit::is_debugger_visible(state.context()));
    EXPECT_NE(state.engine().element_instancer("recomp-color"), nullptr);
    EXPECT_TRUE(state.shown_contexts.empty());
    EXPECT_FALSE(state.mouse_active || state.cont_active || state.input_mode_known || state.mouse_active_changed ||
                 state.stick_x_held || state.stick_y_held);
    EXPECT_EQ(state.last_mouse_position, (uikit::Vector2i{0, 0}));

    // The listener instancer is the state's: a handler registered with it serves inline attributes.
    EXPECT_EQ(state.engine().instance_event_listener("open:settings", nullptr), nullptr);
    vorezadi::register_event(state.event_listener_instancer(), "open", [](const std::string&, uikit::Event&) {});
    EXPECT_NE(state.engine().instance_event_listener("open:settings", nullptr), nullptr);

    // Loaded in the order the fonts come, the extras of the primary file's own family under the
    // registered name, others under their own; the two bad extras only in diagnostics naming them.
    const uikit::FontEngine& fonts = uikit::font_engine(state.engine());
    const std::string prompt_family = uikit::font_file_family(state.engine(),
        vorezadi::file::path_to_utf8(vorezadi::file::get_asset_path("promptfont/promptfont.ttf")));
    ASSERT_FALSE(prompt_family.empty());
    ASSERT_NE(prompt_family, "Lato");
    const struct {
        const char* file;
        std::string family;
        bool fallback;
    } expected[] = {
        {"NotoEmoji-Regular.ttf", "", true},
        {"promptfont/promptfont.ttf", prompt_family, false},
        {"LatoLatin-Regular.ttf", "LatoLatin", false},
        {"LatoLatin-Bold.ttf", "LatoLatin", false},
        {"promptfont/promptfont.ttf", prompt_family, false},
    };
    ASSERT_EQ(fonts.face_count(), 5) << build_diagnostics;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].file);
        const uikit::FontFaceInfo* info = fonts.face_info(i);
        EXPECT_EQ(info->source, vorezadi::file::path_to_utf8(vorezadi::file::get_asset_path(expected[i].file)));
        EXPECT_EQ(info->fallback, expected[i].fallback);
        if (!expected[i].family.empty()) {
            EXPECT_EQ(info->family, expected[i].family);
        }
    }
    EXPECT_NE(build_diagnostics.find("missing.ttf"), std::string::npos) << build_diagnostics;
    EXPECT_NE(build_diagnostics.find("not-a-font.ttf"), std::string::npos) << build_diagnostics;

    // Text in the registered family finds both Lato faces by weight.
    for (const auto& [weight, file] : {std::pair{400, "LatoLatin-Regular.ttf"}, std::pair{700, "LatoLatin-Bold.ttf"}}) {
        SCOPED_TRACE(file);
        const uikit::FontFaceHandle face =
            uikit::find_face(state.engine(), "LatoLatin", uikit::FontStyle::normal, weight, 16.0f);
        ASSERT_NE(face, 0u);
        EXPECT_EQ(fonts.info(face)->source, vorezadi::file::path_to_utf8(vorezadi::file::get_asset_path(file)));
    }
}

TEST_F(UiStateTest, NoPrimaryFontFailsAfterTheEngineStartedAndInstallsNothing) {
    // Without the emoji file, the engine's diagnostic for it shows that loading had begun.
    AssetsTree without_emoji({"NotoEmoji-Regular.ttf"});
    vorezadi::register_primary_font("", "");
    testing::internal::CaptureStderr();
    try {
        UIState state(window, &recording);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No primary font was registered with vorezadi::register_primary_font");
    }
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("NotoEmoji-Regular.ttf"), std::string::npos) << diagnostics;
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
    EXPECT_FALSE(vorezadi::is_any_context_shown());
    int width = 0;
    int height = 0;
    EXPECT_THROW(vorezadi::get_window_size(width, height), std::logic_error);
}

TEST_F(UiStateTest, FocusRulesOfShowingAndHiding) {
    UIState& state = install();
    const struct {
        const char* name;
        bool mouse_mode;
        // Shows and hides the contexts "a" and "b" (made with boxes a1, a2, b1, b2).
        std::function<void(ContextId a, ContextId b)> run;
        std::string focused;
    } cases[] = {
        {"showing focuses the autofocus element outside mouse mode", false,
         [](ContextId a, ContextId) { vorezadi::show_context(a, ""); }, "a2"},
        {"showing in mouse mode leaves the engine's focus on the document", true,
         [](ContextId a, ContextId) { vorezadi::show_context(a, ""); }, "a document"},
        {"hiding the top mouse-capturing context refocuses the last focused element below", false,
         [this](ContextId a, ContextId b) {
             vorezadi::show_context(a, "");
             focus_and_record(a, "a1");
             vorezadi::show_context(b, "");
             vorezadi::hide_context(b);
         },
         "a1"},
        {"the same in mouse mode", true,
         [this](ContextId a, ContextId b) {
             vorezadi::show_context(a, "");
             focus_and_record(a, "a1");
             vorezadi::show_context(b, "");
             vorezadi::hide_context(b);
         },
         "a1"},
        {"a last focused element that cannot take focus gives way to the autofocus element", false,
         [this](ContextId a, ContextId b) {
             vorezadi::show_context(a, "");
             focus_and_record(a, "a1");
             vorezadi::show_context(b, "");
             a.open();
             named.at("a1")->set_enabled(false);
             a.close();
             vorezadi::hide_context(b);
         },
         "a2"},
        {"hiding a context below the top mouse-capturing one moves no focus", false,
         [this](ContextId a, ContextId b) {
             vorezadi::show_context(a, "");
             focus_and_record(a, "a1");
             vorezadi::show_context(b, "");
             focus_and_record(b, "b1");
             // Focus moved on without being recorded: refocusing would go back to b1.
             ASSERT_TRUE(named.at("b2")->focus());
             vorezadi::hide_context(a);
         },
         "b2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        named.clear();
        const ContextId a = make_context("a");
        const ContextId b = make_context("b");
        state.mouse_active = c.mouse_mode;
        c.run(a, b);
        settle();
        EXPECT_EQ(focused_name(), c.focused);
        EXPECT_TRUE(boxes.empty());
        vorezadi::hide_all_contexts();
        vorezadi::destroy_all_contexts();
    }
}

TEST_F(UiStateTest, TheStackKeepsShowingOrderAndReportsMisuse) {
    UIState& state = install();
    const ContextId a = make_context("a");
    const ContextId b = make_context("b", true, false);
    {
        SCOPED_TRACE("showing twice is reported, kept twice, and one hide removes both entries");
        vorezadi::show_context(a, "");
        vorezadi::show_context(a, "");
        EXPECT_EQ(boxes, std::vector<std::string>{"Attemped to show the same context twice"});
        ASSERT_EQ(state.shown_contexts.size(), 2u);
        EXPECT_EQ(state.shown_contexts[1].document, a.get_document());
        EXPECT_TRUE(a.get_document()->is_shown());
        EXPECT_TRUE(vorezadi::is_context_capturing_input());
        vorezadi::hide_context(a);
        EXPECT_TRUE(state.shown_contexts.empty());
        EXPECT_FALSE(vorezadi::is_context_shown(a));
        EXPECT_FALSE(vorezadi::is_any_context_shown());
        EXPECT_FALSE(a.get_document()->is_shown());
        EXPECT_FALSE(vorezadi::is_context_capturing_input());
        EXPECT_EQ(boxes.size(), 1u);
    }
    {
        SCOPED_TRACE("hiding a context that is not shown is reported and changes nothing");
        boxes.clear();
        vorezadi::show_context(a, "");
        vorezadi::hide_context(b);
        EXPECT_EQ(boxes, std::vector<std::string>{"Attemped to hide a context that isn't shown"});
        ASSERT_EQ(state.shown_contexts.size(), 1u);
        EXPECT_TRUE(vorezadi::is_context_shown(a));
        EXPECT_TRUE(a.get_document()->is_shown());
    }
    {
        SCOPED_TRACE("a context that takes no input above one that does is not the top input context");
        boxes.clear();
        vorezadi::show_context(b, "");
        EXPECT_EQ(state.shown_contexts.back().context, b);
        EXPECT_EQ(b.get_document(), state.context().document(state.context().document_count() - 1));
        EXPECT_FALSE(vorezadi::is_top_input_context(b));
        EXPECT_TRUE(vorezadi::is_top_input_context(a));
        a.set_captures_input(false);
        EXPECT_FALSE(vorezadi::is_top_input_context(a));
        a.set_captures_input(true);
    }
    {
        SCOPED_TRACE("showing from a thread with a context open leaves it open afterwards");
        const ContextId c = make_context("c");
        a.open();
        vorezadi::show_context(c, "");
        EXPECT_EQ(vorezadi::get_current_context(), a);
        vorezadi::hide_context(c);
        EXPECT_EQ(vorezadi::get_current_context(), a);
        a.close();
        EXPECT_TRUE(boxes.empty());
    }
    {
        SCOPED_TRACE("hiding them all hides every document, bottom first, and empties the stack");
        vorezadi::hide_all_contexts();
        EXPECT_TRUE(state.shown_contexts.empty());
        EXPECT_FALSE(a.get_document()->is_shown());
        EXPECT_FALSE(b.get_document()->is_shown());
        EXPECT_FALSE(vorezadi::is_context_capturing_input());
    }
    {
        SCOPED_TRACE("without a state nothing is shown and nothing shows");
        // Their elements belong to the state's engine.
        vorezadi::destroy_all_contexts();
        vorezadi::reset_ui_state();
        EXPECT_FALSE(vorezadi::is_context_shown(a));
        EXPECT_FALSE(vorezadi::is_top_input_context(a));
        vorezadi::show_context(a, "");
        EXPECT_FALSE(vorezadi::is_any_context_shown());
        EXPECT_THROW(vorezadi::create_empty_document(), std::logic_error);
    }
}

TEST_F(UiStateTest, AShownContextIsDrawnUntilEverythingIsHidden) {
    UIState& state = install();
    const ContextId a = make_context("a");
    vorezadi::show_context(a, "");
    state.context().update();
    uikit::render(state.context());
    EXPECT_FALSE(recording.of_kind(Kind::geometry).empty());
    recording.clear_calls();
    vorezadi::hide_all_contexts();
    state.context().update();
    uikit::render(state.context());
    EXPECT_TRUE(recording.of_kind(Kind::geometry).empty());
}

TEST_F(UiStateTest, DocumentsAreMadeInTheEngineContext) {
    UIState& state = install();
    uikit::Document* empty = vorezadi::create_empty_document();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->context(), &state.context());
    EXPECT_EQ(empty->tag(), "body");
    EXPECT_FALSE(empty->is_shown());

    dwg::test::TempFolder folder("vorezadi-ui-state-documents");
    std::ofstream(folder.path() / "menu.rml") << "<rml><body><div id=\"inside\"/></body></rml>";
    uikit::Document* loaded = vorezadi::load_document(folder.path() / "menu.rml");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->context(), &state.context());
    EXPECT_NE(loaded->element_by_id("inside"), nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(vorezadi::load_document(folder.path() / "missing.rml"), nullptr);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("missing.rml"), std::string::npos) << diagnostics;
}

TEST_F(UiStateTest, LabelTargets) {
    UIState& state = install();
    uikit::Document* document = state.context().load_document_from_memory(
        "<rml><body>"
        "<label id=\"to-missing\" for=\"nobody\">a</label>"
        "<label id=\"to-self\" for=\"to-self\">b</label>"
        "<label id=\"to-named\" for=\"named\">c</label>"
        "<label id=\"wrapping\"><div><span id=\"deep\"><button id=\"inner\">go</button></span></div>"
        "<input id=\"later\"/></label>"
        "<label id=\"bare\">text only</label>"
        "<div id=\"plain\"><button id=\"not-a-label\"/></div>"
        "<select id=\"named\"/>"
        "</body></rml>");
    ASSERT_NE(document, nullptr);
    const struct {
        const char* element;
        const char* target; // null for none
    } cases[] = {
        {"to-missing", nullptr}, {"to-self", nullptr}, {"to-named", "named"},
        {"wrapping", "inner"},   {"bare", nullptr},    {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        uikit::Element* target = vorezadi::get_target(document, document->element_by_id(c.element));
        if (c.target == nullptr) {
            EXPECT_EQ(target, nullptr);
        } else {
            EXPECT_EQ(target, document->element_by_id(c.target));
        }
    }
}

TEST_F(UiStateTest, ReleasingAnImageActsWhenTheUiActionsRun) {
    EXPECT_THROW(vorezadi::release_image("?/game/cart/thumb"), std::logic_error);
    UIState& state = install();
    recording.images["?/game/cart/thumb"] = {{2, 2}, std::vector<uint8_t>(16, 255)};
    uikit::Document* document =
        state.context().load_document_from_memory("<rml><body><img src=\"?/game/cart/thumb\"/></body></rml>");
    document->show();
    state.context().update();
    uikit::render(state.context());
    ASSERT_EQ(recording.of_kind(Kind::load).size(), 1u);
    const uikit::TextureHandle handle = recording.textures.begin()->first;

    // Without a renderer there is nowhere to queue an image to.
    EXPECT_THROW(vorezadi::queue_image_from_bytes_file("?/other", std::vector<char>(8)), std::logic_error);
    vorezadi::release_image("?/game/cart/thumb");
    EXPECT_TRUE(recording.released.empty());
    EXPECT_EQ(vorezadi::run_ui_actions(), 1);
    EXPECT_EQ(recording.released, std::vector<uikit::TextureHandle>{handle});
    EXPECT_FALSE(recording.bad_release);
}

TEST_F(UiStateTest, OnTheRenderersDeviceTheEngineDrawsThroughTheOwner) {
    rhi::RecordingInterface render_interface;
    std::unique_ptr<rhi::RenderDevice> device = render_interface.createDevice("");
    auto made = std::make_unique<UIState>(window, &render_interface, device.get());
    UIState& state = *made;
    vorezadi::install_ui_state(std::move(made));
    EXPECT_TRUE(state.draws_through_owner());
    ASSERT_NE(state.render_owner().get_rml_interface(), nullptr);
    EXPECT_EQ(uikit::render_interface(state.engine()), state.render_owner().get_rml_interface());
    // The image forwarding reaches the owner: its checks answer, and a release is queued to it.
    EXPECT_THROW(vorezadi::queue_image_from_bytes_rgba32("?/bad", std::vector<char>(12), 2, 2), std::invalid_argument);
    vorezadi::queue_image_from_bytes_rgba32("?/good", std::vector<char>(16), 2, 2);
    vorezadi::release_image("?/good");
    EXPECT_EQ(vorezadi::run_ui_actions(), 1);
    // A state installed over another replaces it.
    vorezadi::install_ui_state(std::make_unique<UIState>(window, &recording));
    EXPECT_NE(vorezadi::get_ui_state(), &state);
    EXPECT_FALSE(vorezadi::get_ui_state()->draws_through_owner());
}

TEST(UiActions, RunInQueueOrderWithThoseQueuedMeanwhileAndAnEmptyOneThrows) {
    std::vector<int> ran;
    vorezadi::queue_ui_action([&] {
        ran.push_back(1);
        vorezadi::queue_ui_action([&] { ran.push_back(3); });
    });
    vorezadi::queue_ui_action([&] { ran.push_back(2); });
    EXPECT_EQ(vorezadi::run_ui_actions(), 3);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(vorezadi::run_ui_actions(), 0);

    vorezadi::queue_ui_action({});
    vorezadi::queue_ui_action([&] { ran.push_back(4); });
    EXPECT_THROW(vorezadi::run_ui_actions(), std::bad_function_call);
    EXPECT_EQ(vorezadi::run_ui_actions(), 1);
    EXPECT_EQ(ran.back(), 4);
}

} // namespace ui_state_test

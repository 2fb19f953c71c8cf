// SDL events pushed through SDL's own queue (dummy video driver) into a context with a real
// layout: the calls and keys they give, scaled points, the wheel and the system interface.

#include "uikit_sdl/input_adapter.hpp"
#include "uikit_sdl/system_interface.hpp"

#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using uikit::Element;
using uikit::Event;

class Recorder final : public uikit::EventListener {
public:
    void ProcessEvent(Event& e) override {
        const Element* target = e.target_element();
        std::string line = e.name() + " " + (target->id().empty() ? target->tag() : std::string(target->id()));
        const bool key = e.name() == "keydown" || e.name() == "keyup";
        for (const char* p : {"button", "mouse_x", "mouse_y", "key_identifier", "shift_key"}) {
            if (e.parameter(p) != nullptr && (key || std::string(p) != "shift_key")) {
                line += std::string(" ") + p + "=" + std::to_string(e.parameter_int(p, -1));
            }
        }
        if (e.parameter("text") != nullptr) {
            line += " text=" + e.parameter_string("text", "");
        }
        log.push_back(line);
    }
    std::vector<std::string> log;
};

// A window that reports twice as many pixels as points, as a high-density display does.
class DoubledAdapter final : public uikit_sdl::InputAdapter {
public:
    using InputAdapter::InputAdapter;

protected:
    uikit::Vector2f pixel_scale() const override { return {2.0f, 2.0f}; }
};

struct SdlWorld {
    SdlWorld() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        engine.set_system_interface(&system);
        engine.initialise();
        context = engine.create_context("main", {640, 480});
        document = context->load_document_from_memory(
            "<rml><head><style>body { width: 640px; height: 480px; } div { display: block; }"
            "#a { width: 100px; height: 100px; cursor: pointer; } #list { width: 200px; height: 100px; overflow-y: auto; line-height: 10px; }"
            ".row { height: 50px; }</style></head><body><div id=\"a\"/><div id=\"list\">"
            "<div class=\"row\"/><div class=\"row\"/><div class=\"row\"/><div class=\"row\"/><div class=\"row\"/></div></body></rml>",
            "sdl.rml");
        document->show();
        context->update();
        for (const char* name : {"mousedown", "mouseup", "mousemove", "keydown", "keyup", "textinput", "mouseout"}) {
            document->add_event_listener(name, &recorder);
        }
    }
    ~SdlWorld() {
        engine.shutdown();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // Pushes the events through SDL's queue and feeds what comes out.
    void feed(uikit_sdl::InputAdapter& adapter, std::vector<SDL_Event> events) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event& e : events) {
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        for (SDL_Event e; SDL_PollEvent(&e) != 0;) {
            adapter.process_event(e);
        }
    }
    SDL_Event motion(int x, int y) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    SDL_Event button(Uint32 type, Uint8 which, int x, int y) const {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = which;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = 0) const {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }
    SDL_Event wheel(float y, Uint32 direction) const {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(window);
        e.wheel.y = static_cast<Sint32>(y);
        e.wheel.preciseY = y;
        e.wheel.direction = direction;
        return e;
    }
    std::vector<std::string> take() { return std::exchange(recorder.log, {}); }

    Recorder recorder;
    uikit_sdl::SystemInterface system;
    SDL_Window* window = nullptr;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
    uikit::Document* document = nullptr;
};

using Lines = std::vector<std::string>;

TEST(SdlAdapter, KeysConvert) {
    struct Case {
        SDL_Keycode sdl;
        int expected;
    } cases[] = {
        {SDLK_a, 12},     {SDLK_f, 17},   {SDLK_z, 37},      {SDLK_RETURN, 72}, {SDLK_KP_ENTER, 72},
        {SDLK_ESCAPE, 81}, {SDLK_LEFT, 90}, {SDLK_UP, 91},    {SDLK_RIGHT, 92},  {SDLK_DOWN, 93},
        {SDLK_F1, 107},   {SDLK_F12, 118}, {SDLK_F13, 119},  {SDLK_F14, 120},   {SDLK_F15, 0},
        {SDLK_F24, 0},    {SDLK_0, 2},     {SDLK_9, 11},     {SDLK_TAB, 70},    {SDLK_CAPSLOCK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sdl));
        EXPECT_EQ(static_cast<int>(uikit_sdl::convert_key(c.sdl)), c.expected);
    }
    EXPECT_EQ(uikit_sdl::convert_button(SDL_BUTTON_LEFT), 0);
    EXPECT_EQ(uikit_sdl::convert_button(SDL_BUTTON_RIGHT), 1);
    EXPECT_EQ(uikit_sdl::convert_button(SDL_BUTTON_MIDDLE), 2);
    EXPECT_EQ(uikit_sdl::convert_button(SDL_BUTTON_X1), -1);
    EXPECT_EQ(uikit_sdl::convert_modifiers(KMOD_LSHIFT | KMOD_RCTRL),
              uikit::modifier_shift | uikit::modifier_ctrl);
}

TEST(SdlAdapter, PushedEventsGiveTheExpectedCalls) {
    SdlWorld w;
    uikit_sdl::InputAdapter adapter(*w.context, w.window);
    w.feed(adapter, {w.motion(10, 20), w.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20),
                     w.button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 12, 20),
                     w.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 12, 20)});
    EXPECT_EQ(w.take(), (Lines{"mousemove a mouse_x=10 mouse_y=20", "mousedown a button=1 mouse_x=10 mouse_y=20", "mousemove a mouse_x=12 mouse_y=20",
                               "mouseup a button=2 mouse_x=12 mouse_y=20"}));
    EXPECT_EQ(w.system.cursor_shape(), SDL_SYSTEM_CURSOR_HAND);

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(w.window);
    std::strcpy(text.text.text, "é!");
    w.feed(adapter, {w.key(SDL_KEYDOWN, SDLK_b, KMOD_LSHIFT), w.key(SDL_KEYUP, SDLK_b), w.key(SDL_KEYDOWN, SDLK_F15), text});
    EXPECT_EQ(w.take(), (Lines{"keydown body key_identifier=13 shift_key=1", "keyup body key_identifier=13 shift_key=0",
                               "textinput body text=é!"}));

    // Another window's events are left alone; leaving the window ends the hover.
    SDL_Event other = w.motion(300, 300);
    other.motion.windowID = SDL_GetWindowID(w.window) + 100;
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.windowID = SDL_GetWindowID(w.window);
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    w.feed(adapter, {other, leave});
    EXPECT_EQ(w.take(), (Lines{"mouseout a mouse_x=12 mouse_y=20", "mouseout body mouse_x=12 mouse_y=20"}));
    EXPECT_EQ(w.context->hover_element(), nullptr);
    EXPECT_EQ(w.system.cursor_shape(), SDL_SYSTEM_CURSOR_ARROW);
}

TEST(SdlAdapter, AFakedDoubleDensityWindowScalesPoints) {
    SdlWorld w;
    DoubledAdapter adapter(*w.context, w.window);
    w.feed(adapter, {w.motion(60, 30)});
    EXPECT_EQ(w.take(), (Lines{"mousemove body mouse_x=120 mouse_y=60"}));
    // The real window has as many pixels as points.
    uikit_sdl::InputAdapter plain(*w.context, w.window);
    w.feed(plain, {w.motion(60, 30)});
    EXPECT_EQ(w.take(), (Lines{"mousemove a mouse_x=60 mouse_y=30"}));
}

TEST(SdlAdapter, WheelScrollsAndAFlippedWheelIsTurnedBack) {
    SdlWorld w;
    uikit_sdl::InputAdapter adapter(*w.context, w.window);
    Element* list = w.document->element_by_id("list");
    w.feed(adapter, {w.motion(10, 120)});
    ASSERT_NE(w.context->hover_element(), nullptr);
    ASSERT_EQ(w.context->hover_element()->parent_node(), list);
    struct Step {
        float y;
        Uint32 direction;
        float expected;
    } steps[] = {{-1.0f, SDL_MOUSEWHEEL_NORMAL, 30.0f}, {1.0f, SDL_MOUSEWHEEL_FLIPPED, 60.0f},
                 {1.0f, SDL_MOUSEWHEEL_NORMAL, 30.0f}, {-0.5f, SDL_MOUSEWHEEL_FLIPPED, 15.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        w.feed(adapter, {w.wheel(s.y, s.direction)});
        EXPECT_FLOAT_EQ(uikit::scroll_top(*list), s.expected);
    }
}

TEST(SdlAdapter, SystemInterfaceKeepsTimeAndClipboard) {
    SdlWorld w;
    const double t0 = w.system.elapsed_time();
    EXPECT_GE(t0, 0.0);
    EXPECT_GE(w.system.elapsed_time(), t0);
    w.system.set_clipboard_text("copied");
    EXPECT_EQ(w.system.clipboard_text(), "copied");
    w.system.set_mouse_cursor("text");
    EXPECT_EQ(w.system.cursor_shape(), SDL_SYSTEM_CURSOR_IBEAM);
    w.system.set_mouse_cursor("no-such-cursor");
    EXPECT_EQ(w.system.cursor_shape(), SDL_SYSTEM_CURSOR_ARROW);
}

} // namespace

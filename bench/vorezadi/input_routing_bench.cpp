// One event phase of 64 mixed SDL events (keys, pointer motion and buttons, wheel turns, D-pad
// buttons, stick motion and menu inputs) through input routing, next to the SDL adapter's
// process_event of the same events alone. The ratio says what routing adds around the engine's
// input: the reservation checks against the profile store, the held-key table, the mode and the
// focus repair. A UI state on SDL's dummy video driver with the build's assets, drawing nowhere.

#include "bench_support/median.hpp"
#include "ui_bench_assets.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_events.hpp>
#include <vorezadi/ui_input.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <gameinput/events.hpp>
#include <gameinput/profiles.hpp>
#include <uikit/uikit.hpp>

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The engine's render calls go nowhere.
class NoRender final : public uikit::RenderInterface {
public:
    void RenderGeometry(const uikit::Vertex*, int, const int*, int, uikit::TextureHandle,
                        const uikit::Vector2f&) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    void SetTransform(const float*) override {}
    bool LoadTexture(uikit::TextureHandle&, uikit::Vector2i&, const std::string&) override { return false; }
    bool GenerateTexture(uikit::TextureHandle& handle, const uint8_t*, uikit::Vector2i) override {
        handle = ++last;
        return true;
    }
    void ReleaseTexture(uikit::TextureHandle) override {}
    uikit::TextureHandle last = 0;
};

std::vector<SDL_Event> mixed_events(Uint32 window_id) {
    std::vector<SDL_Event> events;
    for (int i = 0; i < 8; ++i) {
        SDL_Event e{};
        e.type = (i % 2) == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window_id;
        e.key.keysym.scancode = (i / 2) % 2 == 0 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_A;
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        events.push_back(e);
        e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window_id;
        e.motion.x = 40 + 150 * (i % 2);
        e.motion.y = 30 + 10 * i;
        events.push_back(e);
        e = {};
        e.type = (i % 2) == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 300;
        e.button.y = 300;
        events.push_back(e);
        e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window_id;
        e.wheel.y = (i % 2) == 0 ? 1 : -1;
        e.wheel.preciseY = static_cast<float>(e.wheel.y);
        events.push_back(e);
        e = {};
        e.type = (i % 2) == 0 ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = 3;
        e.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;
        events.push_back(e);
        e = {};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = 3;
        e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
        e.caxis.value = (i % 2) == 0 ? 30000 : 0;
        events.push_back(e);
        e = {};
        e.type = SDL_USEREVENT;
        e.user.code = gameinput::menu_input_tag * 65536 + static_cast<int32_t>(gameinput::GameInput::ACCEPT_MENU) * 4 +
                      ((i % 2) == 0 ? 1 : 0);
        events.push_back(e);
        e = {};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id;
        e.text.text[0] = 'a';
        events.push_back(e);
    }
    return events;
}

} // namespace

int main() {
    const BenchUiAssets assets;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    gameinput::profiles::initialize_input_bindings();
    const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
    const int controller = gameinput::profiles::get_sp_controller_profile_index();
    gameinput::profiles::reset_profile_bindings(keyboard, gameinput::InputDevice::Keyboard);
    gameinput::profiles::reset_profile_bindings(controller, gameinput::InputDevice::Controller);

    NoRender render;
    vorezadi::install_ui_state(std::make_unique<vorezadi::UIState>(window, &render));
    vorezadi::UIState& state = *vorezadi::get_ui_state();
    const vorezadi::ContextId context = vorezadi::create_context();
    context.set_captures_input(true);
    context.set_captures_mouse(true);
    context.open();
    for (int i = 0; i < 20; ++i) {
        const vorezadi::ResourceId id = context.create_resource_impl(true);
        auto* box = static_cast<vorezadi::Element*>(context.add_resource_impl(
            id, std::make_unique<vorezadi::Element>(id, context.get_root_element(), 0u, "div", false)));
        box->set_height(20, vorezadi::Unit::Px);
        box->enable_focus();
    }
    context.close();
    vorezadi::show_context(context, "");
    state.context().update();

    const std::vector<SDL_Event> events = mixed_events(SDL_GetWindowID(window));
    constexpr int rounds = 200;
    const double routed_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            for (const SDL_Event& event : events) {
                vorezadi::queue_event(event);
            }
            vorezadi::UiStateLock lock;
            vorezadi::process_ui_events(state);
        }
        return true;
    });
    const double adapter_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            for (const SDL_Event& event : events) {
                state.input_adapter().process_event(event);
            }
        }
        return true;
    });
    vorezadi::destroy_all_contexts();
    vorezadi::reset_ui_state();
    SDL_DestroyWindow(window);
    SDL_Quit();

    std::printf("%zu mixed events: event phase %.4f ms, SDL adapter alone %.4f ms; ratio %.2f\n", events.size(),
                routed_ms / rounds, adapter_ms / rounds, routed_ms / adapter_ms);
    return 0;
}

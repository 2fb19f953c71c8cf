#pragma once

// A UI state on SDL's dummy video driver with the build's assets, drawing through the engine's
// recording render interface, with the prompt built in it; frames run through the per-frame
// driver's prepare hook and buttons are pressed by real clicks on the engine context, under
// ui_state_mutex as the frame's input handling presses them.

#include "ui_assets_tree.hpp"

#include "recomp/game_status.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/prompt.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_actions.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <uikit/recording_render.hpp>
#include <uikit/style.hpp>
#include <uikit/uikit.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

namespace prompt_test {

class PromptWorld {
public:
    PromptWorld() {
        // A quit by an earlier case in this process is final for the status, not for this world.
        recomp::reset_game_status_for_tests();
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::register_fonts();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            throw std::runtime_error(SDL_GetError());
        }
        vorezadi::window = window;
        testing::internal::CaptureStderr();
        vorezadi::install_ui_state(std::make_unique<vorezadi::UIState>(window, &recording));
        testing::internal::GetCapturedStderr();
        vorezadi::init_prompt_context();
    }
    ~PromptWorld() {
        vorezadi::try_close_current_context();
        vorezadi::deinit_hook();
        vorezadi::install_ui_state_calls({});
        vorezadi::window = nullptr;
        vorezadi::run_ui_actions([](std::exception_ptr) {});
        SDL_DestroyWindow(window);
    }

    static void frame() { vorezadi::prepare_hook(1920, 1080); }

    static uikit::Element* engine_element(const char* id) {
        vorezadi::UiStateLock lock;
        return vorezadi::get_prompt_context().get_document()->element_by_id(id);
    }
    // The widget behind an engine element that hears events.
    static vorezadi::Button* button(const char* id) {
        for (const auto& entry : engine_element(id)->event_listeners()) {
            if (auto* found = dynamic_cast<vorezadi::Button*>(entry.listener)) {
                return found;
            }
        }
        ADD_FAILURE() << "no button " << id;
        return nullptr;
    }
    // The shown text of a label (after a frame applied it).
    static std::string text(const char* id) {
        vorezadi::UiStateLock lock;
        return engine_element(id)->inner_markup();
    }
    static std::string button_text(const char* id) {
        vorezadi::UiStateLock lock;
        return button(id)->get_label()->get_base()->inner_markup();
    }
    static bool displayed(const char* id) {
        vorezadi::UiStateLock lock;
        const uikit::Property* p = uikit::local_property(*engine_element(id), uikit::PropertyId::display);
        return p == nullptr || p->keyword != int(vorezadi::Display::None);
    }
    // A real click in the middle of the button, as the frame's input handling delivers it.
    static void click(const char* id) {
        vorezadi::UiStateLock lock;
        click(button(id));
    }
    // The same in the middle of any element.
    static void click(const vorezadi::Element* pressed) {
        vorezadi::UiStateLock lock;
        uikit::Context& context = vorezadi::get_ui_state()->context();
        context.update();
        context.process_mouse_move(
            int(pressed->get_absolute_left() + pressed->get_client_left() + pressed->get_client_width() / 2),
            int(pressed->get_absolute_top() + pressed->get_client_top() + pressed->get_client_height() / 2), 0);
        context.process_mouse_button_down(uikit::mouse_button_left, 0);
        context.process_mouse_button_up(uikit::mouse_button_left, 0);
    }
    static uikit::Element* focused() {
        vorezadi::UiStateLock lock;
        return vorezadi::get_ui_state()->context().focus_element();
    }

    vorezadi_test::AssetsTree tree;
    uikit::testing::RecordingRenderInterface recording;
    SDL_Window* window = nullptr;
};

} // namespace prompt_test

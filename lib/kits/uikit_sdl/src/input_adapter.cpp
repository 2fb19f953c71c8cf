#include "uikit_sdl/input_adapter.hpp"

#include <string>

namespace uikit_sdl {

uikit::KeyIdentifier convert_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uikit::KeyIdentifier>(uikit::key_a + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<uikit::KeyIdentifier>(uikit::key_0 + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<uikit::KeyIdentifier>(uikit::key_f1 + (key - SDLK_F1));
    }
    switch (key) {
    case SDLK_F13: return static_cast<uikit::KeyIdentifier>(uikit::key_f1 + 12);
    case SDLK_F14: return static_cast<uikit::KeyIdentifier>(uikit::key_f1 + 13);
    case SDLK_SPACE: return uikit::key_space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return uikit::key_return;
    case SDLK_ESCAPE: return uikit::key_escape;
    case SDLK_TAB: return uikit::key_tab;
    case SDLK_BACKSPACE: return uikit::key_backspace;
    case SDLK_LEFT: return uikit::key_left;
    case SDLK_UP: return uikit::key_up;
    case SDLK_RIGHT: return uikit::key_right;
    case SDLK_DOWN: return uikit::key_down;
    case SDLK_PAGEUP: return uikit::key_prior;
    case SDLK_PAGEDOWN: return uikit::key_next;
    case SDLK_HOME: return uikit::key_home;
    case SDLK_END: return uikit::key_end;
    case SDLK_INSERT: return uikit::key_insert;
    case SDLK_DELETE: return uikit::key_delete;
    default: return uikit::key_unknown; // F15 to F24 among them
    }
}

int convert_modifiers(Uint16 sdl_modifiers) {
    int out = 0;
    out |= (sdl_modifiers & KMOD_CTRL) != 0 ? uikit::modifier_ctrl : 0;
    out |= (sdl_modifiers & KMOD_SHIFT) != 0 ? uikit::modifier_shift : 0;
    out |= (sdl_modifiers & KMOD_ALT) != 0 ? uikit::modifier_alt : 0;
    out |= (sdl_modifiers & KMOD_GUI) != 0 ? uikit::modifier_meta : 0;
    return out;
}

int convert_button(Uint8 sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return uikit::mouse_button_left;
    case SDL_BUTTON_RIGHT: return uikit::mouse_button_right;
    case SDL_BUTTON_MIDDLE: return uikit::mouse_button_middle;
    default: return -1;
    }
}

InputAdapter::InputAdapter(uikit::Context& context, SDL_Window* window) : context_(context), window_(window) {}

uikit::Vector2f InputAdapter::pixel_scale() const {
    if (window_ == nullptr) {
        return {1.0f, 1.0f};
    }
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) {
        return {1.0f, 1.0f};
    }
    return {static_cast<float>(pw) / static_cast<float>(w), static_cast<float>(ph) / static_cast<float>(h)};
}

bool InputAdapter::for_this_window(Uint32 window_id) const {
    return window_ == nullptr || window_id == SDL_GetWindowID(window_);
}

bool InputAdapter::move(float x, float y, int modifiers) {
    const uikit::Vector2f scale = pixel_scale();
    const uikit::Vector2i at{static_cast<int>(x * scale.x), static_cast<int>(y * scale.y)};
    if (moved_ && at.x == last_.x && at.y == last_.y) {
        return true;
    }
    moved_ = true;
    last_ = at;
    return context_.process_mouse_move(at.x, at.y, modifiers);
}

bool InputAdapter::process_event(const SDL_Event& event) {
    const int modifiers = convert_modifiers(static_cast<Uint16>(SDL_GetModState()));
    switch (event.type) {
    case SDL_MOUSEMOTION:
        if (!for_this_window(event.motion.windowID)) {
            return true;
        }
        return move(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), modifiers);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = convert_button(event.button.button);
        if (!for_this_window(event.button.windowID) || button < 0) {
            return true;
        }
        // The press lands where SDL says, also when no motion came there before it.
        move(static_cast<float>(event.button.x), static_cast<float>(event.button.y), modifiers);
        return event.type == SDL_MOUSEBUTTONDOWN ? context_.process_mouse_button_down(button, modifiers)
                                                 : context_.process_mouse_button_up(button, modifiers);
    }
    case SDL_MOUSEWHEEL: {
        if (!for_this_window(event.wheel.windowID)) {
            return true;
        }
        // SDL counts a turn away from the user as positive y; the UI scrolls down for positive y.
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        return context_.process_mouse_wheel({flip * event.wheel.preciseX, -flip * event.wheel.preciseY}, modifiers);
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (!for_this_window(event.key.windowID)) {
            return true;
        }
        const uikit::KeyIdentifier key = convert_key(event.key.keysym.sym);
        const int mods = convert_modifiers(event.key.keysym.mod);
        return event.type == SDL_KEYDOWN ? context_.process_key_down(key, mods) : context_.process_key_up(key, mods);
    }
    case SDL_TEXTINPUT:
        if (!for_this_window(event.text.windowID)) {
            return true;
        }
        return context_.process_text_input(event.text.text);
    case SDL_WINDOWEVENT:
        if (for_this_window(event.window.windowID) && event.window.event == SDL_WINDOWEVENT_LEAVE) {
            context_.process_mouse_leave();
        }
        return true;
    default: return true;
    }
}

} // namespace uikit_sdl

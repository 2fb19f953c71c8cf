#pragma once

// Feeds SDL events of one window into a UI context: pointer motion, buttons (SDL's left, right and
// middle become 0, 1 and 2), the wheel (SDL's upward turn scrolls up; a flipped wheel is turned
// back), keys with their modifiers, text and the pointer leaving the window. Points are scaled
// from window points to the context's pixels by the window's pixel size over its size.

#include "uikit/context.hpp"
#include "uikit/input.hpp"

#include <SDL.h>

namespace uikit_sdl {

// The UI's key for an SDL key; key_unknown for keys the UI has none for. F15 to F24 also give
// key_unknown: the UI maps those itself.
uikit::KeyIdentifier convert_key(SDL_Keycode key);
// uikit::KeyModifier flags.
int convert_modifiers(Uint16 sdl_modifiers);
// 0 left, 1 right, 2 middle; -1 for any other button.
int convert_button(Uint8 sdl_button);

class InputAdapter {
public:
    // Neither is owned; both must outlive the adapter. Events of other windows are left alone.
    InputAdapter(uikit::Context& context, SDL_Window* window);
    virtual ~InputAdapter() = default;
    InputAdapter(const InputAdapter&) = delete;
    InputAdapter& operator=(const InputAdapter&) = delete;

    // False when a listener stopped the event; true for events the adapter leaves alone.
    bool process_event(const SDL_Event& event);

protected:
    // Pixels per window point on each axis.
    virtual uikit::Vector2f pixel_scale() const;

private:
    bool for_this_window(Uint32 window_id) const;
    bool move(float x, float y, int modifiers);

    uikit::Context& context_;
    SDL_Window* window_;
    bool moved_ = false;
    uikit::Vector2i last_; // the last point passed on, in pixels
};

} // namespace uikit_sdl

#pragma once

// The engine's system interface over SDL: SDL's performance counter as the clock, SDL's system
// cursors for the cursor names, and SDL's clipboard (kept in memory when SDL has none).

#include "uikit/system_interface.hpp"

#include <SDL.h>

#include <map>
#include <string>

namespace uikit_sdl {

class SystemInterface : public uikit::SystemInterface {
public:
    SystemInterface();
    ~SystemInterface() override;
    SystemInterface(const SystemInterface&) = delete;
    SystemInterface& operator=(const SystemInterface&) = delete;

    double elapsed_time() override;
    // "pointer" a hand, "move" four arrows, "text" an I-beam, "wait", "crosshair", "progress",
    // "not-allowed", the resize names; anything else the arrow.
    void set_mouse_cursor(std::string_view name) override;
    void set_clipboard_text(std::string_view text) override;
    std::string clipboard_text() override;

    // The system cursor last asked for, by SDL's number.
    SDL_SystemCursor cursor_shape() const { return shape_; }

private:
    Uint64 start_;
    SDL_SystemCursor shape_ = SDL_SYSTEM_CURSOR_ARROW;
    std::map<SDL_SystemCursor, SDL_Cursor*> cursors_; // made on first use, freed with the interface
};

} // namespace uikit_sdl

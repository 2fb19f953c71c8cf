#pragma once

#include <cstdint>
#include <string>

#include <SDL2/SDL.h>

// Game controllers made by SDL itself (virtual joysticks) under the dummy video driver: no device,
// no display. SDL reports no serial and version 0 for them, and the CRC-16 of their name.
namespace gameinput_test {

// Starts SDL's game-controller subsystem once per process; it is shut down at exit.
void start_sdl_controllers();

class VirtualPad {
public:
    VirtualPad(uint16_t vendor, uint16_t product, const std::string& name);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    SDL_GameController* controller() const { return controller_; }

private:
    std::string name_;
    SDL_JoystickID instance_ = -1;
    SDL_GameController* controller_ = nullptr;
};

} // namespace gameinput_test

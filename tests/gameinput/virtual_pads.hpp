#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
    SDL_JoystickID instance() const { return instance_; }
    // The pad's current SDL device index (indices shift as pads come and go).
    int device_index() const;

    // Raw SDL values, seen by SDL's controller reads once they are applied. A trigger reads t (0..32767)
    // for a raw value of 2t - 32768.
    void set_axis(SDL_GameControllerAxis axis, int16_t value);
    void set_trigger(SDL_GameControllerAxis axis, int16_t reads);
    void set_button(SDL_GameControllerButton button, bool pressed);
    // Lets SDL take in the values set, dropping the events SDL queues for them.
    static void apply();

    // Every (low, high) motor pair SDL handed to the pad, in order. SDL passes on only changes.
    std::vector<std::pair<uint16_t, uint16_t>> rumbles() const;
    // What the pad answers to rumble requests: 0 accepted, -1 refused.
    void set_rumble_answer(int answer);

private:
    static int record_rumble(void* pad, Uint16 low, Uint16 high);

    mutable std::mutex rumble_mutex_;
    std::vector<std::pair<uint16_t, uint16_t>> rumbles_; // guarded by rumble_mutex_
    int rumble_answer_ = 0;                               // guarded by rumble_mutex_
    std::string name_;
    SDL_JoystickID instance_ = -1;
    SDL_GameController* controller_ = nullptr;
};

} // namespace gameinput_test

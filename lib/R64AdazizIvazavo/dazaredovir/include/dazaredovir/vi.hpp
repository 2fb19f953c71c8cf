#pragma once

// The video interface: the game changes a pending register set, which the VI thread latches at
// every tick; the video pause parks the VI thread; the video part of a save state.

#include <array>
#include <cstdint>
#include <span>

namespace dazaredovir {

// The frame rate to pace at: the original, the display's, or the manual rate the settings ask for.
uint32_t get_target_framerate(uint32_t original);

namespace state {

struct ViSetState {
    uint32_t mode; // guest address; 0 = the built-in dummy mode
    uint32_t framebuffer;
    uint32_t event_queue;
    uint32_t event_message;
    uint32_t state;
    uint32_t control;
    uint32_t retrace_count;
};

struct VideoState {
    int32_t current_set;
    int32_t field_index;
    int32_t retrace_countdown;
    ViSetState sets[2];
    std::array<uint32_t, 14> vi_registers;
    std::array<uint32_t, 14> presented_vi_registers;
    uint32_t sp_queue, sp_message, dp_queue, dp_message, ai_queue, ai_message, si_queue, si_message;
};

// Parks the VI thread for its lifetime; `present` keeps redrawing the last picture meanwhile.
// Throws std::logic_error "VI owner is not running" / "Nested VI checkpoint" and
// std::runtime_error "VI owner stopped before checkpoint".
class VideoPause {
public:
    explicit VideoPause(bool present);
    ~VideoPause();
    VideoPause(const VideoPause&) = delete;
    VideoPause& operator=(const VideoPause&) = delete;
};

// Inside a renderer state operation only.
VideoState capture_video();
// Throws std::runtime_error naming the first check that fails; changes nothing.
void validate_video(const VideoState& state, std::span<const uint8_t> image);
void restore_video(const VideoState& state);

} // namespace state

} // namespace dazaredovir

// Video calls, exported under their plain names for the game module.
extern "C" {
void osViSetMode(uint8_t* rdram, uint32_t mode);
void osViSwapBuffer(uint8_t* rdram, uint32_t framebuffer);
void osViSetSpecialFeatures(uint32_t features);
void osViBlack(uint8_t active);
void osViRepeatLine(uint8_t active);
void osViSetXScale(float scale);
void osViSetYScale(float scale);
uint32_t osViGetNextFramebuffer();
uint32_t osViGetCurrentFramebuffer();
}

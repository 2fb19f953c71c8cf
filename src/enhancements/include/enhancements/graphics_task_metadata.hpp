#pragma once

// The three questions the console OS layer asks for every graphics task the game submits, on the
// submitting guest thread, before it copies the display list: does the task end a frame, which
// framebuffer does the frame go to, and which render metadata travels with it. The task address is
// the guest address of an OSTask embedded 16 bytes into the game's scheduler record (its container):
// container + 8 holds the scheduler flags (bits 0 and 1: needs RSP and RDP; bit 5: last task of a
// frame), container + 12 the frame's colour image, task + 48 the display list.

#include <cstdint>
#include <vector>

#include "enhancements/render_metadata.hpp"

namespace dwg::enhancements {

// Whether the task ends a frame. A task that is not a usable container, or does not need both the
// RSP and the RDP, prints "SMR graphics task: <reason> (task=XXXXXXXX)" and exits with status 1.
bool graphics_task_is_frame(uint8_t* rdram, uint32_t task);

// The RDRAM offset of the frame's colour image, 0xFFFFFFFF for a task that does not end a frame.
// Any failed check prints "SMR graphics image: <reason> (task=XXXXXXXX)" and exits with status 1.
uint32_t graphics_task_framebuffer(uint8_t* rdram, uint32_t task);

// The checking forms of the two above: the reason, or null with `out` written. Never exit.
const char* try_graphics_task_is_frame(uint8_t* rdram, uint32_t task, bool& is_frame);
const char* try_graphics_task_framebuffer(uint8_t* rdram, uint32_t task, uint32_t& framebuffer);

// The camera samples of the task's bank and the bank's complete flag; none and true for a task whose
// display list lies in neither arena. Throws std::runtime_error "Invalid camera task container" or
// "Invalid camera task arena capacity".
struct TaskCameras {
    std::vector<CameraSample> samples;
    bool complete = true;
};
TaskCameras graphics_task_cameras(uint8_t* rdram, uint32_t task);

// The render metadata of the task: its bank's camera samples and matrix generations with their
// flags, and every texture scroll. Each table is copied in its own critical section. Throws as
// graphics_task_cameras does.
GraphicsTaskMetadata graphics_task_metadata(uint8_t* rdram, uint32_t task);

} // namespace dwg::enhancements

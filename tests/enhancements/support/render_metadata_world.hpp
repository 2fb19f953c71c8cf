#pragma once

// The game's side of the render metadata for hook tests: the display-list banks' words, a scheduler
// record around a graphics task, the camera routine's float matrices, and empty tables to begin.

#include "enhancements/render_metadata.hpp"
#include "guest_memory.hpp"

#include <array>
#include <cstdint>

namespace hook_harness {

// Empties every render metadata table as a fresh process has them (no samples, generations or
// scrolls; complete flags set; camera generation 1; scroll serial 0) and this thread's pending
// camera pass and matrix tags.
void reset_render_metadata();

struct DisplayListBanks {
    uint32_t bank0 = 0x80200000u;
    uint32_t bank1 = 0x80300000u;
    uint32_t capacity = 0x4000u; // commands of 8 bytes each
    uint32_t current = 0;
};
void store_display_list_banks(GuestMemory& memory, const DisplayListBanks& banks);

// A scheduler record whose OSTask lies at `task` (the record 16 bytes before it): its flags, the
// frame's colour image and the task's display list.
void store_graphics_task(GuestMemory& memory, uint32_t task, uint32_t flags, uint32_t image, uint32_t data);

// The camera routine's words: the viewport index, the billboard lens, the two float views and the
// projection, whose elements are seed + 0..15, seed + 100.. and seed + 200.. in that order.
void store_camera_floats(GuestMemory& memory, uint32_t viewport, float lens, float seed);
// The 16 floats store_camera_floats writes from `first`.
std::array<float, 16> camera_floats(float first);

// A copy of one bank's filed samples.
std::vector<dwg::enhancements::CameraSample> filed_samples(uint32_t bank);

} // namespace hook_harness

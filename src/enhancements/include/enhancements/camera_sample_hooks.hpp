#pragma once

// Camera samples: which matrix in a display list is a camera, which camera it is, and the float view
// and projection the game computed for it. A producer site announces a camera pass, the camera
// routine's float matrices are captured into this thread's pending sample, and when the game writes
// the camera's matrix command the sample is filed in the current display-list bank under the
// matrix's RDRAM address and the command is marked (w1's low three bits 001). The filed samples
// reach the renderer with each graphics task. A camera generation separates camera lifecycles, so
// the renderer never blends across a cut.
//
// Every broken invariant throws std::runtime_error with a fixed message before any table changes
// (a failing capture has already ended its pass); nothing in the game catches it.

#include <cstdint>

#include "enhancements/render_metadata.hpp"

namespace dwg::enhancements {

// The game's words the camera pass reads.
namespace camera_words {
inline constexpr uint32_t viewport = 0x800FA634u;        // index of the viewport being drawn, 0..3
inline constexpr uint32_t billboard_lens = 0x800A3168u;  // f32
inline constexpr uint32_t projection_view = 0x800FAF78u; // f32 x 16, role 0
inline constexpr uint32_t perspective_view = 0x800FAFF8u; // f32 x 16, role 1
inline constexpr uint32_t projection = 0x800FAA70u;      // f32 x 16
} // namespace camera_words

// A guest thread's camera pass between its hooks: the producer site that began it (0 when none is
// pending) and the sample of its last capture (matrix_address 0; camera_id 0 until a capture).
struct PendingCameraPass {
    uint32_t producer = 0;
    CameraSample sample{};
};

// This thread's pending pass (the game's main thread's is the one save states carry).
PendingCameraPass& pending_camera_pass();

} // namespace dwg::enhancements

extern "C" {

// A producer site begins a camera pass (a pending one is replaced). Throws "Invalid native camera
// producer site" unless the site is a 4-aligned address in 0x80000000..0x8FFFFFFF.
void dwg_begin_camera_pass(uint32_t producer);

// The camera routine's float matrices, role 0 (camSetProjMtx) or 1 (camStandardPersp), become this
// thread's pending sample, and the pass ends. Throws "Missing native camera producer ownership",
// "Invalid native billboard lens coefficient" or "Non-finite native camera sample".
void dwg_capture_camera_sample(uint8_t* rdram, uint32_t role);

// The camera's matrix command at guest `command` was written: files the pending sample under its
// matrix and marks the command. Throws "Invalid native camera command address" and whatever the two
// hooks below throw.
void dwg_tag_camera_matrix(uint8_t* rdram, uint32_t command);

// Files the pending sample in the current bank under `destination` (a guest address or an RDRAM
// offset), over an entry with the same address. The sample stays pending, so it may be filed under
// several addresses. Throws "Invalid native camera matrix copy" and "Camera matrix copy has no
// current float producer" (no capture, or one from an earlier camera lifecycle).
void dwg_copy_camera_sample(uint8_t* rdram, uint32_t destination);

// Marks the matrix command at guest `command` as the camera filed under its matrix. Throws "Invalid
// native camera command address", "Invalid native camera restore command" and "Camera restore has
// no saved matrix owner".
void dwg_tag_saved_camera_matrix(uint8_t* rdram, uint32_t command);

// A new camera lifecycle begins (camera initialisation, cut-camera activation): pending samples of
// the old one can no longer be filed. Throws std::overflow_error "Camera lifecycle exhausted".
void dwg_camera_lifecycle_changed();

} // extern "C"

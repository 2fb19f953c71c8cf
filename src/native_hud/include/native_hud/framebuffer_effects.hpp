#pragma once

// The capture of the effects the game draws into a frame with the CPU. The capture seals one packet
// of effect operands per completed image; the game-module hook hands the packet and the frame to
// the renderer and then closes the frame.
//
// The calls go to the installed provider (the capture itself, or a test double). Without one no
// frame is ever open: `pending` is empty and `frame_address` throws.

#include <cstdint>
#include <span>

namespace dwg::framebuffer_effects {

// The sealed operand packet for the completed image at guest address `image_address`; empty when it
// does not match the frame. Valid until `completed`.
std::span<const uint32_t> pending(uint32_t image_address);

// Guest address of the frame being captured. Throws std::runtime_error when no frame is open.
uint32_t frame_address();

// Closes the frame's capture.
void completed();

// The capture behind the calls above. Every slot is mandatory.
struct Provider {
    std::span<const uint32_t> (*pending)(uint32_t image_address);
    uint32_t (*frame_address)();
    void (*completed)();
};

// Installs the provider (null removes it) before the game starts; the table must outlive every call.
// Throws std::invalid_argument when a slot is null.
void set_provider(const Provider* provider);

} // namespace dwg::framebuffer_effects

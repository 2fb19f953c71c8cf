#pragma once

// Blocking requests that other threads make of the renderer, which only the Gfx thread may touch.
// Each is answered by the Gfx thread in queue order, after every action queued before it.

#include <cstdint>
#include <span>

#include "dazaredovir/renderer.hpp"

namespace dazaredovir {

namespace state {

// Runs `function(context, user)` on the Gfx thread between two actions and returns once it has run;
// the exception it threw is rethrown here. The VI thread must be parked (a VideoPause) and no SP task
// may be in flight when it is served. Callable from any thread but the Gfx thread. Throws
// std::logic_error (null function, nested, VI not parked, SP task in flight), std::runtime_error
// "Renderer stopped before checkpoint" and thread_terminated when the queue closed under it.
void run_renderer_operation(void (*function)(renderer::RendererContext& context, void* user), void* user);

} // namespace state

namespace renderer {

// Guest reply storage: 32 bytes lent by the calling guest thread, 8-aligned, in
// 0x80000000..0x807FFFE0: the one-message queue, its buffer at +24 and the received message at +28.
inline constexpr uint32_t reply_storage_first = 0x80000000u;
inline constexpr uint32_t reply_storage_last = 0x807FFFE0u;

// Guest threads only. Hands the CPU-drawn image at the physical address `framebuffer_address`
// (even, at most 0x7FFFFF) and its effect operands to the renderer and blocks this guest thread
// until the renderer has completed it. `operands` must stay valid until the call returns.
// Throws std::invalid_argument, std::runtime_error, and thread_terminated at shutdown.
void complete_cpu_framebuffer(uint8_t* rdram, uint32_t queue_storage, uint32_t framebuffer_address,
                              std::span<const uint32_t> operands);

// Guest threads only. Blocks this guest thread until the renderer grants a native graphics
// producer admission. Throws std::invalid_argument, std::runtime_error (refused), and
// thread_terminated at shutdown.
void wait_for_render_admission(uint8_t* rdram, uint32_t queue_storage, bool argument);

} // namespace renderer

} // namespace dazaredovir

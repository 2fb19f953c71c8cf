#pragma once

// The host threads that stand in for the console's event sources: the Gfx thread (owns the
// renderer and serves one queue of graphics actions), the SP task thread (runs non-graphics RSP
// tasks) and the VI thread (paces the game at the video rate). Also the OS event slots through
// which the game asks to be told of SP, DP, SI, AI and VI events, and the display-list events.

#include <cstdint>

#include "dazaredovir/renderer.hpp"

struct SDL_Window;

namespace dazaredovir {

namespace events {

enum class RspTaskEvent : uint32_t {
    GraphicsStart = 0,
    GraphicsResume = 1,
    Yield = 2,
    GraphicsComplete = 3,
    AudioStart = 4,
    AudioComplete = 5,
};

enum class GraphicsTaskEvent : uint32_t {
    Submitted = 0, // queued for the Gfx thread
    Started = 1,   // handed to the renderer
    Completed = 2,
};

// Every slot may be null (see each for the default).
struct callbacks_t {
    void (*on_vi)();      // VI thread, every tick
    void (*on_gfx_init)(); // Gfx thread, once the renderer is valid
    bool (*graphics_task_is_frame)(uint8_t* rdram, uint32_t task_address);       // null: true
    uint32_t (*graphics_task_framebuffer)(uint8_t* rdram, uint32_t task_address); // null: 0xFFFFFFFF
    renderer::GraphicsTaskMetadata (*graphics_task_metadata)(uint8_t* rdram, uint32_t task_address); // null: default
    void (*on_rsp_task_event)(RspTaskEvent event, uint64_t generation, uint32_t task_address);
    void (*on_graphics_task_event)(GraphicsTaskEvent event, uint64_t generation, uint32_t display_list);
    // VI thread, each tick before a game runs: whether the screen needs a new picture. A tick
    // answered no sends the renderer nothing. Null: every tick.
    bool (*idle_picture_wanted)();
};

void set_callbacks(const callbacks_t& callbacks);

} // namespace events

// Starts the Gfx and SP task threads, waits until both run and the renderer reported its set-up
// result, and only then starts the VI thread. After a renderer failure it shows the reason, stops
// the two threads again and throws std::runtime_error "Failed to initialize the renderer".
void init_events(uint8_t* rdram, SDL_Window* window);
// Joins the Gfx, VI and SP task threads. Call after the exit flag is set and the runtime core has
// released the renderer's shutdown (recomp::graphics_shutdown_ready).
void join_event_threads();
// Queues an application of the requested graphics configuration on the Gfx thread.
void trigger_config_action();

// Posts the SI event (controller calls).
void send_si_message();
// Post the SP and the DP event.
void sp_complete();
void dp_complete();

// The number of the next VI tick (written by the VI thread).
uint64_t get_total_vis();
// As last reported by the renderer after a screen update: 60 and 1.0 until then.
uint32_t get_display_refresh_rate();
float get_resolution_scale();

namespace extensions {

// Post and remove the display-list event records that wait for this list and event kind.
void on_displaylist_submitted(uint32_t display_list);
void on_displaylist_parsed(uint32_t display_list);
void on_displaylist_completed(uint32_t display_list);

} // namespace extensions

} // namespace dazaredovir

// Event calls, exported under their plain names for the game module.
extern "C" {
void osSetEventMesg(uint8_t* rdram, uint32_t event, uint32_t mq, uint32_t msg);
void osViSetEvent(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t retrace_count);
void osExQueueDisplaylistEvent(uint32_t mq, uint32_t msg, uint32_t display_list, uint32_t event);
uint32_t osVirtualToPhysical(uint32_t address);
}

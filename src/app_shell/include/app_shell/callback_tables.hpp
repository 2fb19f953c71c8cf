#pragma once

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/renderer.hpp"
#include "recomp/rsp.hpp"
#include "vorezadi/ui_context.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

struct SDL_Window;

namespace vorezadi {
class Element;
}

// The tables of plain function pointers through which the console OS layer and the runtime core
// reach the shell, and the small functions that exist only to fill one of their slots or to answer
// one other subsystem's hook. None of them keeps state or takes a lock: each hands its caller's
// values to the subsystem that checks them.
namespace dwg::app {

// The eight tables in the order recomp::start takes them. Built on the caller's stack; the runtime
// copies what it keeps.
struct CallbackTables {
    recomp::rsp::callbacks_t rsp;
    dazaredovir::renderer::callbacks_t renderer;
    dazaredovir::audio_callbacks_t audio;
    dazaredovir::input::callbacks_t input;
    dazaredovir::gfx_callbacks_t gfx;
    dazaredovir::events::callbacks_t events;
    dazaredovir::error_handling::callbacks_t error_handling;
    dazaredovir::threads::callbacks_t threads;
};

// Every slot filled. The audio table is the same whether or not host audio could be opened (the
// audio output answers on its own while it is closed). The graphics-task slots of the events table
// ask the enhanced view lent when each task is submitted, so the order of lending and of making the
// tables does not matter.
CallbackTables callback_tables();

// SP task thread: the game module's audio microcode for an audio task (type 2); for anything else
// (a missing record counts as type 0) one line "Unknown non-graphics RSP task: <type>" on stderr
// and null, after which the runtime reports the task and the program ends.
RspUcodeFunc* rsp_microcode(const dazaredovir::OSTask* task);

// Guest thread of the audio DMA: the samples at the sound tab's main volume, to the audio output.
void queue_samples(std::int16_t* samples, std::size_t count);
// The frames the audio output still holds, at the guest rate.
std::size_t queued_frames();

// Guest thread of a controller read: one fresh snapshot of host input and one binding frame.
void poll_inputs();

// Gfx thread: the renderer context in the "Present Early" mode; CPU-framebuffer completion is
// enabled on a valid one. An invalid context is returned unchanged: the layer reports it.
std::unique_ptr<dazaredovir::renderer::RendererContext> create_render_context(std::uint8_t* rdram,
                                                                              SDL_Window* window,
                                                                              bool developer_mode);

// What create_render_context makes the context with: the renderer host adapter's factory unless a
// test points it elsewhere. Null restores the adapter's. Installed before the console OS layer runs.
// A test seam: the program never installs one.
using RenderContextMaker = std::unique_ptr<dazaredovir::renderer::RendererContext> (*)(
    std::uint8_t* rdram, SDL_Window* window, dazaredovir::renderer::PresentationMode mode, bool developer_mode);
void install_render_context_maker(RenderContextMaker maker);

// The task events as the profiler records them: RSP events as critical instants of the "cpu"
// category, graphics-task events (0 submitted, 1 started, 2 completed; any other value ignored)
// as the profiler's runtime graphics-task records.
void on_rsp_task_event(dazaredovir::events::RspTaskEvent event, std::uint64_t generation, std::uint32_t task_address);
void on_graphics_task_event(dazaredovir::events::GraphicsTaskEvent event, std::uint64_t generation,
                            std::uint32_t display_list);

// The game entry's thread set-up hook: every guest thread starts with the FR bit of its status
// register set (32 independent 64-bit floating-point registers), as the game's code requires.
void initialize_game_thread(std::uint8_t* rdram, recomp_context* ctx);

// The game's pause menu asks for the settings.
void request_settings_open();

// The save-slot metadata writer could not write its file: shows the text in a message box on the
// UI's thread later; returns at once, with the text copied.
void report_save_metadata_error(const char* text);

// The graphics-task queries of the event table: the enhanced view's answers, asked of the link
// lent when the task is submitted (the null's are the console OS layer's own defaults).
bool graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address);
std::uint32_t graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address);
dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t* rdram, std::uint32_t task_address);

// First page callback of the graphics tab: the enhanced-texture launcher's section.
void init_graphics_launcher(vorezadi::ContextId context, vorezadi::Element* parent);

} // namespace dwg::app

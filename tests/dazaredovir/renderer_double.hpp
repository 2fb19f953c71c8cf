#pragma once

// A renderer context for tests that keeps the contract the layer relies on: it reports the set-up
// result it was told to, applies and reports configurations, reads the VI registers on each screen
// update, may call a task's completion inside send_dl, and logs every call in order (a task with
// camera samples adds a line "send_dl cameras" with each sample's matrix:id:generation, one with
// matrix generations a line "send_dl matrices" with each address:generation). With a
// folder to save to, it keeps every graphics task it is sent there (saved_task.hpp).

#include <atomic>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "dazaredovir/renderer.hpp"

namespace renderer_double {

struct Script {
    bool valid = true;
    int32_t setup_result = 0;
    int32_t chosen_api = 0;
    bool completes_in_send_dl = true;         // call the completion before send_dl returns
    std::atomic<bool> cpu_pending{false};      // cpu_framebuffer_pending's answer
    std::atomic<bool> hold_screen_updates{false}; // update_screen waits on `gate` while set
    std::binary_semaphore gate{0};
    std::atomic<bool> hold_send_dl{false};    // send_dl waits on `dl_gate` before completing
    std::binary_semaphore dl_gate{0};
    std::counting_semaphore<1 << 20> dl_held{0}; // released when send_dl starts to wait
    std::counting_semaphore<1 << 20> screen_updates{0}; // released after every update_screen
    std::counting_semaphore<1 << 20> redraws{0};        // released after every redraw
    std::counting_semaphore<1 << 20> held{0};           // released when update_screen starts to wait
    std::counting_semaphore<1 << 20> pending_checks{0}; // released on every cpu_framebuffer_pending
    std::counting_semaphore<1 << 20> config_updates{0}; // released when update_config applied a change
    // Called once, on the Gfx thread, at the start of the next update_screen (then cleared).
    std::atomic<void (*)()> on_update_screen{nullptr};
    // Called once, on the thread that shuts the double down, when it does (then cleared): where the
    // real renderer takes its UI down.
    std::atomic<void (*)()> on_shutdown{nullptr};
    std::atomic<bool> refuse_shader{false};   // install_cpu_framebuffer_shader throws "shader refused"
    // capture_state throws refused_capture_message while set; otherwise it returns state_bytes().
    std::atomic<bool> refuse_state_capture{false};
    // prepare_state refuses (refused_state_message) any bytes but state_bytes(); its handles count
    // their commits here.
    std::atomic<int> state_commits{0};
    // How often enable_cpu_framebuffer_completion was called.
    std::atomic<int> cpu_completion_enables{0};
    // Not empty: send_dl saves the task, its list and the RDRAM image (RdramBytes from the pointer
    // the double was created with) in this folder, one file per generation, before it completes.
    // Set before the double is created.
    std::filesystem::path save_tasks_to;
};

// The RDRAM image a saving double keeps: the console's 8 MiB.
inline constexpr size_t RdramBytes = 0x800000;

inline constexpr const char* refused_capture_message = "renderer state capture refused";
inline constexpr const char* refused_state_message = "renderer state refused";

Script& script();
// The renderer's opaque state as the double captures it: a fixed 64-byte pattern.
std::vector<uint8_t> state_bytes();
void log(const std::string& line);
std::vector<std::string> log_lines();
std::unique_ptr<dazaredovir::renderer::RendererContext> create(uint8_t* rdram, SDL_Window* window, bool developer_mode);

} // namespace renderer_double

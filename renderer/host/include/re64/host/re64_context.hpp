#pragma once

// The renderer as the console OS layer drives it: the one implementation of its abstract renderer
// context, over the renderer's application object. The graphics thread creates it once, through
// the renderer factory the application registers, and is the only thread that calls it; only the
// three capability queries below may be asked from any thread.
//
// The operations are grouped by the file that implements them: creation, set-up and the end of
// life (re64_context.cpp), the graphics configuration and the read-backs the console OS layer polls
// (re64_context_config.cpp), the display lists and render admission (re64_context_display_lists.cpp),
// the screen updates and CPU-framebuffer hooks (re64_context_screen.cpp), and the state operations
// (re64_context_state_operation.cpp, re64_context_cpu_shader.cpp).
//
// Above the renderer the context reaches only what it is given as it is made (HostLinks): who
// installs the render hooks, who hears its graphics reports and who applies the texture packs
// asked for.

#include "re64/host/graphics_reports.hpp"
#include "re64/host/render_hook_installer.hpp"
#include "re64/host/texture_pack_actions.hpp"
#include "re64/host/texture_pack_state.hpp"

#include <dazaredovir/renderer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct SDL_Window;

namespace RE64 {

class Application;
class ApplicationComponents;

// Makes the renderer application's components; the production factory unless a caller (a test)
// gives another one.
using ComponentsFactory = std::function<std::unique_ptr<RE64::ApplicationComponents>()>;

// What the context reaches above the renderer. Each one left null is its do-nothing null (a context
// without an interface over its pictures, as the renderer's own tests make); the given ones outlive
// the context.
struct HostLinks {
    RenderHookInstaller* renderHooks = nullptr;
    GraphicsReports* graphicsReports = nullptr;
    TexturePackActions* texturePacks = nullptr;
};

class RE64Context final : public dazaredovir::renderer::RendererContext {
public:
    // Creates and sets up the renderer on the calling thread (the graphics thread). A set-up failure
    // leaves a context that is not valid, with the renderer's result code and the API it resolved;
    // an exception of the application's constructor propagates. A presentation mode above 2 ends
    // the process, as does an out-of-range value in the graphics configuration.
    RE64Context(uint8_t* rdram, SDL_Window* window, dazaredovir::renderer::PresentationMode mode, bool developer_mode,
                const ComponentsFactory& components = {}, const HostLinks& links = {});
    // Ends the renderer unless shutdown did.
    ~RE64Context() override;
    RE64Context(const RE64Context&) = delete;
    RE64Context& operator=(const RE64Context&) = delete;

    bool valid() override;
    bool update_config(const dazaredovir::renderer::GraphicsConfig& previous,
                       const dazaredovir::renderer::GraphicsConfig& current) override;
    dazaredovir::renderer::GraphicsConfig get_applied_config() const override;

    // Per-frame operations (display lists, screen updates, the CPU framebuffer, render admission).
    void enable_instant_present() override;
    void enable_cpu_framebuffer_completion() override;
    void install_cpu_framebuffer_shader(std::span<const uint8_t> spirv, std::span<const uint8_t> dxil) override;
    void complete_cpu_framebuffer(uint32_t address, std::span<const uint32_t> operands) override;
    bool cpu_framebuffer_pending() const override;
    bool prepare_render_admission(bool argument) override;
    void send_dl(const dazaredovir::OSTask* task, const uint8_t* display_list, uint64_t wake_enqueued_at,
                 uint64_t wake_delivered_at, uint64_t woken_at, uint64_t resume_requested_at, uint64_t resumed_at,
                 uint32_t wake_queue, uint32_t wake_message, uint64_t submit_time, uint64_t generation, bool is_frame,
                 uint32_t framebuffer, const dazaredovir::renderer::GraphicsTaskMetadata& metadata,
                 void (*completion)(void*), void* completion_user) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen(bool redraw) override;

    // State operations (save states, the CPU-framebuffer shader installation).
    void run_state_operation(void (*function)(void*), void* user) override;
    std::vector<uint8_t> capture_state() override;
    std::unique_ptr<dazaredovir::renderer::PreparedRendererState> prepare_state(const std::vector<uint8_t>& state) override;

    // Ends the renderer; later calls (and calls on a context that is not valid) do nothing.
    void shutdown() override;
    // The display's refresh rate as the renderer measured it; 0 while unknown.
    uint32_t get_display_framerate() const override;
    // How many times the console's picture the renderer draws, by its resolution mode.
    float get_resolution_scale() const override;
    // The ubershader's pipelines created (or their creation failed, which the next full sync reports).
    bool pipelines_ready() override;

    // Switches the built-in enhanced texture pack on or off; true when the requested textures are
    // active afterwards. Applies queued texture-pack actions first.
    bool apply_builtin_texture_mode(dazaredovir::renderer::TextureMode mode);
    // Tells the graphics reports the display's refresh rate when it changed since it was last told;
    // an unknown rate (0) is remembered but never told. Screen updates run it.
    void check_refresh_rate_changes();

    // The renderer behind the context; null when it is not valid. For the operations built on it.
    RE64::Application* application() const { return application_.get(); }
    // What the context keeps of the texture-pack set (graphics thread).
    const TexturePackState& texture_packs() const { return texture_packs_; }

private:
    // The renderer of a valid context; std::logic_error for an operation on one that is not valid.
    RE64::Application& running() const;
    // The graphics reports learn that a texture switch failed and which mode stayed active.
    void report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode active);
    // Applies the queued texture-pack actions, as before each display list and screen update.
    void apply_queued_texture_packs(RE64::Application& app);

    // Declared first, so that it is destroyed after everything below.
    std::unique_ptr<RE64::Application> application_;
    // Given at creation, or their nulls; they outlive the context.
    GraphicsReports& graphics_reports_;
    TexturePackActions& texture_pack_actions_;
    // The built-in pack's path, the base packs, the enabled and secondarily disabled mod ids, and
    // whether the built-in pack is enabled and loaded and a pack set was applied.
    TexturePackState texture_packs_;
    // The display refresh rate last reported to the graphics reports; 0 at start. Screen updates keep it.
    uint32_t reported_refresh_rate_ = 0;
    // A state operation holds the renderer barrier.
    bool state_operation_active_ = false;
    // The graphics configuration last applied to the renderer, its texture mode corrected to the
    // one actually active after a failed switch.
    dazaredovir::renderer::GraphicsConfig applied_config_;
};

// Allocates and constructs a context with the same arguments; always returns one, valid or not.
// An exception of the constructor frees the allocation and propagates.
std::unique_ptr<dazaredovir::renderer::RendererContext>
create_render_context(uint8_t* rdram, SDL_Window* window, dazaredovir::renderer::PresentationMode mode,
                      bool developer_mode, const ComponentsFactory& components = {}, const HostLinks& links = {});

// Written once by the first context's set-up, before the console OS layer lets another thread use
// the renderer; readable from any thread afterwards. The settings UI offers antialiasing up to
// RE64MaxMSAA: 0 none, 1 two samples, 2 four, 3 eight.
int32_t RE64MaxMSAA();
bool RE64SamplePositionsSupported();
bool RE64HighPrecisionFBEnabled();

} // namespace RE64

#pragma once

// The renderer as the console OS layer sees it: an abstract context that the Gfx thread creates
// through the host's factory and is the only thread to call, the graphics configuration with its
// requested and applied copies, and the render metadata that travels with each graphics task.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dazaredovir/rsp.hpp"

struct SDL_Window;

namespace dazaredovir::renderer {

enum class RendererSetupResult : int32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    InvalidGraphicsAPI = 2,
    GraphicsAPIFailure = 3,
    GraphicsDeviceNotFound = 4,
    RendererInitFailure = 5,
};

enum class GraphicsApi : int32_t { Auto = 0, D3D12 = 1, Vulkan = 2, Metal = 3 };
enum class Resolution : int32_t { Original = 0, Original2x = 1, Auto = 2 };
enum class WindowMode : int32_t { Windowed = 0, Fullscreen = 1 };
enum class HUDRatioMode : int32_t { Original = 0, Clamp16x9 = 1, Expand = 2 };
enum class AspectRatio : int32_t { Original = 0, Expand = 1 };
enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2 };
enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
enum class HighPrecisionFramebuffer : int32_t { Auto = 0, On = 1, Off = 2 };
enum class TextureMode : int32_t { Off = 0, On = 1 };
// How early a finished picture is shown; the application asks for PresentEarly.
enum class PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;
    GraphicsConfig() = default;
    GraphicsConfig(const GraphicsConfig&) = default;
    GraphicsConfig& operator=(const GraphicsConfig&) = default;

    bool developer_mode = false;
    Resolution res_option = Resolution::Original;
    WindowMode wm_option = WindowMode::Windowed;
    HUDRatioMode hr_option = HUDRatioMode::Original;
    GraphicsApi api_option = GraphicsApi::Auto;
    AspectRatio ar_option = AspectRatio::Original;
    Antialiasing msaa_option = Antialiasing::None;
    RefreshRate rr_option = RefreshRate::Original;
    HighPrecisionFramebuffer hpfb_option = HighPrecisionFramebuffer::Auto;
    int32_t lighting_option = 0;
    TextureMode texture_option = TextureMode::Off;
    uint64_t texture_option_changes = 0; // how often set_graphics_config saw texture_option change
    int32_t rr_manual_value = 0;
    int32_t ds_option = 0; // downsampling factor

    // Compares every value member.
    friend bool operator==(const GraphicsConfig& a, const GraphicsConfig& b) {
        return a.developer_mode == b.developer_mode && a.res_option == b.res_option && a.wm_option == b.wm_option &&
               a.hr_option == b.hr_option && a.api_option == b.api_option && a.ar_option == b.ar_option &&
               a.msaa_option == b.msaa_option && a.rr_option == b.rr_option && a.hpfb_option == b.hpfb_option &&
               a.lighting_option == b.lighting_option && a.texture_option == b.texture_option &&
               a.texture_option_changes == b.texture_option_changes && a.rr_manual_value == b.rr_manual_value &&
               a.ds_option == b.ds_option;
    }
};

struct CameraSample {
    uint32_t matrix_address;
    uint32_t camera_id;
    uint64_t generation;
    float view[16];
    float projection[16];
    float billboard_lens;
};

struct MatrixGeneration {
    uint32_t address;
    uint64_t generation;
};

// The render metadata of one graphics task; moved into the graphics action, read by the renderer.
struct GraphicsTaskMetadata {
    struct TextureScrollRange {
        uint32_t begin;
        uint32_t end;
        uint64_t serial;
        uint32_t wrap_s;
        uint32_t wrap_t;
        int64_t phase_s;
        int64_t phase_t;
    };

    std::vector<CameraSample> camera_samples;
    bool camera_samples_complete = true;
    std::vector<MatrixGeneration> matrix_generations;
    bool matrix_generations_complete = false;
    std::vector<TextureScrollRange> texture_scrolls;
};

// Renderer state made ready for a save-state load; commit installs it.
class PreparedRendererState {
public:
    virtual ~PreparedRendererState() = default;
    virtual void commit() = 0;
};

// The renderer. Created, called and destroyed on the Gfx thread only; other threads reach it
// through state operations.
class RendererContext {
public:
    virtual ~RendererContext() = default;

    virtual bool valid() = 0;
    virtual RendererSetupResult get_setup_result() const { return setup_result; }
    virtual GraphicsApi get_chosen_api() const { return chosen_api; }
    // Applies what differs between the two; false when nothing does.
    virtual bool update_config(const GraphicsConfig& previous, const GraphicsConfig& current) = 0;
    virtual GraphicsConfig get_applied_config() const = 0;
    virtual void enable_instant_present() = 0;
    virtual void enable_cpu_framebuffer_completion() = 0;
    virtual void install_cpu_framebuffer_shader(std::span<const uint8_t> spirv, std::span<const uint8_t> dxil) = 0;
    // Throws a std::exception when the operands or the image are invalid.
    virtual void complete_cpu_framebuffer(uint32_t address, std::span<const uint32_t> operands) = 0;
    virtual bool cpu_framebuffer_pending() const = 0;
    // True grants admission; may throw a std::exception.
    virtual bool prepare_render_admission(bool argument) = 0;
    // May call `completion(completion_user)` on the calling thread, at most once, before it returns.
    virtual void send_dl(const OSTask* task, const uint8_t* display_list, uint64_t wake_enqueued_at,
                         uint64_t wake_delivered_at, uint64_t woken_at, uint64_t resume_requested_at,
                         uint64_t resumed_at, uint32_t wake_queue, uint32_t wake_message, uint64_t submit_time,
                         uint64_t generation, bool is_frame, uint32_t framebuffer,
                         const GraphicsTaskMetadata& metadata, void (*completion)(void*), void* completion_user) = 0;
    virtual void send_dummy_workload(uint32_t framebuffer) = 0;
    // Presents the registers that get_vi_regs returns; redraw repeats the last picture.
    virtual void update_screen(bool redraw) = 0;
    virtual void run_state_operation(void (*function)(void*), void* user) = 0;
    virtual std::vector<uint8_t> capture_state() = 0;
    virtual std::unique_ptr<PreparedRendererState> prepare_state(const std::vector<uint8_t>& state) = 0;
    virtual void shutdown() = 0;
    virtual uint32_t get_display_framerate() const = 0;
    virtual float get_resolution_scale() const = 0;
    // Whether the pipelines every drawing needs exist, so that a display list or an empty frame
    // would not wait for their creation. Never waits. A renderer without such pipelines is ready.
    virtual bool pipelines_ready() { return true; }

protected:
    RendererSetupResult setup_result = RendererSetupResult::Success;
    GraphicsApi chosen_api = GraphicsApi::Auto;
};

struct callbacks_t {
    // Mandatory. Called on the Gfx thread; a context that failed to set up reports it through valid().
    std::unique_ptr<RendererContext> (*create_render_context)(uint8_t* rdram, SDL_Window* window,
                                                               bool developer_mode);
    // May be null: the built-in names are used.
    std::string (*get_graphics_api_name)(GraphicsApi api);
};

void set_callbacks(const callbacks_t& callbacks);
// Ends the process (status 1) when no factory was registered.
std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, SDL_Window* window, bool developer_mode);
std::string get_graphics_api_name(GraphicsApi api);

// The requested configuration: stored, then applied by the Gfx thread.
void set_graphics_config(const GraphicsConfig& config);
GraphicsConfig get_graphics_config();
GraphicsConfig get_applied_graphics_config();
// Gfx thread only, with the renderer's applied configuration.
void set_applied_graphics_config(const GraphicsConfig& config);
// For test programs that run many cases in one process: both configurations back to the defaults,
// and the texture change count to 0. The program never calls it.
void reset_graphics_config_for_tests();

// Whether the running renderer is still creating the pipelines every drawing needs, as the Gfx
// thread last saw (any thread; false when no renderer runs): a game start waits for them before
// the game's first display list, which would otherwise wait for them inside the renderer.
bool pipelines_pending();

// The VI register image of the screen update being performed (Gfx thread).
const uint32_t* get_vi_regs();

} // namespace dazaredovir::renderer

#include <mutex>

#include "dazaredovir/error_handling.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/renderer.hpp"
#include "events_internal.hpp"

namespace dazaredovir::renderer {

namespace {

std::mutex callbacks_mutex;
callbacks_t render_callbacks{}; // guarded by callbacks_mutex

std::mutex graphic_config_mutex;
GraphicsConfig graphic_config;         // guarded by graphic_config_mutex
GraphicsConfig applied_graphic_config; // guarded by graphic_config_mutex

callbacks_t installed() {
    std::lock_guard lock(callbacks_mutex);
    return render_callbacks;
}

} // namespace

void set_callbacks(const callbacks_t& callbacks) {
    std::lock_guard lock(callbacks_mutex);
    render_callbacks = callbacks;
}

std::unique_ptr<RendererContext> create_render_context(uint8_t* rdram, SDL_Window* window, bool developer_mode) {
    auto factory = installed().create_render_context;
    if (factory == nullptr) {
        error_handling::message_box(
            "[Error] The mandatory render callback `create_render_context` was not registered");
        error_handling::quick_exit("lib/R64AdazizIvazavo/dazaredovir/src/renderer_context", 17,
                                   "create_render_context", 1);
    }
    return factory(rdram, window, developer_mode);
}

std::string get_graphics_api_name(GraphicsApi api) {
    if (auto name = installed().get_graphics_api_name) {
        return name(api);
    }
    switch (api) {
    case GraphicsApi::Auto:
        return "Auto";
    case GraphicsApi::D3D12:
        return "D3D12";
    case GraphicsApi::Vulkan:
        return "Vulkan";
    case GraphicsApi::Metal:
        return "Metal";
    }
    return "[Unknown graphics API]";
}

void set_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(graphic_config_mutex);
    uint64_t changes = graphic_config.texture_option_changes;
    if (graphic_config.texture_option != config.texture_option) {
        ++changes;
    }
    graphic_config = config;
    graphic_config.texture_option_changes = changes;
    // Queued under the lock so that two quick changes reach the Gfx thread in the order stored.
    trigger_config_action();
}

void reset_graphics_config_for_tests() {
    std::lock_guard lock(graphic_config_mutex);
    graphic_config = GraphicsConfig{};
    applied_graphic_config = GraphicsConfig{};
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(graphic_config_mutex);
    return graphic_config;
}

GraphicsConfig get_applied_graphics_config() {
    std::lock_guard lock(graphic_config_mutex);
    return applied_graphic_config;
}

void set_applied_graphics_config(const GraphicsConfig& config) {
    std::lock_guard lock(graphic_config_mutex);
    applied_graphic_config = config;
}

bool pipelines_pending() {
    return detail::renderer_pipelines_pending.load();
}

} // namespace dazaredovir::renderer

#pragma once

// The graphics tab of the settings modal: its options, the texts that follow the running renderer
// (downsampling details, the detected refresh rate, the antialiasing levels the device serves), the
// record it hands the renderer, and the enhanced-texture status kept in step with what is installed
// and what the renderer really shows.
//
// The free functions work on the program's registry; `GraphicsTab` is the same on any registry.

#include "vorezadi/page_callback.hpp"
#include "vorezadi/settings_ids.hpp"

#include "dazaredovir/renderer.hpp"
#include "recomp/config.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorezadi::config {

class ConfigRegistry;

// Downsampling multipliers: 0 none, 2 and 4 render at that many times the output and scale down.
enum class DownsamplingOption : uint32_t { Off = 0, X2 = 2, X4 = 4 };

// The entry tables: value, the key the file stores and the name the tab shows.
extern const std::vector<recomp::config::ConfigOptionEnumOption> resolution_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> downsampling_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> window_mode_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> graphics_api_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> aspect_ratio_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> antialiasing_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> refresh_rate_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> hpfb_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> lighting_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> texture_options;
extern const std::vector<recomp::config::ConfigOptionEnumOption> hud_ratio_mode_options;

// What the tab needs of the renderer, declared here so tests can stand in for it. The defaults are
// the console OS layer's requested and applied records; the highest antialiasing level of the
// device (0 none, 1 2X, 2 4X, 3 8X) is the renderer host adapter's and is installed by the program.
struct GraphicsRenderer {
    std::function<void(const dazaredovir::renderer::GraphicsConfig&)> set_graphics_config =
        dazaredovir::renderer::set_graphics_config;
    std::function<dazaredovir::renderer::GraphicsConfig()> get_graphics_config =
        dazaredovir::renderer::get_graphics_config;
    std::function<dazaredovir::renderer::GraphicsConfig()> get_applied_graphics_config =
        dazaredovir::renderer::get_applied_graphics_config;
    std::function<int32_t()> max_msaa = [] { return 0; };
    std::function<bool()> is_steam_deck;
};

// The frame-interpolation description, naming the detected display refresh rate in hertz.
std::string get_framerate_text(uint32_t hz);

// "Graphics config has not been created yet. Call create_graphics_tab() first."
extern const char graphics_not_created_message[];

// The graphics tab of one registry. Its Config is made by `create`; the other operations need it
// (see each). The Config's change, load and save callbacks run with no lock of the Config held.
class GraphicsTab {
public:
    explicit GraphicsTab(ConfigRegistry& registry);
    ~GraphicsTab();
    GraphicsTab(const GraphicsTab&) = delete;
    GraphicsTab& operator=(const GraphicsTab&) = delete;

    // Before `create`, while no other thread uses the tab.
    void set_renderer(GraphicsRenderer renderer);

    // The "graphics" Config with its thirteen options; once, at start-up.
    recomp::config::Config& create(const std::string& name, PageCallback footer, PageCallback options);
    bool created() const;
    // Throws std::runtime_error until `create` ran.
    recomp::config::Config& config() const;

    // Renderer reports (graphics thread).
    void update_msaa_supported(bool sample_positions_supported);
    void update_refresh_rate(uint32_t hz);

    // Sends the stored values to the renderer (the Config's load and save callback).
    void apply_graphics_config();
    // Keeps texture_option Off while enhanced textures are not installed.
    void validate_texture_selection();

    // The enhanced-texture status.
    void set_enhanced_textures_available(bool available);
    void toggle_visual_enhancements();
    bool visual_enhancements_ready();
    void report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode mode,
                                           std::string message);
    void refresh_visual_enhancement_status();
    void toggle_fullscreen();

private:
    struct State;
    std::unique_ptr<State> state_;
};

recomp::config::Config& create_graphics_tab(const std::string& name, PageCallback footer, PageCallback options);
// Throws std::runtime_error until create_graphics_tab ran.
recomp::config::Config& get_graphics_config();

namespace graphics {
void update_msaa_supported(bool sample_positions_supported);
void update_refresh_rate(uint32_t hz);
void set_enhanced_textures_available(bool available);
void toggle_visual_enhancements();
bool visual_enhancements_ready();
void report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode mode,
                                       std::string message);
void refresh_visual_enhancement_status();
void toggle_fullscreen();
} // namespace graphics

} // namespace vorezadi::config

// The graphics tab's options, their converters, texts and dependencies, and the record it hands
// the renderer.

#include "graphics_tab_state.hpp"

#include "vorezadi/config_registry.hpp"
#include "vorezadi/programconfig.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <variant>

namespace vorezadi::config {

namespace dr = dazaredovir::renderer;
using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using recomp::config::OptionChangeContext;

const std::vector<recomp::config::ConfigOptionEnumOption> resolution_options = {
    {dr::Resolution::Original, "Original"},
    {dr::Resolution::Original2x, "Original2x", "Original 2x"},
    {dr::Resolution::Auto, "Auto"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> downsampling_options = {
    {DownsamplingOption::Off, "Off"},
    {DownsamplingOption::X2, "2x"},
    {DownsamplingOption::X4, "4x"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> window_mode_options = {
    {dr::WindowMode::Windowed, "Windowed"},
    {dr::WindowMode::Fullscreen, "Fullscreen"},
};
// Only the APIs this program can run on are offered.
const std::vector<recomp::config::ConfigOptionEnumOption> graphics_api_options = {
    {dr::GraphicsApi::Auto, "Auto"},
    {dr::GraphicsApi::Vulkan, "Vulkan"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> aspect_ratio_options = {
    {dr::AspectRatio::Original, "Original"},
    {dr::AspectRatio::Expand, "Expand"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> antialiasing_options = {
    {dr::Antialiasing::None, "None"},
    {dr::Antialiasing::MSAA2X, "MSAA2X", "2X"},
    {dr::Antialiasing::MSAA4X, "MSAA4X", "4X"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> refresh_rate_options = {
    {dr::RefreshRate::Original, "Off (Original)"},
    {dr::RefreshRate::Display, "Display Refresh"},
    {dr::RefreshRate::Manual, "Manual"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> hpfb_options = {
    {dr::HighPrecisionFramebuffer::Auto, "Auto"},
    {dr::HighPrecisionFramebuffer::On, "On"},
    {dr::HighPrecisionFramebuffer::Off, "Off"},
};
// Modern lighting is not offered while its materials are reviewed.
const std::vector<recomp::config::ConfigOptionEnumOption> lighting_options = {
    {0u, "Original"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> texture_options = {
    {dr::TextureMode::Off, "Off"},
    {dr::TextureMode::On, "On"},
};
const std::vector<recomp::config::ConfigOptionEnumOption> hud_ratio_mode_options = {
    {dr::HUDRatioMode::Original, "Original"},
    {dr::HUDRatioMode::Clamp16x9, "Clamp16x9", "16:9"},
    {dr::HUDRatioMode::Expand, "Expand"},
};

const char graphics_not_created_message[] =
    "Graphics config has not been created yet. Call create_graphics_tab() first.";

namespace {

namespace ids = graphics::options;


[[noreturn]] void throw_not_created() { throw std::runtime_error(graphics_not_created_message); }

uint32_t stored_u32(const Config& config, const std::string& id) { return std::get<uint32_t>(config.get_option_value(id)); }

// The value the page shows while the user edits (context Temporary), else the stored one.
uint32_t u32_for(const Config& config, const std::string& id, OptionChangeContext context) {
    return std::get<uint32_t>(context == OptionChangeContext::Temporary ? config.get_temp_option_value(id)
                                                                        : config.get_option_value(id));
}

// ds_option lives in the file as its multiplier. Anything but 0, 2 or 4 there (a hand edit, a
// type the file should not hold) reads as no downsampling, as the store treats an unknown enum key:
// a value the renderer was never meant to see must not stop the program or reach the renderer.
ConfigValueVariant read_downsampling(const nlohmann::json& value) {
    uint32_t multiplier = 0;
    if (value.is_boolean()) {
        multiplier = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        multiplier = number <= 4 ? static_cast<uint32_t>(number) : 0;
    } else if (value.is_number()) {
        const double number = std::trunc(value.get<double>());
        multiplier = number >= 0 && number <= 4 ? static_cast<uint32_t>(number) : 0;
    }
    if (multiplier != 2 && multiplier != 4) {
        multiplier = 0;
    }
    return multiplier;
}

nlohmann::json write_downsampling(const ConfigValueVariant& value) {
    return nlohmann::json(static_cast<uint64_t>(std::get<uint32_t>(value)));
}

void determine_downsampling_display(Config& config, uint32_t resolution, OptionChangeContext context) {
    const uint32_t ds = u32_for(config, ids::ds_option, context);
    std::string details;
    if (resolution == static_cast<uint32_t>(dr::Resolution::Original)) {
        details = ds == 2 ? "Rendered in 480p and scaled to 240p" : ds == 4 ? "Rendered in 960p and scaled to 240p" : "";
    } else if (resolution == static_cast<uint32_t>(dr::Resolution::Original2x)) {
        details = ds == 2 ? "Rendered in 960p and scaled to 480p" : ds == 4 ? "Rendered in 4K and scaled to 480p" : "";
    } else {
        details = "Downsampling is not available at auto resolution";
    }
    config.update_option_enum_details(ids::ds_option, details);
}

} // namespace

std::string get_framerate_text(uint32_t hz) {
    return "Generates presentation frames between original game updates. This smooths motion without changing "
           "gameplay timing.<br /><br />Note: If you have issues with <recomp-color primary>Display "
           "Refresh</recomp-color> while using an external frame limiter, use <recomp-color "
           "primary>Manual</recomp-color> and configure it to that same frame limit.<br /><br /><recomp-color "
           "primary>Detected display refresh rate: " +
           std::to_string(hz) + "hz</recomp-color>";
}

Config& GraphicsTab::State::require_config() const {
    Config* made = config.load(std::memory_order_acquire);
    if (made == nullptr) {
        throw_not_created();
    }
    return *made;
}

GraphicsTab::GraphicsTab(ConfigRegistry& registry) : state_(std::make_unique<State>(registry)) {}
GraphicsTab::~GraphicsTab() = default;

void GraphicsTab::set_renderer(GraphicsRenderer renderer) { state_->renderer = std::move(renderer); }

bool GraphicsTab::created() const { return state_->config.load(std::memory_order_acquire) != nullptr; }

Config& GraphicsTab::config() const { return state_->require_config(); }

Config& GraphicsTab::create(const std::string& name, PageCallback footer, PageCallback options) {
    State& s = *state_;
    if (created()) {
        throw std::logic_error("The graphics tab has already been created.");
    }
    Config& config = s.registry.create_config_tab(name, graphics::id, true, std::move(footer), std::move(options));
    s.config.store(&config, std::memory_order_release);
    config.set_load_callback([this] { apply_graphics_config(); });
    config.set_save_callback([this] { apply_graphics_config(); });

    bool available = false;
    {
        std::lock_guard lock(s.module_mutex);
        available = s.enhanced_textures_available;
    }
    const bool steam_deck = s.renderer.is_steam_deck ? s.renderer.is_steam_deck() : vorezadi::is_steam_deck();

    config.add_bool_option(ids::developer_mode, "Dev Mode", "Enables developer features.", false, true);
    config.add_enum_option(
        ids::res_option, "Resolution",
        "Sets the output resolution of the game. <recomp-color primary>Original</recomp-color> matches the game's "
        "original 240p resolution. <recomp-color primary>Original 2x</recomp-color> will render at 480p. "
        "<recomp-color primary>Auto</recomp-color> will scale based on the game window's resolution.",
        resolution_options, static_cast<uint32_t>(dr::Resolution::Auto));
    config.add_option_change_callback(ids::res_option, [this](ConfigValueVariant value, ConfigValueVariant,
                                                              OptionChangeContext context) {
        determine_downsampling_display(this->config(), std::get<uint32_t>(value), context);
    });

    config.add_enum_option(
        ids::ds_option, "Downsampling Quality",
        "Renders at a higher resolution and scales it down to the output resolution for increased quality. Only "
        "available in <recomp-color primary>Original</recomp-color> and <recomp-color primary>Original "
        "2x</recomp-color> resolution.<br /><br />Note: <recomp-color primary>4x</recomp-color> downsampling quality "
        "at <recomp-color primary>Original 2x</recomp-color> resolution may cause performance issues on low end "
        "devices, as it will cause the game to render <recomp-color warning>at almost 4k internal "
        "resolution</recomp-color>.",
        downsampling_options, static_cast<uint32_t>(DownsamplingOption::Off));
    config.add_option_change_callback(ids::ds_option, [this](ConfigValueVariant, ConfigValueVariant,
                                                              OptionChangeContext context) {
        Config& shown = this->config();
        determine_downsampling_display(shown, u32_for(shown, ids::res_option, context), context);
    });
    config.add_option_disable_dependency(ids::ds_option, ids::res_option,
                                         {static_cast<uint32_t>(dr::Resolution::Auto)});
    config.set_option_json_reader(ids::ds_option, read_downsampling);
    config.set_option_json_writer(ids::ds_option, write_downsampling);

    config.add_enum_option(ids::ar_option, "Aspect Ratio",
                           "Sets the horizontal aspect ratio. <recomp-color primary>Original</recomp-color> uses the "
                           "game's original 4:3 aspect ratio. <recomp-color primary>Expand</recomp-color> matches "
                           "the game window, including ultrawide displays.",
                           aspect_ratio_options, static_cast<uint32_t>(dr::AspectRatio::Expand));
    config.add_enum_option(ids::wm_option, "Window Mode",
                           "Sets whether the game should display <recomp-color primary>Windowed</recomp-color> or "
                           "<recomp-color primary>Fullscreen</recomp-color>. You can also use <recomp-color "
                           "primary>F11</recomp-color> or <recomp-color primary>Alt + Enter</recomp-color> to toggle "
                           "this option.",
                           window_mode_options,
                           static_cast<uint32_t>(steam_deck ? dr::WindowMode::Fullscreen : dr::WindowMode::Windowed));
    const std::string framerate_text = get_framerate_text(60);
    config.add_enum_option(ids::rr_option, "Frame Interpolation", framerate_text, refresh_rate_options,
                           static_cast<uint32_t>(dr::RefreshRate::Display));
    config.add_number_option(ids::rr_manual_value, "", framerate_text, 20, 360, 1, 0, false, 60);
    config.add_option_hidden_dependency(ids::rr_manual_value, ids::rr_option,
                                        {static_cast<uint32_t>(dr::RefreshRate::Original),
                                         static_cast<uint32_t>(dr::RefreshRate::Display)});
    config.add_enum_option(ids::lighting_option, "Modern Lighting",
                           "Original Nintendo 64 lighting. Modern lighting is temporarily disabled while materials "
                           "are reviewed.",
                           lighting_options, 0);

    config.add_enum_option(ids::texture_option, "Enhanced Textures",
                           available ? texture_description_installed : texture_description_missing, texture_options,
                           static_cast<uint32_t>(available ? dr::TextureMode::On : dr::TextureMode::Off));
    config.update_option_disabled(ids::texture_option, !available);
    config.update_option_enum_details(ids::texture_option,
                                      available ? "Installed" : texture_not_installed_details);
    config.add_option_change_callback(ids::texture_option,
                                      [this](ConfigValueVariant value, ConfigValueVariant, OptionChangeContext) {
                                          if (std::get<uint32_t>(value) != 0) {
                                              validate_texture_selection();
                                          }
                                      });

    config.add_enum_option(
        ids::msaa_option, "MS Anti-Aliasing",
        "Sets the multisample anti-aliasing (MSAA) quality level. This reduces jagged edges in the final image at the "
        "expense of rendering performance.<br /><br /><recomp-color primary>Note: This option won't be available if "
        "your GPU does not support programmable MSAA sample positions, as it is currently required to avoid rendering "
        "glitches.</recomp-color>",
        antialiasing_options, static_cast<uint32_t>(dr::Antialiasing::MSAA2X));
    config.add_enum_option(ids::hr_option, "HUD Placement",
                           "Adjusts the placement of HUD elements to fit the selected aspect ratio. <recomp-color "
                           "primary>Expand</recomp-color> will use the aspect ratio of the game's output window.",
                           hud_ratio_mode_options, static_cast<uint32_t>(dr::HUDRatioMode::Expand));
    config.add_enum_option(ids::api_option, "Graphics API", "Selects the graphics API to use.", graphics_api_options,
                           static_cast<uint32_t>(dr::GraphicsApi::Auto), true);
    config.add_enum_option(ids::hpfb_option, "High Precision Framebuffer",
                           "Sets whether to use a high precision framebuffer.", hpfb_options,
                           static_cast<uint32_t>(dr::HighPrecisionFramebuffer::Off), true);
    return config;
}

void GraphicsTab::update_refresh_rate(uint32_t hz) {
    Config& config = state_->require_config();
    const std::string text = get_framerate_text(hz);
    config.update_option_description(ids::rr_option, text);
    config.update_option_description(ids::rr_manual_value, text);
}

void GraphicsTab::update_msaa_supported(bool sample_positions_supported) {
    Config& config = state_->require_config();
    if (!sample_positions_supported) {
        config.update_option_enum_details(ids::msaa_option, "Not available (missing sample positions support)");
        config.update_option_disabled(ids::msaa_option, true);
        return;
    }
    const int32_t level = state_->renderer.max_msaa ? state_->renderer.max_msaa() : 0;
    if (level <= 0) {
        config.update_enum_option_disabled(ids::msaa_option, static_cast<uint32_t>(dr::Antialiasing::MSAA2X), true);
    }
    if (level <= 1) {
        config.update_enum_option_disabled(ids::msaa_option, static_cast<uint32_t>(dr::Antialiasing::MSAA4X), true);
    }
}

void GraphicsTab::validate_texture_selection() {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    if (s.enhanced_textures_available) {
        return;
    }
    Config& config = s.require_config();
    if (stored_u32(config, ids::texture_option) == 0 &&
        std::get<uint32_t>(config.get_temp_option_value(ids::texture_option)) == 0) {
        return;
    }
    config.update_option_value(ids::texture_option, uint32_t{0});
    config.apply_option_value(ids::texture_option);
}

void GraphicsTab::apply_graphics_config() {
    State& s = *state_;
    std::lock_guard lock(s.module_mutex);
    validate_texture_selection();
    const Config& config = s.require_config();

    dr::GraphicsConfig record;
    record.developer_mode = std::get<bool>(config.get_option_value(ids::developer_mode));
    record.res_option = static_cast<dr::Resolution>(stored_u32(config, ids::res_option));
    record.wm_option = static_cast<dr::WindowMode>(stored_u32(config, ids::wm_option));
    record.hr_option = static_cast<dr::HUDRatioMode>(stored_u32(config, ids::hr_option));
    record.api_option = static_cast<dr::GraphicsApi>(stored_u32(config, ids::api_option));
    record.ar_option = static_cast<dr::AspectRatio>(stored_u32(config, ids::ar_option));
    record.msaa_option = static_cast<dr::Antialiasing>(stored_u32(config, ids::msaa_option));
    record.rr_option = static_cast<dr::RefreshRate>(stored_u32(config, ids::rr_option));
    record.hpfb_option = static_cast<dr::HighPrecisionFramebuffer>(stored_u32(config, ids::hpfb_option));
    record.lighting_option = static_cast<int32_t>(stored_u32(config, ids::lighting_option));
    record.texture_option = static_cast<dr::TextureMode>(stored_u32(config, ids::texture_option));
    record.rr_manual_value = static_cast<int32_t>(std::get<double>(config.get_option_value(ids::rr_manual_value)));
    record.ds_option = static_cast<int32_t>(stored_u32(config, ids::ds_option));

    if (s.renderer.get_graphics_config().texture_option != record.texture_option) {
        s.texture_activation_error.clear();
    }
    s.renderer.set_graphics_config(record);
}

recomp::config::Config& ConfigRegistry::create_graphics_tab(const std::string& name, PageCallback footer,
                                                            PageCallback options) {
    return graphics_tab().create(name, std::move(footer), std::move(options));
}

recomp::config::Config& create_graphics_tab(const std::string& name, PageCallback footer, PageCallback options) {
    return program_registry().graphics_tab().create(name, std::move(footer), std::move(options));
}

recomp::config::Config& get_graphics_config() { return program_registry().graphics_tab().config(); }

namespace graphics {
void update_msaa_supported(bool supported) { program_registry().graphics_tab().update_msaa_supported(supported); }
void update_refresh_rate(uint32_t hz) { program_registry().graphics_tab().update_refresh_rate(hz); }
} // namespace graphics

} // namespace vorezadi::config

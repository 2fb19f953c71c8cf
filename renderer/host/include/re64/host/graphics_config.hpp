#pragma once

// The player's graphics settings (the console OS layer's GraphicsConfig) as the renderer's own
// settings record, the renderer's answers as the console OS layer's values, and the built-in
// texture mode switch. Graphics thread. An enumeration value outside what the renderer accepts
// ends the process: the settings UI never writes one, so it means a corrupted record.

#include "re64/app/setup_result.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/host/texture_pack_actions.hpp"
#include "re64/host/texture_pack_state.hpp"

#include <dazaredovir/renderer.hpp>

#include <cstdint>

namespace RE64 {

// Prints "Invalid renderer configuration value for <name>.\n" on standard error and exits with 1.
[[noreturn]] void invalid_renderer_enum(const char* name);

// Each accepts the renderer's range (the console OS layer's values and their count) and ends the
// process for anything above it.
RE64::UserConfiguration::AspectRatio to_re64(dazaredovir::renderer::AspectRatio value);
RE64::UserConfiguration::Antialiasing to_re64(dazaredovir::renderer::Antialiasing value);
RE64::UserConfiguration::RefreshRate to_re64(dazaredovir::renderer::RefreshRate value);
// Auto → Automatic, On → High, Off → Standard.
RE64::UserConfiguration::InternalColorFormat to_re64(dazaredovir::renderer::HighPrecisionFramebuffer value);
RE64::PresentationMode to_re64(dazaredovir::renderer::PresentationMode value);
RE64::UserConfiguration::LightingMode to_re64_lighting_mode(int32_t value);

// Writes the graphics configuration into the renderer's settings (not the graphics API and the
// developer mode, which are set once at creation); publishing them is the caller's.
void set_application_user_config(RE64::UserConfiguration& user_config,
                                 const dazaredovir::renderer::GraphicsConfig& config);

// The API the renderer is asked for: Automatic for Auto and for any unknown value.
RE64::UserConfiguration::GraphicsAPI requested_graphics_api(dazaredovir::renderer::GraphicsApi api_option);
// The API the renderer resolved, as the console OS layer names it; an unknown value ends the
// process with "Unhandled `RE64::UserConfiguration::GraphicsAPI` ?\n".
dazaredovir::renderer::GraphicsApi map_graphics_api(RE64::UserConfiguration::GraphicsAPI api);
// The renderer's set-up result as the console OS layer's, one to one; an unknown value ends the
// process with "Unhandled `RE64::Application::SetupResult` ?\n".
dazaredovir::renderer::RendererSetupResult map_setup_result(RE64::SetupResult result);

// The highest multisampling level a mask of supported sample counts allows: 3 for eight samples,
// 2 for four, 1 for two, else 0.
int32_t compute_max_supported_aa(uint32_t sample_counts);

// How many times the native picture the renderer draws, for a swap chain `height` pixels high.
float resolution_scale(const RE64::UserConfiguration& user_config, uint32_t height);

// Switches the built-in texture pack on (On) or off; true when the requested textures are active
// afterwards. Applies the queued pack actions first; a built-in pack that is not loaded yet is
// loaded with the whole set through `actions`. Prints the DWG_GRAPHICS texture_pack line.
bool apply_builtin_texture_mode(TexturePackActions& actions, TexturePackState& state,
                                RE64::TextureCacheComponent& texture_cache, bool cpu_framebuffer_pending,
                                const dazaredovir::renderer::GraphicsConfig& applied_config,
                                dazaredovir::renderer::TextureMode mode);

} // namespace RE64

#include "re64/host/graphics_config.hpp"

#include "re64/app/application_components.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace RE64 {

namespace {

using Config = RE64::UserConfiguration;

// The value unchanged when it is at most `highest`; the process ends otherwise.
template <typename Target, typename Source>
Target checked(Source value, int32_t highest, const char* name) {
    const auto raw = static_cast<int32_t>(value);
    if (raw < 0 || raw > highest) {
        invalid_renderer_enum(name);
    }
    return static_cast<Target>(raw);
}

[[noreturn]] void unhandled(const char* what) {
    std::fprintf(stderr, "Unhandled `%s` ?\n", what);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

void invalid_renderer_enum(const char* name) {
    std::fprintf(stderr, "Invalid renderer configuration value for %s.\n", name);
    std::fflush(stderr);
    std::exit(1);
}

Config::AspectRatio to_re64(dazaredovir::renderer::AspectRatio value) {
    return checked<Config::AspectRatio>(value, 3, "aspect ratio");
}

Config::Antialiasing to_re64(dazaredovir::renderer::Antialiasing value) {
    return checked<Config::Antialiasing>(value, 4, "antialiasing");
}

Config::RefreshRate to_re64(dazaredovir::renderer::RefreshRate value) {
    return checked<Config::RefreshRate>(value, 3, "refresh rate");
}

Config::InternalColorFormat to_re64(dazaredovir::renderer::HighPrecisionFramebuffer value) {
    constexpr Config::InternalColorFormat formats[] = {
        Config::InternalColorFormat::Automatic, Config::InternalColorFormat::High,
        Config::InternalColorFormat::Standard, static_cast<Config::InternalColorFormat>(3)};
    return formats[checked<int32_t>(value, 3, "high-precision framebuffer")];
}

RE64::PresentationMode to_re64(dazaredovir::renderer::PresentationMode value) {
    return static_cast<RE64::PresentationMode>(checked<int32_t>(value, 2, "presentation mode"));
}

Config::LightingMode to_re64_lighting_mode(int32_t value) {
    return checked<Config::LightingMode>(value, 2, "lighting mode");
}

void set_application_user_config(Config& user_config, const dazaredovir::renderer::GraphicsConfig& config) {
    using dazaredovir::renderer::HUDRatioMode;
    using dazaredovir::renderer::Resolution;
    switch (config.res_option) {
    case Resolution::Original:
    case Resolution::Original2x: {
        const double native = config.res_option == Resolution::Original2x ? 2.0 : 1.0;
        user_config.resolution = Config::Resolution::Manual;
        // A downsampling factor renders that many times larger and scales back down.
        const int32_t downsample = config.ds_option >= 1 ? config.ds_option : 1;
        user_config.downsampleMultiplier = downsample;
        user_config.resolutionMultiplier = native * downsample;
        break;
    }
    default:
        user_config.resolution = Config::Resolution::WindowIntegerScale;
        user_config.downsampleMultiplier = 1;
        break;
    }
    switch (config.hr_option) {
    case HUDRatioMode::Clamp16x9:
        user_config.extAspectRatio = Config::AspectRatio::Manual;
        user_config.extAspectTarget = 16.0 / 9.0;
        break;
    case HUDRatioMode::Expand:
        user_config.extAspectRatio = Config::AspectRatio::Expand;
        break;
    default:
        user_config.extAspectRatio = Config::AspectRatio::Original;
        break;
    }
    user_config.aspectRatio = to_re64(config.ar_option);
    user_config.antialiasing = to_re64(config.msaa_option);
    user_config.refreshRate = to_re64(config.rr_option);
    user_config.refreshRateTarget = config.rr_manual_value;
    user_config.internalColorFormat = to_re64(config.hpfb_option);
    user_config.lightingMode = to_re64_lighting_mode(config.lighting_option);
    user_config.displayBuffering = Config::DisplayBuffering::Triple;
}

Config::GraphicsAPI requested_graphics_api(dazaredovir::renderer::GraphicsApi api_option) {
    switch (api_option) {
    case dazaredovir::renderer::GraphicsApi::D3D12:
        return Config::GraphicsAPI::D3D12;
    case dazaredovir::renderer::GraphicsApi::Vulkan:
        return Config::GraphicsAPI::Vulkan;
    case dazaredovir::renderer::GraphicsApi::Metal:
        return Config::GraphicsAPI::Metal;
    default:
        return Config::GraphicsAPI::Automatic;
    }
}

dazaredovir::renderer::GraphicsApi map_graphics_api(Config::GraphicsAPI api) {
    switch (api) {
    case Config::GraphicsAPI::D3D12:
        return dazaredovir::renderer::GraphicsApi::D3D12;
    case Config::GraphicsAPI::Vulkan:
        return dazaredovir::renderer::GraphicsApi::Vulkan;
    case Config::GraphicsAPI::Metal:
        return dazaredovir::renderer::GraphicsApi::Metal;
    case Config::GraphicsAPI::Automatic:
        return dazaredovir::renderer::GraphicsApi::Auto;
    }
    unhandled("RE64::UserConfiguration::GraphicsAPI");
}

dazaredovir::renderer::RendererSetupResult map_setup_result(RE64::SetupResult result) {
    using Host = dazaredovir::renderer::RendererSetupResult;
    switch (result) {
    case RE64::SetupResult::Success:
        return Host::Success;
    case RE64::SetupResult::DynamicLibrariesNotFound:
        return Host::DynamicLibrariesNotFound;
    case RE64::SetupResult::InvalidGraphicsAPI:
        return Host::InvalidGraphicsAPI;
    case RE64::SetupResult::GraphicsAPIFailure:
        return Host::GraphicsAPIFailure;
    case RE64::SetupResult::GraphicsDeviceNotFound:
        return Host::GraphicsDeviceNotFound;
    case RE64::SetupResult::RendererInitFailure:
        return Host::RendererInitFailure;
    }
    unhandled("RE64::Application::SetupResult");
}

int32_t compute_max_supported_aa(uint32_t sample_counts) {
    if ((sample_counts & 8u) != 0) {
        return 3;
    }
    if ((sample_counts & 4u) != 0) {
        return 2;
    }
    if ((sample_counts & 2u) != 0) {
        return 1;
    }
    return 0;
}

float resolution_scale(const Config& user_config, uint32_t height) {
    switch (user_config.resolution) {
    case Config::Resolution::WindowIntegerScale:
        // Whole multiples of the console's 240 lines that fit the window, rounded up.
        return height == 0 ? 1.0f : std::max(1.0f, static_cast<float>((height + 239u) / 240u));
    case Config::Resolution::Manual:
        return static_cast<float>(user_config.resolutionMultiplier);
    default:
        return 1.0f;
    }
}

bool apply_builtin_texture_mode(TexturePackActions& actions, TexturePackState& state,
                                RE64::TextureCacheComponent& texture_cache, bool cpu_framebuffer_pending,
                                const dazaredovir::renderer::GraphicsConfig& applied_config,
                                dazaredovir::renderer::TextureMode mode) {
    actions.applyQueued(state, texture_cache, cpu_framebuffer_pending, applied_config);
    const bool was_enabled = state.builtin_texture_pack_enabled;
    state.builtin_texture_pack_enabled = mode == dazaredovir::renderer::TextureMode::On;
    const auto start = std::chrono::steady_clock::now();

    bool active = true;
    const bool has_path = !state.builtin_texture_pack_path.empty();
    if (state.builtin_texture_pack_enabled || (has_path && state.builtin_texture_pack_loaded)) {
        // A loaded pack is only switched; otherwise the whole set is built again with it.
        if (texture_cache.queueReplacementDirectoryEnabled(state.builtin_texture_pack_path,
                                                           state.builtin_texture_pack_enabled)) {
            active = true;
        } else if (has_path && actions.reload(state, texture_cache)) {
            active = true;
        } else {
            state.builtin_texture_pack_enabled = was_enabled;
            active = false;
        }
    }

    const long long elapsed_ms = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
        1'000'000);
    std::fprintf(stderr, "DWG_GRAPHICS texture_pack requested=%s active=%s load_ms=%lld\n",
                 mode == dazaredovir::renderer::TextureMode::On ? "enhanced" : "original",
                 state.builtin_texture_pack_enabled ? "enhanced" : "original", elapsed_ms);
    return active;
}

} // namespace RE64

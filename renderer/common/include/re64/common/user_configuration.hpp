#pragma once

// The renderer's user-facing settings: a plain value, validated after every load and every edit.
// Enumerations are 32-bit and may hold any value until `validate` brings them into range.

#include <cstdint>

namespace RE64 {

struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    // Images of the swap chain: 2 or 3.
    enum class DisplayBuffering : int32_t { Double = 0, Triple = 1 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };
    enum class LightingMode : int32_t { Original = 0, Modern = 1 };

    // Upper bound of both multipliers.
    static constexpr int32_t ResolutionMultiplierLimit = 32;
    // 0.1 and 16/9 in single precision, widened.
    static constexpr double AspectTargetMinimum = double(0.1f);
    static constexpr double AspectTargetMaximum = 100.0;
    static constexpr double DefaultAspectTarget = double(16.0f / 9.0f);

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    LightingMode lightingMode = LightingMode::Original;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Brings every field into its range; idempotent.
    void validate();
    uint32_t msaaSampleCount() const;
    // 2, 4 or 8 for the multisampling levels; 1 for None and for anything out of range.
    static uint32_t msaaSampleCount(Antialiasing antialiasing);
    // Only Vulkan exists on this platform: false for D3D12 and Metal.
    static bool isGraphicsAPISupported(GraphicsAPI graphicsAPI);
    // Automatic means Vulkan; anything else is returned as it is.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI graphicsAPI);

    bool operator==(const UserConfiguration&) const = default;
};

} // namespace RE64

#include "re64/common/user_configuration.hpp"

#include <algorithm>

namespace RE64 {

namespace {

template <typename Enumeration>
void clampEnumeration(Enumeration& value, Enumeration lowest, Enumeration highest) {
    value = Enumeration(std::clamp(int32_t(value), int32_t(lowest), int32_t(highest)));
}

} // namespace

void UserConfiguration::validate() {
    clampEnumeration(graphicsAPI, GraphicsAPI::D3D12, GraphicsAPI::Automatic);
    if (!isGraphicsAPISupported(graphicsAPI)) {
        graphicsAPI = GraphicsAPI::Automatic;
    }
    clampEnumeration(resolution, Resolution::Original, Resolution::Manual);
    clampEnumeration(displayBuffering, DisplayBuffering::Double, DisplayBuffering::Triple);
    clampEnumeration(antialiasing, Antialiasing::None, Antialiasing::MSAA8X);
    clampEnumeration(filtering, Filtering::Nearest, Filtering::AntiAliasedPixelScaling);
    clampEnumeration(aspectRatio, AspectRatio::Original, AspectRatio::Manual);
    clampEnumeration(extAspectRatio, AspectRatio::Original, AspectRatio::Manual);
    clampEnumeration(upscale2D, Upscale2D::Original, Upscale2D::All);
    clampEnumeration(refreshRate, RefreshRate::Original, RefreshRate::Manual);
    clampEnumeration(internalColorFormat, InternalColorFormat::Standard, InternalColorFormat::Automatic);
    clampEnumeration(hardwareResolve, HardwareResolve::Disabled, HardwareResolve::Automatic);
    clampEnumeration(lightingMode, LightingMode::Original, LightingMode::Modern);

    // A multiplier of 0 stays: it is not raised to 1.
    resolutionMultiplier = std::clamp(resolutionMultiplier, 0.0, double(ResolutionMultiplierLimit));
    downsampleMultiplier = downsampleMultiplier <= 0 ? 1 : std::min(downsampleMultiplier, ResolutionMultiplierLimit);
    aspectTarget = std::clamp(aspectTarget, AspectTargetMinimum, AspectTargetMaximum);
    extAspectTarget = std::clamp(extAspectTarget, AspectTargetMinimum, AspectTargetMaximum);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
}

uint32_t UserConfiguration::msaaSampleCount() const {
    return msaaSampleCount(antialiasing);
}

uint32_t UserConfiguration::msaaSampleCount(Antialiasing antialiasing) {
    switch (antialiasing) {
    case Antialiasing::MSAA2X:
        return 2;
    case Antialiasing::MSAA4X:
        return 4;
    case Antialiasing::MSAA8X:
        return 8;
    default:
        return 1;
    }
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI graphicsAPI) {
    return graphicsAPI != GraphicsAPI::D3D12 && graphicsAPI != GraphicsAPI::Metal;
}

UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI graphicsAPI) {
    return graphicsAPI == GraphicsAPI::Automatic ? GraphicsAPI::Vulkan : graphicsAPI;
}

} // namespace RE64

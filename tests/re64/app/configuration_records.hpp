#pragma once

// Records shared by the configuration tests; they mirror config_golden/make_golden.py.

#include "re64/user_configuration.hpp"

namespace re64_test {

// Every field away from its default.
inline RE64::UserConfiguration changedConfiguration() {
    using C = RE64::UserConfiguration;
    C c;
    c.graphicsAPI = C::GraphicsAPI::Vulkan;
    c.resolution = C::Resolution::Manual;
    c.displayBuffering = C::DisplayBuffering::Triple;
    c.antialiasing = C::Antialiasing::MSAA4X;
    c.resolutionMultiplier = 1.5;
    c.downsampleMultiplier = 4;
    c.filtering = C::Filtering::Linear;
    c.aspectRatio = C::AspectRatio::Manual;
    c.aspectTarget = 7.0 / 3.0;
    c.extAspectRatio = C::AspectRatio::Expand;
    c.extAspectTarget = double(0.1f);
    c.upscale2D = C::Upscale2D::All;
    c.threePointFiltering = false;
    c.refreshRate = C::RefreshRate::Manual;
    c.refreshRateTarget = 144;
    c.internalColorFormat = C::InternalColorFormat::High;
    c.hardwareResolve = C::HardwareResolve::Disabled;
    c.lightingMode = C::LightingMode::Modern;
    c.idleWorkActive = false;
    c.developerMode = true;
    return c;
}

} // namespace re64_test

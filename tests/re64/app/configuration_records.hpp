#pragma once

// Records shared by the configuration tests; they mirror config_golden/make_golden.py.

#include "re64/app/configuration_json.hpp"
#include "re64/common/user_configuration.hpp"

#include <functional>
#include <string>
#include <vector>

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

// A member of the wrong type, and what reading it does to a record: that member alone takes the
// default.
struct BadMember {
    const char* key;
    const char* value; // JSON text
    std::function<void(RE64::UserConfiguration&)> reset;
};

inline std::vector<BadMember> badMembers() {
    using C = RE64::UserConfiguration;
    const C d;
    return {
        {"displayBuffering", "true", [d](C& c) { c.displayBuffering = d.displayBuffering; }},
        {"resolutionMultiplier", "\"2x\"", [d](C& c) { c.resolutionMultiplier = d.resolutionMultiplier; }},
        {"downsampleMultiplier", "null", [d](C& c) { c.downsampleMultiplier = d.downsampleMultiplier; }},
        {"aspectTarget", "true", [d](C& c) { c.aspectTarget = d.aspectTarget; }},
        {"extAspectTarget", "[1, 2]", [d](C& c) { c.extAspectTarget = d.extAspectTarget; }},
        {"threePointFiltering", "1", [d](C& c) { c.threePointFiltering = d.threePointFiltering; }},
        {"refreshRateTarget", "\"60\"", [d](C& c) { c.refreshRateTarget = d.refreshRateTarget; }},
        {"idleWorkActive", "{\"on\": true}", [d](C& c) { c.idleWorkActive = d.idleWorkActive; }},
        {"developerMode", "\"yes\"", [d](C& c) { c.developerMode = d.developerMode; }},
    };
}

// The file text of `record` with one member replaced by the bad value.
inline std::string withBadMember(const RE64::UserConfiguration& record, const BadMember& bad) {
    nlohmann::json document;
    document["configuration"] = record;
    document["configuration"][bad.key] = nlohmann::json::parse(bad.value);
    return document.dump(4);
}

} // namespace re64_test

#include "re64/common/geometry_settings.hpp"

#include "re64/performance_profiler.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace RE64 {

namespace {

bool geometryFlagSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The whole text a base-10 number from 1 to 4096, else 64.
uint32_t geometryIntervalOf(const char* text) {
    constexpr uint32_t Default = 64;
    if (text == nullptr || *text == '\0' || std::strlen(text) > 4) {
        return Default;
    }
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') {
            return Default;
        }
        value = value * 10 + uint32_t(*c - '0');
    }
    return value >= 1 && value <= 4096 ? value : Default;
}

// Read once; the producer metadata is set by the same first reading.
std::mutex geometrySettingsMutex;
bool geometrySettingsRead = false;      // guarded by geometrySettingsMutex
GeometrySettings geometrySettingsValue; // guarded by geometrySettingsMutex

} // namespace

GeometrySettings geometrySettings() {
    std::unique_lock lock(geometrySettingsMutex);
    if (geometrySettingsRead) {
        return geometrySettingsValue;
    }
    GeometrySettings settings;
    settings.enabled = geometryFlagSet("RE64_PROFILE_GEOMETRY");
    settings.gpu = geometryFlagSet("RE64_PROFILE_GEOMETRY_GPU");
    settings.coverage = geometryFlagSet("RE64_PROFILE_GEOMETRY_COVERAGE");
    settings.interval = geometryIntervalOf(std::getenv("RE64_PROFILE_GEOMETRY_INTERVAL"));
    geometrySettingsValue = settings;
    geometrySettingsRead = true;
    lock.unlock();
    const auto flag = [](bool on) { return on ? "1" : "0"; };
    PerformanceProfiler::setMetadata("producer.geometry.supported", "1");
    PerformanceProfiler::setMetadata("producer.geometry.enabled", flag(settings.enabled));
    PerformanceProfiler::setMetadata("producer.gpu_geometry.supported", "1");
    PerformanceProfiler::setMetadata("producer.gpu_geometry.enabled", flag(settings.enabled && settings.gpu));
    PerformanceProfiler::setMetadata("producer.depth_coverage.supported", "1");
    PerformanceProfiler::setMetadata("producer.depth_coverage.enabled",
                                     flag(settings.enabled && settings.gpu && settings.coverage));
    return settings;
}

bool geometryEnabled() { return geometrySettings().enabled; }
bool geometryGPUEnabled() { return geometrySettings().gpu; }
bool geometryCoverageEnabled() { return geometrySettings().coverage; }
uint32_t geometryInterval() { return geometrySettings().interval; }

namespace GeometrySettingsTesting {

void forget() {
    std::lock_guard lock(geometrySettingsMutex);
    geometrySettingsRead = false;
    geometrySettingsValue = {};
}

} // namespace GeometrySettingsTesting

} // namespace RE64

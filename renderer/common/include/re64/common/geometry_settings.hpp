#pragma once

// The geometry profiler's switches (RE64_PROFILE_GEOMETRY, _INTERVAL, _GPU, _COVERAGE), read once per
// process at the first call that needs them; that first reading also records the producer metadata.
// The shader library reads them to know whether to build the coverage pipelines, frame rendering to
// know what to capture.

#include <cstdint>

namespace RE64 {

struct GeometrySettings {
    bool enabled = false;
    bool gpu = false;
    bool coverage = false;
    uint32_t interval = 64;
};

GeometrySettings geometrySettings();

// RE64_PROFILE_GEOMETRY is exactly "1".
bool geometryEnabled();
// RE64_PROFILE_GEOMETRY_GPU is exactly "1".
bool geometryGPUEnabled();
// RE64_PROFILE_GEOMETRY_COVERAGE is exactly "1".
bool geometryCoverageEnabled();
// RE64_PROFILE_GEOMETRY_INTERVAL as a whole base-10 number from 1 to 4096; 64 otherwise.
uint32_t geometryInterval();

namespace GeometrySettingsTesting {
// The next call reads the variables again (a forked child's fresh start).
void forget();
} // namespace GeometrySettingsTesting

} // namespace RE64

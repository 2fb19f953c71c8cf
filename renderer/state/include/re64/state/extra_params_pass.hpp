#pragma once

// The full sync's material walk over a closed workload: the point lights of the enabled light
// presets first, then for every draw call, in the order of the draw-call walk, its extra parameters
// (the defaults by Z mode, then the matching materials in order) and the lights those materials
// bring along; and an estimated sun light for every perspective projection, calls or not.

#include <cstdint>

namespace RE64 {

class PresetLookup;
struct Workload;

struct ExtraParamsPassSettings {
    float rspLightDiffuseMix = 0.0f; // the frame state's override when switched on, else 0
    bool sunLight = false;
    float sunIntensity = 1.5f;
    float sunDistance = 25000.0f;
};

// Without presets every call keeps its defaults and its interpolation flag.
void describeExtraParams(Workload& workload, const ExtraParamsPassSettings& settings, PresetLookup* presets);

} // namespace RE64

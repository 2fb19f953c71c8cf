#pragma once

// The lights one projection's lit draws used, summarised: directional lights merged by exact
// direction with colours weighted by their brightness, and the ambient colours summed. From that it
// estimates one dominant sun light, which perspective projections gain as a distant point light.
// Filled on the graphics thread while draw calls close; read-only once the workload is handed over.

#include "re64/common/math.hpp"
#include "re64/frame/point_light.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace RE64 {

class DisplayListSink;

struct LightManager {
    // One record of the RSP's light list: four guest words, each held as its value, so the first
    // word is red, green, blue and the attenuation byte from the top byte down and the third the
    // signed direction x, y, z from the top byte down.
    using LightRecord = std::array<uint32_t, 4>;
    using LightList = std::span<const LightRecord>;

    struct Directional {
        alignas(16) float3 direction; // the signed direction bytes / 127
        alignas(16) float3 colorSum;  // sum of colour x weight
        alignas(16) float weight = 0.0f;
    };
    static_assert(sizeof(Directional) == 48);

    // The light used when no lit draw gave one a weight.
    static constexpr float3 DefaultSunDirection{0.5f, 1.0f, 0.0f};
    static constexpr float3 DefaultSunColor{0.8f, 0.7f, 0.6f};

    std::vector<Directional> directionals; // in order of first appearance
    std::vector<interop::PointLight> pointLights; // never filled: point lights are skipped
    float4 ambientSum;
    int32_t ambientCount = 0;

    void reset();
    // Light number index of the display lists' RSP light list: a point light when pointLighting is on and
    // its attenuation byte is not 0, else a directional light. Indices past the list are ignored.
    void processLight(const DisplayListSink& state, uint8_t index, bool pointLighting);
    void processPointLight(const DisplayListSink& state, uint8_t index);
    void processDirLight(const DisplayListSink& state, uint8_t index);
    // Adds light number index (the one after the last directional light) as the ambient colour.
    void processAmbientLight(const DisplayListSink& state, uint8_t index);

    // The same over a light list given directly.
    void processLight(LightList lights, uint8_t index, bool pointLighting);
    void processDirLight(LightList lights, uint8_t index);
    void processAmbientLight(LightList lights, uint8_t index);

    // The heaviest directional light (the first of equal ones; lights without weight or direction
    // do not count), or the default sun, as a point light distance away along its direction.
    interop::PointLight estimatedSunLight(float intensity, float distance) const;
    // The mean ambient colour times factor; ambientCount must not be 0.
    float3 estimatedAmbientLight(float factor) const;
};

} // namespace RE64

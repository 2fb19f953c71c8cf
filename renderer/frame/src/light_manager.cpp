#include "re64/frame/light_manager.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/rsp.hpp"

#include <type_traits>

namespace RE64 {

static_assert(std::is_same_v<RSP::Record16, LightManager::LightRecord>);

namespace {

struct RSPLight {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t attenuation = 0;
    int8_t x = 0;
    int8_t y = 0;
    int8_t z = 0;
};

LightManager::LightList lightsOf(const DisplayListSink& state) {
    if (state.rsp == nullptr) {
        return {};
    }
    return LightManager::LightList(state.rsp->lights);
}

bool lightAt(LightManager::LightList lights, uint8_t index, RSPLight& light) {
    if (index >= lights.size()) {
        return false;
    }
    const LightManager::LightRecord& record = lights[index];
    light.red = static_cast<uint8_t>(record[0] >> 24);
    light.green = static_cast<uint8_t>(record[0] >> 16);
    light.blue = static_cast<uint8_t>(record[0] >> 8);
    light.attenuation = static_cast<uint8_t>(record[0]);
    light.x = static_cast<int8_t>(record[2] >> 24);
    light.y = static_cast<int8_t>(record[2] >> 16);
    light.z = static_cast<int8_t>(record[2] >> 8);
    return true;
}

float3 colorOf(const RSPLight& light) {
    return float3(light.red / 255.0f, light.green / 255.0f, light.blue / 255.0f);
}

} // namespace

void LightManager::reset() {
    directionals.clear();
    pointLights.clear();
    ambientSum = float4();
    ambientCount = 0;
}

void LightManager::processLight(const DisplayListSink& state, uint8_t index, bool pointLighting) {
    processLight(lightsOf(state), index, pointLighting);
}

void LightManager::processPointLight(const DisplayListSink&, uint8_t) {}

void LightManager::processDirLight(const DisplayListSink& state, uint8_t index) {
    processDirLight(lightsOf(state), index);
}

void LightManager::processAmbientLight(const DisplayListSink& state, uint8_t index) {
    processAmbientLight(lightsOf(state), index);
}

void LightManager::processLight(LightList lights, uint8_t index, bool pointLighting) {
    RSPLight light;
    if (!lightAt(lights, index, light)) {
        return;
    }
    // Point lights are left to the point-lighting path, which keeps nothing here.
    if (!(pointLighting && light.attenuation != 0)) {
        processDirLight(lights, index);
    }
}

void LightManager::processDirLight(LightList lights, uint8_t index) {
    RSPLight light;
    if (!lightAt(lights, index, light)) {
        return;
    }
    const float3 color = colorOf(light);
    // Brighter lights count for more in the mean colour and in the choice of the sun.
    const float weight = dot(color, color);
    const float3 direction(light.x / 127.0f, light.y / 127.0f, light.z / 127.0f);
    for (Directional& entry : directionals) {
        if (entry.direction == direction) {
            entry.colorSum = entry.colorSum + color * weight;
            entry.weight += weight;
            return;
        }
    }
    Directional entry;
    entry.direction = direction;
    entry.colorSum = color * weight;
    entry.weight = weight;
    directionals.push_back(entry);
}

void LightManager::processAmbientLight(LightList lights, uint8_t index) {
    RSPLight light;
    if (!lightAt(lights, index, light)) {
        return;
    }
    ambientSum = ambientSum + float4(colorOf(light), 0.0f);
    ++ambientCount;
}

interop::PointLight LightManager::estimatedSunLight(float intensity, float distance) const {
    const Directional* best = nullptr;
    for (const Directional& entry : directionals) {
        // A light without a direction gives no place to put the sun.
        const bool usable = entry.weight > 0.0f && dot(entry.direction, entry.direction) > 0.0f;
        if (usable && (best == nullptr || entry.weight > best->weight)) {
            best = &entry;
        }
    }
    float3 direction = DefaultSunDirection;
    float3 color = DefaultSunColor;
    if (best != nullptr) {
        direction = best->direction;
        color = best->colorSum / best->weight;
    }
    const float3 unit = direction / length(direction);

    interop::PointLight light;
    light.position = unit * distance;
    light.direction = direction;
    light.diffuseColor = color * intensity;
    light.attenuationRadius = 1e11f;
    light.pointRadius = distance * 0.01f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.specularColor = color * intensity * 0.5f;
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

float3 LightManager::estimatedAmbientLight(float factor) const {
    const float count = static_cast<float>(ambientCount);
    return float3(ambientSum.x / count * factor, ambientSum.y / count * factor, ambientSum.z / count * factor);
}

} // namespace RE64

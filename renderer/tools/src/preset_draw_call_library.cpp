#include "re64/tools/preset_draw_call_library.hpp"

#include "re64/tools/preset_library_io.hpp"

#include <algorithm>

namespace RE64 {

template class PresetLibrary<PresetDrawCall>;

PresetDrawCallLibrary::PresetDrawCallLibrary(const PresetDrawCallLibrary& other)
    : PresetLibrary<PresetDrawCall>(other), checkedHashLimit(other.checkedHashLimit) {}

PresetDrawCallLibrary& PresetDrawCallLibrary::operator=(const PresetDrawCallLibrary& other) {
    if (this != &other) {
        presetMap = other.presetMap;
        checkedHashLimit = other.checkedHashLimit;
        clearCache();
    }
    return *this;
}

PresetDrawCallLibrary::Materials PresetDrawCallLibrary::findMaterialsInCache(const DrawCallKey& key,
                                                                             const PresetMaterialLibrary& materials) {
    const uint64_t hash = key.hash();
    auto found = keyHashMaterials.find(hash);
    if (found != keyHashMaterials.end()) {
        return found->second;
    }
    if (keyHashMaterials.size() >= checkedHashLimit) {
        clearCache();
    }
    std::vector<const PresetMaterial*>& list = keyHashMaterials[hash];
    for (const auto& [name, preset] : presetMap) {
        if (preset.materialPresetName.empty() || !preset.appliesTo(key)) {
            continue;
        }
        const auto material = materials.presetMap.find(preset.materialPresetName);
        if (material != materials.presetMap.end()) {
            list.push_back(cachedMaterial(material->first, material->second));
        }
    }
    // Each new entry goes in front of the earlier ones.
    std::reverse(list.begin(), list.end());
    return list;
}

const PresetMaterial* PresetDrawCallLibrary::cachedMaterial(const std::string& name, const PresetMaterial& material) {
    const auto [position, added] = cachedMaterialIndices.try_emplace(name, static_cast<uint32_t>(cachedMaterials.size()));
    if (added) {
        cachedMaterials.push_back(material);
    }
    return &cachedMaterials[position->second];
}

void PresetDrawCallLibrary::clearCache() {
    keyHashMaterials.clear();
    cachedMaterialIndices.clear();
    cachedMaterials.clear();
}

void PresetDrawCallLibrary::updateMaterialInCache(const std::string& name, const PresetMaterial& material) {
    const auto found = cachedMaterialIndices.find(name);
    if (found != cachedMaterialIndices.end()) {
        cachedMaterials[found->second] = material;
    }
}

} // namespace RE64

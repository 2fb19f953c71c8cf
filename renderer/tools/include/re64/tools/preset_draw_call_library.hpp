#pragma once

// The draw-call preset library and its material cache. The frame state asks it for the materials
// of every draw call it closes; the presets are evaluated once per distinct key hash, each named
// material is copied into the cache once, and later requests for a hash are answered from the cache
// in place. A change to the presets or materials reaches the cache only through clearCache (or, for
// one material, updateMaterialInCache); the editors clear it after each change they make.
//
// The cache keeps at most checkedHashLimit key hashes: a game that keeps showing new textures would
// otherwise grow it for as long as it runs. When a new hash would pass the limit, the cache starts
// again from empty, which costs one evaluation per key seen afterwards and changes no result.

#include "re64/tools/preset_draw_call.hpp"
#include "re64/frame/preset_library.hpp"
#include "re64/tools/preset_material.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace RE64 {

extern template class PresetLibrary<PresetDrawCall>;

class PresetDrawCallLibrary : public PresetLibrary<PresetDrawCall> {
public:
    static constexpr size_t DefaultCheckedHashLimit = 65536;
    // Cached materials in the order they apply: those of the matching presets in descending name
    // order, so that the first name's material, applied last, wins.
    using Materials = std::span<const PresetMaterial* const>;

    PresetDrawCallLibrary() = default;
    // A copy holds the presets and starts with an empty cache.
    PresetDrawCallLibrary(const PresetDrawCallLibrary& other);
    PresetDrawCallLibrary& operator=(const PresetDrawCallLibrary& other);
    PresetDrawCallLibrary(PresetDrawCallLibrary&&) = default;
    PresetDrawCallLibrary& operator=(PresetDrawCallLibrary&&) = default;

    // The materials of the enabled presets that match the key and name a material of the library
    // (its own enabled flag is not looked at). The span stays valid until the next call or
    // clearCache; the materials it points at until clearCache.
    Materials findMaterialsInCache(const DrawCallKey& key, const PresetMaterialLibrary& materials);
    void clearCache();
    // Replaces the cached copy of the named material, when there is one.
    void updateMaterialInCache(const std::string& name, const PresetMaterial& material);

    bool keyHashChecked(uint64_t hash) const { return keyHashMaterials.contains(hash); }
    size_t checkedKeyHashCount() const { return keyHashMaterials.size(); }
    size_t cachedMaterialCount() const { return cachedMaterials.size(); }
    // Lowered by tests to reach the limit with few keys.
    void setCheckedHashLimit(size_t limit) { checkedHashLimit = limit; }

private:
    const PresetMaterial* cachedMaterial(const std::string& name, const PresetMaterial& material);

    // Copies of materials at stable addresses; a position in the deque never changes until cleared.
    std::deque<PresetMaterial> cachedMaterials;
    std::map<std::string, uint32_t> cachedMaterialIndices; // name to position in cachedMaterials
    // One entry per evaluated key hash, empty when nothing matched.
    std::unordered_map<uint64_t, std::vector<const PresetMaterial*>> keyHashMaterials;
    size_t checkedHashLimit = DefaultCheckedHashLimit;
};

} // namespace RE64

#pragma once

// A stand-in for the developer tools' preset libraries that the full sync reads: light presets and
// materials set by the test, keyed by draw-call key, and a log of every key asked for.

#include "re64/tools/preset_lookup.hpp"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace re64_test {

class RecordingPresets : public RE64::PresetLookup {
public:
    const std::map<std::string, RE64::PresetLights>& lightPresets() const override {
        ++lightPresetReads;
        return lights;
    }

    Materials findMaterialsInCache(const RE64::DrawCallKey& key) override {
        askedKeys.push_back(key);
        handedOut.clear();
        const auto found = materials.find(key);
        if (found != materials.end()) {
            for (const RE64::PresetMaterial& material : found->second) {
                handedOut.push_back(&material);
            }
        }
        return handedOut;
    }

    std::map<std::string, RE64::PresetLights> lights;
    std::map<RE64::DrawCallKey, std::vector<RE64::PresetMaterial>> materials;
    std::vector<RE64::DrawCallKey> askedKeys;
    mutable int lightPresetReads = 0;

private:
    std::vector<const RE64::PresetMaterial*> handedOut; // the last answer
};

} // namespace re64_test

#pragma once

// A draw-call preset: the key of the draw calls it picks, the mask of what it compares, and the
// material those calls get. Of the mask's attribute bits (one per DrawAttribute) four compare:
// Combine, Texture, OtherMode and GeometryMode; a mask whose attribute is 0 matches every call.
//
// File form: "key" {"tmemHashes" (eight), "combineL", "combineH", "otherModeL", "otherModeH",
// "geometryMode"}, "mask" {"otherModeL", "otherModeH", "geometryMode", "attribute"} and
// "materialPresetName". Older files are read too: a key with "textureHashes" (whatever its value)
// has every slot 0xFFFFFFFFFFFFFFFF, one with "combine" holds both combiner words in one 64-bit
// number (low word first), and a preset with "filter" holds its key there, with the attribute bits in
// the filter's "enabledAttributes" and every other-mode and geometry-mode bit compared.

#include "re64/frame/draw_call_key.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/frame/preset_base.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace RE64 {

struct DrawCallMask {
    uint32_t otherModeL = 0;   // bits of otherModeL that must be equal
    uint32_t otherModeH = 0;   // and of otherModeH
    uint32_t geometryMode = 0; // and of geometryMode
    uint64_t attribute = 0;    // bit n switches on the comparison of DrawAttribute n

    // Every comparison on and every bit compared, as a preset copied from a call starts; returns the
    // mask.
    DrawCallMask defaultAll();
    bool compares(DrawAttribute attribute) const;
    bool operator==(const DrawCallMask&) const = default;
};

class PresetDrawCall : public PresetBase {
public:
    // Whether the key matches under the mask; the enabled flag is the caller's to check. Textures:
    // every non-zero hash of either key must occur among the other's slots before its first 0 (slot
    // positions do not matter). Combine: both words equal. Other mode and geometry mode: equal under
    // their masks.
    bool matches(const DrawCallKey& callKey) const;
    // Enabled and matching: whether the preset gives the call its material.
    bool appliesTo(const DrawCallKey& callKey) const { return enabled && matches(callKey); }

    // Without "key" or "mask" a field reads as 0, so a preset without a mask matches every call.
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    bool operator==(const PresetDrawCall&) const = default;

    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName; // a preset of the material library; empty names none
};

// Numbers read into 32-bit fields keep their low 32 bits; anything but a number is a type error.
void to_json(nlohmann::json& j, const DrawCallKey& key);
void from_json(const nlohmann::json& j, DrawCallKey& key);
void to_json(nlohmann::json& j, const DrawCallMask& mask);
// "attribute" may also be a boolean (false 0, true 1).
void from_json(const nlohmann::json& j, DrawCallMask& mask);

} // namespace RE64

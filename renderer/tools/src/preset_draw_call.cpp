#include "re64/tools/preset_draw_call.hpp"

#include "preset_fields.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace RE64 {

namespace {

using Slots = std::array<uint64_t, DrawCallKey::HashSlots>;

// Searched from slot 0, stopping at the first empty slot.
bool occurs(const Slots& slots, uint64_t hash) {
    for (uint64_t slot : slots) {
        if (slot == 0) {
            return false;
        }
        if (slot == hash) {
            return true;
        }
    }
    return false;
}

bool everyHashOccurs(const Slots& hashes, const Slots& in) {
    return std::all_of(hashes.begin(), hashes.end(), [&](uint64_t hash) { return hash == 0 || occurs(in, hash); });
}

constexpr uint32_t AllBits = 0xFFFFFFFFu;

} // namespace

DrawCallMask DrawCallMask::defaultAll() {
    otherModeL = AllBits;
    otherModeH = AllBits;
    geometryMode = AllBits;
    attribute = ~uint64_t(0);
    return *this;
}

bool DrawCallMask::compares(DrawAttribute which) const {
    return ((attribute >> static_cast<uint32_t>(which)) & 1u) != 0;
}

bool PresetDrawCall::matches(const DrawCallKey& callKey) const {
    if (mask.compares(DrawAttribute::Texture) &&
        !(everyHashOccurs(key.tmemHashes, callKey.tmemHashes) && everyHashOccurs(callKey.tmemHashes, key.tmemHashes))) {
        return false;
    }
    if (mask.compares(DrawAttribute::Combine) &&
        (key.combineL != callKey.combineL || key.combineH != callKey.combineH)) {
        return false;
    }
    if (mask.compares(DrawAttribute::OtherMode) && (((key.otherModeL ^ callKey.otherModeL) & mask.otherModeL) != 0 ||
                                                    ((key.otherModeH ^ callKey.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if (mask.compares(DrawAttribute::GeometryMode) &&
        ((key.geometryMode ^ callKey.geometryMode) & mask.geometryMode) != 0) {
        return false;
    }
    return true;
}

bool PresetDrawCall::readJson(const nlohmann::json& j) {
    if (!PresetBase::readJson(j)) {
        return false;
    }
    const auto filter = j.find("filter");
    if (filter != j.end()) {
        key = filter->get<DrawCallKey>();
        mask = DrawCallMask();
        mask.otherModeL = AllBits;
        mask.otherModeH = AllBits;
        mask.geometryMode = AllBits;
        mask.attribute = readBits64Key(*filter, "enabledAttributes", 0);
    } else {
        key = readKey(j, "key", DrawCallKey());
        mask = readKey(j, "mask", DrawCallMask());
    }
    materialPresetName = readKey(j, "materialPresetName", std::string());
    return true;
}

bool PresetDrawCall::writeJson(nlohmann::json& j) const {
    if (!PresetBase::writeJson(j)) {
        return false;
    }
    j["key"] = key;
    j["mask"] = mask;
    j["materialPresetName"] = materialPresetName;
    return true;
}

void to_json(nlohmann::json& j, const DrawCallKey& key) {
    j = nlohmann::json::object();
    j["tmemHashes"] = key.tmemHashes;
    j["combineL"] = key.combineL;
    j["combineH"] = key.combineH;
    j["otherModeL"] = key.otherModeL;
    j["otherModeH"] = key.otherModeH;
    j["geometryMode"] = key.geometryMode;
}

void from_json(const nlohmann::json& j, DrawCallKey& key) {
    requireJsonObject(j);
    key = DrawCallKey();
    if (j.contains("textureHashes")) {
        key.tmemHashes.fill(~uint64_t(0));
    } else if (const auto hashes = j.find("tmemHashes"); hashes != j.end()) {
        if (!hashes->is_array()) {
            throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + hashes->type_name(),
                                                     &*hashes);
        }
        // Shorter arrays leave the rest 0; longer ones are cut to the slots.
        const size_t count = std::min<size_t>(hashes->size(), DrawCallKey::HashSlots);
        for (size_t i = 0; i < count; ++i) {
            key.tmemHashes[i] = readJsonBits64((*hashes)[i]);
        }
    }
    if (const auto combine = j.find("combine"); combine != j.end()) {
        const uint64_t words = readJsonBits64(*combine);
        key.combineL = static_cast<uint32_t>(words);
        key.combineH = static_cast<uint32_t>(words >> 32);
    } else {
        key.combineL = readBits32Key(j, "combineL", 0);
        key.combineH = readBits32Key(j, "combineH", 0);
    }
    key.otherModeL = readBits32Key(j, "otherModeL", 0);
    key.otherModeH = readBits32Key(j, "otherModeH", 0);
    key.geometryMode = readBits32Key(j, "geometryMode", 0);
}

void to_json(nlohmann::json& j, const DrawCallMask& mask) {
    j = nlohmann::json::object();
    j["otherModeL"] = mask.otherModeL;
    j["otherModeH"] = mask.otherModeH;
    j["geometryMode"] = mask.geometryMode;
    j["attribute"] = mask.attribute;
}

void from_json(const nlohmann::json& j, DrawCallMask& mask) {
    requireJsonObject(j);
    mask.otherModeL = readBits32Key(j, "otherModeL", 0);
    mask.otherModeH = readBits32Key(j, "otherModeH", 0);
    mask.geometryMode = readBits32Key(j, "geometryMode", 0);
    const auto attribute = j.find("attribute");
    if (attribute == j.end()) {
        mask.attribute = 0;
    } else if (attribute->is_boolean()) {
        mask.attribute = attribute->get<bool>() ? 1 : 0;
    } else {
        mask.attribute = readJsonBits64(*attribute);
    }
}

} // namespace RE64

// Draw-call presets: matching a call's key under the preset's mask, with the file form's edge cases
// as one table, and the key, mask and preset objects of the library file, older forms included.

#include "re64/tools/preset_draw_call.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>

namespace preset_draw_call_test {

using namespace RE64;
using nlohmann::json;

constexpr uint64_t A = 0xA0A0A0A0A0A0A0A1ull;
constexpr uint64_t B = 0xB0B0B0B0B0B0B0B2ull;
constexpr uint64_t Bit(DrawAttribute attribute) { return uint64_t(1) << static_cast<uint32_t>(attribute); }
constexpr uint64_t Texture = Bit(DrawAttribute::Texture);
constexpr uint64_t Combine = Bit(DrawAttribute::Combine);
constexpr uint64_t OtherMode = Bit(DrawAttribute::OtherMode);
constexpr uint64_t Geometry = Bit(DrawAttribute::GeometryMode);

DrawCallKey keyWith(std::initializer_list<uint64_t> hashes, uint32_t combineL = 0x11, uint32_t combineH = 0x22,
                    uint32_t otherModeL = 0x30, uint32_t otherModeH = 0x40, uint32_t geometryMode = 0x50) {
    DrawCallKey key;
    size_t slot = 0;
    for (uint64_t hash : hashes) {
        key.tmemHashes[slot++] = hash;
    }
    key.combineL = combineL;
    key.combineH = combineH;
    key.otherModeL = otherModeL;
    key.otherModeH = otherModeH;
    key.geometryMode = geometryMode;
    return key;
}

DrawCallMask maskOf(uint64_t attribute, uint32_t otherModeL = 0xFFFFFFFF, uint32_t otherModeH = 0xFFFFFFFF,
                    uint32_t geometryMode = 0xFFFFFFFF) {
    return {otherModeL, otherModeH, geometryMode, attribute};
}

TEST(DrawCallPresetMatching, EdgeCasesAsOneTable) {
    struct Row {
        const char* label;
        DrawCallKey preset;
        DrawCallMask mask;
        DrawCallKey call;
        bool match;
        bool enabled = true;
    };
    const DrawCallMask all = DrawCallMask().defaultAll();
    const Row rows[] = {
        {"tiles (copy, A) against a preset holding A", keyWith({A}), maskOf(Texture), keyWith({0, A}), false},
        {"the same with A in another slot", keyWith({0, 0, A}), maskOf(Texture), keyWith({0, A}), false},
        {"a preset copied from that call", keyWith({0, A}), all, keyWith({0, A}), false},
        {"(A, 0) against (A, B, 0) with the texture bit", keyWith({A}), maskOf(Texture), keyWith({A, B}), false},
        {"and without it", keyWith({A}), maskOf(Combine), keyWith({A, B}), true},
        {"(B, A) against (A, B)", keyWith({B, A}), maskOf(Texture), keyWith({A, B}), true},
        {"identical keys under every comparison", keyWith({A, B}), all, keyWith({A, B}), true},
        {"hashes after the call's first 0 are not found", keyWith({A, B}), maskOf(Texture), keyWith({A, 0, B}), false},
        {"the search of the preset's slots stops at its first 0 too", keyWith({A, 0, B}), maskOf(Texture),
         keyWith({B, A}), false},
        {"a preset's empty slots ask for nothing", keyWith({A}), maskOf(Texture), keyWith({A}), true},
        {"the combiner's first word differs", keyWith({}, 0x12), maskOf(Combine), keyWith({}), false},
        {"the combiner's second word differs", keyWith({}, 0x11, 0x23), maskOf(Combine), keyWith({}), false},
        {"a combiner difference not compared", keyWith({}, 0x12, 0x23), maskOf(Texture), keyWith({}), true},
        {"other mode L differs outside its mask", keyWith({}, 0x11, 0x22, 0x10), maskOf(OtherMode, 0x0F),
         keyWith({}), true},
        {"other mode L differs inside its mask", keyWith({}, 0x11, 0x22, 0x10), maskOf(OtherMode, 0x20),
         keyWith({}), false},
        {"other mode H differs inside its mask", keyWith({}, 0x11, 0x22, 0x30, 0x41), maskOf(OtherMode, 0, 0x01),
         keyWith({}), false},
        {"other mode differences not compared", keyWith({}, 0x11, 0x22, 0x10, 0x41), maskOf(Geometry), keyWith({}),
         true},
        {"geometry mode differs inside its mask", keyWith({}, 0x11, 0x22, 0x30, 0x40, 0x51),
         maskOf(Geometry, 0, 0, 0x01), keyWith({}), false},
        {"geometry mode differs outside its mask", keyWith({}, 0x11, 0x22, 0x30, 0x40, 0x51),
         maskOf(Geometry, 0, 0, 0x02), keyWith({}), true},
        {"other attribute bits compare nothing", keyWith({B}, 1, 2, 3, 4, 5), maskOf(~(Texture | Combine | OtherMode | Geometry)),
         keyWith({A}), true},
        {"attribute 0 matches every call", keyWith({B}, 1, 2, 3, 4, 5), maskOf(0), keyWith({A}), true},
        {"a disabled preset never matches", keyWith({}), maskOf(0), keyWith({}), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PresetDrawCall preset;
        preset.key = row.preset;
        preset.mask = row.mask;
        preset.enabled = row.enabled;
        EXPECT_EQ(preset.appliesTo(row.call), row.match);
        if (row.enabled) {
            EXPECT_EQ(preset.matches(row.call), row.match);
        }
    }
    // (B, A) matches (A, B), yet the keys differ slot by slot.
    EXPECT_NE(keyWith({B, A}), keyWith({A, B}));
    EXPECT_NE(keyWith({B, A}).hash(), keyWith({A, B}).hash());
}

PresetDrawCall readPreset(const char* object) {
    PresetDrawCall preset;
    EXPECT_TRUE(preset.readJson(json::parse(object)));
    return preset;
}

TEST(DrawCallPresetJson, KeyObjectsOldAndNew) {
    constexpr uint64_t All = ~uint64_t(0);
    using Hashes = std::array<uint64_t, DrawCallKey::HashSlots>;
    struct Row {
        const char* object;
        Hashes hashes;
        uint32_t combineL;
        uint32_t combineH;
        uint32_t otherModeL;
    };
    const Row rows[] = {
        {R"({"textureHashes": []})", {All, All, All, All, All, All, All, All}, 0, 0, 0},
        {R"({"textureHashes": [1, 2], "tmemHashes": [3]})", {All, All, All, All, All, All, All, All}, 0, 0, 0},
        {R"({"tmemHashes": [1, 2, 3]})", {1, 2, 3, 0, 0, 0, 0, 0}, 0, 0, 0},
        {R"({"tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0},
        {R"({"tmemHashes": [18446744073709551615]})", {All, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
        {R"({"combine": 4294967298, "combineL": 7})", {}, 2, 1, 0},
        {R"({"combineL": 7, "combineH": 8})", {}, 7, 8, 0},
        {R"({"otherModeL": 4294967297})", {}, 0, 0, 1},
        {R"({})", {}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.object);
        const DrawCallKey key = json::parse(row.object).get<DrawCallKey>();
        EXPECT_EQ(key.tmemHashes, row.hashes);
        EXPECT_EQ(key.combineL, row.combineL);
        EXPECT_EQ(key.combineH, row.combineH);
        EXPECT_EQ(key.otherModeL, row.otherModeL);
    }
    for (const char* bad : {R"({"tmemHashes": 5})", R"({"tmemHashes": ["x"]})", R"({"combineL": "x"})", "[1]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(json::parse(bad).get<DrawCallKey>(), json::type_error);
    }
}

TEST(DrawCallPresetJson, WrittenObjectsHoldEightHashesAndReadBack) {
    PresetDrawCall preset;
    preset.enabled = false;
    preset.key = keyWith({A, 0, B}, 0xFFFFFFFF, 2, 3, 4, 5);
    preset.mask = maskOf(Texture | Combine | (uint64_t(1) << 63), 6, 7, 8);
    preset.materialPresetName = "shiny";
    json object;
    ASSERT_TRUE(preset.writeJson(object));
    const json expected = json::parse(R"({
        "enabled": false,
        "key": {"tmemHashes": [11574427654092267681, 0, 12731870419501494450, 0, 0, 0, 0, 0],
                "combineL": 4294967295, "combineH": 2, "otherModeL": 3, "otherModeH": 4, "geometryMode": 5},
        "mask": {"otherModeL": 6, "otherModeH": 7, "geometryMode": 8, "attribute": 9223372036854776192},
        "materialPresetName": "shiny"})");
    EXPECT_EQ(object, expected);
    EXPECT_EQ(object.at("key").at("tmemHashes").size(), 8u);
    EXPECT_EQ(readPreset(object.dump().c_str()), preset);
    // Keys in byte order, as the file lists them.
    std::string keys;
    for (const auto& [name, value] : object.items()) {
        keys += name + " ";
    }
    EXPECT_EQ(keys, "enabled key mask materialPresetName ");
}

TEST(DrawCallPresetJson, MissingMaskMatchesEveryCallAndTheFilterFormComparesAllBits) {
    const PresetDrawCall unmasked = readPreset(R"({"enabled": true, "key": {"tmemHashes": [1]}})");
    EXPECT_EQ(unmasked.mask, DrawCallMask());
    EXPECT_TRUE(unmasked.appliesTo(keyWith({A}, 9, 9, 9, 9, 9)));
    EXPECT_EQ(readPreset(R"({"enabled": true})").key, DrawCallKey());

    const PresetDrawCall filtered =
        readPreset(R"({"enabled": true, "materialPresetName": "m",
                       "filter": {"combine": 4294967298, "otherModeL": 16, "geometryMode": 32, "enabledAttributes": 2688},
                       "key": {"otherModeL": 99}, "mask": {"attribute": 0}})");
    EXPECT_EQ(filtered.mask, maskOf(OtherMode | Geometry | Combine));
    EXPECT_EQ(filtered.key, keyWith({}, 2, 1, 16, 0, 32));
    EXPECT_EQ(filtered.materialPresetName, "m");
    EXPECT_TRUE(filtered.appliesTo(keyWith({A}, 2, 1, 16, 0, 32)));
    EXPECT_FALSE(filtered.appliesTo(keyWith({A}, 2, 1, 16 | 0x80000000u, 0, 32)));
    EXPECT_FALSE(filtered.appliesTo(keyWith({A}, 2, 1, 16, 0, 33)));
    // Without enabledAttributes the filter compares nothing.
    EXPECT_EQ(readPreset(R"({"filter": {}})").mask, maskOf(0));

    EXPECT_EQ(readPreset(R"({"mask": {"attribute": true}})").mask, maskOf(1, 0, 0, 0));
    EXPECT_EQ(readPreset(R"({"mask": {"otherModeL": 4294967297}})").mask, maskOf(0, 1, 0, 0));
    PresetDrawCall preset;
    EXPECT_THROW(preset.readJson(json::parse(R"({"filter": 1})")), json::type_error);
    EXPECT_THROW(preset.readJson(json::parse(R"({"materialPresetName": 1})")), json::type_error);
    EXPECT_THROW(preset.readJson(json::parse(R"({"mask": []})")), json::type_error);
}

TEST(DrawCallMask, DefaultAllSwitchesEveryComparisonOn) {
    DrawCallMask mask;
    const DrawCallMask returned = mask.defaultAll();
    EXPECT_EQ(mask, returned);
    EXPECT_EQ(mask, maskOf(~uint64_t(0)));
}

} // namespace preset_draw_call_test

// The full sync's material walk over hand-built workloads, with recording presets: defaults by Z
// mode, the keys the presets are asked with, materials applied in order, light presets in key order,
// material lights placed at the call's largest world transform and tinted by its colours, and the
// estimated sun light of perspective projections.

#include "pass_workload.hpp"
#include "preset_doubles.hpp"

#include "re64/frame/draw_call_key.hpp"
#include "re64/state/extra_params_pass.hpp"
#include "re64/frame/workload.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace extra_params_pass_test {

using namespace RE64;
using Type = Projection::Type;
using re64_test::RecordingPresets;

constexpr uint32_t ZCompare = 1u << 4;
constexpr uint32_t ZUpdate = 1u << 5;
constexpr uint32_t ZDecal = 3u << 10;

using Built = re64_test::PassWorkload;

GameCall makeCall(uint32_t omL, uint32_t combineFirstWord = 0) {
    GameCall call;
    call.callDesc.triangleCount = 1;
    call.callDesc.otherMode.L = omL;
    call.callDesc.colorCombiner.H = combineFirstWord;
    return call;
}

// The key of a call without tiles.
DrawCallKey keyOf(uint32_t omL, uint32_t combineFirstWord = 0) {
    DrawCallKey key;
    key.combineL = combineFirstWord;
    key.otherModeL = omL;
    return key;
}

interop::PointLight light(float x, uint32_t group) {
    interop::PointLight l;
    l.position[0] = x;
    l.diffuseColor[0] = l.diffuseColor[1] = l.diffuseColor[2] = 1.0f;
    l.specularColor[0] = l.specularColor[1] = l.specularColor[2] = 1.0f;
    l.attenuationRadius = 10.0f;
    l.groupBits = group;
    return l;
}

bool sameBytes(const interop::ExtraParams& a, const interop::ExtraParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ExtraParamsPass, DefaultsByZModeForEveryCallInWalkOrder) {
    struct Row {
        uint32_t omL;
        float bias;
        float selfLight;
        uint32_t groups;
    };
    const Row rows[] = {
        {ZCompare | ZUpdate, 0.0f, 0.0f, 0xFFFFFFFF},
        {ZCompare | ZUpdate | ZDecal, 0.02f, 0.0f, 0xFFFFFFFF},
        {0, 0.0f, 1.0f, 0},
        {ZUpdate, 0.0f, 0.0f, 0xFFFFFFFF},
        {ZDecal, 0.02f, 0.0f, 0xFFFFFFFF},
    };
    Built b;
    FramebufferPair& first = b.addPair();
    first.changeProjection(0, Type::Perspective);
    first.addGameCall(makeCall(rows[0].omL));
    first.addGameCall(makeCall(rows[1].omL));
    first.changeProjection(0, Type::Rectangle);
    first.addGameCall(makeCall(rows[2].omL));
    FramebufferPair& second = b.addPair();
    second.changeProjection(0, Type::Orthographic);
    second.addGameCall(makeCall(rows[3].omL));
    second.addGameCall(makeCall(rows[4].omL));
    const GameCall* walk[] = {&first.projections[0].gameCalls[0], &first.projections[0].gameCalls[1],
                              &first.projections[1].gameCalls[0], &second.projections[0].gameCalls[0],
                              &second.projections[0].gameCalls[1]};
    ExtraParamsPassSettings settings;
    settings.rspLightDiffuseMix = 0.5f;

    describeExtraParams(b.workload, settings, nullptr);

    ASSERT_EQ(b.data().extraParams.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const interop::ExtraParams& p = walk[i]->extraParams;
        EXPECT_EQ(p.depthOrderBias, rows[i].bias);
        EXPECT_EQ(p.depthDecalBias, rows[i].bias);
        EXPECT_EQ(p.selfLight.x, rows[i].selfLight);
        EXPECT_EQ(p.selfLight.z, rows[i].selfLight);
        EXPECT_EQ(p.lightGroupMaskBits, rows[i].groups);
        EXPECT_EQ(p.rspLightDiffuseMix, 0.5f);
        EXPECT_EQ(p.uvDetailScale, 1.0f);
        EXPECT_EQ(p.specularExponent, 5.0f);
        EXPECT_TRUE(sameBytes(b.data().extraParams[i], p));
        EXPECT_EQ(walk[i]->interpolationEnabled, 1);
    }
    EXPECT_TRUE(b.workload.pointLights.empty());
}

TEST(ExtraParamsPass, MatchingMaterialsApplyInOrderByTheirAttributeBits) {
    RecordingPresets presets;
    PresetMaterial shiny;
    shiny.description.enabledAttributes = (1u << 4) | (1u << 12) | (1u << 18);
    shiny.description.roughnessFactor = 0.25f;
    shiny.description.depthOrderBias = 9.0f; // bit 11 not set: stays
    shiny.description.depthDecalBias = 0.5f;
    PresetMaterial rough;
    rough.description.enabledAttributes = (1u << 4) | (1u << 15);
    rough.description.roughnessFactor = 0.75f;
    rough.description.lightGroupMaskBits = 3;
    rough.interpolationEnabled = false;
    PresetMaterial onlyBit12;
    onlyBit12.description.enabledAttributes = 1u << 12;
    onlyBit12.description.roughnessFactor = 100.0f;
    onlyBit12.description.depthOrderBias = 100.0f;
    presets.materials[keyOf(ZCompare | ZUpdate, 0x11)] = {shiny, rough};
    presets.materials[keyOf(ZCompare, 0x22)] = {onlyBit12};

    Built b;
    FramebufferPair& pair = b.addPair();
    pair.changeProjection(0, Type::Perspective);
    pair.addGameCall(makeCall(ZCompare | ZUpdate, 0x11));
    pair.addGameCall(makeCall(ZCompare, 0x22));
    pair.addGameCall(makeCall(ZUpdate, 0x33)); // matches nothing

    describeExtraParams(b.workload, ExtraParamsPassSettings(), &presets);

    ASSERT_EQ(presets.askedKeys.size(), 3u);
    EXPECT_EQ(presets.askedKeys[0], keyOf(ZCompare | ZUpdate, 0x11));
    EXPECT_EQ(presets.askedKeys[1], keyOf(ZCompare, 0x22));
    EXPECT_EQ(presets.askedKeys[2], keyOf(ZUpdate, 0x33));

    const GameCall& both = pair.projections[0].gameCalls[0];
    EXPECT_EQ(both.extraParams.roughnessFactor, 0.75f); // the later material wins
    EXPECT_EQ(both.extraParams.depthDecalBias, 0.5f);
    EXPECT_EQ(both.extraParams.depthOrderBias, 0.0f);
    EXPECT_EQ(both.extraParams.lightGroupMaskBits, 3u);
    EXPECT_EQ(both.interpolationEnabled, 0);
    EXPECT_TRUE(sameBytes(b.data().extraParams[0], both.extraParams));

    const GameCall& bit12 = pair.projections[0].gameCalls[1];
    EXPECT_TRUE(sameBytes(bit12.extraParams, interop::ExtraParams()));
    EXPECT_EQ(bit12.interpolationEnabled, 1);
    EXPECT_TRUE(sameBytes(b.data().extraParams[1], interop::ExtraParams()));
    EXPECT_EQ(pair.projections[0].gameCalls[2].extraParams.roughnessFactor, 0.0f);
}

TEST(ExtraParamsPass, PresetLightsInKeyOrderThenMaterialLightsPlacedAtTheCall) {
    RecordingPresets presets;
    PresetLights& beta = presets.lights["beta"];
    beta.lights["z"].description = light(1, 1);
    beta.lights["a"].description = light(2, 2);
    beta.lights["m"] = {light(3, 3), false};
    PresetLights& alpha = presets.lights["alpha"];
    alpha.lights["only"].description = light(4, 4);
    PresetLights& off = presets.lights["gamma"];
    off.enabled = false; // a switched-off preset still serves the materials that name it
    off.lights["lamp"].description = light(5, 5);
    off.lights["dark"] = {light(6, 6), false};

    PresetMaterial lamp;
    lamp.lightPresetName = "gamma";
    lamp.lightScale = 2.0f;
    lamp.lightPrimColorTint = 1.0f;
    lamp.lightEnvAlphaAttenuation = 0.5f;
    PresetMaterial unknown;
    unknown.lightPresetName = "nowhere";
    presets.materials[keyOf(0, 0x44)] = {lamp, unknown};

    Built b;
    // World transform 2 carries the translation (10, 20, 30) in its last row.
    b.data().worldTransforms.resize(3);
    float* m = b.data().worldTransforms[2].m;
    m[12] = 10.0f;
    m[13] = 20.0f;
    m[14] = 30.0f;
    FramebufferPair& pair = b.addPair();
    pair.changeProjection(0, Type::Perspective);
    GameCall lit = makeCall(0, 0x44);
    lit.callDesc.maxWorldIndex = 2;
    lit.callDesc.rdpParams.primColor = {0.5f, 0.25f, 1.0f, 1.0f};
    lit.callDesc.rdpParams.envColor = {1.0f, 1.0f, 1.0f, 0.2f};
    pair.addGameCall(lit);
    GameCall farAway = lit;
    farAway.callDesc.maxWorldIndex = 9; // past the list: no translation
    pair.addGameCall(farAway);

    describeExtraParams(b.workload, ExtraParamsPassSettings(), &presets);

    const std::vector<interop::PointLight>& lights = b.workload.pointLights;
    ASSERT_EQ(lights.size(), 5u);
    const uint32_t groups[] = {4, 2, 1, 5, 5};
    for (size_t i = 0; i < lights.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lights[i].groupBits, groups[i]);
    }
    EXPECT_EQ(lights[1].position[0], 2.0f); // preset lights unchanged
    EXPECT_EQ(lights[1].attenuationRadius, 10.0f);
    // Scaled by 2 and moved to (10, 20, 30); tinted by the primitive colour at full weight; the
    // radius scaled, then attenuated by (0.2 - 1) x 0.5 + 1 = 0.6 from the environment alpha.
    const interop::PointLight& placed = lights[3];
    EXPECT_FLOAT_EQ(placed.position[0], 5.0f * 2.0f + 10.0f);
    EXPECT_FLOAT_EQ(placed.position[1], 20.0f);
    EXPECT_FLOAT_EQ(placed.position[2], 30.0f);
    EXPECT_FLOAT_EQ(placed.diffuseColor[0], 0.5f);
    EXPECT_FLOAT_EQ(placed.diffuseColor[1], 0.25f);
    EXPECT_FLOAT_EQ(placed.specularColor[2], 1.0f);
    EXPECT_FLOAT_EQ(placed.attenuationRadius, 10.0f * 2.0f * 0.6f);
    EXPECT_FLOAT_EQ(lights[4].position[0], 10.0f);
    EXPECT_FLOAT_EQ(lights[4].position[1], 0.0f);
}

TEST(ExtraParamsPass, EstimatedSunForEveryPerspectiveProjectionWhenSwitchedOn) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        Built b;
        FramebufferPair& pair = b.addPair();
        pair.changeProjection(0, Type::Perspective); // no calls
        pair.changeProjection(1, Type::Orthographic);
        pair.addGameCall(makeCall(0));
        pair.changeProjection(2, Type::Perspective);
        pair.addGameCall(makeCall(0));
        // The third projection's lit draws used one light straight along x.
        LightManager::Directional sideways;
        sideways.direction = {1.0f, 0.0f, 0.0f};
        sideways.colorSum = {0.5f, 0.5f, 0.5f};
        sideways.weight = 1.0f;
        pair.projections[2].lightManager.directionals.push_back(sideways);
        ExtraParamsPassSettings settings;
        settings.sunLight = on;
        settings.sunIntensity = 3.0f;
        settings.sunDistance = 100.0f;

        describeExtraParams(b.workload, settings, nullptr);

        EXPECT_EQ(pair.projections[1].pointLightCount, 0u);
        if (!on) {
            EXPECT_EQ(pair.projections[0].pointLightCount, 0u);
            EXPECT_EQ(pair.projections[2].pointLightCount, 0u);
            continue;
        }
        ASSERT_EQ(pair.projections[0].pointLightCount, 1u);
        ASSERT_EQ(pair.projections[2].pointLightCount, 1u);
        // The default sun along (0.5, 1, 0); the recorded one along x with its mean colour.
        const interop::PointLight& fallback = pair.projections[0].pointLights[0];
        EXPECT_NEAR(fallback.position[0], 44.72136f, 1e-4f);
        EXPECT_NEAR(fallback.diffuseColor[0], 2.4f, 1e-5f);
        const interop::PointLight& recorded = pair.projections[2].pointLights[0];
        EXPECT_FLOAT_EQ(recorded.position[0], 100.0f);
        EXPECT_FLOAT_EQ(recorded.position[1], 0.0f);
        EXPECT_FLOAT_EQ(recorded.diffuseColor[1], 1.5f);
        EXPECT_TRUE(b.workload.pointLights.empty());
    }
}

TEST(DrawCallKey, WordsGeometryAndTheTMEMTilesHashes) {
    DrawData data;
    data.callTiles.resize(6);
    for (size_t i = 0; i < data.callTiles.size(); ++i) {
        data.callTiles[i].textureHash = 0x100 + i;
    }
    data.callTiles[3].fromFramebuffer = true; // a tile copy: its field holds the copy's id
    data.callTiles[4].textureHash = 0;
    DrawCall call;
    call.colorCombiner.H = 0xAAAA; // the command's first word
    call.colorCombiner.L = 0xBBBB;
    call.otherMode = {0x1234, 0x5678};
    call.geometryMode = 0x9;
    call.tileIndex = 2;
    call.tileCount = 4;

    DrawCallKey key = DrawCallKey::fromDrawCall(call, data);
    EXPECT_EQ(key.combineL, 0xAAAAu);
    EXPECT_EQ(key.combineH, 0xBBBBu);
    EXPECT_EQ(key.otherModeL, 0x1234u);
    EXPECT_EQ(key.otherModeH, 0x5678u);
    EXPECT_EQ(key.geometryMode, 0x9u);
    // Slot i is the call's i-th tile: the copy and the zero hash leave theirs 0.
    const std::array<uint64_t, 8> slots = {0x102, 0, 0, 0x105, 0, 0, 0, 0};
    EXPECT_EQ(key.tmemHashes, slots);

    // A range running past the list stops at its end.
    call.tileIndex = 5;
    call.tileCount = 8;
    key = DrawCallKey::fromDrawCall(call, data);
    EXPECT_EQ(key.tmemHashes, (std::array<uint64_t, 8>{0x105}));
    call.tileIndex = 40;
    EXPECT_EQ(DrawCallKey::fromDrawCall(call, data).tmemHashes, (std::array<uint64_t, 8>{}));

    // Keys differ by any member.
    DrawCallKey other = key;
    other.geometryMode ^= 1;
    EXPECT_NE(other, key);
}

TEST(DrawCallKey, MoreThanEightTilesFillEightSlotsAndReadNoFurther) {
    for (const size_t listed : {8u, 12u}) {
        SCOPED_TRACE(listed);
        DrawData data;
        data.callTiles.resize(listed);
        data.callTiles.shrink_to_fit(); // with 8 entries, a ninth read would leave the allocation
        for (size_t i = 0; i < listed; ++i) {
            data.callTiles[i].textureHash = 0x200 + i;
        }
        DrawCall call;
        call.tileCount = 12;
        const DrawCallKey key = DrawCallKey::fromDrawCall(call, data);
        for (size_t slot = 0; slot < DrawCallKey::HashSlots; ++slot) {
            EXPECT_EQ(key.tmemHashes[slot], 0x200 + slot);
        }
    }
}

TEST(DrawCallKey, ImageAndHashAsXxhsumReadsTheFiles) {
    std::vector<DrawCallKey> keys(4);
    keys[1].tmemHashes[0] = 0x0102030405060708ull;
    keys[1].combineL = 0x11223344;
    keys[1].geometryMode = 0xA0B0C0D0;
    for (size_t slot = 0; slot < DrawCallKey::HashSlots; ++slot) {
        keys[2].tmemHashes[slot] = ~uint64_t(0) - slot;
    }
    keys[2].combineL = keys[2].combineH = keys[2].otherModeL = keys[2].otherModeH = keys[2].geometryMode = ~0u;
    keys[3].tmemHashes[7] = 0x8000000000000001ull;
    keys[3].otherModeH = 0x00200000;

    // Little-endian, field by field.
    const DrawCallKey::Image image = keys[1].image();
    const uint8_t firstHash[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(image.data(), firstHash, 8), 0);
    const uint8_t words[] = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(image.data() + 64, words, sizeof words), 0);

    dwg::test::TempFolder folder("draw-call-keys");
    std::vector<std::string> command = {"xxhsum", "-H3"};
    for (size_t i = 0; i < keys.size(); ++i) {
        const DrawCallKey::Image bytes = keys[i].image();
        EXPECT_EQ(bytes[84] | bytes[85] | bytes[86] | bytes[87], 0);
        const std::filesystem::path file = folder.path() / ("key" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        command.push_back(file.string());
    }
    const dwg::test::ProgramResult result = dwg::test::run_program(command, "");
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        ASSERT_LT(i, keys.size());
        EXPECT_NE(line.find("key" + std::to_string(i) + ".bin"), std::string::npos);
        const size_t at = line.find("= ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(keys[i].hash(), std::stoull(line.substr(at + 2), nullptr, 16));
        ++i;
    }
    EXPECT_EQ(i, keys.size());
}

} // namespace extra_params_pass_test

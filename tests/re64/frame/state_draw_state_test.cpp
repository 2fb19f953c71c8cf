// Draw-state loading in the frame state: each changed attribute reloads only its own fields, the
// tiles a call samples (count by combiner and cycle type, cyclic LOD tiles, sizes, GPU descriptors
// and native samplers, framebuffer regions), and the call's range of TMEM load operations.

#include "guest_image.hpp"

#include "re64/frame/draw_state_tiles.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"
#include "recording/recording_device.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace RE64;
using DrawStateTiles::tileCount;

class LoadQueue : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

re64_test::GuestImage& loadImage() {
    static re64_test::GuestImage shared;
    return shared;
}

constexpr uint32_t OneCycle = 0;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t Copy = 2u << 20;
constexpr uint32_t Fill = 3u << 20;
constexpr uint32_t TextureLOD = 1u << 16;
// First command word with the second cycle's RGB a = texel 0 (code 1) or texel 1 (code 2).
constexpr uint32_t SecondATexel0 = 1u << 5;
constexpr uint32_t SecondATexel1 = 2u << 5;
constexpr uint32_t FirstATexel0 = 1u << 20;

LoadTile plainTile(uint16_t line = 8) {
    LoadTile t;
    t.fmt = 0;
    t.siz = 2;
    t.line = line;
    t.tmem = 0;
    t.lrs = (32 - 1) * 4;
    t.lrt = (16 - 1) * 4;
    return t;
}

class DrawStateTest : public ::testing::Test {
protected:
    DrawStateTest() {
        queue = std::make_unique<LoadQueue>();
        state = std::make_unique<State>(loadImage().data(), &miRegister, nullptr);
        state->external.workloadQueue = queue.get();
        state->external.interpreter = &interpreter;
        state->external.emulatorConfig = &emulator;
        interpreter.currentGBI = &table;
        workload().reset();
        workload().resetDrawData();
        FramebufferPair& pair = growLiveList(workload().fbPairs, workload().fbPairCount);
        pair.reset();
        pair.changeProjection(0, Projection::Type::Perspective);
        state->drawCall.textureOn = 1;
        state->drawCall.textureLevels = 1;
    }

    Workload& workload() { return queue->writeWorkload(); }
    DrawData& data() { return workload().drawData; }
    RDP& rdp() { return *state->rdp; }
    RSP& rsp() { return *state->rsp; }

    // The RDP's combine as the set-combine command leaves it: first word low.
    void setCombine(uint32_t w0, uint32_t w1) { rdp().combineStack[rdp().combineStackSize - 1] = {w0, w1}; }

    void loadOnly(DrawAttribute attribute) {
        state->drawStatus.clearChanges();
        state->drawStatus.setChanged(attribute);
        state->loadDrawState();
    }

    const DrawCallTile& callTile(uint32_t i) { return data().callTiles.at(state->drawCall.tileIndex + i); }
    const interop::RDPTile& rdpTile(uint32_t i) { return data().rdpTiles.at(state->drawCall.tileIndex + i); }

    uint32_t miRegister = 0;
    std::unique_ptr<LoadQueue> queue;
    Interpreter interpreter;
    GBI table;
    EmulatorConfiguration emulator;
    std::unique_ptr<State> state;
};

TEST(ShiftScaleMap, DividesUpToTenThenMultiplies) {
    for (uint32_t shift = 0; shift <= 10; ++shift) {
        SCOPED_TRACE(shift);
        EXPECT_EQ(ShiftScaleMap[shift], 1.0f / float(1u << shift));
    }
    EXPECT_EQ(ShiftScaleMap[10], 0.0009765625f);
    const float multiplied[] = {32.0f, 16.0f, 8.0f, 4.0f, 2.0f};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ShiftScaleMap[11 + i], multiplied[i]);
    }
}

TEST(DrawStateTiles, TileCountByCombinerAndCycleType) {
    struct Case {
        const char* name;
        uint32_t w0, w1, omH;
        uint8_t levels;
        uint32_t expected;
    };
    const Case cases[] = {
        {"one cycle, texel 1 only", SecondATexel1, 0, OneCycle, 1, 1},
        {"one cycle, texel in the first cycle only", FirstATexel0, 0, OneCycle, 1, 0},
        {"one cycle, texel 0 alpha as RGB c", 8u, 0, OneCycle, 1, 1},
        {"one cycle, alpha input 7 selects nothing", 0, 7u, OneCycle, 1, 0},
        {"one cycle, second alpha d is texel 1", 0, 2u, OneCycle, 1, 1},
        {"two cycles, texel 0 in the second cycle", SecondATexel0, 0, TwoCycle, 1, 2},
        {"two cycles, texel 1 in the second cycle", SecondATexel1, 0, TwoCycle, 1, 1},
        {"two cycles, texel 0 in the first cycle", FirstATexel0, 0, TwoCycle, 1, 1},
        {"two cycles, no texel", 0, 0, TwoCycle, 1, 0},
        {"copy", 0, 0, Copy, 1, 1},
        {"fill", SecondATexel1, 0, Fill, 1, 0},
        {"texture LOD takes the level count", 0, 0, OneCycle | TextureLOD, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tileCount(c.w0, c.w1, c.omH, c.levels), c.expected);
    }
}

TEST(DrawStateTiles, TMEMRangeOfRGBA32StartsInTheLowerHalf) {
    LoadTile tile = plainTile();
    tile.siz = 3;
    tile.tmem = 0x100;
    tile.lrs = 3 * 4;
    tile.lrt = 0;
    const DrawStateTiles::TMEMRange range = DrawStateTiles::tmemRange(tile, 0, 4, 1);
    EXPECT_EQ(range.start, 0u);
    EXPECT_EQ(range.end, 1u);
    // Beyond its space, the range is the whole space.
    const DrawStateTiles::TMEMRange whole = DrawStateTiles::tmemRange(tile, 0, 4, 64);
    EXPECT_EQ(whole.start, 0u);
    EXPECT_EQ(whole.end, 0x100u);
}

TEST_F(DrawStateTest, EachAttributeReloadsOnlyItsOwnFields) {
    struct Probe {
        DrawAttribute attribute;
        const char* name;
        std::function<bool(const State&)> loaded;
    };
    const size_t tilesBefore = data().callTiles.size();
    const std::vector<Probe> probes = {
        {DrawAttribute::Scissor, "scissor", [](const State& s) { return s.drawCall.scissorMode == 2; }},
        {DrawAttribute::Combine, "combine", [](const State& s) { return s.drawCall.colorCombiner.H == SecondATexel0; }},
        {DrawAttribute::Texture, "tiles",
         [tilesBefore](const State& s) { return s.drawCall.tileCount == 1 && s.drawCall.tileIndex == tilesBefore; }},
        {DrawAttribute::OtherMode, "other mode", [](const State& s) { return s.drawCall.otherMode.L == 0x30u; }},
        {DrawAttribute::GeometryMode, "geometry mode", [](const State& s) { return s.drawCall.geometryMode == 0x404u; }},
        {DrawAttribute::PrimColor, "primitive colour",
         [](const State& s) { return s.drawCall.rdpParams.primColor.x == 0.5f && s.drawCall.rdpParams.primLOD.y == 0.25f; }},
        {DrawAttribute::EnvColor, "environment colour", [](const State& s) { return s.drawCall.rdpParams.envColor.y == 0.5f; }},
        {DrawAttribute::FogColor, "fog colour", [](const State& s) { return s.drawCall.rdpParams.fogColor.z == 0.5f; }},
        {DrawAttribute::FillColor, "fill colour", [](const State& s) { return s.drawCall.fillColor == 0xFFFEu; }},
        {DrawAttribute::BlendColor, "blend colour", [](const State& s) { return s.drawCall.rdpParams.blendColor.w == 0.5f; }},
        {DrawAttribute::Lights, "lights", [](const State& s) { return s.drawCallLights; }},
        {DrawAttribute::PrimDepth, "primitive depth", [](const State& s) { return s.drawCall.rdpParams.primDepth.x == 0.75f; }},
        {DrawAttribute::Convert, "convert", [](const State& s) { return s.drawCall.rdpParams.convertK[5] == -6; }},
        {DrawAttribute::Key, "key", [](const State& s) { return s.drawCall.rdpParams.keyScale.x == 3.0f; }},
        {DrawAttribute::ObjRenderMode, "object render mode", [](const State& s) { return s.drawCall.objRenderMode == 9u; }},
        {DrawAttribute::Extended, "Z test",
         [](const State& s) { return s.drawCall.testZ == DrawCall::TestZ::End && s.drawCall.testZIndex == 12u; }},
        {DrawAttribute::ExtendedDrawFlags, "extended flags",
         [](const State& s) { return s.drawCall.extendedFlags.value == 0x9u; }},
    };
    for (const Probe& only : probes) {
        SCOPED_TRACE(only.name);
        state->resetDrawCall();
        state->drawStatus.clearChanges();
        state->drawCall.textureOn = 1;
        state->drawCall.textureLevels = 1;
        // The call already samples texel 0 in one cycle, so a texture change alone finds its tile.
        state->drawCall.colorCombiner.H = SecondATexel1;
        state->drawCallLights = false;
        // A reset keeps the key and the conversion.
        state->drawCall.rdpParams = {};
        data().callTiles.resize(tilesBefore);
        data().rdpTiles.resize(tilesBefore);

        rdp().scissorModeStack[0] = 2;
        setCombine(SecondATexel0, 0);
        rdp().tiles[0] = plainTile();
        rdp().otherMode = {0x30u, 0};
        rsp().geometryModeStack[0] = 0x404u;
        rdp().primColorStack[0] = {0.5f, 0, 0, 0};
        rdp().primLODStack[0] = {0, 0.25f, 0, 0};
        rdp().envColorStack[0] = {0, 0.5f, 0, 0};
        rdp().fogColorStack[0] = {0, 0, 0.5f, 0};
        rdp().fillColorStack[0] = 0xFFFEu;
        rdp().blendColorStack[0] = {0, 0, 0, 0.5f};
        rsp().lightCount = 2;
        rdp().primDepthStack[0] = {0.75f, 0, 0, 0};
        rdp().convertK = {1, 2, 3, 4, 5, -6};
        rdp().keyScale = {3.0f, 0, 0};
        rsp().objRenderMode = 9;
        rsp().vertexTestZState = 2;
        rsp().vertexTestZIndex = 12;
        rdp().extendedFlags = 0x9u;

        loadOnly(only.attribute);
        EXPECT_FALSE(state->drawStatus.isChanged());
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.name);
            // Combine and other mode also re-derive the tiles.
            const bool tiles = p.attribute == DrawAttribute::Texture &&
                               (only.attribute == DrawAttribute::Combine || only.attribute == DrawAttribute::OtherMode);
            EXPECT_EQ(p.loaded(*state), p.attribute == only.attribute || tiles);
        }
    }
}

TEST_F(DrawStateTest, LODTilesAreTakenCyclicallyFromTheTextureTile) {
    for (uint8_t t = 0; t < 8; ++t) {
        rdp().tiles[t] = plainTile();
        rdp().tiles[t].tmem = t * 16;
    }
    rdp().otherMode = {0, TextureLOD};
    state->drawCall.textureTile = 6;
    state->drawCall.textureLevels = 4;
    state->loadDrawState();
    ASSERT_EQ(state->drawCall.tileCount, 4u);
    const uint16_t expected[] = {6, 7, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(callTile(i).tile.tmem, expected[i] * 16);
        EXPECT_EQ(rdpTile(i).address, expected[i] * 16u * 8u);
    }
}

// lavapipe names Mesa as its vendor and itself a CPU device; only it keeps its tiles off the native
// samplers (the raster model's caution).
TEST_F(DrawStateTest, NativeSamplersStayOffOnLavapipe) {
    struct Device {
        const char* name;
        rhi::RenderDeviceType type;
        uint32_t vendor;
        uint32_t nativeSampler;
    };
    const Device devices[] = {
        {"lavapipe", rhi::RenderDeviceType::CPU, 0x10005, 0},
        {"another CPU device", rhi::RenderDeviceType::CPU, 0x1AE0, 1 + 3 * 2 + 2},
        {"a Mesa GPU", rhi::RenderDeviceType::DISCRETE, 0x10005, 1 + 3 * 2 + 2},
        {"a discrete GPU", rhi::RenderDeviceType::DISCRETE, 0x10DE, 1 + 3 * 2 + 2},
    };
    setCombine(SecondATexel0, 0);
    for (const Device& d : devices) {
        SCOPED_TRACE(d.name);
        rhi::RecordingDeviceReport report;
        report.description.type = d.type;
        report.description.vendor = d.vendor;
        rhi::RecordingDevice device(report);
        state->external.device = &device;
        rdp().tiles[0] = plainTile();
        loadOnly(DrawAttribute::Texture);
        state->drawStatus.setChanged(DrawAttribute::Combine);
        state->loadDrawState();
        ASSERT_EQ(state->drawCall.tileCount, 1u);
        EXPECT_EQ(rdpTile(0).nativeSampler, d.nativeSampler);
        state->external.device = nullptr;
    }
}

TEST_F(DrawStateTest, TileSizesDescriptorsAndNativeSamplers) {
    struct Case {
        const char* name;
        std::function<void(LoadTile&)> edit;
        uint16_t width, height;
        uint32_t nativeSampler;
        uint32_t cms, cmt;
    };
    const Case cases[] = {
        {"no masks: clamp both ways", [](LoadTile&) {}, 32, 16, 1 + 3 * 2 + 2, 2, 2},
        {"masks 5 wrapping, maskt 0",
         [](LoadTile& t) {
             t.masks = 5;
             t.lrs = 7 * 4;
         },
         32, 16, 3, 0, 2},
        {"mirror S over its mask",
         [](LoadTile& t) {
             t.masks = 4;
             t.cms = 1;
         },
         16, 16, 1 + 3 * 1 + 2, 1, 2},
        {"clamp narrower than its mask",
         [](LoadTile& t) {
             t.masks = 5;
             t.cms = 2;
             t.lrs = 15 * 4;
         },
         16, 16, 0, 2, 2},
        {"clamp exactly its mask",
         [](LoadTile& t) {
             t.masks = 5;
             t.cms = 2;
         },
         32, 16, 1 + 3 * 2 + 2, 2, 2},
        {"T clamp and mirror counts as clamp",
         [](LoadTile& t) {
             t.maskt = 4;
             t.cmt = 3;
         },
         32, 16, 1 + 3 * 2 + 2, 2, 3},
        {"lower-right before upper-left: one texel",
         [](LoadTile& t) {
             t.uls = 40;
             t.lrs = 4;
         },
         1, 16, 1 + 3 * 2 + 2, 2, 2},
    };
    setCombine(SecondATexel0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadTile tile = plainTile();
        c.edit(tile);
        rdp().tiles[0] = tile;
        loadOnly(DrawAttribute::Texture);
        // Recomputed here, since the first load found the combiner too.
        state->drawStatus.setChanged(DrawAttribute::Combine);
        state->loadDrawState();
        ASSERT_EQ(state->drawCall.tileCount, 1u);
        EXPECT_TRUE(callTile(0).valid);
        EXPECT_EQ(callTile(0).width, c.width);
        EXPECT_EQ(callTile(0).height, c.height);
        EXPECT_EQ(callTile(0).lineWidth, 32);
        EXPECT_EQ(rdpTile(0).nativeSampler, c.nativeSampler);
        EXPECT_EQ(rdpTile(0).cms, c.cms);
        EXPECT_EQ(rdpTile(0).cmt, c.cmt);
        EXPECT_EQ(rdpTile(0).stride, 64u);
        EXPECT_EQ(rdpTile(0).masks, tile.masks != 0 ? 1u << tile.masks : 0u);
        EXPECT_EQ(rdpTile(0).lrs, float(tile.lrs));
    }
}

TEST_F(DrawStateTest, TextureOffCollapsesTheDescriptorAndRGBA32LinesCountDouble) {
    setCombine(SecondATexel0, 0);
    LoadTile tile = plainTile();
    tile.siz = 3;
    tile.masks = 3;
    tile.shifts = 12;
    tile.uls = 8;
    rdp().tiles[0] = tile;
    state->drawCall.textureOn = 0;
    state->loadDrawState();
    EXPECT_EQ(callTile(0).lineWidth, 32);
    EXPECT_EQ(rdpTile(0).lrs, 8.0f);
    EXPECT_EQ(rdpTile(0).lrt, 0.0f);
    EXPECT_EQ(rdpTile(0).cms, 2u);
    EXPECT_EQ(rdpTile(0).shifts, 16.0f);
}

TEST_F(DrawStateTest, AnUnsetTileIsInvalidAndItsDescriptorUntouched) {
    setCombine(SecondATexel0, 0);
    rdp().tiles[0] = plainTile(0);
    rdp().tiles[0].fmt = 3;
    state->loadDrawState();
    ASSERT_EQ(state->drawCall.tileCount, 1u);
    EXPECT_FALSE(callTile(0).valid);
    const interop::RDPTile untouched{};
    EXPECT_EQ(std::memcmp(&rdpTile(0), &untouched, sizeof untouched), 0);
}

TEST_F(DrawStateTest, OtherModeChangeAppendsNewTileEntries) {
    setCombine(SecondATexel0, 0);
    rdp().tiles[0] = plainTile();
    state->loadDrawState();
    const uint32_t first = state->drawCall.tileIndex;
    rdp().otherMode.L = 0x10;
    loadOnly(DrawAttribute::OtherMode);
    EXPECT_EQ(state->drawCall.tileIndex, first + 1);
    EXPECT_EQ(data().callTiles.size(), first + 2u);
    EXPECT_EQ(data().rdpTiles.size(), first + 2u);
    EXPECT_EQ(callTile(0).tile, rdp().tiles[0]);
}

TEST_F(DrawStateTest, LoadOperationRangeEndsAtTheNewestLoadSinceTheLastFlush) {
    const uint32_t base = static_cast<uint32_t>(data().loadOperations.size());
    state->loadDrawState(); // takes in whatever came before
    data().loadOperations.resize(base + 2);
    loadOnly(DrawAttribute::Texture);
    EXPECT_EQ(state->drawCall.loadOperations.first, base);
    EXPECT_EQ(state->drawCall.loadOperations.count, 2u);
    data().loadOperations.resize(base + 3);
    loadOnly(DrawAttribute::Texture);
    EXPECT_EQ(state->drawCall.loadOperations.first, base);
    EXPECT_EQ(state->drawCall.loadOperations.count, 3u);
    EXPECT_EQ(workload().loadOperationCursor, base + 3);
    // A closed call starts its range afresh.
    state->drawCall.loadOperations = {};
    data().loadOperations.resize(base + 4);
    loadOnly(DrawAttribute::Combine);
    EXPECT_EQ(state->drawCall.loadOperations.first, base + 3);
    EXPECT_EQ(state->drawCall.loadOperations.count, 1u);
    // Nothing new loaded: an empty range at the end.
    state->drawCall.loadOperations = {};
    loadOnly(DrawAttribute::OtherMode);
    EXPECT_EQ(state->drawCall.loadOperations.first, base + 4);
    EXPECT_EQ(state->drawCall.loadOperations.count, 0u);
    // A list emptied behind the cursor gives a range inside it, not one wrapped past its end.
    state->drawCall.loadOperations = {base, 4};
    data().loadOperations.resize(1);
    loadOnly(DrawAttribute::Texture);
    EXPECT_EQ(state->drawCall.loadOperations.first, 0u);
    EXPECT_EQ(state->drawCall.loadOperations.count, 1u);
    EXPECT_EQ(workload().loadOperationCursor, 1u);
}

TEST_F(DrawStateTest, FramebufferRegionGivesTheTileCopyOnlyWithGPUCopies) {
    FramebufferManager::RegionTMEM region;
    region.start = 0;
    region.end = 0x200;
    region.tile.siz = 2;
    region.tile.right = 40;
    region.tile.bottom = 20;
    region.tile.lineWidth = 32;
    region.tileCopyId = 77;
    region.unsynchronized = true;
    state->framebufferManager.regionsTMEM.push_back(region);
    setCombine(SecondATexel0, 0);
    rdp().tiles[0] = plainTile();
    rdp().tileReplacementHashes[0] = 0xABCDu;
    rdp().uiAlphaScopeDepth = 1;
    state->loadDrawState();

    for (bool gpu : {true, false}) {
        SCOPED_TRACE(gpu ? "GPU copies" : "no GPU copies");
        emulator.copyWithGPU = gpu;
        workload().fbPairs[0].syncRegionsTMEM = false;
        loadOnly(DrawAttribute::Texture);
        const DrawCallTile& tile = callTile(0);
        EXPECT_TRUE(tile.syncTMEM);
        EXPECT_TRUE(tile.uiAlphaScope);
        EXPECT_EQ(tile.fromFramebuffer, gpu);
        EXPECT_EQ(tile.textureHash, gpu ? 77u : 0xABCDu);
        EXPECT_EQ(tile.framebufferTile[0], gpu ? 40 : 0);
        EXPECT_EQ(tile.framebufferTile[1], gpu ? 20 : 0);
        EXPECT_EQ(tile.framebufferSiz, gpu ? 2 : 0);
        EXPECT_FALSE(tile.reinterpret);
        EXPECT_EQ(rdpTile(0).nativeSampler, gpu ? 0u : 1u + 3 * 2 + 2);
        // Only a tile read from TMEM makes the pair synchronise its regions.
        EXPECT_EQ(workload().fbPairs[0].syncRegionsTMEM, !gpu);
    }
}

} // namespace

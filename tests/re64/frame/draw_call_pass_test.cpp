// The full sync's draw-call walk over hand-built workloads: each call's place in the face-index or
// RDP-vertex stream, its render flags and shader description, the shaders queued on a raster shader
// cache over the recording driver (fill mode queues none), the RDP and render parameters appended in
// walk order, the blender warning with its indices, the tile check that runs first and the pair's
// TMEM synchronisation; and the frame state's settings reaching both walks.

#include "guest_image.hpp"
#include "pass_workload.hpp"
#include "preset_doubles.hpp"

#include "re64/frame/blender_class.hpp"
#include "re64/state/draw_call_pass.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/state/extra_params_pass.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/state/state.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace draw_call_pass_test {

using namespace RE64;
namespace F = RenderFlag;
using Upscale = RenderFlagInputs::Upscale2D;
using Type = Projection::Type;

constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t Copy = 2u << 20;
constexpr uint32_t Fill = 3u << 20;
constexpr uint32_t TextureLOD = 1u << 16;
constexpr uint32_t AlwaysBlend = 1u << 14;
// Blender words: pixel colour over memory colour (M = 1 in both cycles) by pixel alpha.
constexpr uint32_t PixelOverMemory = (1u << 22) | (1u << 20);
constexpr uint32_t FogAlphaFirst = 1u << 26; // first cycle's A = fog alpha
// First cycle P = memory colour, B = memory alpha: reads memory with an odd weight.
constexpr uint32_t OddMemoryBlend = (1u << 30) | (1u << 18);
// The second cycle's RGB a reads texel 0; the first cycle's RGB a texel 1.
constexpr uint32_t SecondATexel0 = 1u << 5;
constexpr uint32_t FirstATexel1 = 2u << 20;

const std::string BlenderText = "Unable to provide a fast rendering path for blender with non-standard behavior. The "
                                "render mode might not be intentional.";

GameCall makeCall(uint32_t triangles, uint32_t omH = 0, uint32_t omL = 0) {
    GameCall call;
    call.callDesc.triangleCount = triangles;
    call.callDesc.otherMode.H = omH;
    call.callDesc.otherMode.L = omL;
    return call;
}

using Built = re64_test::PassWorkload;

interop::RDPTile rdpTile(uint32_t siz, uint32_t cms, uint32_t cmt, uint32_t sampler) {
    interop::RDPTile t;
    t.siz = siz;
    t.cms = cms;
    t.cmt = cmt;
    t.nativeSampler = sampler;
    return t;
}

bool keepPriority(Thread::Priority) {
    return true;
}

// One raster shader cache over the recording driver for the whole program: setting it up builds the
// ubershader, which is the slow part.
struct ShaderCacheSetup {
    rhi::RecordingInterface renderInterface;
    rhi::RecordingDevice device{rhi::RecordingDeviceReport{}, nullptr};
    ShaderLibrary library{false, false};
    RasterShaderCache cache{2, 1, &keepPriority};

    ShaderCacheSetup() {
        library.setupCommonShaders(renderInterface, device);
        cache.setup(&device, rhi::RenderShaderFormat::SPIRV, library, {});
        cache.getGPUShaderUber()->waitForPipelineCreation();
    }
    // Shaders built or failed since the last forget.
    uint32_t queued() {
        cache.waitForAll();
        return cache.shaderCount() + cache.failedCount();
    }
    void forget() {
        cache.waitForAll();
        cache.destroyAll();
    }
};

ShaderCacheSetup& shaderCache() {
    static ShaderCacheSetup shared;
    return shared;
}

TEST(DrawCallPass, CallsTakeTheirPlaceInTheFaceOrRDPVertexStream) {
    Built b;
    b.workload.drawDataRanges[FaceIndicesRange].first = 30;
    b.workload.drawDataRanges[RDPPositionsRange].first = 40; // four floats per RDP vertex: vertex 10
    struct Expected {
        uint32_t pair, projection, call;
        bool viewport;
        uint32_t start;
    };
    FramebufferPair& first = b.addPair();
    first.changeProjection(0, Type::Perspective);
    first.addGameCall(makeCall(2));
    first.addGameCall(makeCall(1));
    first.changeProjection(0, Type::Rectangle);
    first.addGameCall(makeCall(2));
    FramebufferPair& second = b.addPair();
    second.changeProjection(1, Type::Orthographic);
    second.addGameCall(makeCall(4));
    second.changeProjection(0, Type::Triangle);
    second.addGameCall(makeCall(1));
    second.changeProjection(2, Type::Perspective); // no calls: moves nothing
    second.changeProjection(3, Type::Perspective);
    second.addGameCall(makeCall(0));
    second.addGameCall(makeCall(1));
    const Expected expected[] = {
        {0, 0, 0, true, 30}, {0, 0, 1, true, 36},  {0, 1, 0, false, 10}, {1, 0, 0, true, 39},
        {1, 1, 0, false, 16}, {1, 3, 0, true, 51}, {1, 3, 1, true, 51},
    };
    // What the walk must reset or leave alone.
    for (const Expected& e : expected) {
        GameCall& call = b.workload.fbPairs[e.pair].projections[e.projection].gameCalls[e.call];
        call.faceIndicesStart = 0xDEAD;
        call.rdpVertexStart = 0xBEEF;
        call.highlightColor = 0xFF0000FF;
        call.interpolationEnabled = 0;
    }

    describeDrawCalls(b.workload, DrawCallPassSettings(), nullptr);

    for (const Expected& e : expected) {
        SCOPED_TRACE(testing::Message() << "pair " << e.pair << " projection " << e.projection << " call " << e.call);
        const GameCall& call = b.workload.fbPairs[e.pair].projections[e.projection].gameCalls[e.call];
        EXPECT_EQ(call.faceIndicesStart, e.viewport ? e.start : 0xDEAD);
        EXPECT_EQ(call.rdpVertexStart, e.viewport ? 0xBEEF : e.start);
        EXPECT_EQ(call.highlightColor, 0u);
        EXPECT_EQ(call.interpolationEnabled, 1);
    }
    EXPECT_EQ(b.data().rdpParams.size(), std::size(expected));
    EXPECT_EQ(b.data().renderParams.size(), std::size(expected));
}

TEST(DrawCallPass, DescriptionsAreQueuedExceptFillAndParametersAppendedInWalkOrder) {
    ShaderCacheSetup& s = shaderCache();
    s.forget();
    Built b;
    FramebufferPair& pair = b.addPair();
    pair.changeProjection(0, Type::Perspective);
    GameCall lit = makeCall(1, TwoCycle, 0x30);
    lit.callDesc.colorCombiner.H = FirstATexel1; // the command's first word
    lit.callDesc.colorCombiner.L = 0xFFFFFFFF; // no input of the second word reads a texel
    lit.callDesc.earlyFarClip = true;
    lit.callDesc.geometryMode = 0x200;
    lit.callDesc.shadingSmoothMask = 0x200;
    lit.callDesc.rdpParams.primColor = {0.25f, 0.5f, 0.75f, 1.0f};
    pair.addGameCall(lit);
    pair.changeProjection(0, Type::Rectangle);
    GameCall filled = makeCall(2, Fill, 0);
    filled.callDesc.rdpParams.primColor = {0.125f, 0, 0, 0};
    pair.addGameCall(filled);
    GameCall copied = makeCall(2, Copy, 0);
    copied.callDesc.rdpParams.primColor = {0.375f, 0, 0, 0};
    pair.addGameCall(copied);
    GameCall again = lit; // the same description is queued once
    again.callDesc.rdpParams.primColor = {0.625f, 0, 0, 0};
    pair.changeProjection(0, Type::Perspective);
    pair.addGameCall(again);

    describeDrawCalls(b.workload, DrawCallPassSettings(), &s.cache);

    const GameCall& first = pair.projections[0].gameCalls[0];
    EXPECT_EQ(first.shaderDesc.ccL, FirstATexel1);
    EXPECT_EQ(first.shaderDesc.ccH, 0xFFFFFFFFu);
    EXPECT_EQ(first.shaderDesc.omL, 0x30u);
    EXPECT_EQ(first.shaderDesc.omH, TwoCycle);
    EXPECT_EQ(first.shaderDesc.simulateF3DEarlyFarClip, 1);
    EXPECT_EQ(first.shaderDesc.modernLighting, 0);
    // Two cycles swap the first cycle's texel 1 into bit 18; smooth shading from the geometry mode;
    // the defaults upscale everything that is not a rectangle.
    EXPECT_EQ(first.shaderDesc.flags, F::Texel1 | F::SmoothShading | F::Upscale);

    const float primReds[] = {0.25f, 0.125f, 0.375f, 0.625f};
    const GameCall* walk[] = {&first, &pair.projections[1].gameCalls[0], &pair.projections[1].gameCalls[1],
                              &pair.projections[2].gameCalls[0]};
    ASSERT_EQ(b.data().rdpParams.size(), 4u);
    ASSERT_EQ(b.data().renderParams.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.data().rdpParams[i].primColor.x, primReds[i]);
        const interop::RenderParams& r = b.data().renderParams[i];
        const ShaderDescription& d = walk[i]->shaderDesc;
        EXPECT_EQ(r.ccL, d.ccL);
        EXPECT_EQ(r.ccH, d.ccH);
        EXPECT_EQ(r.omL, d.omL);
        EXPECT_EQ(r.omH, d.omH);
        EXPECT_EQ(r.flags, d.flags);
        EXPECT_EQ(r.simulateF3DEarlyFarClip, d.simulateF3DEarlyFarClip);
    }
    EXPECT_EQ(pair.projections[1].gameCalls[0].shaderDesc.flags & (F::Texel0 | F::Texel1), 0u);
    EXPECT_EQ(pair.projections[1].gameCalls[1].shaderDesc.flags & (F::Texel0 | F::Texel1), F::Texel0);

    // The lit and the copy description were queued; the fill one was not, so it is still new.
    EXPECT_EQ(s.queued(), 2u);
    EXPECT_EQ(s.cache.getGPUShader(pair.projections[1].gameCalls[0].shaderDesc), nullptr);
    s.cache.submit(pair.projections[1].gameCalls[0].shaderDesc);
    EXPECT_EQ(s.queued(), 3u);
}

TEST(DrawCallPass, RenderFlagsFromWordsTilesAndSettings) {
    struct Case {
        const char* name;
        Type type;
        std::function<void(Built&, DrawCall&, DrawCallPassSettings&)> edit;
        uint32_t mask;
        uint32_t expected;
    };
    constexpr uint32_t ClassBits = 3u << F::BlenderClassShift;
    constexpr uint32_t TileBits = (0xFFu << 9) | (0xFFu << 19);
    const auto twoTiles = [](Built& b, DrawCall& call, uint32_t secondSiz) {
        DrawCallTile tile;
        tile.valid = true;
        b.addTiles(call, {rdpTile(2, 1, 2, 3), rdpTile(secondSiz, 2, 1, 5)}, {tile, tile});
    };
    const Case cases[] = {
        {"one cycle, always blend, pixel over memory: class 0", Type::Perspective,
         [](Built&, DrawCall& c, DrawCallPassSettings&) { c.otherMode.L = PixelOverMemory | AlwaysBlend; }, ClassBits,
         0},
        {"one cycle, always blend, fog alpha first: class 0", Type::Perspective,
         [](Built&, DrawCall& c, DrawCallPassSettings&) {
             c.otherMode.L = PixelOverMemory | FogAlphaFirst | AlwaysBlend;
         },
         ClassBits, 0},
        {"two cycles, pixel over memory by pixel alpha: class 1", Type::Perspective,
         [](Built&, DrawCall& c, DrawCallPassSettings&) {
             c.otherMode.H = TwoCycle;
             c.otherMode.L = PixelOverMemory | AlwaysBlend;
         },
         ClassBits, 1u << F::BlenderClassShift},
        {"two cycles, fog alpha as the first cycle's A: class 2", Type::Perspective,
         [](Built&, DrawCall& c, DrawCallPassSettings&) {
             c.otherMode.H = TwoCycle;
             c.otherMode.L = PixelOverMemory | FogAlphaFirst | AlwaysBlend;
         },
         ClassBits, 2u << F::BlenderClassShift},
        {"copy samples texel 0 only", Type::Rectangle,
         [](Built&, DrawCall& c, DrawCallPassSettings&) {
             c.otherMode.H = Copy;
             c.colorCombiner.H = 0xFFFFFFFF;
             c.colorCombiner.L = 0xFFFFFFFF;
         },
         F::Texel0 | F::Texel1, F::Texel0},
        {"one cycle reads the second cycle's texel 0", Type::Perspective,
         [](Built&, DrawCall& c, DrawCallPassSettings&) { c.colorCombiner.H = SecondATexel0; }, F::Texel0 | F::Texel1,
         F::Texel0},
        {"LOD over tiles of different siz: bit 7, no tile fields", Type::Perspective,
         [&](Built& b, DrawCall& c, DrawCallPassSettings&) {
             c.otherMode.H = TextureLOD;
             twoTiles(b, c, 1);
         },
         TileBits | F::DifferentLODTiles, F::DifferentLODTiles},
        {"LOD over like tiles: the first tile's fields twice", Type::Perspective,
         [&](Built& b, DrawCall& c, DrawCallPassSettings&) {
             c.otherMode.H = TextureLOD;
             b.addTiles(c, {rdpTile(2, 1, 2, 3), rdpTile(2, 1, 2, 9)}, {DrawCallTile(), DrawCallTile()});
         },
         TileBits | F::DifferentLODTiles, (1u << 9) | (2u << 11) | (1u << 13) | (2u << 15) | (3u << 19) | (3u << 23)},
        {"no LOD: each tile's own fields", Type::Perspective,
         [&](Built& b, DrawCall& c, DrawCallPassSettings&) { twoTiles(b, c, 1); },
         TileBits | F::DifferentLODTiles, (1u << 9) | (2u << 11) | (2u << 13) | (1u << 15) | (3u << 19) | (5u << 23)},
        {"a tile over TMEM", Type::Perspective,
         [](Built& b, DrawCall& c, DrawCallPassSettings&) {
             DrawCallTile big;
             big.exceedsTMEM = true; // not valid: the tile check leaves it alone
             b.addTiles(c, {rdpTile(2, 0, 0, 1)}, {big});
         },
         F::ExceedsTMEM, F::ExceedsTMEM},
        {"scaled rectangle, Original: no upscale", Type::Rectangle,
         [](Built&, DrawCall&, DrawCallPassSettings& s) { s.upscale2D = Upscale::Original; }, F::Upscale | F::Rectangle,
         F::Rectangle},
        {"scaled rectangle, ScaledOnly: upscale", Type::Rectangle,
         [](Built&, DrawCall&, DrawCallPassSettings& s) { s.upscale2D = Upscale::ScaledOnly; }, F::Upscale, F::Upscale},
        {"one-to-one rectangle, ScaledOnly: no upscale", Type::Rectangle,
         [](Built&, DrawCall& c, DrawCallPassSettings& s) {
             s.upscale2D = Upscale::ScaledOnly;
             c.rectDsdx = 1024;
             c.rectDtdy = -1024;
         },
         F::Upscale, 0},
        {"one-to-one rectangle, All: upscale", Type::Rectangle,
         [](Built&, DrawCall& c, DrawCallPassSettings& s) {
             s.upscale2D = Upscale::All;
             c.rectDsdx = 1024;
             c.rectDtdy = 1024;
         },
         F::Upscale, F::Upscale},
        {"3D upscales under Original", Type::Perspective,
         [](Built&, DrawCall&, DrawCallPassSettings& s) { s.upscale2D = Upscale::Original; }, F::Upscale, F::Upscale},
        {"true bilinear without three-point filtering", Type::Perspective,
         [](Built&, DrawCall&, DrawCallPassSettings& s) { s.threePointFiltering = false; }, F::TrueBilinear,
         F::TrueBilinear},
        {"no true bilinear with three-point filtering", Type::Perspective, [](Built&, DrawCall&, DrawCallPassSettings&) {},
         F::TrueBilinear, 0},
        {"HDR", Type::Perspective, [](Built&, DrawCall&, DrawCallPassSettings& s) { s.hdr = true; }, F::HDR, F::HDR},
        {"sample count code 3", Type::Perspective, [](Built&, DrawCall&, DrawCallPassSettings& s) { s.sampleCount = 3; },
         3u << F::SampleCountShift, 3u << F::SampleCountShift},
        {"scale LOD needs texture LOD", Type::Perspective,
         [](Built&, DrawCall&, DrawCallPassSettings& s) { s.scaleLOD = true; }, F::ScaleLOD, 0},
        {"scale LOD with texture LOD", Type::Perspective,
         [](Built&, DrawCall& c, DrawCallPassSettings& s) {
             s.scaleLOD = true;
             c.otherMode.H = TextureLOD;
         },
         F::ScaleLOD, F::ScaleLOD},
        {"viewport: NoN, cull and smooth from the call", Type::Orthographic,
         [](Built&, DrawCall& c, DrawCallPassSettings&) {
             c.NoN = 1;
             c.geometryMode = 0x1000;
             c.cullBothMask = 0x3000;
             c.shadingSmoothMask = 0x200;
         },
         F::NoN | F::Cull | F::SmoothShading | F::Rectangle, F::NoN | F::Cull},
        {"screen-space triangles: NoN and smooth, no cull", Type::Triangle,
         [](Built&, DrawCall& c, DrawCallPassSettings&) {
             c.geometryMode = 0xFFFFFFFF;
             c.cullBothMask = 0x3000;
         },
         F::NoN | F::Cull | F::SmoothShading | F::Rectangle, F::NoN | F::SmoothShading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        DrawCallPassSettings settings;
        FramebufferPair& pair = b.addPair();
        pair.changeProjection(0, c.type);
        GameCall call = makeCall(1);
        c.edit(b, call.callDesc, settings);
        pair.addGameCall(call);
        describeDrawCalls(b.workload, settings, nullptr);
        const uint32_t flags = pair.projections[0].gameCalls[0].shaderDesc.flags;
        EXPECT_EQ(flags & c.mask, c.expected);
        EXPECT_EQ(b.data().renderParams.at(0).flags, flags);
    }
}

TEST(DrawCallPass, BlenderWarningNamesPairProjectionAndCallInDeveloperModeOnly) {
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        Built b;
        b.addPair().changeProjection(0, Type::Perspective);
        b.workload.fbPairs[0].addGameCall(makeCall(1, TwoCycle, OddMemoryBlend));
        FramebufferPair& second = b.addPair();
        second.changeProjection(0, Type::Perspective);
        second.addGameCall(makeCall(1));
        second.changeProjection(1, Type::Perspective);
        second.addGameCall(makeCall(1));
        second.addGameCall(makeCall(1, TwoCycle, PixelOverMemory | AlwaysBlend)); // class 1: no warning
        second.addGameCall(makeCall(1, TwoCycle, OddMemoryBlend | AlwaysBlend));
        DrawCallPassSettings settings;
        settings.developerMode = developer;

        describeDrawCalls(b.workload, settings, nullptr);

        EXPECT_EQ(second.projections[1].gameCalls[2].shaderDesc.flags & (3u << F::BlenderClassShift), 0u);
        if (!developer) {
            EXPECT_TRUE(b.workload.commandWarnings.empty());
            continue;
        }
        const uint32_t places[2][3] = {{0, 0, 0}, {1, 1, 2}};
        ASSERT_EQ(b.workload.commandWarnings.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const CommandWarning& w = b.workload.commandWarnings[i];
            EXPECT_EQ(w.kind, CommandWarning::DrawCall);
            EXPECT_EQ(w.message, BlenderText);
            EXPECT_EQ(std::vector<uint32_t>(w.indices, w.indices + 3),
                      std::vector<uint32_t>(places[i], places[i] + 3));
        }
    }
}

TEST(DrawCallPass, TileCheckRunsFirstAndUnsynchronisedTMEMTilesMarkTheirPair) {
    Built b;
    // Both pairs sample a framebuffer copy 20 texels wide of a region whose TMEM words were not
    // synchronised; the first samples 32 texels, the second 16.
    for (int32_t sampled : {32, 16}) {
        FramebufferPair& pair = b.addPair();
        pair.changeProjection(0, Type::Perspective);
        GameCall call = makeCall(1);
        DrawCallTile tile = re64_test::checkedTile(64, 16);
        tile.fromFramebuffer = true;
        tile.syncTMEM = true;
        tile.minTexcoord[0] = tile.minTexcoord[1] = 0;
        tile.maxTexcoord[0] = sampled - 1;
        tile.maxTexcoord[1] = 15;
        tile.framebufferTile[0] = 20;
        tile.framebufferTile[1] = 16;
        b.addTiles(call.callDesc, {rdpTile(2, 0, 0, 1)}, {tile});
        pair.addGameCall(call);
    }

    describeDrawCalls(b.workload, DrawCallPassSettings(), nullptr);

    EXPECT_FALSE(b.data().callTiles[0].fromFramebuffer);
    EXPECT_TRUE(b.workload.fbPairs[0].syncRegionsTMEM);
    EXPECT_TRUE(b.data().callTiles[1].fromFramebuffer);
    EXPECT_FALSE(b.workload.fbPairs[1].syncRegionsTMEM);
}

TEST(DrawCallPass, TilesPastTheListsAreNotRead) {
    Built b;
    FramebufferPair& pair = b.addPair();
    pair.changeProjection(0, Type::Perspective);
    GameCall call = makeCall(1);
    b.addTiles(call.callDesc, {rdpTile(2, 1, 1, 4)}, {DrawCallTile()});
    call.callDesc.tileCount = 3; // two more than the lists hold
    pair.addGameCall(call);
    GameCall outside = makeCall(1);
    outside.callDesc.tileIndex = 7;
    outside.callDesc.tileCount = 2;
    pair.addGameCall(outside);

    describeDrawCalls(b.workload, DrawCallPassSettings(), nullptr);

    // The first call's fields come from its one real tile, used for both sets.
    EXPECT_EQ(pair.projections[0].gameCalls[0].shaderDesc.flags & (0xFFu << 9),
              (1u << 9) | (1u << 11) | (1u << 13) | (1u << 15));
    EXPECT_EQ(pair.projections[0].gameCalls[1].shaderDesc.flags & ((0xFFu << 9) | (0xFFu << 19)), 0u);
}

// The frame state's configuration records, shader library, sample count, override and sun switches
// and presets reach the two walks.
class StateDrawPass : public ::testing::Test {
protected:
    class Queue : public WorkloadQueue {
    public:
        bool waitForWorkloadSlot(uint64_t) override { return true; }
        void waitForWorkloadId(uint64_t) override {}
    };

    static re64_test::GuestImage& image() {
        static re64_test::GuestImage shared;
        return shared;
    }

    StateDrawPass() {
        state = std::make_unique<State>(image().data(), &miRegister, nullptr);
        state->external.workloadQueue = &queue;
    }

    Workload& workload() { return queue.writeWorkload(); }
    // Empties the workload, then gives it one pair with one projection of `type` holding `call`.
    FramebufferPair& onePairWith(Type type, const GameCall& call) {
        Workload& w = workload();
        w.reset();
        FramebufferPair& pair = growLiveList(w.fbPairs, w.fbPairCount);
        pair.reset();
        pair.changeProjection(0, type);
        pair.addGameCall(call);
        return pair;
    }

    Queue queue;
    uint32_t miRegister = 0;
    std::unique_ptr<State> state;
};

TEST_F(StateDrawPass, DrawCallWalkReadsTheConfigurationAndQueuesOnTheCache) {
    ShaderCacheSetup& s = shaderCache();
    s.forget();
    UserConfiguration user;
    user.developerMode = true;
    user.threePointFiltering = false;
    user.upscale2D = UserConfiguration::Upscale2D::Original;
    EnhancementConfiguration enhancement;
    enhancement.scaleLOD = true;
    ShaderLibrary hdrLibrary(true, false);
    state->external.userConfig = &user;
    state->external.enhancementConfig = &enhancement;
    state->external.shaderLibrary = &hdrLibrary;
    state->external.rasterShaderCache = &s.cache;
    state->renderFlagSampleCount = 2;

    FramebufferPair& pair = onePairWith(Type::Rectangle, makeCall(1, TwoCycle | TextureLOD, OddMemoryBlend | AlwaysBlend));
    Workload& w = workload();

    state->fullSyncDrawCalls(w);

    const uint32_t flags = pair.projections[0].gameCalls[0].shaderDesc.flags;
    EXPECT_EQ(flags & (F::Upscale | F::TrueBilinear | F::ScaleLOD | F::HDR | (3u << F::SampleCountShift)),
              F::TrueBilinear | F::ScaleLOD | F::HDR | (2u << F::SampleCountShift));
    ASSERT_EQ(w.commandWarnings.size(), 1u);
    EXPECT_EQ(w.commandWarnings[0].message, BlenderText);
    EXPECT_EQ(s.queued(), 1u);
}

TEST_F(StateDrawPass, WithoutConfigurationTheDefaultsHold) {
    FramebufferPair& pair = onePairWith(Type::Rectangle, makeCall(1, TwoCycle, OddMemoryBlend | AlwaysBlend));
    Workload& w = workload();

    state->fullSyncDrawCalls(w);

    // ScaledOnly with a scaled rectangle, three-point filtering on, no HDR, one sample.
    EXPECT_EQ(pair.projections[0].gameCalls[0].shaderDesc.flags & (F::Upscale | F::TrueBilinear | F::HDR | (3u << 30)),
              F::Upscale);
    EXPECT_TRUE(w.commandWarnings.empty());
}

TEST_F(StateDrawPass, ExtraParamsWalkReadsTheOverrideSunAndPresets) {
    re64_test::RecordingPresets presets;
    PresetLights::Light light;
    light.description.groupBits = 7;
    presets.lights["sky"].lights["one"] = light;
    state->presetLookup = &presets;
    state->extraParamsOverride = {true, 0.75f};
    state->sunLightEstimate = {2.0f, 1000.0f, true};

    FramebufferPair& pair = onePairWith(Type::Perspective, makeCall(1, 0, 0x30));
    Workload& w = workload();

    state->fullSyncExtraParams(w);

    EXPECT_EQ(pair.projections[0].gameCalls[0].extraParams.rspLightDiffuseMix, 0.75f);
    EXPECT_EQ(presets.askedKeys.size(), 1u);
    ASSERT_EQ(w.pointLights.size(), 1u);
    EXPECT_EQ(w.pointLights[0].groupBits, 7u);
    // The default sun (0.5, 1, 0), 1000 away, its colour (0.8, 0.7, 0.6) twice as bright.
    ASSERT_EQ(pair.projections[0].pointLightCount, 1u);
    const interop::PointLight& sun = pair.projections[0].pointLights[0];
    EXPECT_NEAR(sun.position[0], 447.2136f, 1e-3f);
    EXPECT_NEAR(sun.position[1], 894.4272f, 1e-3f);
    EXPECT_NEAR(sun.diffuseColor[0], 1.6f, 1e-6f);
    EXPECT_NEAR(sun.pointRadius, 10.0f, 1e-5f);

    // Switched off, the override gives 0 and the sun stays away.
    state->extraParamsOverride.enabled = false;
    state->sunLightEstimate.enabled = false;
    FramebufferPair& again = onePairWith(Type::Perspective, makeCall(1, 0, 0x30));
    state->fullSyncExtraParams(workload());
    EXPECT_EQ(again.projections[0].gameCalls[0].extraParams.rspLightDiffuseMix, 0.0f);
    EXPECT_EQ(again.projections[0].pointLightCount, 0u);
}

} // namespace draw_call_pass_test

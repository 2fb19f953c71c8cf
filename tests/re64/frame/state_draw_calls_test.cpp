// Draw-call assembly in the frame state: the pending call's reset, merging draws with unchanged
// state, closing calls into the current framebuffer pair (early far clip, modern lighting, lights,
// vertex Z tests), sprite commands, closing framebuffer pairs with their RAM writes, and the water
// trace's settings and limits.

#include "guest_image.hpp"

#include "re64/frame/draw_call_rules.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/state.hpp"
#include "re64/state/water_trace.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_queue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace RE64;
using Reason = FramebufferPair::FlushReason;

class DrawCallQueue : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

re64_test::GuestImage& drawCallImage() {
    static re64_test::GuestImage shared;
    return shared;
}

constexpr uint32_t LightingBit = 0x20000u;
constexpr uint32_t PointLightingBit = 0x400000u;

// A state whose workload has one pair with one perspective projection.
class DrawCallTest : public ::testing::Test {
protected:
    DrawCallTest() {
        queue = std::make_unique<DrawCallQueue>();
        state = std::make_unique<State>(drawCallImage().data(), &miRegister, nullptr);
        state->external.workloadQueue = queue.get();
        state->external.interpreter = &interpreter;
        interpreter.currentGBI = &table;
        workload().reset();
        addPair(0x100000, 0x200000);
    }

    Workload& workload() { return queue->writeWorkload(); }
    FramebufferPair& pair(uint32_t index = 0) { return workload().fbPairs[index]; }

    FramebufferPair& addPair(uint32_t colorAddress, uint32_t depthAddress) {
        FramebufferPair& added = growLiveList(workload().fbPairs, workload().fbPairCount);
        added.reset();
        added.colorAddress = colorAddress;
        added.colorSiz = 2;
        added.colorWidth = 320;
        added.depthAddress = depthAddress;
        added.changeProjection(0, Projection::Type::Perspective);
        return added;
    }

    // Geometry under the loaded state, as a draw path adds it.
    void draw(uint32_t triangles = 1) {
        state->checkDrawState();
        state->drawStatus.clearChanges(); // what loading the draw state does
        state->drawCall.triangleCount += triangles;
    }

    uint32_t gameCalls() const {
        const Workload& w = queue->writeWorkload();
        uint32_t count = 0;
        for (uint32_t i = 0; i < w.fbPairCount; ++i) {
            count += w.fbPairs[i].gameCallCount;
        }
        return count;
    }

    const GameCall& lastGameCall() {
        const Projection& projection = pair().projections[pair().projectionCount - 1];
        return projection.gameCalls[projection.gameCallCount - 1];
    }

    uint32_t miRegister = 0;
    std::unique_ptr<DrawCallQueue> queue;
    Interpreter interpreter;
    GBI table;
    std::unique_ptr<State> state;
};

TEST_F(DrawCallTest, ResetMarksEveryAttributeAndClearsTheCallButKeepsKeyAndConvert) {
    DrawCall& call = state->drawCall;
    call.triangleCount = 5;
    call.minWorldIndex = 3;
    call.maxWorldIndex = 9;
    call.rectOrigins = {1, 2};
    call.scissorOrigins = {3, 4};
    call.rect = FixedRect(0, 0, 4, 4);
    call.geometryMode = 0xFF;
    call.colorCombiner = {1, 2};
    call.rdpParams.keyCenter = {7, 8, 9};
    call.rdpParams.keyScale = {1, 2, 3};
    call.rdpParams.primColor = {1, 1, 1, 1};
    for (int i = 0; i < 6; ++i) {
        call.rdpParams.convertK[i] = i + 1;
    }
    call.testZ = DrawCall::TestZ::Begin;
    state->resetDrawCall();
    EXPECT_EQ(state->drawStatus.changed, 0x0FFFFFFFu);
    EXPECT_EQ(call.triangleCount, 0u);
    EXPECT_EQ(call.minWorldIndex, 0xFFFF);
    EXPECT_EQ(call.maxWorldIndex, 0);
    EXPECT_TRUE(call.rect.isNull());
    EXPECT_EQ(call.rectOrigins, (std::array<uint16_t, 2>{0x800, 0x800}));
    EXPECT_EQ(call.scissorOrigins, (std::array<uint16_t, 2>{0x800, 0x800}));
    EXPECT_EQ(call.geometryMode, 0u);
    EXPECT_EQ(call.colorCombiner.H, 0u);
    EXPECT_EQ(call.testZ, DrawCall::TestZ::None);
    EXPECT_EQ(call.rdpParams.keyCenter.y, 8.0f);
    EXPECT_EQ(call.rdpParams.keyScale.z, 3.0f);
    EXPECT_EQ(call.rdpParams.primColor.x, 0.0f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(call.rdpParams.convertK[i], i + 1);
    }
}

TEST_F(DrawCallTest, CheckDrawStateFlushesOnlyChangesOverGeometry) {
    // Changes, no triangles: true, nothing closed.
    EXPECT_TRUE(state->checkDrawState());
    EXPECT_EQ(gameCalls(), 0u);
    // No changes with triangles pending: never a flush.
    state->drawStatus.clearChanges();
    state->drawCall.triangleCount = 2;
    EXPECT_FALSE(state->checkDrawState());
    EXPECT_EQ(gameCalls(), 0u);
    // Changes with triangles: closed.
    state->updateDrawStatusAttribute(DrawAttribute::PrimColor);
    EXPECT_TRUE(state->checkDrawState());
    EXPECT_EQ(gameCalls(), 1u);
}

TEST_F(DrawCallTest, DrawsMergeUntilAnAttributeChanges) {
    draw();
    draw(2);
    state->flush();
    ASSERT_EQ(gameCalls(), 1u);
    EXPECT_EQ(lastGameCall().callDesc.triangleCount, 3u);

    draw();
    state->updateDrawStatusAttribute(DrawAttribute::Combine);
    draw();
    state->flush();
    EXPECT_EQ(gameCalls(), 3u);
    EXPECT_EQ(workload().drawCallCount, 3u);
    EXPECT_EQ(lastGameCall().callDesc.callIndex, 2u);
    EXPECT_EQ(lastGameCall().callDesc.drawStatus, 0u);
}

TEST_F(DrawCallTest, FlushWithoutTrianglesDoesNothingAndResetsWhatStep11Lists) {
    state->startSpriteCommand(0x1234);
    state->flush();
    EXPECT_EQ(gameCalls(), 0u);
    EXPECT_EQ(state->spriteCommand.callCount, 0u);

    DrawCall& call = state->drawCall;
    call.geometryMode = 0x55;
    call.rectScale = {3, 4};
    call.loadOperations = {5, 6};
    call.minWorldIndex = 1;
    call.maxWorldIndex = 7;
    call.triangleExtra = 9;
    call.modernLightingEligible = 1;
    call.rspTriangles = 1;
    call.triangleCount = 1;
    state->rsp->cullBothMask = 0x3000;
    state->rsp->shadingSmoothMask = 0x200;
    state->rsp->NoN = 1;
    state->drawStatus.changed = 0x80;
    state->flush();
    ASSERT_EQ(gameCalls(), 1u);
    const DrawCall& closed = lastGameCall().callDesc;
    EXPECT_EQ(closed.cullBothMask, 0x3000u);
    EXPECT_EQ(closed.shadingSmoothMask, 0x200u);
    EXPECT_EQ(closed.NoN, 1);
    EXPECT_EQ(closed.drawStatus, 0x80u);
    EXPECT_EQ(closed.minWorldIndex, 1);
    EXPECT_EQ(call.rectScale, (std::array<int16_t, 2>{0, 0}));
    EXPECT_EQ(call.loadOperations.first, 0u);
    EXPECT_EQ(call.loadOperations.count, 0u);
    EXPECT_EQ(call.minWorldIndex, 0xFFFF);
    EXPECT_EQ(call.maxWorldIndex, 0);
    EXPECT_EQ(call.triangleCount, 0u);
    EXPECT_EQ(call.triangleExtra, 0u);
    EXPECT_EQ(call.modernLightingEligible, 0);
    // Loaded attributes and the status stay.
    EXPECT_EQ(call.geometryMode, 0x55u);
    EXPECT_EQ(call.rspTriangles, 1);
    EXPECT_EQ(state->drawStatus.changed, 0x80u);
}

TEST_F(DrawCallTest, EarlyFarClipFollowsTheFamilyTable) {
    uint32_t mask = 0;
    for (uint32_t family = 0; family <= 13; ++family) {
        SCOPED_TRACE(family);
        table.family = family;
        state->drawCall.triangleCount = 1;
        state->flush();
        if (lastGameCall().callDesc.earlyFarClip) {
            mask |= 1u << family;
        }
    }
    EXPECT_EQ(mask, 0x13BCu);
    interpreter.currentGBI = nullptr;
    table.family = 2;
    state->drawCall.triangleCount = 1;
    state->flush();
    EXPECT_FALSE(lastGameCall().callDesc.earlyFarClip);
    EXPECT_FALSE(simulatesEarlyFarClip(nullptr));
}

// One-cycle, shade as the second cycle's input a, no memory blending, depth compare, RSP triangles.
DrawCall modernLightingCall() {
    DrawCall call;
    call.colorCombiner.H = 4u << 5;
    call.colorCombiner.L = 0x1FF; // d of the second cycle = 7
    call.otherMode.H = 0;
    call.otherMode.L = 1u << 4;
    call.rspTriangles = 1;
    call.modernLightingEligible = 1;
    return call;
}

TEST(ModernLightingCandidate, EachConditionAloneClearsIt) {
    EXPECT_TRUE(modernLightingCandidate(modernLightingCall(), Projection::Type::Perspective, true));
    EXPECT_TRUE(modernLightingCandidate(modernLightingCall(), Projection::Type::Orthographic, true));
    struct Row {
        const char* name;
        void (*change)(DrawCall&);
        Projection::Type type = Projection::Type::Perspective;
        bool scene = true;
    };
    const Row rows[] = {
        {"no scene", [](DrawCall&) {}, Projection::Type::Perspective, false},
        {"rectangle projection", [](DrawCall&) {}, Projection::Type::Rectangle},
        {"triangle projection", [](DrawCall&) {}, Projection::Type::Triangle},
        {"no shade in one cycle", [](DrawCall& c) { c.colorCombiner.H = 0; }},
        // Shade in the first cycle only counts in two-cycle mode.
        {"first cycle shade in one cycle", [](DrawCall& c) { c.colorCombiner.H = 4u << 20; }},
        {"copy mode", [](DrawCall& c) { c.otherMode.H = 2u << 20; }},
        {"fill mode", [](DrawCall& c) { c.otherMode.H = 3u << 20; }},
        {"one cycle P reads memory", [](DrawCall& c) { c.otherMode.L |= 1u << 30; }},
        {"always blend with M memory", [](DrawCall& c) { c.otherMode.L |= (1u << 14) | (1u << 22); }},
        {"two cycle, second P memory", [](DrawCall& c) {
             c.otherMode.H = 1u << 20;
             c.otherMode.L |= 1u << 28;
         }},
        {"two cycle always blend, second M memory", [](DrawCall& c) {
             c.otherMode.H = 1u << 20;
             c.otherMode.L |= (1u << 14) | (1u << 20);
         }},
        {"decal", [](DrawCall& c) { c.otherMode.L |= 0xC00; }},
        {"no depth compare or update", [](DrawCall& c) { c.otherMode.L &= ~0x30u; }},
        {"no RSP triangles", [](DrawCall& c) { c.rspTriangles = 0; }},
        {"not all vertices eligible", [](DrawCall& c) { c.modernLightingEligible = 0; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DrawCall call = modernLightingCall();
        row.change(call);
        EXPECT_FALSE(modernLightingCandidate(call, row.type, row.scene));
    }
    // Memory blending that the rules do not count: always-blend off with only M memory, and two
    // cycles with shade in the first cycle.
    DrawCall mOnly = modernLightingCall();
    mOnly.otherMode.L |= 1u << 22;
    EXPECT_TRUE(modernLightingCandidate(mOnly, Projection::Type::Perspective, true));
    DrawCall twoCycle = modernLightingCall();
    twoCycle.otherMode.H = 1u << 20;
    twoCycle.colorCombiner.H = 4u << 20;
    EXPECT_TRUE(modernLightingCandidate(twoCycle, Projection::Type::Perspective, true));
}

TEST_F(DrawCallTest, ACandidateCallCarriesItsLightingBitAndMarksTheWorkload) {
    state->rdp->modernLightingScene = true;
    state->drawCall = modernLightingCall();
    state->drawCall.geometryMode = LightingBit | 1u;
    state->drawCall.triangleCount = 1;
    state->flush();
    EXPECT_EQ(lastGameCall().modernLightingCandidate, 1u);
    EXPECT_EQ(lastGameCall().modernLightingLit, LightingBit);
    EXPECT_TRUE(workload().modernLightingScene);
}

// Light i has direction x = i + 1; light 1 has an attenuation byte, so point lighting skips it.
void storeLights(RSP& rsp) {
    for (uint32_t i = 0; i < 3; ++i) {
        rsp.lights[i] = {0xFFFFFF00u | (i == 1 ? 1u : 0u), 0, (i + 1) << 24, 0};
    }
    rsp.lightCount = 2;
}

TEST_F(DrawCallTest, LightsGoToTheLastProjectionWithPointLightingFromTableAndMode) {
    struct Row {
        uint8_t tableFlag;
        uint32_t mode;
        size_t directionals;
    };
    const Row rows[] = {{0, 0, 2}, {1, 0, 2}, {0, PointLightingBit, 2}, {1, PointLightingBit, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "flag " << int(row.tableFlag) << " mode " << row.mode);
        storeLights(*state->rsp);
        state->rsp->geometryModeStack[state->rsp->geometryModeStackSize - 1] = row.mode;
        table.pointLighting = row.tableFlag;
        state->drawCallLights = true;
        pair().changeProjection(0, Projection::Type::Perspective);
        state->drawCall.triangleCount = 1;
        state->flush();
        const LightManager& lights = pair().projections[pair().projectionCount - 1].lightManager;
        EXPECT_EQ(lights.directionals.size(), row.directionals);
        EXPECT_EQ(lights.ambientCount, 1);
    }
    // Without the lights flag nothing is processed.
    state->drawCallLights = false;
    pair().changeProjection(0, Projection::Type::Perspective);
    state->drawCall.triangleCount = 1;
    state->flush();
    EXPECT_EQ(pair().projections[pair().projectionCount - 1].lightManager.ambientCount, 0);
}

TEST_F(DrawCallTest, ZTestCountsCallsBetweenMarkersOnly) {
    auto close = [&](DrawCall::TestZ event, uint32_t triangles) {
        state->drawCall.testZ = event;
        state->drawCall.triangleCount = triangles;
        state->flush();
    };
    close(DrawCall::TestZ::None, 4);
    close(DrawCall::TestZ::Begin, 5);
    close(DrawCall::TestZ::None, 2);
    close(DrawCall::TestZ::None, 1);
    close(DrawCall::TestZ::End, 7);
    close(DrawCall::TestZ::None, 3);
    EXPECT_EQ(workload().testZIndexCount, 9u);
    EXPECT_FALSE(state->vertexTestZActive);
}

TEST_F(DrawCallTest, SpriteCommandsRecordTheirFirstCallAndOnlyWhenTheyDrew) {
    draw();
    state->startSpriteCommand(0x80001000); // closes the open call first
    EXPECT_EQ(gameCalls(), 1u);
    state->endSpriteCommand();
    EXPECT_TRUE(workload().spriteCommands.empty());

    state->startSpriteCommand(0x80002000);
    draw();
    state->flush();
    state->startSpriteCommand(0x80002000); // the same one: the count stays
    draw(2);
    state->endSpriteCommand();
    ASSERT_EQ(workload().spriteCommands.size(), 1u);
    const SpriteCommand& sprite = workload().spriteCommands[0];
    EXPECT_EQ(sprite.callCount, 2u);
    EXPECT_EQ(sprite.fbPairIndex, 0u);
    EXPECT_EQ(sprite.projectionIndex, 0u);
    EXPECT_EQ(sprite.gameCallIndex, 1u);
    EXPECT_EQ(sprite.address, 0x80002000u);
    EXPECT_EQ(state->spriteCommand.address, 0u);
    state->endSpriteCommand(); // nothing in progress
    EXPECT_EQ(workload().spriteCommands.size(), 1u);
}

TEST_F(DrawCallTest, SubmittingAfterEveryPairIsClosedDoesNothing) {
    workload().fbPairSubmitted = 1;
    state->rdp->colorImageChanged = false;
    state->displayListAddress = 0x1234;
    state->submitFramebufferPair(Reason::ColorImageChanged);
    EXPECT_EQ(pair().flushReason, Reason::None);
    EXPECT_EQ(pair().displayListAddress, 0u);
    EXPECT_FALSE(state->rdp->colorImageChanged);
    EXPECT_EQ(workload().fbPairSubmitted, 1u);
}

TEST_F(DrawCallTest, SubmittingRecordsTheWrittenBytesPerRowCount) {
    struct Row {
        const char* name;
        FixedRect drawn;
        uint32_t bytes;
    };
    // 320 wide, 16-bit: 640 bytes a row; one-row draws count only up to their right edge.
    const Row rows[] = {
        {"zero rows", FixedRect(0, 0, 4 * 100, 0 + 1), 2 * 100 * 1},
        {"one row", FixedRect(0, 0, 4 * 50 + 1, 4), 2 * 51 * 1},
        {"one row past the width", FixedRect(0, 0, 4 * 400, 4), 640},
        {"ten rows", FixedRect(0, 0, 4 * 10, 40), 640 * 10},
    };
    uint32_t address = 0x100000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        workload().fbPairSubmitted = 0;
        address += 0x10000;
        pair().colorAddress = address;
        pair().drawColorRect = row.drawn;
        state->submitFramebufferPair(Reason::ProcessDisplayListsEnd);
        const Framebuffer& color = state->framebufferManager.get(address, 2, 320, 0);
        EXPECT_EQ(color.largestImageBytes, row.bytes);
        EXPECT_EQ(pair().flushReason, Reason::ProcessDisplayListsEnd);
    }
}

TEST_F(DrawCallTest, SubmittingReadsChangedImagesAndMarksTheRDP) {
    FramebufferPair& first = pair();
    first.colorAddress = 0x200000; // the next pair's depth image, drawn as 16-bit colour
    first.lastCallRect = true;
    FramebufferPair& second = addPair(0x100000, 0x200000);
    second.depthRead = true;
    second.depthWrite = true;
    second.drawColorRect = FixedRect(0, 0, 1280, 40);
    second.drawDepthRect = FixedRect(0, 0, 1280, 40);
    workload().fbPairSubmitted = 1;

    // A colour image the manager saw at another width: it has changed, so the pair reads it.
    Framebuffer& color = state->framebufferManager.get(0x100000, 2, 160, 10);
    color.uploadedBytes = 10000;
    color.lastWriteType = Framebuffer::Type::Color;
    // A tracked image that the colour write overlaps is changed by it.
    Framebuffer& neighbour = state->framebufferManager.get(0x101000, 2, 16, 1);
    neighbour.clearChanged();
    state->framebufferManager.get(0x200000, 2, 320, 10).clearChanged();
    state->displayListAddress = 0xABC0;
    state->displayListCounter = 77;
    state->rdp->colorImageChanged = false;
    state->rdp->depthImageChanged = false;
    state->submitFramebufferPair(Reason::SamplingColorImage);

    EXPECT_TRUE(second.colorRead);
    EXPECT_FALSE(second.depthImageRead);
    EXPECT_TRUE(second.syncRegionsTMEM);
    EXPECT_EQ(pair(0).depthAsColor, 1u);
    EXPECT_EQ(color.largestImageBytes, 6400u);
    EXPECT_EQ(color.uploadedBytes, 3600u);
    EXPECT_EQ(color.lastWriteFmt, 0);
    // Closing a pair is not a GPU write: the last-write type stays.
    EXPECT_EQ(color.lastWriteType, Framebuffer::Type::Color);
    EXPECT_FALSE(color.isLastWriteDifferent(Framebuffer::Type::Color));
    const Framebuffer& depth = state->framebufferManager.get(0x200000, 2, 320, 10);
    EXPECT_EQ(depth.lastWriteFmt, Framebuffer::DepthFormat);
    EXPECT_EQ(depth.lastWriteTimestamp, color.lastWriteTimestamp);
    EXPECT_TRUE(neighbour.otherChange);
    EXPECT_EQ(second.displayListAddress, 0xABC0u);
    EXPECT_EQ(second.displayListCounter, 77u);
    EXPECT_TRUE(state->rdp->colorImageChanged);
    EXPECT_TRUE(state->rdp->depthImageChanged);
    EXPECT_EQ(workload().fbPairSubmitted, 2u);
}

TEST_F(DrawCallTest, RamExtentStaysInsideRDRAM) {
    pair().colorAddress = 0x7FF000;
    pair().drawColorRect = FixedRect(0, 0, 1280, 960);
    state->submitFramebufferPair(Reason::ProcessDisplayListsEnd);
    EXPECT_EQ(state->framebufferManager.get(0x7FF000, 2, 320, 240).largestImageBytes, 4096u);
    EXPECT_EQ(boundedImageBytes(0x900000, 100, 0x800000), 0u);
}

TEST_F(DrawCallTest, PendingOperationsGoToTheClosedPair) {
    EXPECT_FALSE(state->hasFramebufferOperationsPending());
    state->framebufferChangeAddresses.push_back(0x300000);
    EXPECT_TRUE(state->hasFramebufferOperationsPending());
    state->submitFramebufferPair(Reason::ColorImageChanged);
    EXPECT_FALSE(state->hasFramebufferOperationsPending());
    EXPECT_EQ(pair().startDiscards, std::vector<uint32_t>{0x300000});
}

TEST(WaterTrace, SettingsFromTheVariables) {
    struct Row {
        const char* trace;
        const char* start;
        bool enabled;
        bool all;
        uint64_t startWorkload;
    };
    const Row rows[] = {
        {nullptr, nullptr, false, false, 0}, {"", "5", false, false, 5},    {"0", nullptr, false, false, 0},
        {"1", "12", true, false, 12},        {"all", "x1", true, true, 0}, {"yes", "", true, false, 0},
        {"all", "3 ", true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.trace ? row.trace : "(unset)") << " / " << (row.start ? row.start : "(unset)"));
        const WaterTraceSettings settings = WaterTraceSettings::parse(row.trace, row.start);
        EXPECT_EQ(settings.enabled, row.enabled);
        EXPECT_EQ(settings.all, row.all);
        EXPECT_EQ(settings.startWorkload, row.startWorkload);
    }
}

DrawCall watchedCall() {
    DrawCall call;
    call.colorCombiner.H = 0xFC0000ACu;
    call.colorCombiner.L = 0xF010003Fu;
    return call;
}

TEST(WaterTrace, LimitsAndStartWorkload) {
    WaterTrace off(WaterTraceSettings::parse("0", nullptr));
    EXPECT_FALSE(off.admit(watchedCall(), 0));

    WaterTrace watched(WaterTraceSettings::parse("1", "10"));
    EXPECT_FALSE(watched.admit(watchedCall(), 9));
    DrawCall twoCycle;
    twoCycle.otherMode.H = 1u << 20;
    EXPECT_FALSE(watched.admit(twoCycle, 10));
    for (int i = 0; i < 300; ++i) {
        watched.admit(watchedCall(), 10);
    }
    EXPECT_EQ(watched.lines(), 256u);

    WaterTrace all(WaterTraceSettings::parse("all", nullptr));
    for (int i = 0; i < 1000; ++i) {
        all.admit(watchedCall(), 0);
    }
    EXPECT_EQ(all.lines(), 1000u);
    for (int i = 0; i < 1100; ++i) {
        all.admit(twoCycle, 0);
    }
    EXPECT_EQ(all.lines(), 2048u);
    EXPECT_FALSE(all.admit(watchedCall(), 0));
}

TEST_F(DrawCallTest, WaterTraceLineFormat) {
    DrawCall call = watchedCall();
    call.triangleCount = 1;
    call.callIndex = 4;
    call.otherMode.L = 0x30;
    workload().drawData.faceIndices = {0, 1, 2};
    workload().drawData.screenPositions = {{1, 2, 0.5f}, {3, 0, 0.25f}, {2, 5, 0.75f}};
    state->lastWorkloadId = 12;
    state->displayListAddress = 0x80001230;
    state->displayListCounter = 3;
    const std::string line = waterTraceLine(*state, workload(), call, pair(), 7);
    EXPECT_EQ(line.rfind("DWG_WATER_DRAW sample=7 workload=12 dl=0x80001230 dl_counter=3 call=4 triangles=1 "
                         "indices_valid=1 cc_h=0xFC0000AC cc_l=0xF010003F other_h=0x00000000 other_l=0x00000030 "
                         "cycle=0x0 z_cmp=1 z_upd=1 z_mode=0x0 early_far_clip=0 "
                         "xyz=[1.0000,0.0000,0.250000]-[3.0000,5.0000,0.750000] viewport=",
                         0),
              0u)
        << line;
    EXPECT_EQ(line.back(), '\n');
    workload().drawData.faceIndices = {0, 1, 9};
    EXPECT_NE(waterTraceLine(*state, workload(), call, pair(), 8).find("indices_valid=0 "), std::string::npos);
}

} // namespace

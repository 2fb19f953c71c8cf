// The tile, look-at and projection processors: what they copy, interpolate and correct for each
// drawn frame, and the uploads they record on the recording driver.
#include "re64/passes/look_at_processor.hpp"
#include "re64/passes/projection_processor.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/tile_processor.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"

#include "kit_glm.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Previous = 0;
constexpr uint32_t Current = 1;

float4x4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
float4x4 scaling(float x, float y, float z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }

// Element by element, within float rounding.
void expectMatrix(const interop::float4x4& got, const float4x4& want) {
    re64_test::expectNear(fromInterop(got), want, 1e-5f);
}

class InterpolationProcessors : public testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < storage.size(); i++) {
            storage[i] = std::make_unique<Workload>();
            pointers[i] = storage[i].get();
        }
        worker = std::make_unique<RenderWorker>(&device, "Interpolation Graphics", rhi::RenderCommandListType::DIRECT);
    }

    WorkloadRecords records() const { return WorkloadRecords(pointers.data(), pointers.size()); }
    DrawData& data(uint32_t w) { return storage[w]->drawData; }

    // Sets both frames from their workloads and matches the current one against the previous.
    void matchFrames() {
        previousFrame.set(records(), &Previous, 1);
        currentFrame.set(records(), &Current, 1);
        GameFrame::MatchFlags flags;
        ASSERT_TRUE(currentFrame.match(records(), previousFrame, flags));
    }

    FrameProcessParams params(float weight, bool withPrevious = true) {
        return {worker.get(), records(), &currentFrame, withPrevious ? &previousFrame : nullptr, weight, 0.0f};
    }

    // Records the uploader's barriers and copies, runs them and returns the bytes of `pair`'s GPU buffer.
    std::vector<uint8_t> runUploads(const ProcessorUploads& uploads, uint32_t w, uint32_t pair) {
        worker->commandList->begin();
        uploads.uploader()->commandListBeforeBarriers(worker.get());
        uploads.uploader()->commandListCopyResources(worker.get());
        uploads.uploader()->commandListAfterBarriers(worker.get());
        worker->commandList->end();
        uploads.uploader()->wait();
        worker->execute();
        worker->wait();
        const auto& buffer = storage[w]->drawBuffers.pairs[pair].gpuBuffer;
        return buffer ? static_cast<const rhi::RecordingBuffer&>(*buffer).bytes : std::vector<uint8_t>{};
    }

    static void expectUpload(const BufferUploader::Upload& upload, const void* data, uint64_t count, uint64_t stride,
                             const BufferPair* pair) {
        EXPECT_EQ(upload.data, data);
        EXPECT_EQ(upload.begin, 0u);
        EXPECT_EQ(upload.end, count);
        EXPECT_EQ(upload.stride, stride);
        EXPECT_EQ(upload.bufferFlags, 4u);
        EXPECT_TRUE(upload.formats.empty());
        EXPECT_EQ(upload.bufferPair, pair);
    }

    rhi::RecordingDevice device;
    std::unique_ptr<RenderWorker> worker;
    std::array<std::unique_ptr<Workload>, 2> storage;
    std::array<Workload*, 2> pointers{};
    GameFrame previousFrame;
    GameFrame currentFrame;
};

interop::RDPTile tile(float uls, float ult, float lrs, float lrt) {
    interop::RDPTile t;
    t.fmt = 2;
    t.address = 0x100;
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    t.cms = 1;
    return t;
}

TEST_F(InterpolationProcessors, TilesTable) {
    struct Case {
        const char* name;
        size_t previousCount; // tiles only match when both frames hold as many
        bool withPrevious;
        float weight;
        std::array<float, 4> want; // of tile 0: uls, ult, lrs, lrt
        bool processed;
    };
    const Case cases[] = {
        {"matched at 0 takes the previous values", 1, true, 0.0f, {0, 4, 8, 12}, true},
        {"matched at 0.5", 1, true, 0.5f, {2, 8, 12, 14}, true},
        {"matched at 1 takes the current values", 1, true, 1.0f, {4, 12, 16, 16}, true},
        {"unmatched keeps the current values", 2, true, 0.5f, {4, 12, 16, 16}, true},
        {"without a previous frame nothing is copied", 1, false, 0.5f, {}, false},
    };
    TileProcessor processor;
    processor.setup(worker.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data(Previous).rdpTiles.assign(c.previousCount, tile(0, 4, 8, 12));
        data(Current).rdpTiles = {tile(4, 12, 16, 16)};
        data(Current).drawnRdpTiles.clear();
        matchFrames();
        processor.process(params(c.weight, c.withPrevious));
        processor.upload(params(c.weight, c.withPrevious));
        const auto& drawn = data(Current).drawnRdpTiles;
        if (!c.processed) {
            EXPECT_TRUE(drawn.empty());
            EXPECT_TRUE(processor.uploadList().list().empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        interop::RDPTile want = tile(c.want[0], c.want[1], c.want[2], c.want[3]);
        EXPECT_EQ(std::memcmp(&drawn[0], &want, sizeof(want)), 0);
        ASSERT_EQ(processor.uploadList().list().size(), 1u);
        expectUpload(processor.uploadList().list()[0], drawn.data(), 1, 64,
                     &storage[Current]->drawBuffers.pairs[DrawBufferPair::RDPTiles]);
        const std::vector<uint8_t> bytes = runUploads(processor.uploadList(), Current, DrawBufferPair::RDPTiles);
        ASSERT_GE(bytes.size(), 64u);
        EXPECT_EQ(std::memcmp(bytes.data(), drawn.data(), 64), 0);
    }
}

TEST_F(InterpolationProcessors, LookAtsTable) {
    struct Case {
        const char* name;
        size_t previousCount;
        bool withPrevious;
        float weight;
        float3 wantX;
        float3 wantY;
        bool processed;
    };
    const Case cases[] = {
        {"matched at 0 goes back to the previous", 1, true, 0.0f, {1, 0, 0}, {0, 1, 0}, true},
        {"matched at 0.5", 1, true, 0.5f, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, true},
        {"matched at 1 keeps the current", 1, true, 1.0f, {0, 1, 0}, {0, 0, 1}, true},
        {"unmatched keeps the current", 3, true, 0.25f, {0, 1, 0}, {0, 0, 1}, true},
        {"without a previous frame nothing is copied", 1, false, 0.5f, {}, {}, false},
    };
    LookAtProcessor processor;
    processor.setup(worker.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data(Previous).rspLookAts.assign(c.previousCount, {{1, 0, 0}, {0, 1, 0}});
        data(Current).rspLookAts = {{{0, 1, 0}, {0, 0, 1}}};
        data(Current).drawnRspLookAts.clear();
        matchFrames();
        processor.process(params(c.weight, c.withPrevious));
        processor.upload(params(c.weight, c.withPrevious));
        const auto& drawn = data(Current).drawnRspLookAts;
        if (!c.processed) {
            EXPECT_TRUE(drawn.empty());
            EXPECT_TRUE(processor.uploadList().list().empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].x, c.wantX);
        EXPECT_EQ(drawn[0].y, c.wantY);
        ASSERT_EQ(processor.uploadList().list().size(), 1u);
        expectUpload(processor.uploadList().list()[0], drawn.data(), 1, 24,
                     &storage[Current]->drawBuffers.pairs[DrawBufferPair::RSPLookAts]);
        const std::vector<uint8_t> bytes = runUploads(processor.uploadList(), Current, DrawBufferPair::RSPLookAts);
        ASSERT_GE(bytes.size(), 24u);
        EXPECT_EQ(std::memcmp(bytes.data(), drawn.data(), 24), 0);
    }
}

// One projection per case on view-projection 0 of a 320-pixel-wide pair, drawn with a projection
// whose first column is 2, so the aspect scale shows in element [0][0].
struct ProjectionSetup {
    Projection::Type type = Projection::Type::Rectangle;
    FixedRect rect{0, 0, 1280, 960};
    FixedRect scissor{0, 0, 1280, 960};
    uint8_t aspect = 0;
    uint16_t origin = ProjectionProcessor::NoViewportOrigin;
    float viewportHalfWidth = 160.0f; // centred on it; the clip ratios are -1 and 1
};

class ProjectionProcessorTest : public InterpolationProcessors {
protected:
    void shape(uint32_t w, const ProjectionSetup& s, uint32_t viewProjCount = 1) {
        Workload& workload = *storage[w];
        DrawData& d = workload.drawData;
        d.viewTransforms.assign(viewProjCount, toInterop(translation(0, 0, -5)));
        d.projTransforms.assign(viewProjCount, toInterop(scaling(2, 3, 1)));
        d.viewProjTransforms.assign(viewProjCount, toInterop(mul(translation(0, 0, -5), scaling(2, 3, 1))));
        TransformGroup group;
        group.aspect = s.aspect;
        d.transformGroups = {group};
        d.projectionGroupIndices.assign(viewProjCount, 0);
        const float h = s.viewportHalfWidth;
        d.viewports.assign(viewProjCount, {{h, 120, 1}, {h, 120, 0}});
        d.clipRatios.assign(viewProjCount, {-1, -1, 1, 1});
        d.viewportOrigins.assign(viewProjCount, s.origin);
        adjustVector(workload.fbPairs, 1);
        workload.fbPairCount = 1;
        FramebufferPair& pair = workload.fbPairs[0];
        pair.reset();
        pair.colorWidth = 320;
        pair.scissorRect = s.scissor;
        pair.changeProjection(0, s.type);
        pair.projections[0].rect = s.rect;
    }

    ProjectionProcessor::ProcessParams projectionParams(float cur, float prev, bool withPrevious, float aspect) {
        return {worker.get(), records(), &currentFrame, withPrevious ? &previousFrame : nullptr, cur, prev, aspect};
    }
};

TEST_F(ProjectionProcessorTest, AspectCorrectionTable) {
    struct Case {
        const char* name;
        ProjectionSetup setup;
        float scale;
        float ratio = 2.0f;
    };
    const FixedRect narrow{0, 0, 640, 960};
    const Case cases[] = {
        {"automatic: full width, wide, no origin", {}, 0.5f},
        {"automatic: narrow", {.rect = narrow}, 1.0f},
        {"automatic: taller than wide", {.rect = {0, 0, 1280, 1400}, .scissor = {0, 0, 1280, 1400}}, 1.0f},
        {"automatic: with a viewport origin", {.origin = 0}, 1.0f},
        {"automatic: empty rectangle", {.rect = {0, 0, 0, 0}}, 1.0f},
        {"automatic: covers the colour width though not the scissor",
         {.rect = {-4, 0, 1280, 960}, .scissor = {0, 0, 1400, 960}}, 0.5f},
        {"automatic: right edge short of the colour width", {.rect = {0, 0, 1276, 960}, .scissor = {0, 0, 1400, 960}},
         1.0f},
        {"automatic: full viewport", {.type = Projection::Type::Perspective}, 0.5f},
        {"automatic: the viewport cuts the rectangle", {.type = Projection::Type::Perspective, .viewportHalfWidth = 80},
         1.0f},
        {"always: narrow", {.rect = narrow, .aspect = 2}, 0.5f},
        {"always: with an origin", {.aspect = 2, .origin = 0}, 0.5f},
        {"never: full width", {.aspect = 1}, 1.0f},
        {"unknown mode: full width", {.aspect = 7}, 1.0f},
        {"null rectangle, always", {.rect = FixedRect(), .aspect = 2}, 1.0f},
        {"always, with a zero ratio", {.aspect = 2}, 1.0f, 0.0f},
        {"automatic, with a negative ratio", {}, 1.0f, -2.0f},
    };
    ProjectionProcessor processor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape(Current, c.setup);
        currentFrame.set(records(), &Current, 1);
        processor.process(projectionParams(1.0f, 0.0f, false, c.ratio));
        const DrawData& d = data(Current);
        ASSERT_EQ(d.projectionScales.size(), 1u);
        EXPECT_EQ(d.projectionScales[0], c.scale);
        const float4x4 proj = scaling(2.0f * c.scale, 3, 1);
        expectMatrix(d.drawnProjTransforms[0], proj);
        expectMatrix(d.drawnViewTransforms[0], translation(0, 0, -5));
        expectMatrix(d.drawnViewProjTransforms[0], mul(translation(0, 0, -5), proj));
        expectMatrix(d.prevDrawnProjTransforms[0], proj);
        expectMatrix(d.prevDrawnViewProjTransforms[0], mul(translation(0, 0, -5), proj));
    }
}

TEST_F(ProjectionProcessorTest, TheLastProjectionInSceneOrderWins) {
    shape(Current, {});
    // A second pair draws view-projection 0 again, narrow: its scale 1 is the one kept.
    Workload& w = *storage[Current];
    adjustVector(w.fbPairs, 2);
    w.fbPairCount = 2;
    w.fbPairs[1].reset();
    w.fbPairs[1].colorWidth = 320;
    w.fbPairs[1].scissorRect = {0, 0, 1280, 960};
    w.fbPairs[1].changeProjection(0, Projection::Type::Rectangle);
    w.fbPairs[1].projections[0].rect = {0, 0, 640, 960};
    currentFrame.set(records(), &Current, 1);
    ASSERT_EQ(currentFrame.sceneLists[0].size(), 2u);
    ProjectionProcessor processor;
    processor.process(projectionParams(1.0f, 0.0f, false, 2.0f));
    EXPECT_EQ(data(Current).projectionScales[0], 1.0f);
    expectMatrix(data(Current).drawnProjTransforms[0], scaling(2, 3, 1));
    // In the other order the wide one is last.
    std::swap(currentFrame.sceneLists[0][0], currentFrame.sceneLists[0][1]);
    processor.process(projectionParams(1.0f, 0.0f, false, 2.0f));
    EXPECT_EQ(data(Current).projectionScales[0], 0.5f);
    expectMatrix(data(Current).drawnProjTransforms[0], scaling(1, 3, 1));
}

TEST_F(ProjectionProcessorTest, TheFreeCameraReplacesPerspectivesOfItsSceneOnly) {
    shape(Current, {.type = Projection::Type::Perspective, .aspect = 1}, 3);
    Workload& w = *storage[Current];
    adjustVector(w.fbPairs, 3);
    w.fbPairCount = 3;
    const Projection::Type types[] = {Projection::Type::Perspective, Projection::Type::Perspective,
                                      Projection::Type::Orthographic};
    for (uint32_t p = 1; p < 3; p++) {
        w.fbPairs[p].reset();
        w.fbPairs[p].changeProjection(p, types[p]);
        w.fbPairs[p].projections[0].rect = {0, 0, 1280, 960};
    }
    // The camera is on scene 1, which draws view-projection 1; scene 2 is orthographic.
    w.debuggerCamera.enabled = true;
    w.debuggerCamera.sceneIndex = 1;
    w.debuggerCamera.viewMatrix = translation(7, 8, 9);
    w.debuggerCamera.projMatrix = scaling(4, 4, 1);
    shape(Previous, {.type = Projection::Type::Perspective, .aspect = 1}, 3);
    data(Previous).viewTransforms.assign(3, toInterop(translation(0, 0, 0)));
    matchFrames();
    ProjectionProcessor processor;
    // Matched, yet a workload under the free camera is not interpolated.
    processor.process(projectionParams(0.5f, 0.0f, true, 1.0f));
    const DrawData& d = data(Current);
    for (uint32_t u : {0u, 2u}) {
        SCOPED_TRACE(u);
        expectMatrix(d.drawnViewTransforms[u], translation(0, 0, -5));
        expectMatrix(d.drawnProjTransforms[u], scaling(2, 3, 1));
    }
    expectMatrix(d.drawnViewTransforms[1], translation(7, 8, 9));
    expectMatrix(d.drawnProjTransforms[1], scaling(4, 4, 1));
    expectMatrix(d.drawnViewProjTransforms[1], mul(translation(7, 8, 9), scaling(4, 4, 1)));
    expectMatrix(d.prevDrawnViewTransforms[1], translation(7, 8, 9));
}

TEST_F(ProjectionProcessorTest, MatchedViewsAreLerpedAtBothWeights) {
    shape(Previous, {.aspect = 2});
    shape(Current, {.aspect = 2});
    data(Previous).viewTransforms = {toInterop(translation(0, 0, 0))};
    data(Previous).projTransforms = {toInterop(scaling(4, 3, 1))};
    data(Current).viewTransforms = {toInterop(translation(4, 8, 0))};
    matchFrames();
    ASSERT_TRUE(currentFrame.frameMap.find(Current)->viewProjections[0].interpolateScale);
    ProjectionProcessor processor;
    processor.process(projectionParams(0.5f, 0.25f, true, 2.0f));
    const DrawData& d = data(Current);
    // Both projections lose half their first column first: 2 now, 1 drawn; the lerp runs 2 to 1.
    expectMatrix(d.drawnViewTransforms[0], translation(2, 4, 0));
    expectMatrix(d.prevDrawnViewTransforms[0], translation(1, 2, 0));
    expectMatrix(d.drawnProjTransforms[0], scaling(1.5f, 3, 1));
    expectMatrix(d.prevDrawnProjTransforms[0], scaling(1.75f, 3, 1));
    expectMatrix(d.drawnViewProjTransforms[0], mul(translation(2, 4, 0), scaling(1.5f, 3, 1)));
    expectMatrix(d.prevDrawnViewProjTransforms[0], mul(translation(1, 2, 0), scaling(1.75f, 3, 1)));

    // An unchanged projection is not lerped: the frame before is drawn with the drawn projection.
    data(Previous).projTransforms = {toInterop(scaling(2, 3, 1))};
    matchFrames();
    processor.process(projectionParams(0.5f, 0.25f, true, 2.0f));
    expectMatrix(d.drawnProjTransforms[0], scaling(1, 3, 1));
    expectMatrix(d.prevDrawnProjTransforms[0], scaling(1, 3, 1));
    expectMatrix(d.prevDrawnViewTransforms[0], translation(1, 2, 0));
}

TEST_F(ProjectionProcessorTest, UploadsTheDrawnViewProjectionsAlsoWithoutAPreviousFrame) {
    shape(Current, {.aspect = 2}, 2);
    currentFrame.set(records(), &Current, 1);
    ProjectionProcessor processor;
    processor.setup(worker.get());
    const auto p = projectionParams(1.0f, 0.0f, false, 2.0f);
    processor.process(p);
    processor.upload(p);
    const auto& drawn = data(Current).drawnViewProjTransforms;
    ASSERT_EQ(processor.uploadList().list().size(), 1u);
    expectUpload(processor.uploadList().list()[0], drawn.data(), 2, 64,
                 &storage[Current]->drawBuffers.pairs[DrawBufferPair::ViewProjTransforms]);
    const std::vector<uint8_t> bytes = runUploads(processor.uploadList(), Current, DrawBufferPair::ViewProjTransforms);
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(std::memcmp(bytes.data(), drawn.data(), 128), 0);
    expectMatrix(drawn[0], mul(translation(0, 0, -5), scaling(1, 3, 1)));
    // Upload before setup is refused.
    ProjectionProcessor unset;
    EXPECT_THROW(unset.upload(p), std::logic_error);
}

} // namespace

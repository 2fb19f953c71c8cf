// The workload record: its reset and the entries that make index 0 valid, storage reuse, the draw-data
// ranges and their uploads on the recording driver, the output buffers, framebuffer pairs and the
// camera-transform check.
#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/workload.hpp"
#include "test_support/allocation_counter.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"
#include "workload_fill.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using RE64::DrawData;
using RE64::OutputBuffers;
using RE64::Workload;
using workload_test::countsFor;
using workload_test::fillWorkload;
namespace Flag = rhi::RenderBufferFlag;

const RE64::interop::float4x4 Identity = RE64::toInterop(RE64::float4x4::identity());

bool sameMatrix(const RE64::interop::float4x4& a, const RE64::interop::float4x4& b) {
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// A workload with something in every list and every scalar moved off its reset value.
void dirty(Workload& workload) {
    fillWorkload(workload, countsFor(40), 3);
    workload.submissionCounter = 9;
    workload.drawDataRanges[4] = {2, 7};
    workload.commandWarnings.push_back(RE64::CommandWarning::format("warning %d", 1));
    workload.fbPairSubmitted = 2;
    workload.logicalRefreshRate = 60;
    workload.isFrame = false;
    workload.cpuFramebufferFrame = true;
    workload.taskFramebufferAddress = 0x100000;
    workload.fbSize = {320, 240};
    workload.transformIdMap.insert({{1, 2}, 3});
    workload.drawData.transformAddressMap.insert({0x100000, 1});
    workload.workloadId = 5;
    workload.presentId = 4;
    workload.diagnostics.producerWaitUs = 11;
    workload.diagnostics.triggerMessageValue = 12;
    workload.paused = true;
    workload.modernLightingScene = true;
    workload.ditherNoiseStrength = 0.5f;
    workload.texcoordWrapPoint[0] = 8091.75f;
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        workload.outputBuffers[i].usedSize = 100 + i;
    }
}

TEST(WorkloadReset, IndexZeroOfEveryIndexListIsValidAndTheRestIsEmpty) {
    Workload workload;
    dirty(workload);
    workload.begin(77);
    const DrawData& d = workload.drawData;

    EXPECT_EQ(workload.submissionCounter, 77u);
    ASSERT_EQ(d.clipRatios.size(), 1u);
    EXPECT_EQ(d.clipRatios[0], (std::array<int16_t, 4>{1, 1, -1, -1}));
    ASSERT_EQ(d.viewports.size(), 1u);
    EXPECT_EQ(d.viewports[0], (RE64::interop::RSPViewport{RE64::float3(1, 1, 1), RE64::float3(0, 0, 0)}));
    for (const auto* list : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms, &d.worldTransforms,
                             &d.modelTransforms}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_TRUE(sameMatrix((*list)[0], Identity));
    }
    EXPECT_EQ(d.transformCameraIndices, std::vector<uint32_t>{0xFFFFFFFFu});
    ASSERT_EQ(d.billboardAnchors.size(), 1u);
    EXPECT_EQ(d.billboardAnchors[0], (RE64::F3DQRNBillboardAnchor{0xFFFFFFFFu, RE64::float3(0, 0, 0)}));
    EXPECT_EQ(d.modelTransformFlags, std::vector<uint8_t>{0});
    RE64::TransformGroup group;
    group.matrixId = 0xFFFFFFFFu;
    group.tag = 0;
    group.decompose = 1;
    group.positionInterpolation = group.rotationInterpolation = group.scaleInterpolation = 2;
    group.skewInterpolation = group.perspectiveInterpolation = 2;
    group.vertexInterpolation = group.texcoordInterpolation = 0;
    group.wrapPeriodS = group.wrapPeriodT = -1.0f;
    group.tileInterpolation = group.lookAtInterpolation = 2;
    group.ordering = 1;
    group.aspect = 0;
    group.editable = 0;
    EXPECT_EQ(d.transformGroups, std::vector<RE64::TransformGroup>{group});
    for (const auto* list : {&d.transformGroupIndices, &d.projectionGroupIndices, &d.transformAddresses,
                             &d.transformPhysicalAddresses, &std::as_const(workload.transformVertexStarts)}) {
        EXPECT_EQ(*list, std::vector<uint32_t>{0});
    }
    EXPECT_EQ(d.viewportOrigins, std::vector<uint16_t>{0});

    // Everything else is empty: the ranges' lists other than the three above, and the rest.
    for (uint32_t i = 0; i < RE64::DrawDataRangeCount; i++) {
        SCOPED_TRACE(RE64::DrawDataRangeLists[i].name);
        const bool defaulted =
            i == RE64::ViewProjTransformsRange || i == RE64::WorldTransformsRange || i == RE64::ViewportsRange;
        EXPECT_EQ(RE64::DrawDataRangeLists[i].view(d).count, defaulted ? 1u : 0u);
        EXPECT_EQ(workload.drawDataRanges[i], RE64::DrawDataElementRange{});
    }
    EXPECT_TRUE(d.cameraAcquisitions.empty() && d.positionOverrideIndices.empty() && d.clipPositions.empty() &&
                d.screenPositions.empty() && d.drawnViewTransforms.empty() && d.drawnProjTransforms.empty() &&
                d.drawnViewProjTransforms.empty() && d.projectionScales.empty() &&
                d.prevDrawnViewTransforms.empty() && d.prevDrawnProjTransforms.empty() &&
                d.prevDrawnViewProjTransforms.empty() && d.tracerTransforms.empty() &&
                d.textureScrollTriangles.empty() && d.transformAddressMap.empty());

    EXPECT_EQ(workload.fbPairCount, 0u);
    ASSERT_GE(workload.fbPairs.size(), 1u);
    for (const RE64::FramebufferPair& pair : workload.fbPairs) {
        EXPECT_TRUE(pair.isEmpty());
        EXPECT_EQ(pair.projectionCount, 0u);
    }
    EXPECT_TRUE(workload.commandWarnings.empty());
    EXPECT_TRUE(workload.spriteCommands.empty());
    EXPECT_TRUE(workload.pointLights.empty());
    EXPECT_TRUE(workload.transformIdMap.empty());
    EXPECT_EQ(workload.fbPairSubmitted, 0u);
    EXPECT_EQ(workload.drawCallCount, 0u);
    EXPECT_EQ(workload.logicalRefreshRate, 0u);
    EXPECT_TRUE(workload.isFrame);
    EXPECT_FALSE(workload.cpuFramebufferFrame);
    EXPECT_EQ(workload.taskFramebufferAddress, 0xFFFFFFFFu);
    EXPECT_EQ(workload.fbSize, RE64::VI::Size{});
    EXPECT_EQ(workload.workloadId, 0u);
    EXPECT_EQ(workload.presentId, 0u);
    EXPECT_EQ(workload.diagnostics, Workload::Diagnostics{});
    EXPECT_FALSE(workload.paused);
    EXPECT_FALSE(workload.modernLightingScene);
    EXPECT_EQ(workload.testZIndexCount, 0u);
    EXPECT_EQ(workload.ditherNoiseStrength, 1.0f);
    EXPECT_EQ(workload.texcoordWrapPoint[0], 0.0f);
    // The RSP and world outputs start over; the Z-test indices are not among them.
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(workload.outputBuffers[i].usedSize, i == OutputBuffers::TestZIndices ? 106u : 0u);
    }
}

TEST(WorkloadReset, OutputResetsZeroTheirOwnThreeBuffersOnly) {
    struct Case {
        const char* name;
        void (Workload::*reset)();
        std::array<uint64_t, OutputBuffers::Count> used;
    };
    const Case cases[] = {
        {"RSP", &Workload::resetRSPOutputBuffers, {0, 0, 0, 103, 104, 105, 106}},
        {"world", &Workload::resetWorldOutputBuffers, {100, 101, 102, 0, 0, 0, 106}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workload workload;
        for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
            workload.outputBuffers[i].usedSize = 100 + i;
        }
        (workload.*c.reset)();
        for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
            EXPECT_EQ(workload.outputBuffers[i].usedSize, c.used[i]) << "buffer " << i;
        }
    }
}

TEST(WorkloadReset, RefillingASlotAfterWarmUpAllocatesNothing) {
    Workload workload;
    for (uint32_t seed = 0; seed < 2; seed++) {
        workload.begin(seed);
        fillWorkload(workload, countsFor(500), seed);
    }
    size_t allocations = 0;
    {
        AllocationCounter counter;
        workload.begin(2);
        fillWorkload(workload, countsFor(500), 2);
        workload.updateDrawDataRanges();
        workload.nextDrawDataRanges();
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(workload.fbPairCount, 3u);
    EXPECT_EQ(workload.drawData.vertexCount(), 500u);
}

TEST(WorkloadRanges, EachListIsCountedInItsOwnUnitAndFirstsStay) {
    Workload workload;
    fillWorkload(workload, countsFor(40), 1);
    for (uint32_t i = 0; i < RE64::DrawDataRangeCount; i++) {
        workload.drawDataRanges[i].first = i;
    }
    workload.updateDrawDataRanges();

    // 40 vertices, 21 triangles, 3 draw calls, one projection and 6 transforms beyond the defaults.
    struct Row {
        uint32_t range;
        uint64_t last;
    };
    const Row rows[] = {
        {RE64::PositionsRange, 120},        {RE64::VelocitiesRange, 120},     {RE64::TexcoordsRange, 80},
        {RE64::TexcoordVelocitiesRange, 80}, {RE64::ColorsRange, 160},        {RE64::ViewProjIndicesRange, 40},
        {RE64::WorldIndicesRange, 40},       {RE64::FogIndicesRange, 40},     {RE64::LightIndicesRange, 40},
        {RE64::LightCountsRange, 40},        {RE64::LookAtIndicesRange, 40},  {RE64::FaceIndicesRange, 63},
        {RE64::PositionOverridesRange, 20},  {RE64::RDPParamsRange, 3},       {RE64::ExtraParamsRange, 3},
        {RE64::RenderParamsRange, 3},        {RE64::ViewProjTransformsRange, 2}, {RE64::WorldTransformsRange, 7},
        {RE64::RDPTilesRange, 3},            {RE64::GPUTilesRange, 3},        {RE64::CallTilesRange, 3},
        {RE64::ViewportsRange, 2},           {RE64::RSPFogsRange, 3},         {RE64::RSPLightsRange, 3},
        {RE64::RSPLookAtsRange, 3},          {RE64::LoadOperationsRange, 3},  {RE64::RDPPositionsRange, 160},
        {RE64::RDPTexcoordsRange, 80},       {RE64::RDPColorsRange, 160},
    };
    ASSERT_EQ(std::size(rows), size_t(RE64::DrawDataRangeCount));
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(RE64::DrawDataRangeLists[rows[i].range].name);
        EXPECT_EQ(rows[i].range, i);
        EXPECT_EQ(workload.drawDataRanges[i], (RE64::DrawDataElementRange{i, rows[i].last}));
    }

    RE64::nextDrawDataRange(workload.drawDataRanges[0]);
    EXPECT_EQ(workload.drawDataRanges[0], (RE64::DrawDataElementRange{120, 120}));
    EXPECT_EQ(workload.drawDataRanges[1], (RE64::DrawDataElementRange{1, 120}));
    workload.nextDrawDataRanges();
    for (size_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(workload.drawDataRanges[i], (RE64::DrawDataElementRange{rows[i].last, rows[i].last}));
    }
    workload.resetDrawDataRanges();
    for (const RE64::DrawDataElementRange& range : workload.drawDataRanges) {
        EXPECT_EQ(range, RE64::DrawDataElementRange{});
    }
}

// What one upload of the batch must be, stated here on its own.
struct ExpectedUpload {
    uint32_t range;
    uint32_t pair;
    uint32_t stride;
    rhi::RenderBufferFlags flags;
    std::vector<rhi::RenderFormat> formats;
};

std::vector<ExpectedUpload> expectedUploads(bool raytracing) {
    using F = rhi::RenderFormat;
    const rhi::RenderBufferFlags formattedStorage = Flag::FORMATTED | Flag::STORAGE;
    return {
        {0, 0, 4, Flag::FORMATTED, {F::R32_FLOAT}},
        {1, 1, 4, Flag::FORMATTED, {F::R32_FLOAT}},
        {2, 2, 4, Flag::FORMATTED, {F::R32_FLOAT}},
        {3, 3, 4, Flag::FORMATTED, {F::R32_FLOAT}},
        {4, 4, 1, formattedStorage, {F::R8_UINT, F::R8_SINT}},
        {5, 5, 2, formattedStorage, {F::R16_UINT}},
        {6, 6, 2, formattedStorage, {F::R16_UINT}},
        {7, 7, 2, formattedStorage, {F::R16_UINT}},
        {8, 8, 2, formattedStorage, {F::R16_UINT}},
        {9, 9, 1, formattedStorage, {F::R8_UINT}},
        {10, 10, 2, formattedStorage, {F::R16_UINT}},
        {11, 11, 4, Flag::INDEX | Flag::STORAGE | (raytracing ? Flag::ACCELERATION_STRUCTURE_INPUT : 0), {}},
        {12, 12, 4, Flag::FORMATTED, {F::R32_UINT}},
        {13, 13, 128, Flag::STORAGE, {}},
        {15, 16, 24, Flag::STORAGE, {}},
        {18, 17, 64, Flag::STORAGE, {}},
        {21, 19, 24, Flag::STORAGE, {}},
        {22, 20, 8, Flag::STORAGE, {}},
        {23, 21, 48, Flag::STORAGE, {}},
        {24, 22, 24, Flag::STORAGE, {}},
        {26, 30, 4, Flag::VERTEX, {}},
        {27, 31, 4, Flag::VERTEX, {}},
        {28, 32, 4, Flag::VERTEX, {}},
    };
}

const rhi::RecordingBuffer& recorded(const rhi::RenderBuffer* buffer) {
    return static_cast<const rhi::RecordingBuffer&>(*buffer);
}

std::vector<uint8_t> listBytes(const Workload& workload, uint32_t range, uint64_t first, uint64_t end) {
    const RE64::DrawDataRangeList& list = RE64::DrawDataRangeLists[range];
    const auto* bytes = static_cast<const uint8_t*>(list.view(workload.drawData).data);
    return std::vector<uint8_t>(bytes + first * list.unitBytes, bytes + end * list.unitBytes);
}

std::vector<uint8_t> gpuBytes(const Workload& workload, uint32_t pair, uint64_t first, uint64_t end) {
    const std::vector<uint8_t>& bytes = recorded(workload.drawBuffers.pairs[pair].gpuBuffer.get()).bytes;
    return std::vector<uint8_t>(bytes.begin() + first, bytes.begin() + end);
}

struct UploadCopy {
    const rhi::RenderBuffer* dst;
    uint64_t offset;
    uint64_t size;
};

class WorkloadRecordingTest : public testing::Test {
protected:
    void open(bool raytracing) {
        rhi::RecordingDeviceReport report;
        report.capabilities.raytracing = raytracing;
        uploader.reset();
        worker.reset();
        device = std::make_unique<rhi::RecordingDevice>(report);
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        uploader = std::make_unique<RE64::BufferUploader>(device.get());
    }

    void SetUp() override { open(false); }

    void TearDown() override {
        uploader.reset();
        worker.reset();
    }

    // The full sync's part: ranges, upload, record, wait, execute, next ranges. Returns the copies.
    std::vector<UploadCopy> cycle(Workload& workload) {
        workload.updateDrawDataRanges();
        workload.uploadDrawData(worker.get(), uploader.get());
        worker->commandList->begin();
        uploader->commandListBeforeBarriers(worker.get());
        uploader->commandListCopyResources(worker.get());
        uploader->commandListAfterBarriers(worker.get());
        worker->commandList->end();
        std::vector<UploadCopy> copies;
        for (const rhi::RecordedCommand& command : static_cast<rhi::RecordingCommandList&>(*worker->commandList).commands) {
            if (const auto* copy = std::get_if<rhi::RecordedCopyBufferRegion>(&command)) {
                EXPECT_EQ(copy->dstBuffer.offset, copy->srcBuffer.offset);
                copies.push_back({copy->dstBuffer.ref, copy->dstBuffer.offset, copy->size});
            }
        }
        uploader->wait();
        worker->execute();
        worker->wait();
        workload.nextDrawDataRanges();
        return copies;
    }

    std::unique_ptr<rhi::RecordingDevice> device;
    std::unique_ptr<RE64::RenderWorker> worker;
    std::unique_ptr<RE64::BufferUploader> uploader;
};

TEST_F(WorkloadRecordingTest, OneBatchOfTwentyThreeUploadsInListOrderWithTheirSizesUsagesAndViews) {
    for (bool raytracing : {false, true}) {
        SCOPED_TRACE(raytracing ? "ray tracing" : "no ray tracing");
        open(raytracing);
        auto workload = std::make_unique<Workload>();
        fillWorkload(*workload, countsFor(40), 1);
        const std::vector<UploadCopy> copies = cycle(*workload);

        const std::vector<ExpectedUpload> expected = expectedUploads(raytracing);
        ASSERT_EQ(copies.size(), expected.size());
        std::vector<bool> uploaded(RE64::DrawBufferCount, false);
        for (size_t i = 0; i < expected.size(); i++) {
            const ExpectedUpload& e = expected[i];
            SCOPED_TRACE(RE64::DrawDataRangeLists[e.range].name);
            uploaded[e.pair] = true;
            const RE64::BufferPair& pair = workload->drawBuffers.pairs[e.pair];
            ASSERT_NE(pair.gpuBuffer, nullptr);
            const uint64_t count = workload->drawDataRanges[e.range].last;
            ASSERT_GT(count, 0u);
            EXPECT_EQ(copies[i].dst, pair.gpuBuffer.get());
            EXPECT_EQ(copies[i].offset, 0u);
            EXPECT_EQ(copies[i].size, count * e.stride);
            EXPECT_EQ(recorded(pair.gpuBuffer.get()).desc.flags, e.flags);
            std::vector<rhi::RenderFormat> formats;
            for (const auto& view : pair.formattedViews) {
                EXPECT_EQ(static_cast<const rhi::RecordingBufferFormattedView&>(*view).buffer, pair.gpuBuffer.get());
                formats.push_back(static_cast<const rhi::RecordingBufferFormattedView&>(*view).format);
            }
            EXPECT_EQ(formats, e.formats);
            EXPECT_EQ(gpuBytes(*workload, e.pair, 0, count * e.stride), listBytes(*workload, e.range, 0, count));
        }
        // The pairs the passes fill are left alone.
        for (uint32_t pair = 0; pair < RE64::DrawBufferCount; pair++) {
            if (!uploaded[pair]) {
                EXPECT_EQ(workload->drawBuffers.pairs[pair].gpuBuffer, nullptr) << "pair " << pair;
            }
        }
    }
}

TEST_F(WorkloadRecordingTest, TwoCyclesNeverResendAnElementAndResetRangesStartOver) {
    auto workload = std::make_unique<Workload>();
    fillWorkload(*workload, countsFor(64), 1);
    std::vector<RE64::DrawDataElementRange> firstCycle(workload->drawDataRanges.size());
    cycle(*workload);
    for (size_t i = 0; i < firstCycle.size(); i++) {
        firstCycle[i] = workload->drawDataRanges[i];
    }

    // A few more elements in every list, fewer than half again, so that no pair has to grow.
    fillWorkload(*workload, countsFor(16), 1000);
    const std::vector<ExpectedUpload> expected = expectedUploads(false);
    std::vector<const rhi::RenderBuffer*> buffers;
    for (const ExpectedUpload& e : expected) {
        buffers.push_back(workload->drawBuffers.pairs[e.pair].gpuBuffer.get());
    }
    std::vector<UploadCopy> copies = cycle(*workload);
    ASSERT_EQ(copies.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        const ExpectedUpload& e = expected[i];
        SCOPED_TRACE(RE64::DrawDataRangeLists[e.range].name);
        const uint64_t before = firstCycle[e.range].last;
        const uint64_t now = workload->drawDataRanges[e.range].last;
        ASSERT_GT(now, before);
        EXPECT_EQ(workload->drawBuffers.pairs[e.pair].gpuBuffer.get(), buffers[i]) << "the pair must not grow here";
        EXPECT_EQ(copies[i].dst, buffers[i]);
        EXPECT_EQ(copies[i].offset, before * e.stride);
        EXPECT_EQ(copies[i].size, (now - before) * e.stride);
        EXPECT_EQ(gpuBytes(*workload, e.pair, 0, now * e.stride), listBytes(*workload, e.range, 0, now));
    }

    // Nothing new: nothing travels.
    EXPECT_TRUE(cycle(*workload).empty());

    // From element 0 again after the ranges are reset.
    workload->resetDrawDataRanges();
    copies = cycle(*workload);
    ASSERT_EQ(copies.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(RE64::DrawDataRangeLists[expected[i].range].name);
        EXPECT_EQ(copies[i].offset, 0u);
        EXPECT_EQ(copies[i].size, workload->drawDataRanges[expected[i].range].last * expected[i].stride);
    }
}

TEST_F(WorkloadRecordingTest, OutputBuffersForNVerticesWithTheirUsagesInTheDefaultHeap) {
    for (bool raytracing : {false, true}) {
        SCOPED_TRACE(raytracing ? "ray tracing" : "no ray tracing");
        open(raytracing);
        auto workload = std::make_unique<Workload>();
        fillWorkload(*workload, countsFor(100), 1);
        workload->testZIndexCount = 250;
        workload->updateOutputBuffers(worker.get());

        // 100 vertices: 1600 bytes become 2560, 800 become 1280; 250 indices, 1000 bytes, become 1536.
        const uint32_t storage = 0x204;
        const struct {
            uint64_t size;
            rhi::RenderBufferFlags flags;
        } expected[OutputBuffers::Count] = {
            {2560, Flag::VERTEX | storage},
            {1280, Flag::VERTEX | storage},
            {2560, Flag::VERTEX | storage},
            {2560, storage | (raytracing ? Flag::ACCELERATION_STRUCTURE_INPUT : 0)},
            {2560, storage},
            {2560, storage},
            {1536, Flag::INDEX | Flag::STORAGE | storage},
        };
        for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
            SCOPED_TRACE(i);
            const RE64::ComputedBuffer& buffer = workload->outputBuffers[i];
            ASSERT_NE(buffer.buffer, nullptr);
            EXPECT_EQ(buffer.allocatedSize, expected[i].size);
            EXPECT_EQ(recorded(buffer.buffer.get()).desc.size, expected[i].size);
            EXPECT_EQ(recorded(buffer.buffer.get()).desc.heapType, rhi::RenderHeapType::DEFAULT);
            EXPECT_EQ(recorded(buffer.buffer.get()).desc.flags, expected[i].flags);
        }

        // Enough already: nothing is made again.
        const uint32_t made = device->creationCount(rhi::RecordingObjectKind::Buffer);
        workload->updateOutputBuffers(worker.get());
        EXPECT_EQ(device->creationCount(rhi::RecordingObjectKind::Buffer), made);
    }
}

TEST_F(WorkloadRecordingTest, OutputBufferGrowsByHalfAgainIn256ByteStepsAndNeverShrinks) {
    struct Step {
        uint64_t need;
        uint64_t allocated;
        bool replaced;
    };
    const Step steps[] = {
        {0, 0, false}, {1000, 1536, true}, {1536, 1536, false}, {10, 1536, false}, {1537, 2560, true}, {2560, 2560, false},
    };
    RE64::ComputedBuffer buffer;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.need);
        const rhi::RenderBuffer* before = buffer.buffer.get();
        buffer.usedSize = 77;
        RE64::updateOutputBuffer(worker.get(), buffer, step.need, Flag::STORAGE);
        EXPECT_EQ(buffer.allocatedSize, step.allocated);
        EXPECT_EQ(buffer.buffer.get() != before, step.replaced);
        EXPECT_EQ(buffer.usedSize, step.replaced ? 0u : 77u);
    }
}

TEST_F(WorkloadRecordingTest, AFailedReplacementKeepsTheOldBufferAndItsUsedSize) {
    RE64::ComputedBuffer buffer;
    RE64::updateOutputBuffer(worker.get(), buffer, 1000, Flag::VERTEX);
    const rhi::RenderBuffer* old = buffer.buffer.get();
    buffer.usedSize = 640;
    device->failCreation(rhi::RecordingObjectKind::Buffer, device->creationCount(rhi::RecordingObjectKind::Buffer) + 1);
    try {
        RE64::updateOutputBuffer(worker.get(), buffer, 2000, Flag::VERTEX);
        FAIL() << "the failed creation was not reported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Workload output buffer of 3072 bytes could not be created: Vulkan ", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(buffer.buffer.get(), old);
    EXPECT_EQ(buffer.allocatedSize, 1536u);
    EXPECT_EQ(buffer.usedSize, 640u);

    // The next attempt succeeds and replaces it.
    RE64::updateOutputBuffer(worker.get(), buffer, 2000, Flag::VERTEX);
    EXPECT_EQ(buffer.allocatedSize, 3072u);
    EXPECT_EQ(buffer.usedSize, 0u);
}

TEST(WorkloadPairs, AnEmptyLastPairIsReusedAndCountedOnce) {
    Workload workload;
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 0);

    struct Step {
        uint32_t color;
        bool drawFirst; // a game call goes into the current pair before the add
        bool added;
        uint32_t count;
    };
    const Step steps[] = {
        {0x100000, false, true, 1}, {0x200000, false, false, 1}, {0x300000, true, true, 2},
        {0x400000, false, false, 2}, {0x500000, true, true, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << step.color);
        if (step.drawFirst) {
            RE64::FramebufferPair& current = workload.fbPairs[workload.currentFramebufferPairIndex()];
            current.changeProjection(0, RE64::Projection::Type::Rectangle);
            current.addGameCall(RE64::GameCall());
        }
        EXPECT_EQ(workload.addFramebufferPair(step.color, 2, 3, 640, step.color + 0x80000), step.added);
        EXPECT_EQ(workload.fbPairCount, step.count);
        EXPECT_EQ(workload.currentFramebufferPairIndex(), int32_t(step.count - 1));
        const RE64::FramebufferPair& pair = workload.fbPairs[step.count - 1];
        EXPECT_TRUE(pair.isEmpty());
        EXPECT_EQ(pair.projectionCount, 0u);
        EXPECT_EQ(pair.colorAddress, step.color);
        EXPECT_EQ(pair.colorFmt, 2);
        EXPECT_EQ(pair.colorSiz, 3);
        EXPECT_EQ(pair.colorWidth, 640);
        EXPECT_EQ(pair.depthAddress, step.color + 0x80000);
    }
    EXPECT_GE(workload.fbPairs.capacity(), 3u);
    EXPECT_EQ(workload.fbPairs[0].gameCallCount, 1u);

    // After a reset the spare pairs serve again.
    workload.reset();
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 0);
    const RE64::FramebufferPair* storage = workload.fbPairs.data();
    EXPECT_TRUE(workload.addFramebufferPair(0x600000, 0, 2, 320, 0));
    EXPECT_EQ(workload.fbPairs.data(), storage);
}

// Transforms: 0 the default, then a camera at 2 with a retained transform at 4 and one at 5.
struct CameraCase {
    const char* name;
    std::vector<uint32_t> acquisitions;
    std::vector<uint32_t> cameraIndices;
    size_t worldTransforms = 6;
    size_t modelFlags = 6;
    size_t modelTransforms = 6;
    float offset = 0.0f; // added to four elements of retained transform 4
    bool flagged = true; // transform 4's model matrix is used
    const char* error = nullptr;
};

Workload* cameraWorkload(const CameraCase& c) {
    static Workload workload;
    workload.reset();
    DrawData& d = workload.drawData;
    const RE64::float4x4 camera(0.5f, 0.25f, 0.0f, 0.0f, -0.25f, 0.5f, 0.125f, 0.0f, 0.0f, -0.125f, 0.75f, 0.0f, 3.0f,
                                -2.0f, 1.5f, 1.0f);
    const RE64::float4x4 model(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0.5f,
                               -0.75f, 1.0f);
    const RE64::float4x4 retained = RE64::mul(c.flagged ? model : RE64::float4x4::identity(), camera);
    d.worldTransforms.assign(c.worldTransforms, Identity);
    d.modelTransforms.assign(c.modelTransforms, RE64::toInterop(model));
    d.modelTransformFlags.assign(c.modelFlags, c.flagged ? 1 : 0);
    for (size_t i = 0; i < c.worldTransforms; i++) {
        d.worldTransforms[i] = RE64::toInterop(i == 2 ? camera : (i >= 4 ? retained : RE64::float4x4::identity()));
    }
    if (c.worldTransforms > 4) {
        for (int element : {0, 5, 10, 13}) {
            d.worldTransforms[4].m[element] += c.offset;
        }
    }
    d.transformCameraIndices = c.cameraIndices;
    for (uint32_t t : c.acquisitions) {
        RE64::CameraAcquisition acquisition;
        acquisition.transformIndex = t;
        d.cameraAcquisitions.push_back(acquisition);
    }
    return &workload;
}

TEST(WorkloadCameras, AcquisitionsAndRetainedTransformsAreCheckedAndNothingChanges) {
    const uint32_t None = 0xFFFFFFFFu;
    const char* ordering = "F3DQRN: invalid camera acquisition owner or ordering";
    const char* owner = "F3DQRN: invalid retained camera transform owner";
    const char* incomplete = "F3DQRN: incomplete acquired model transform";
    const char* reproduce = "F3DQRN: retained camera does not reproduce the acquired transform";
    const std::vector<uint32_t> cameras = {None, None, 2, None, 2, 2};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CameraCase cases[] = {
        {"valid", {2}, cameras},
        {"no cameras at all", {}, {None, None, None, None, None, None}},
        {"two cameras in order", {2, 3}, {None, None, 2, 3, 2, 2}},
        {"off by 2e-6 in four elements", {2}, cameras, 6, 6, 6, 2e-6f},
        {"without its flag the model matrix is ignored", {2}, cameras, 6, 6, 6, 0.0f, false},
        {"off by 3e-6 in four elements", {2}, cameras, 6, 6, 6, 3e-6f, true, reproduce},
        {"a NaN never matches", {2}, cameras, 6, 6, 6, nan, true, reproduce},
        {"acquisitions naming 5 and 5", {5, 5}, {None, None, None, None, None, 5}, 6, 6, 6, 0, true, ordering},
        {"acquisitions out of order", {3, 2}, {None, None, 2, 3, 2, 2}, 6, 6, 6, 0, true, ordering},
        {"an acquisition that is not its own camera", {4}, cameras, 6, 6, 6, 0, true, ordering},
        {"an acquisition beyond the world transforms", {6}, {None, None, 2, None, 2, 2, 6}, 6, 6, 6, 0, true, ordering},
        {"an acquisition beyond the camera indices", {5}, {None, None, 2, None, 2}, 6, 6, 6, 0, true, ordering},
        {"a camera after its transform", {2}, {None, 3, 2, None, 2, 2}, 6, 6, 6, 0, true, owner},
        {"a retained transform beyond the world transforms", {2}, {None, None, 2, None, 2, 2, 2}, 6, 6, 6, 0, true,
         owner},
        {"a missing model flag", {2}, cameras, 6, 5, 6, 0, true, incomplete},
        {"a missing model matrix", {2}, cameras, 6, 6, 4, 0, true, incomplete},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Workload* workload = cameraWorkload(c);
        const DrawData before = workload->drawData;
        try {
            workload->validateCameraTransforms();
            EXPECT_EQ(c.error, nullptr) << "passed";
        } catch (const std::runtime_error& error) {
            ASSERT_NE(c.error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.error);
        }
        const DrawData& after = workload->drawData;
        EXPECT_EQ(after.transformCameraIndices, before.transformCameraIndices);
        EXPECT_EQ(after.modelTransformFlags, before.modelTransformFlags);
        ASSERT_EQ(after.worldTransforms.size(), before.worldTransforms.size());
        for (size_t i = 0; i < after.worldTransforms.size(); i++) {
            EXPECT_EQ(std::memcmp(&after.worldTransforms[i], &before.worldTransforms[i], 64), 0);
        }
        EXPECT_EQ(after.cameraAcquisitions.size(), before.cameraAcquisitions.size());
    }
}

} // namespace

// The workload's render side: the draw-data tables against the record and against the roles the
// passes rely on, the copy a retained interpolation source makes, and the pair-array growth rule.
#include "re64/frame/draw_data_lists.hpp"
#include "re64/frame/workload.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using RE64::DrawData;
using RE64::DrawDataPositions;
using RE64::DrawDataWriter;
using RE64::Workload;
namespace Flag = rhi::RenderBufferFlag;
using rhi::RenderFormat;

// Gives list `p` `count` elements whose bytes all read `seed` + p.
void fillList(DrawData& d, uint32_t p, size_t count, uint8_t seed) {
    const RE64::DrawDataPosition& list = DrawDataPositions[p];
    list.resize(d, count);
    const RE64::DrawDataListView view = list.view(d);
    std::memset(const_cast<void*>(view.data), uint8_t(seed + p), view.count * list.memberBytes);
}

// Every one of the 64 lists filled: list p holds `base` + p elements of byte `seed` + p.
void fillAll(DrawData& d, size_t base, uint8_t seed) {
    for (uint32_t p = 0; p < RE64::DrawDataPositionCount; p++) {
        fillList(d, p, base + p, seed);
    }
}

bool listHolds(const DrawData& d, uint32_t p, size_t count, uint8_t seed) {
    const RE64::DrawDataPosition& list = DrawDataPositions[p];
    const RE64::DrawDataListView view = list.view(d);
    if (view.count != count) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(view.data);
    for (size_t i = 0; i < view.count * list.memberBytes; i++) {
        if (bytes[i] != uint8_t(seed + p)) {
            return false;
        }
    }
    return true;
}

TEST(DrawDataTables, PositionsFollowTheRecordsMemberOrderAndEachViewReadsItsOwnList) {
    DrawData d;
    const auto* base = reinterpret_cast<const char*>(&d);
    const char* previous = nullptr;
    for (uint32_t p = 0; p < RE64::DrawDataPositionCount; p++) {
        SCOPED_TRACE(DrawDataPositions[p].name);
        const auto* member = static_cast<const char*>(DrawDataPositions[p].member(d));
        EXPECT_GE(member, base);
        EXPECT_LT(member, base + sizeof(DrawData));
        if (previous != nullptr) {
            EXPECT_GT(member, previous);
        }
        previous = member;
    }
    // Each list alone: filling one leaves the 63 others empty.
    for (uint32_t p = 0; p < RE64::DrawDataPositionCount; p++) {
        SCOPED_TRACE(DrawDataPositions[p].name);
        DrawData single;
        fillList(single, p, 3, 1);
        for (uint32_t q = 0; q < RE64::DrawDataPositionCount; q++) {
            EXPECT_EQ(DrawDataPositions[q].view(single).count, q == p ? 3u : 0u) << DrawDataPositions[q].name;
        }
    }
}

TEST(DrawDataTables, ListsWithARangeOrPairAreTheOnesThePassesRead) {
    struct Row {
        uint32_t position;
        uint32_t elementBytes;
        uint32_t range;
        uint32_t pair;
    };
    const uint32_t none = 0xFFFFFFFFu;
    const Row rows[] = {
        {0, 4, 0, 0},       {1, 4, 1, 1},       {2, 4, 2, 2},       {3, 4, 3, 3},       {4, 1, 4, 4},
        {5, 2, 5, 5},       {6, 2, 6, 6},       {7, 2, 7, 7},       {8, 2, 8, 8},       {9, 1, 9, 9},
        {10, 2, 10, 10},    {11, 4, 11, 11},    {12, 4, 12, 12},    {17, 128, 13, 13},  {18, 108, 14, none},
        {19, 24, 15, 16},   {20, 64, none, none}, {21, 64, none, none}, {22, 64, 16, none}, {25, 64, none, 24},
        {26, 4, none, none}, {30, 64, 17, none}, {40, 64, none, 25}, {41, 64, none, 26}, {42, 64, none, 23},
        {43, 64, 18, 17},   {44, 64, none, 17}, {45, 56, 19, 18},   {46, 72, 20, none}, {47, 24, 21, 19},
        {50, 8, 22, 20},    {51, 48, 23, 21},   {52, 24, 24, 22},   {53, 24, none, 22}, {54, 0, 25, none},
        {55, 4, 26, 30},    {56, 4, 27, 31},    {57, 4, 28, 32},
    };
    for (const Row& row : rows) {
        const RE64::DrawDataPosition& list = DrawDataPositions[row.position];
        SCOPED_TRACE(list.name);
        EXPECT_EQ(list.memberBytes, row.elementBytes == 0 ? list.memberBytes : row.elementBytes);
        EXPECT_EQ(list.range, row.range);
        EXPECT_EQ(list.pair, row.pair);
    }
    EXPECT_EQ(DrawDataPositions[6].name, std::string("worldIndices"));
}

TEST(DrawDataTables, PairsCarryTheirElementSizesViewsFlagsAndWriters) {
    struct Row {
        uint32_t pair;
        const char* readAs;
        uint32_t elementBytes;
        rhi::RenderBufferFlags flags;
        std::vector<RenderFormat> views;
        DrawDataWriter writer;
    };
    using W = DrawDataWriter;
    const auto f32 = RenderFormat::R32_FLOAT, u8 = RenderFormat::R8_UINT, s8 = RenderFormat::R8_SINT,
               u16 = RenderFormat::R16_UINT, u32 = RenderFormat::R32_UINT;
    const Row rows[] = {
        {0, "srcPos", 4, 16, {f32}, W::WorkloadUpload},
        {3, "srcTcVel", 4, 16, {f32}, W::WorkloadUpload},
        {4, "srcCol", 1, 20, {u8, s8}, W::WorkloadUpload},
        {5, "srcViewProjIndices", 2, 20, {u16}, W::WorkloadUpload},
        {9, "srcLightCounts", 1, 20, {u8}, W::WorkloadUpload},
        {10, "srcLookAtIndices", 2, 20, {u16}, W::WorkloadUpload},
        {11, "srcFaceIndices", 4, 6, {}, W::WorkloadUpload},
        {12, "srcModifyPos", 4, 16, {u32}, W::WorkloadUpload},
        {13, "instanceRDPParams", 128, 4, {}, W::WorkloadUpload},
        {14, "", 0, 0, {}, W::Nobody},
        {15, "", 0, 0, {}, W::Nobody},
        {16, "DynamicRenderParams", 24, 4, {}, W::WorkloadUpload},
        {17, "RDPTiles", 64, 4, {}, W::WorkloadUpload},
        {18, "GPUTiles", 56, 4, {}, W::FrameRendering},
        {21, "rspLightVector", 48, 4, {}, W::WorkloadUpload},
        {22, "rspLookAtVector", 24, 4, {}, W::WorkloadUpload},
        {23, "worldTransforms", 64, 4, {}, W::TransformProcessor},
        {24, "viewProjTransforms", 64, 4, {}, W::ProjectionProcessor},
        {29, "modernInvTWorldMats", 64, 4, {}, W::TransformProcessor},
        {30, "rasterPositions", 4, 1, {}, W::WorkloadUpload},
        {32, "rasterColors", 4, 1, {}, W::WorkloadUpload},
    };
    for (const Row& row : rows) {
        const RE64::DrawBufferPairEntry& pair = RE64::DrawBufferPairs[row.pair];
        SCOPED_TRACE(row.pair);
        EXPECT_EQ(std::string(pair.readAs), row.readAs);
        EXPECT_EQ(pair.elementBytes, row.elementBytes);
        EXPECT_EQ(pair.bufferFlags, row.flags);
        EXPECT_EQ(std::vector<RenderFormat>(pair.formats.begin(), pair.formats.begin() + pair.formatCount), row.views);
        EXPECT_EQ(pair.writer, row.writer);
    }
    // The workload's own uploads are the pairs it writes, 23 in pair order.
    std::vector<uint32_t> uploaded;
    for (const RE64::DrawDataUpload& upload : RE64::DrawDataUploads) {
        uploaded.push_back(upload.pair);
    }
    EXPECT_EQ(uploaded, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 19, 20, 21, 22,
                                               30, 31, 32}));
    const uint32_t outputBytes[] = {16, 8, 16, 16, 16, 16, 4};
    for (uint32_t i = 0; i < RE64::OutputBuffers::Count; i++) {
        EXPECT_EQ(RE64::OutputBufferEntries[i].elementBytes, outputBytes[i]) << i;
    }
    EXPECT_EQ(RE64::OutputBufferEntries[0].writer, W::RSPProcess);
    EXPECT_EQ(RE64::OutputBufferEntries[5].writer, W::VertexProcessor);
}

const std::set<uint32_t> RetainedPositions = {0,  2,  6,  10, 11, 13, 20, 21, 22, 30, 31, 32,
                                              33, 34, 35, 39, 43, 46, 52, 58, 59, 60, 63};

TEST(WorkloadRetain, CopiesExactlyTheRetainedListsAndLeavesTheOthers) {
    Workload source;
    Workload retained;
    fillAll(source.drawData, 5, 10);
    fillAll(retained.drawData, 2, 100);
    source.transformIdMap.insert({{7, 8}, 9});
    source.transformIds = {7};
    source.drawDataRanges[3] = {1, 4};
    source.commandWarnings.push_back(RE64::CommandWarning::format("warning"));
    source.debuggerRenderer.drawCallIndex = 4;
    source.diagnostics.producerWaitUs = 6;
    source.spriteCommands.resize(2);

    retained.retainInterpolationSource(source);

    for (uint32_t p = 0; p < RE64::DrawDataPositionCount; p++) {
        SCOPED_TRACE(DrawDataPositions[p].name);
        const bool copied = RetainedPositions.count(p) != 0;
        EXPECT_EQ(DrawDataPositions[p].retained, copied);
        EXPECT_TRUE(copied ? listHolds(retained.drawData, p, 5 + p, 10) : listHolds(retained.drawData, p, 2 + p, 100));
    }
    EXPECT_EQ(retained.transformIdMap, source.transformIdMap);
    EXPECT_EQ(retained.transformIds, source.transformIds);
    EXPECT_EQ(retained.drawDataRanges[3], RE64::DrawDataElementRange{});
    EXPECT_TRUE(retained.commandWarnings.empty());
    EXPECT_EQ(retained.debuggerRenderer, RE64::DebuggerRenderer{});
    EXPECT_EQ(retained.diagnostics, Workload::Diagnostics{});
    EXPECT_TRUE(retained.spriteCommands.empty());
}

TEST(WorkloadRetain, ScalarsAlwaysAndStorageIsReused) {
    Workload source;
    Workload retained;
    fillAll(retained.drawData, 40, 1);
    fillAll(source.drawData, 3, 2);
    source.submissionCounter = 11;
    source.workloadId = 12;
    source.presentId = 13;
    source.fbPairCount = 1;
    source.fbPairSubmitted = 1;
    source.logicalRefreshRate = 20;
    source.isFrame = false;
    source.taskFramebufferAddress = 0x200000;
    source.fbSize = {320, 240};
    source.cpuFramebufferFrame = true;
    source.paused = true;
    const void* positions = retained.drawData.positions.data();

    retained.retainInterpolationSource(source);

    EXPECT_EQ(retained.submissionCounter, 11u);
    EXPECT_EQ(retained.workloadId, 12u);
    EXPECT_EQ(retained.presentId, 13u);
    EXPECT_EQ(retained.fbPairCount, 1u);
    EXPECT_EQ(retained.fbPairSubmitted, 1u);
    EXPECT_EQ(retained.logicalRefreshRate, 20u);
    EXPECT_FALSE(retained.isFrame);
    EXPECT_EQ(retained.taskFramebufferAddress, 0x200000u);
    EXPECT_EQ(retained.fbSize.width, 320u);
    EXPECT_EQ(retained.fbSize.height, 240u);
    EXPECT_TRUE(retained.cpuFramebufferFrame);
    EXPECT_TRUE(retained.paused);
    // The copy went into the storage the larger list already had.
    EXPECT_EQ(retained.drawData.positions.data(), positions);
    EXPECT_EQ(retained.drawData.positions.size(), 3u);
}

TEST(WorkloadRetain, IntoItselfOnlyTheScalarsAreTouched) {
    Workload workload;
    fillAll(workload.drawData, 4, 30);
    workload.fbPairs.resize(3);
    workload.fbPairCount = 3;
    workload.workloadId = 5;
    std::vector<const void*> storage;
    for (const RE64::DrawDataPosition& list : DrawDataPositions) {
        storage.push_back(list.view(workload.drawData).data);
    }
    const RE64::FramebufferPair* pairs = workload.fbPairs.data();

    workload.retainInterpolationSource(workload);

    EXPECT_EQ(workload.workloadId, 5u);
    EXPECT_EQ(workload.fbPairCount, 3u);
    EXPECT_EQ(workload.fbPairs.data(), pairs);
    for (uint32_t p = 0; p < RE64::DrawDataPositionCount; p++) {
        SCOPED_TRACE(DrawDataPositions[p].name);
        EXPECT_TRUE(listHolds(workload.drawData, p, 4 + p, 30));
        EXPECT_EQ(DrawDataPositions[p].view(workload.drawData).data, storage[p]);
    }
}

TEST(WorkloadRetain, PairArrayTakesTheSourcesSizeAndCountEvenWithSpares) {
    struct Case {
        uint32_t retainedPairs;
        uint32_t sourcePairs;
        uint32_t sourceCount;
    };
    for (const Case& c : {Case{5, 2, 1}, Case{2, 7, 7}, Case{3, 6, 2}}) {
        SCOPED_TRACE(std::to_string(c.retainedPairs) + " <- " + std::to_string(c.sourcePairs));
        Workload retained;
        Workload source;
        retained.fbPairs.resize(c.retainedPairs);
        retained.fbPairCount = c.retainedPairs;
        source.fbPairs.resize(c.sourcePairs);
        for (uint32_t i = 0; i < c.sourcePairs; i++) {
            source.fbPairs[i].colorAddress = 0x1000 * (i + 1);
        }
        source.fbPairCount = c.sourceCount;
        const size_t capacity = retained.fbPairs.capacity();
        const RE64::FramebufferPair* storage = retained.fbPairs.data();

        retained.retainInterpolationSource(source);

        ASSERT_EQ(retained.fbPairs.size(), c.sourcePairs);
        EXPECT_EQ(retained.fbPairCount, c.sourceCount);
        for (uint32_t i = 0; i < c.sourcePairs; i++) {
            EXPECT_EQ(retained.fbPairs[i].colorAddress, 0x1000u * (i + 1));
        }
        if (capacity >= c.sourcePairs) {
            EXPECT_EQ(retained.fbPairs.data(), storage);
        }
    }
}

TEST(WorkloadPairs, AdjustVectorReservesTwiceTheCountAndNeverShrinks) {
    std::vector<RE64::FramebufferPair> pairs(1);
    pairs.shrink_to_fit();
    RE64::adjustVector(pairs, 3);
    EXPECT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs.capacity(), 6u);
    RE64::adjustVector(pairs, 2);
    EXPECT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs.capacity(), 6u);
    RE64::adjustVector(pairs, 5);
    EXPECT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs.capacity(), 6u);
}

} // namespace

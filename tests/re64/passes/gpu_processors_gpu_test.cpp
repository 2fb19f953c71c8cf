// The RSP and vertex processors on the software rasteriser with validation on: a hand-built
// workload is uploaded through a buffer uploader, both processors bind it and record their passes
// with the library's shaders, and the frame runs; then an in-between frame runs on another slot.
#include "gpu_context.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/passes/vertex_processor.hpp"
#include "re64/frame/workload.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace {

using re64_test::GpuContext;
using RE64::OutputBuffers;

constexpr uint32_t Vertices = 100;
constexpr uint32_t Modifications = 3;

// Every per-vertex list for `Vertices` vertices, a few triangles and modifications, one record of
// each RSP and RDP list.
void fill(RE64::Workload& workload) {
    RE64::DrawData& d = workload.drawData;
    for (uint32_t v = 0; v < Vertices; v++) {
        for (int c = 0; c < 3; c++) {
            d.positions.push_back(float(v) + c);
            d.velocities.push_back(0.5f);
        }
        d.texcoords.insert(d.texcoords.end(), {float(v), 1.0f});
        d.texcoordVelocities.insert(d.texcoordVelocities.end(), {0.0f, 0.0f});
        d.colors.insert(d.colors.end(), {255, 128, uint8_t(v), 255});
        d.viewProjIndices.push_back(0);
        d.worldIndices.push_back(0);
        d.fogIndices.push_back(0);
        d.lightIndices.push_back(0);
        d.lightCounts.push_back(1);
        d.lookAtIndices.push_back(0);
    }
    for (uint32_t t = 0; t + 2 < Vertices; t += 3) {
        d.faceIndices.insert(d.faceIndices.end(), {t, t + 1, t + 2});
    }
    for (uint32_t m = 0; m < Modifications; m++) {
        d.positionOverrides.insert(d.positionOverrides.end(), {m, 1, 2, 3});
    }
    d.rdpParams.emplace_back();
    d.renderParams.emplace_back();
    d.rdpTiles.emplace_back();
    d.rspFogs.emplace_back();
    d.rspLights.emplace_back();
    d.rspLookAts.emplace_back();
    d.rdpPositions.assign(12, 0.0f);
    d.rdpTexcoords.assign(6, 0.0f);
    d.rdpColors.assign(12, 1.0f);
}

TEST(GpuProcessorsOnGpu, BothProcessorsRecordAndRunOverAnUploadedWorkload) {
    GpuContext* gpu = GpuContext::get();
    ASSERT_NE(gpu, nullptr);
    rhi::RenderDevice& device = *gpu->device;
    auto worker = std::make_unique<RE64::RenderWorker>(&device, "Processors", rhi::RenderCommandListType::DIRECT);
    auto uploader = std::make_unique<RE64::BufferUploader>(&device);
    auto workload = std::make_unique<RE64::Workload>();
    workload->begin(1);
    fill(*workload);
    workload->updateDrawDataRanges();
    workload->uploadDrawData(worker.get(), uploader.get());
    workload->updateOutputBuffers(worker.get());
    // The transform pairs the interpolation processors would fill: two matrices in each set.
    for (uint32_t p = RE64::DrawBufferPair::WorldTransforms; p <= RE64::DrawBufferPair::ModernInvTWorldTransforms; p++) {
        RE64::BufferPair& pair = workload->drawBuffers.pairs[p];
        std::lock_guard lock(*pair.mutex);
        pair.grow(device, 128, RE64::DrawBufferPairs[p].bufferFlags, {});
    }
    uploader->wait();

    RE64::RSPProcessor rsp(&device);
    RE64::VertexProcessor world(&device);
    auto frame = [&](uint32_t slot, float prevWeight, float curWeight, bool upload) {
        workload->resetRSPOutputBuffers();
        workload->resetWorldOutputBuffers();
        // The transforms as the interpolation processors drew them into the pairs above.
        rsp.process({worker.get(), &workload->drawData, &workload->drawBuffers, &workload->outputBuffers, prevWeight,
                     curWeight, slot, true, true});
        world.process({worker.get(), &workload->drawData, &workload->drawBuffers, &workload->outputBuffers, curWeight,
                       prevWeight, true, slot});
        worker->commandList->begin();
        if (upload) {
            uploader->commandListBeforeBarriers(worker.get());
            uploader->commandListCopyResources(worker.get());
            uploader->commandListAfterBarriers(worker.get());
        }
        rsp.recordCommandList(worker.get(), gpu->library.get(), &workload->outputBuffers);
        world.recordCommandList(worker.get(), gpu->library.get(), &workload->outputBuffers);
        worker->commandList->end();
        EXPECT_NE(worker->execute(), 0u);
        worker->wait();
    };

    frame(0, 0.0f, 1.0f, true);
    EXPECT_EQ(rsp.vertexCount, Vertices);
    EXPECT_EQ(rsp.modifyCount, Modifications);
    EXPECT_EQ(world.vertexCount, Vertices);
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::ScreenPositions].usedSize, 16u * Vertices);
    EXPECT_EQ(workload->outputBuffers[OutputBuffers::WorldVelocities].usedSize, 16u * Vertices);

    // A frame in between, recorded with another slot's sets.
    frame(7, 0.25f, 0.5f, false);
    EXPECT_NE(rsp.processSets[7], nullptr);
    EXPECT_EQ(rsp.currentProcessSet, rsp.processSets[7].get());
    EXPECT_EQ(world.currentSet, world.sets[7].get());

    uploader.reset();
    worker.reset();
}

} // namespace

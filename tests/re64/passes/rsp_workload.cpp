#include "rsp_workload.hpp"

#include "gpu_resources.hpp"

#include <stdexcept>
#include <utility>

namespace re64_test {

RSPWorkloadRunner::RSPWorkloadRunner(GpuContext& gpu_, const RSPScene& scene) : gpu(gpu_) {
    rhi::RenderDevice& device = *gpu.device;
    worker = std::make_unique<RE64::RenderWorker>(&device, "RSP workload", rhi::RenderCommandListType::DIRECT);
    uploader = std::make_unique<RE64::BufferUploader>(&device);
    transforms = std::make_unique<RE64::BufferUploader>(&device);
    workload = std::make_unique<RE64::Workload>();
    rsp = std::make_unique<RE64::RSPProcessor>(&device);
    worldPass = std::make_unique<RE64::VertexProcessor>(&device);

    workload->begin(1);
    RE64::DrawData& d = workload->drawData;
    for (const RSPVertex& v : scene.vertices) {
        d.positions.insert(d.positions.end(), v.position.begin(), v.position.end());
        d.velocities.insert(d.velocities.end(), v.velocity.begin(), v.velocity.end());
        d.texcoords.insert(d.texcoords.end(), v.texcoord.begin(), v.texcoord.end());
        d.texcoordVelocities.insert(d.texcoordVelocities.end(), v.texcoordVelocity.begin(), v.texcoordVelocity.end());
        d.colors.insert(d.colors.end(), v.color.begin(), v.color.end());
        d.viewProjIndices.push_back(v.viewProj);
        d.worldIndices.push_back(v.world);
        d.fogIndices.push_back(v.fog);
        d.lightIndices.push_back(v.light);
        d.lightCounts.push_back(v.lightCount);
        d.lookAtIndices.push_back(v.lookAt);
    }
    // The other lists the upload binds get one neutral record each.
    d.faceIndices = {0, 0, 0};
    d.positionOverrides = scene.overrides;
    d.viewports = scene.viewports;
    d.rspFogs = scene.fogs;
    d.rspLights = scene.lights;
    d.rspLookAts = scene.lookAts;
    d.rdpParams.emplace_back();
    d.renderParams.emplace_back();
    d.rdpTiles.emplace_back();
    d.rdpPositions.assign(12, 0.0f);
    d.rdpTexcoords.assign(6, 0.0f);
    d.rdpColors.assign(12, 1.0f);
    workload->updateDrawDataRanges();
    workload->uploadDrawData(worker.get(), uploader.get());
    workload->updateOutputBuffers(worker.get());
    uploader->wait();

    // The transform pairs the interpolation processors fill.
    namespace P = RE64::DrawBufferPair;
    const std::pair<uint32_t, const std::vector<RowMatrix>*> pairs[] = {
        {P::WorldTransforms, &scene.world},         {P::ViewProjTransforms, &scene.viewProj},
        {P::PrevWorldTransforms, &scene.prevWorld}, {P::InvTWorldTransforms, &scene.invTWorld},
        {P::ModernWorldTransforms, &scene.world},   {P::ModernPrevWorldTransforms, &scene.prevWorld},
        {P::ModernInvTWorldTransforms, &scene.invTWorld}};
    std::vector<RE64::BufferUploader::Upload> uploads;
    for (const auto& [pair, matrices] : pairs) {
        uploads.push_back({matrices->data(), 0, matrices->size(), 64, RE64::DrawBufferPairs[pair].bufferFlags, {},
                           &workload->drawBuffers.pairs[pair]});
    }
    transforms->submit(worker.get(), uploads);
    transforms->wait();
}

RSPWorkloadRunner::~RSPWorkloadRunner() {
    // The uploaders and processors before the worker whose device made their buffers and sets.
    worldPass.reset();
    rsp.reset();
    transforms.reset();
    uploader.reset();
    workload.reset();
    worker.reset();
}

void RSPWorkloadRunner::frame(float prevWeight, float curWeight, bool world) {
    workload->resetRSPOutputBuffers();
    workload->resetWorldOutputBuffers();
    rsp->process({worker.get(), &workload->drawData, &workload->drawBuffers, &workload->outputBuffers, prevWeight,
                  curWeight, 0, true, true});
    if (world) {
        worldPass->process({worker.get(), &workload->drawData, &workload->drawBuffers, &workload->outputBuffers,
                            curWeight, prevWeight, false, 0});
    }
    worker->commandList->begin();
    if (!uploadsRecorded) {
        // All before-barriers, then all copies, then all after-barriers.
        uploader->commandListBeforeBarriers(worker.get());
        transforms->commandListBeforeBarriers(worker.get());
        uploader->commandListCopyResources(worker.get());
        transforms->commandListCopyResources(worker.get());
        uploader->commandListAfterBarriers(worker.get());
        transforms->commandListAfterBarriers(worker.get());
        uploadsRecorded = true;
    }
    rsp->recordCommandList(worker.get(), gpu.library.get(), &workload->outputBuffers);
    if (world) {
        worldPass->recordCommandList(worker.get(), gpu.library.get(), &workload->outputBuffers);
    }
    worker->commandList->end();
    if (worker->execute() == 0) {
        throw std::runtime_error("The RSP workload's submission was refused");
    }
    worker->wait();
}

std::vector<float> RSPWorkloadRunner::read(uint32_t output, size_t bytes) {
    return floatsOf(readBackBuffer(gpu, *workload->outputBuffers[output].buffer, bytes));
}

} // namespace re64_test

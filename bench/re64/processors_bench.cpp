// Two costs of the render side, each next to a reference measured in the same run:
//  - retaining a 20,000-vertex workload as an interpolation source, next to copying the same 23
//    lists, the framebuffer pairs and the transform-id map with plain vector assignment;
//  - the RSP processor's process + recordCommandList on the recording driver, next to the same
//    descriptor writes and command-list calls made directly.
//
//   bench_re64_processors [rounds]

#include "bench_support/median.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_interface.hpp"
#include "workload_fill.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t Vertices = 20000;

// The retained lists as plain byte vectors, with the pairs and the map, copied by assignment.
struct PlainRetained {
    std::array<std::vector<uint8_t>, RE64::DrawDataPositionCount> lists;
    std::vector<RE64::FramebufferPair> fbPairs;
    std::multimap<std::pair<uint32_t, uint64_t>, uint32_t> transformIdMap;
    std::vector<uint32_t> transformIds;

    void copyFrom(const RE64::Workload& source) {
        for (uint32_t p = 0; p < RE64::DrawDataPositionCount; p++) {
            const RE64::DrawDataPosition& list = RE64::DrawDataPositions[p];
            if (list.retained) {
                const RE64::DrawDataListView view = list.view(source.drawData);
                const auto* bytes = static_cast<const uint8_t*>(view.data);
                lists[p].assign(bytes, bytes + view.count * list.memberBytes);
            }
        }
        fbPairs = source.fbPairs;
        transformIdMap = source.transformIdMap;
        transformIds = source.transformIds;
    }
};

double benchRetain(int rounds) {
    auto source = std::make_unique<RE64::Workload>();
    auto retained = std::make_unique<RE64::Workload>();
    workload_test::fillWorkload(*source, workload_test::countsFor(Vertices), 3);
    for (uint32_t i = 0; i < 64; i++) {
        source->transformIdMap.insert({{i, i}, i});
        source->transformIds.push_back(i);
    }
    PlainRetained plain;
    const auto retain = [&]() {
        retained->retainInterpolationSource(*source);
        return retained->drawData.vertexCount() == Vertices;
    };
    const auto assign = [&]() {
        plain.copyFrom(*source);
        return plain.lists[6].size() == size_t(Vertices) * 2;
    };
    retain();
    assign();
    const double retainMs = dwg::bench::median_ms(rounds, retain);
    const double assignMs = dwg::bench::median_ms(rounds, assign);
    std::printf("retainInterpolationSource, %u vertices: %.3f ms (median of %d)\n", Vertices, retainMs, rounds);
    std::printf("plain vector assignment of the same lists, pairs and map: %.3f ms\n", assignMs);
    std::printf("ratio retain / plain: %.2f\n", retainMs / assignMs);
    return retainMs / assignMs;
}

void benchProcess(int rounds) {
    rhi::RecordingInterface renderInterface{rhi::RecordingInterfaceReport{}};
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface, *device);
    RE64::RenderWorker worker(device.get(), "Bench", rhi::RenderCommandListType::DIRECT);
    auto workload = std::make_unique<RE64::Workload>();
    for (uint32_t p = 0; p < RE64::DrawBufferCount; p++) {
        const RE64::DrawBufferPairEntry& entry = RE64::DrawBufferPairs[p];
        if (entry.elementBytes != 0) {
            RE64::BufferPair& pair = workload->drawBuffers.pairs[p];
            std::lock_guard lock(*pair.mutex);
            pair.grow(*device, 4096, entry.bufferFlags,
                      std::vector<rhi::RenderFormat>(entry.formats.begin(), entry.formats.begin() + entry.formatCount));
        }
    }
    workload->drawData.worldIndices.assign(Vertices, 0);
    workload->drawData.positionOverrides.assign(64 * 4, 0);
    workload->updateOutputBuffers(&worker);
    RE64::RSPProcessor processor(device.get());
    rhi::RenderCommandList& list = *worker.commandList;

    const auto viaProcessor = [&]() {
        workload->resetRSPOutputBuffers();
        processor.process({&worker, &workload->drawData, &workload->drawBuffers, &workload->outputBuffers, 0.25f, 0.75f, 0});
        list.begin();
        processor.recordCommandList(&worker, &library, &workload->outputBuffers);
        list.end();
        return processor.vertexCount == Vertices;
    };

    // The same writes and calls, spelled out, on the sets the processor made for slot 0.
    viaProcessor();
    RE64::RSPProcessDescriptorSet& set = *processor.processSets[0];
    RE64::RSPModifyDescriptorSet& modify = *processor.modifySets[0];
    const auto& pairs = workload->drawBuffers.pairs;
    const auto& outputs = workload->outputBuffers;
    const uint32_t formatted[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1},
                                       {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}};
    const uint32_t structured[6][2] = {{19, 24}, {20, 8}, {21, 48}, {22, 24}, {24, 64}, {23, 64}};
    const auto direct = [&]() {
        for (uint32_t i = 0; i < 12; i++) {
            const RE64::BufferPair& pair = pairs[formatted[i][0]];
            std::lock_guard lock(*pair.mutex);
            set.setBuffer(i, pair.gpuBuffer.get(), 0, nullptr, pair.formattedViews[formatted[i][1]].get());
        }
        for (uint32_t i = 0; i < 6; i++) {
            const RE64::BufferPair& pair = pairs[structured[i][0]];
            std::lock_guard lock(*pair.mutex);
            const rhi::RenderBufferStructuredView view{structured[i][1], 0};
            set.setBuffer(12 + i, pair.gpuBuffer.get(), 0, &view, nullptr);
        }
        const uint32_t strides[3] = {16, 8, 16};
        for (uint32_t i = 0; i < 3; i++) {
            const rhi::RenderBufferStructuredView view{strides[i], 0};
            set.setBuffer(18 + i, outputs[i].buffer.get(), 0, &view, nullptr);
        }
        {
            const RE64::BufferPair& pair = pairs[12];
            std::lock_guard lock(*pair.mutex);
            modify.setBuffer(0, pair.gpuBuffer.get(), 0, nullptr, pair.formattedViews[0].get());
        }
        const rhi::RenderBufferStructuredView screen{16, 0};
        modify.setBuffer(1, outputs[0].buffer.get(), 0, &screen, nullptr);

        list.begin();
        rhi::RenderBufferBarrier barriers[3] = {{outputs[0].buffer.get(), rhi::RenderBufferAccess::WRITE},
                                                {outputs[1].buffer.get(), rhi::RenderBufferAccess::WRITE},
                                                {outputs[2].buffer.get(), rhi::RenderBufferAccess::WRITE}};
        list.barriers(rhi::RenderBarrierStage::COMPUTE, barriers, 3, nullptr, 0);
        const RE64::RSPProcessConstants constants{0, Vertices, 0.25f, 0.75f};
        list.setPipeline(library.rspProcess.pipeline.get());
        list.setComputePipelineLayout(library.rspProcess.pipelineLayout.get());
        list.setComputePushConstants(0, &constants);
        list.setComputeDescriptorSet(set.descriptorSet.get(), 0);
        list.dispatch((Vertices + 63) / 64, 1, 1);
        for (rhi::RenderBufferBarrier& b : barriers) {
            b.access = rhi::RenderBufferAccess::READ;
        }
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, barriers, 3, nullptr, 0);
        barriers[0].access = rhi::RenderBufferAccess::WRITE;
        list.barriers(rhi::RenderBarrierStage::COMPUTE, barriers, 1, nullptr, 0);
        const uint32_t modifyCount = 64;
        list.setPipeline(library.rspModify.pipeline.get());
        list.setComputePipelineLayout(library.rspModify.pipelineLayout.get());
        list.setComputePushConstants(0, &modifyCount);
        list.setComputeDescriptorSet(modify.descriptorSet.get(), 0);
        list.dispatch(1, 1, 1);
        barriers[0].access = rhi::RenderBufferAccess::READ;
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, barriers, 1, nullptr, 0);
        list.end();
        return true;
    };

    // Each timed round repeats the body 1000 times, so the median is not a clock tick.
    const auto repeated = [](const std::function<bool()>& body) {
        return [body]() {
            for (int i = 0; i < 1000; i++) {
                if (!body()) {
                    return false;
                }
            }
            return true;
        };
    };
    direct();
    const double processorMs = dwg::bench::median_ms(rounds, repeated(viaProcessor));
    const double directMs = dwg::bench::median_ms(rounds, repeated(direct));
    std::printf("RSP process + recordCommandList x1000 (recording driver): %.3f ms (median of %d)\n", processorMs,
                rounds);
    std::printf("the same descriptor writes and calls made directly x1000: %.3f ms\n", directMs);
    std::printf("ratio processor / direct: %.2f\n", processorMs / directMs);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 1;
    }
    benchRetain(rounds);
    benchProcess(rounds);
    return 0;
}

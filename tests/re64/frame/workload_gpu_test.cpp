// A workload's draw data on the software rasteriser with validation on: after two upload cycles,
// the second sending only what was added, every uploaded list reads back from its GPU buffer equal
// to the list; the output buffers are made with their usages.
#include "frame_gpu_fixture.hpp"
#include "re64/frame/buffer_uploader.hpp"
#include "re64/frame/workload.hpp"
#include "workload_fill.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using frame_test::FrameGpuTest;
using WorkloadGpuTest = FrameGpuTest;

TEST_F(WorkloadGpuTest, UploadedListsReadBackEqualAfterTwoCycles) {
    auto workload = std::make_unique<RE64::Workload>();
    RE64::BufferUploader uploader(device.get());
    workload->begin(1);

    // Each cycle records the uploader's steps, then copies every uploaded pair into a readback buffer.
    std::vector<std::unique_ptr<rhi::RenderBuffer>> readbacks(RE64::DrawDataUploads.size());
    auto cycle = [&]() {
        workload->updateDrawDataRanges();
        workload->uploadDrawData(worker.get(), &uploader);
        run([&](rhi::RenderCommandList& list) {
            uploader.commandListBeforeBarriers(worker.get());
            uploader.commandListCopyResources(worker.get());
            uploader.commandListAfterBarriers(worker.get());
            std::vector<rhi::RenderBufferBarrier> toHost;
            for (size_t i = 0; i < RE64::DrawDataUploads.size(); i++) {
                const RE64::DrawDataUpload& entry = RE64::DrawDataUploads[i];
                const uint64_t bytes = workload->drawDataRanges[entry.range].last * entry.elementBytes;
                readbacks[i] = readbackBuffer(bytes);
                list.copyBufferRegion({readbacks[i].get(), 0},
                                      {workload->drawBuffers.pairs[entry.pair].gpuBuffer.get(), 0}, bytes);
                toHost.push_back({readbacks[i].get(), rhi::RenderBufferAccess::READ});
            }
            list.barriers(rhi::RenderBarrierStage::COPY, toHost.data(), uint32_t(toHost.size()), nullptr, 0);
            uploader.wait();
        });
        workload->nextDrawDataRanges();
    };

    workload_test::fillWorkload(*workload, workload_test::countsFor(256), 5);
    cycle();
    workload_test::fillWorkload(*workload, workload_test::countsFor(48), 9000);
    cycle();

    for (size_t i = 0; i < RE64::DrawDataUploads.size(); i++) {
        const RE64::DrawDataUpload& entry = RE64::DrawDataUploads[i];
        const RE64::DrawDataRangeList& list = RE64::DrawDataRangeLists[entry.range];
        SCOPED_TRACE(list.name);
        const RE64::DrawDataListView view = list.view(workload->drawData);
        const auto* first = static_cast<const uint8_t*>(view.data);
        const std::vector<uint8_t> expected(first, first + view.count * list.unitBytes);
        EXPECT_EQ(readBack<uint8_t>(*readbacks[i], expected.size()), expected);
    }

    workload->testZIndexCount = 30;
    workload->updateOutputBuffers(worker.get());
    for (uint32_t i = 0; i < RE64::OutputBuffers::Count; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(workload->outputBuffers[i].buffer, nullptr);
        EXPECT_GT(workload->outputBuffers[i].allocatedSize, 0u);
    }
    workload.reset();
}

} // namespace

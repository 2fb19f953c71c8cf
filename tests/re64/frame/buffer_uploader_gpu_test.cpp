// The buffer uploader on the software rasteriser with validation on: what the copy thread stages,
// what the recorded copies move and what a read-back of the GPU buffer finds must be the source
// bytes exactly, across a partial upload and a growth.
#include "frame_gpu_fixture.hpp"
#include "re64/frame/buffer_uploader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using RE64::BufferPair;
using RE64::BufferUploader;
using frame_test::FrameGpuTest;

using BufferUploaderGpuTest = FrameGpuTest;

std::vector<uint32_t> pattern(size_t count, uint32_t seed) {
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; i++) {
        values[i] = uint32_t(i) * 2654435761u + seed;
    }
    return values;
}

TEST_F(BufferUploaderGpuTest, StagedCopiedAndReadBackBytesAreTheSourceBytes) {
    BufferPair pair;
    BufferUploader uploader(device.get());
    std::vector<uint32_t> source = pattern(1000, 7);
    BufferUploader::Upload job;
    job.data = source.data();
    job.begin = 0;
    job.end = source.size();
    job.stride = sizeof(uint32_t);
    job.bufferFlags = rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED;
    job.formats = {rhi::RenderFormat::R32_UINT};
    job.bufferPair = &pair;

    // One frame's worth: upload, then copy the whole GPU buffer out for the host to read.
    std::unique_ptr<rhi::RenderBuffer> readback;
    auto uploadAndRead = [&](const BufferUploader::Upload& upload, uint64_t count) {
        uploader.submit(worker.get(), {upload});
        readback = readbackBuffer(count * sizeof(uint32_t));
        run([&](rhi::RenderCommandList& list) {
            uploader.commandListBeforeBarriers(worker.get());
            uploader.commandListCopyResources(worker.get());
            uploader.commandListAfterBarriers(worker.get());
            list.copyBufferRegion({readback.get(), 0}, {pair.gpuBuffer.get(), 0}, count * sizeof(uint32_t));
            const rhi::RenderBufferBarrier toHost{readback.get(), rhi::RenderBufferAccess::READ};
            list.barriers(rhi::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
            // The staged bytes must be in place before the list is submitted.
            uploader.wait();
        });
    };

    uploadAndRead(job, source.size());
    EXPECT_EQ(pair.allocatedSize, 6144u);
    EXPECT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(readBack<uint32_t>(*pair.uploadBuffers[0], source.size()), source);
    EXPECT_EQ(readBack<uint32_t>(*readback, source.size()), source);

    // Only [100, 200) changes and only it travels: the rest of the GPU buffer keeps the first upload.
    const rhi::RenderBuffer* firstBuffer = pair.gpuBuffer.get();
    for (size_t i = 100; i < 200; i++) {
        source[i] = ~source[i];
    }
    job.begin = 100;
    job.end = 200;
    uploadAndRead(job, source.size());
    EXPECT_EQ(pair.gpuBuffer.get(), firstBuffer);
    EXPECT_EQ(readBack<uint32_t>(*pair.uploadBuffers[0], 100, 100), std::vector<uint32_t>(&source[100], &source[200]));
    EXPECT_EQ(readBack<uint32_t>(*readback, source.size()), source);

    // Growing replaces the buffer, which holds nothing: the whole array goes again although the
    // job asks for its last 500 elements only.
    source = pattern(2000, 99);
    job.data = source.data();
    job.begin = 1500;
    job.end = 2000;
    uploadAndRead(job, source.size());
    EXPECT_EQ(pair.allocatedSize, 12032u);
    EXPECT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(readBack<uint32_t>(*pair.uploadBuffers[0], source.size()), source);
    EXPECT_EQ(readBack<uint32_t>(*readback, source.size()), source);
}

TEST_F(BufferUploaderGpuTest, TwoWorkersStageIntoTheirOwnSlotsOfOnePair) {
    // Two workers of one queue upload different halves of one array into one pair, each through
    // its own uploader; the GPU buffer ends up with both halves.
    RE64::RenderWorker second(device.get(), "Frame Test Second", rhi::RenderCommandListType::DIRECT, worker.get());
    BufferPair pair;
    BufferUploader firstUploader(device.get());
    BufferUploader secondUploader(device.get());
    const std::vector<uint32_t> source = pattern(512, 3);
    BufferUploader::Upload job;
    job.data = source.data();
    job.stride = sizeof(uint32_t);
    job.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    job.bufferPair = &pair;

    job.begin = 0;
    job.end = 512;
    firstUploader.submit(worker.get(), {job});
    run([&](rhi::RenderCommandList&) {
        firstUploader.commandListBeforeBarriers(worker.get());
        firstUploader.commandListCopyResources(worker.get());
        firstUploader.commandListAfterBarriers(worker.get());
        firstUploader.wait();
    });

    std::vector<uint32_t> changed = source;
    for (size_t i = 256; i < 512; i++) {
        changed[i] = uint32_t(i);
    }
    job.data = changed.data();
    job.begin = 256;
    secondUploader.submit(&second, {job});
    auto readback = readbackBuffer(512 * sizeof(uint32_t));
    second.commandList->begin();
    secondUploader.commandListBeforeBarriers(&second);
    secondUploader.commandListCopyResources(&second);
    secondUploader.commandListAfterBarriers(&second);
    second.commandList->copyBufferRegion({readback.get(), 0}, {pair.gpuBuffer.get(), 0}, 512 * sizeof(uint32_t));
    const rhi::RenderBufferBarrier toHost{readback.get(), rhi::RenderBufferAccess::READ};
    second.commandList->barriers(rhi::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    second.commandList->end();
    secondUploader.wait();
    second.execute();
    second.wait();

    EXPECT_EQ(pair.uploadWorkers[0], worker.get());
    EXPECT_EQ(pair.uploadWorkers[1], &second);
    EXPECT_EQ(readBack<uint32_t>(*pair.uploadBuffers[0], 512), source);
    EXPECT_EQ(readBack<uint32_t>(*pair.uploadBuffers[1], 256, 256),
              std::vector<uint32_t>(&changed[256], &changed[512]));
    EXPECT_EQ(readBack<uint32_t>(*readback, 512), changed);
}

} // namespace

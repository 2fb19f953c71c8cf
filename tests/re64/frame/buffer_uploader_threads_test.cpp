// Several workers, each on a thread of its own with its own uploader, fill disjoint ranges of one
// shared pair while their copy threads run, and grow pairs of their own meanwhile (which waits for
// the other workers' submissions). On the recording driver, whose queues carry out the copies on
// the CPU; the ThreadSanitizer build runs it too.
#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using RE64::BufferPair;
using RE64::BufferUploader;

std::vector<uint32_t> gpuWords(const BufferPair& pair, size_t count) {
    const auto& bytes = static_cast<const rhi::RecordingBuffer&>(*pair.gpuBuffer).bytes;
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), bytes.data(), count * sizeof(uint32_t));
    return words;
}

TEST(BufferUploaderThreads, WorkersFillOneSharedPairWhileCopyThreadsRun) {
    constexpr uint32_t Threads = 4;
    constexpr uint32_t Rounds = 40;
    constexpr uint32_t Slice = 256;
    rhi::RecordingDevice device;
    RE64::RenderWorker root(&device, "Threads Root", rhi::RenderCommandListType::DIRECT);
    std::vector<std::unique_ptr<RE64::RenderWorker>> workers;
    for (uint32_t t = 0; t < Threads; t++) {
        workers.push_back(std::make_unique<RE64::RenderWorker>(&device, "Threads Worker " + std::to_string(t),
                                                               rhi::RenderCommandListType::DIRECT, &root));
    }

    // The shared pair is sized up front; each thread writes only its own slice of the source.
    BufferPair shared;
    std::vector<uint32_t> sharedSource(Threads * Slice, 0);
    {
        BufferUploader uploader(&device);
        BufferUploader::Upload upload;
        upload.data = sharedSource.data();
        upload.end = sharedSource.size();
        upload.stride = sizeof(uint32_t);
        upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
        upload.bufferPair = &shared;
        uploader.submit(&root, {upload});
        uploader.wait();
    }

    std::vector<BufferPair> own(Threads);
    std::vector<std::vector<uint32_t>> ownSources(Threads);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < Threads; t++) {
        threads.emplace_back([&, t] {
            RE64::RenderWorker* worker = workers[t].get();
            BufferUploader uploader(&device);
            std::vector<uint32_t>& ownSource = ownSources[t];
            for (uint32_t round = 1; round <= Rounds; round++) {
                for (uint32_t i = t * Slice; i < (t + 1) * Slice; i++) {
                    sharedSource[i] = (t << 24) | (round << 12) | (i & 0xFFF);
                }
                // The own array grows every round by a little, so the pair grows now and then.
                const size_t begin = ownSource.size();
                ownSource.resize(begin + 24, 0);
                for (size_t i = begin; i < ownSource.size(); i++) {
                    ownSource[i] = uint32_t(i) * 31 + t;
                }
                BufferUploader::Upload sharedUpload;
                sharedUpload.data = sharedSource.data();
                sharedUpload.begin = t * Slice;
                sharedUpload.end = (t + 1) * Slice;
                sharedUpload.stride = sizeof(uint32_t);
                sharedUpload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
                sharedUpload.bufferPair = &shared;
                BufferUploader::Upload ownUpload = sharedUpload;
                ownUpload.data = ownSource.data();
                ownUpload.begin = begin;
                ownUpload.end = ownSource.size();
                ownUpload.bufferPair = &own[t];

                uploader.submit(worker, {sharedUpload, ownUpload});
                worker->commandList->begin();
                uploader.commandListBeforeBarriers(worker);
                uploader.commandListCopyResources(worker);
                uploader.commandListAfterBarriers(worker);
                worker->commandList->end();
                uploader.wait();
                worker->execute();
                worker->wait();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(gpuWords(shared, sharedSource.size()), sharedSource);
    // Slot 0 is the root's, from sizing; the workers took the next four, one each, in whatever order.
    std::set<const RE64::RenderWorker*> owners(std::begin(shared.uploadWorkers) + 1,
                                               std::begin(shared.uploadWorkers) + 1 + Threads);
    std::set<const RE64::RenderWorker*> expectedOwners;
    for (const auto& worker : workers) {
        expectedOwners.insert(worker.get());
    }
    EXPECT_EQ(shared.uploadWorkers[0], &root);
    EXPECT_EQ(owners, expectedOwners);
    for (uint32_t t = 0; t < Threads; t++) {
        SCOPED_TRACE(testing::Message() << "thread " << t);
        EXPECT_EQ(gpuWords(own[t], ownSources[t].size()), ownSources[t]);
    }
}

} // namespace

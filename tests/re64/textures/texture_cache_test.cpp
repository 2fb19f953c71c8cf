// The texture cache's upload thread on the recording driver: what a batch records and submits (the
// copies, the decode dispatches, the dependency slots on separate consumer queues), when waiters
// return, the read epoch a batch holds, recycled storage taken by re-uploads, refused batches dropped
// whole and re-announced by evict, the opacity test, and the interval instrumentation's lines.

#include "texture_cache_support.hpp"
#include "texture_reads_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using RE64::LoadTile;
using RE64::Texture;
using RE64::TextureCache;
using texture_cache_test::CacheRig;
using texture_cache_test::waitForIdle;
using texture_cache_test::waitForUploads;

constexpr uint8_t RGBA = 0, IA = 3, I = 4;
constexpr uint8_t Siz4 = 0, Siz8 = 1, Siz16 = 2, Siz32 = 3;

LoadTile tileOf(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem = 0) {
    LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.tmem = tmem;
    return tile;
}

std::vector<uint8_t> patternTMEM(uint8_t seed) {
    std::vector<uint8_t> bytes(TextureCache::TMEMBytes);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(i * 7 + seed);
    }
    return bytes;
}

// One upload as the texture manager queues it.
struct Load {
    uint64_t hash;
    int32_t width, height;
    bool decode;
    bool empty = false;
    uint8_t seed = 1;
};

void queue(TextureCache& cache, const Load& load, uint64_t frame = 1) {
    const std::vector<uint8_t> bytes = patternTMEM(load.seed);
    cache.queueGPUUploadTMEM(load.hash, frame, load.empty ? nullptr : bytes.data(),
                             load.empty ? 0 : int32_t(bytes.size()), load.width, load.height, 0,
                             tileOf(RGBA, Siz16, 4), load.decode);
}

template <typename Command>
size_t countOf(const std::vector<rhi::RecordedCommand>& list) {
    return size_t(std::count_if(list.begin(), list.end(),
                                [](const rhi::RecordedCommand& c) { return std::holds_alternative<Command>(c); }));
}

const rhi::RecordingTexture* recorded(const rhi::RenderTexture* texture) {
    return dynamic_cast<const rhi::RecordingTexture*>(texture);
}

class TextureCacheTest : public testing::Test {
protected:
    TextureCacheTest() { RE64::PerformanceProfiler::installRecorder(&recorder); }
    ~TextureCacheTest() override {
        rig.reset();
        RE64::PerformanceProfiler::installRecorder(nullptr);
    }

    void makeRig(texture_cache_test::RecordingGPU& gpu) { rig = std::make_unique<CacheRig>(gpu); }
    TextureCache& cache() { return *rig->cache; }
    rhi::RecordingDevice& device() { return rig->gpu.recording(); }
    // Submissions made since `first` (the device is shared by the program's tests) that `pick`
    // picks out.
    template <typename Pick>
    std::vector<rhi::RecordedSubmission> submissionsSince(size_t first, Pick pick) {
        std::vector<rhi::RecordedSubmission> all = device().submissions();
        std::vector<rhi::RecordedSubmission> picked;
        for (size_t i = first; i < all.size(); i++) {
            if (pick(all[i])) {
                picked.push_back(all[i]);
            }
        }
        return picked;
    }
    std::vector<rhi::RecordedSubmission> submissionsOn(const RE64::RenderWorker& worker, size_t first) {
        return submissionsSince(first, [&](const rhi::RecordedSubmission& s) { return s.queue == worker.commandQueue; });
    }
    static bool holds(const std::vector<const rhi::RenderCommandSemaphore*>& list,
                      const rhi::RenderCommandSemaphore* semaphore) {
        return std::find(list.begin(), list.end(), semaphore) != list.end();
    }
    // The copy worker's submissions, and the direct queue's split into decode and recycle work.
    std::vector<rhi::RecordedSubmission> copySubmissions(size_t first) {
        return submissionsOn(rig->workers.copy, first);
    }
    std::vector<rhi::RecordedSubmission> decodeSubmissions(size_t first) {
        return submissionsSince(first, [&](const rhi::RecordedSubmission& s) {
            return s.queue == rig->workers.direct.commandQueue &&
                   holds(s.waitSemaphores, cache().uploadSynchronizationState().copySemaphore);
        });
    }
    std::vector<rhi::RecordedSubmission> recycleSubmissions(size_t first) {
        return submissionsSince(first, [&](const rhi::RecordedSubmission& s) {
            return holds(s.signalSemaphores, cache().uploadSynchronizationState().recycleSemaphore);
        });
    }
    size_t submissionCount() { return device().submissions().size(); }
    // Queues `loads` while the upload thread waits in the retirement of a pause batch, so that its
    // next intake takes them as one batch; `meanwhile` runs before they are queued. Returns the
    // submission count from before that batch.
    template <typename Meanwhile>
    size_t queueAsOneBatch(const std::vector<Load>& loads, uint64_t frame, Meanwhile meanwhile) {
        device().holdFences();
        queue(cache(), {PauseHash + pauses++, 4, 4, false}, frame);
        waitForUploads(cache());
        device().waitForFenceWaiters(1);
        meanwhile();
        const size_t before = submissionCount();
        for (const Load& load : loads) {
            queue(cache(), load, frame);
        }
        device().releaseFences();
        waitForUploads(cache());
        waitForIdle(cache());
        return before;
    }
    size_t queueAsOneBatch(const std::vector<Load>& loads, uint64_t frame = 1) {
        return queueAsOneBatch(loads, frame, [] {});
    }
    const Texture* published(uint64_t hash) {
        const auto slot = cache().findTextureSlot(hash);
        return slot ? slot->texture : nullptr;
    }
    TextureCache::TextureLifetimeState lifetime() { return cache().textureLifetimeState(); }

    static constexpr uint64_t PauseHash = 0xFA05E00000000000ull;
    RecorderDouble recorder{1, true};
    std::unique_ptr<CacheRig> rig;
    uint64_t pauses = 0;
};

TEST_F(TextureCacheTest, UploadsQueuedFromAnotherThreadArePublishedWhenTheWaitReturns) {
    makeRig(texture_cache_test::sharedQueueGPU());
    const std::vector<Load> loads = {{11, 8, 4, false}, {12, 16, 8, true, false, 5}, {13, 4, 4, false, true}};
    size_t before = 0;
    std::thread graphics([&] { before = queueAsOneBatch(loads, 7); });
    graphics.join();
    for (const Load& load : loads) {
        SCOPED_TRACE(load.hash);
        const Texture* texture = published(load.hash);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->creationFrame, 7u);
        EXPECT_EQ(texture->width, uint32_t(load.width));
        EXPECT_EQ(texture->height, uint32_t(load.height));
        EXPECT_EQ(texture->decodeTMEM, load.decode);
        EXPECT_EQ(texture->bytesTMEM, load.empty ? std::vector<uint8_t>() : patternTMEM(load.seed));
        EXPECT_EQ(texture->format, load.decode ? rhi::RenderFormat::R8G8B8A8_UNORM : rhi::RenderFormat::R8_UINT);
        const uint64_t bytes = load.empty ? 0 : TextureCache::TMEMBytes;
        EXPECT_EQ(texture->memorySize, bytes + (load.decode ? uint64_t(load.width) * load.height * 4 : 0));
        EXPECT_EQ(texture->retiredEpoch, Texture::NotRetired);
        // Every TMEM texture holds the whole of TMEM, the empty one too.
        ASSERT_NE(texture->tmem, nullptr);
        EXPECT_EQ(recorded(texture->tmem.get())->desc.width, TextureCache::TMEMBytes);
        EXPECT_EQ(recorded(texture->tmem.get())->desc.format, rhi::RenderFormat::R8_UINT);
        EXPECT_EQ(recorded(texture->tmem.get())->layout.load(), rhi::RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(texture->texture != nullptr, load.decode);
        if (load.decode) {
            EXPECT_EQ(recorded(texture->texture.get())->desc.width, uint32_t(load.width));
            EXPECT_EQ(recorded(texture->texture.get())->layout.load(), rhi::RenderTextureLayout::SHADER_READ);
        }
    }
    // One batch: one copy per upload (the empty one's from a buffer of zeros), then one dispatch.
    const auto copies = copySubmissions(before);
    ASSERT_EQ(copies.size(), 1u);
    const auto& copyList = copies[0].commandLists.at(0);
    ASSERT_EQ(countOf<rhi::RecordedCopyTextureRegion>(copyList), 3u);
    for (const rhi::RecordedCommand& command : copyList) {
        if (const auto* copy = std::get_if<rhi::RecordedCopyTextureRegion>(&command)) {
            const Texture* target = nullptr;
            for (const Load& load : loads) {
                if (published(load.hash)->tmem.get() == copy->dstLocation.texture) {
                    target = published(load.hash);
                }
            }
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(copy->srcLocation.placedFootprint.width, TextureCache::TMEMBytes);
            const auto* source = dynamic_cast<const rhi::RecordingBuffer*>(copy->srcLocation.buffer);
            const std::vector<uint8_t> expected =
                target->bytesTMEM.empty() ? std::vector<uint8_t>(TextureCache::TMEMBytes, 0) : target->bytesTMEM;
            EXPECT_EQ(source->bytes, expected);
        }
    }
    const auto direct = decodeSubmissions(before);
    ASSERT_EQ(direct.size(), 1u);
    const auto& decodeList = direct[0].commandLists.at(0);
    EXPECT_EQ(countOf<rhi::RecordedSetPipeline>(decodeList), 1u);
    ASSERT_EQ(countOf<rhi::RecordedDispatch>(decodeList), 1u);
    for (const rhi::RecordedCommand& command : decodeList) {
        if (const auto* dispatch = std::get_if<rhi::RecordedDispatch>(&command)) {
            EXPECT_EQ(*dispatch, (rhi::RecordedDispatch{2, 1, 1}));
        }
    }
    // The copies signal what the decode waits for.
    ASSERT_EQ(copies[0].signalSemaphores.size(), 1u);
    ASSERT_EQ(direct[0].waitSemaphores.size(), 1u);
    EXPECT_EQ(direct[0].waitSemaphores[0], copies[0].signalSemaphores[0]);
    EXPECT_EQ(direct[0].waitStages[0], rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE);
}

TEST_F(TextureCacheTest, UploadsQueuedDuringAPassGoToTheNextAndTheBatchHoldsAReadEpochUntilItRetires) {
    makeRig(texture_cache_test::sharedQueueGPU());
    // A texture the game stopped using, evicted while the batch waits for the GPU.
    rhi::RecordingDevice other;
    Texture* stale = texture_reads_test::publish(cache(), 99, 1,
                                                 texture_reads_test::nativeTexture(other, 4, 4, false));
    const size_t before = submissionCount();
    device().holdFences();
    queue(cache(), {1, 8, 8, false}, 1'000'000);
    waitForUploads(cache());
    EXPECT_NE(published(1), nullptr);
    device().waitForFenceWaiters(1); // the batch waits in its retirement
    EXPECT_EQ(lifetime().openReadEpochs.size(), 1u);
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(cache().evict(1'000'000, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{99}));
    EXPECT_EQ(lifetime().retiredTextures, (std::vector<Texture*>{stale})) << "outlives the batch's read";
    queue(cache(), {2, 8, 8, false});
    queue(cache(), {3, 8, 8, true});
    auto waiter = std::async(std::launch::async, [&] { cache().waitForGPUUploads(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    device().releaseFences();
    dwg::test::wait_for_future(waiter, "the second batch's publish");
    EXPECT_NE(published(2), nullptr);
    EXPECT_NE(published(3), nullptr);
    waitForIdle(cache());
    const auto copies = copySubmissions(before);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(countOf<rhi::RecordedCopyTextureRegion>(copies[1].commandLists.at(0)), 2u) << "both in one batch";
    const TextureCache::TextureLifetimeState after = lifetime();
    EXPECT_TRUE(after.openReadEpochs.empty());
    EXPECT_TRUE(after.retiredTextures.empty()) << "collected once the batch's read closed";
}

TEST_F(TextureCacheTest, ARawOnlyBatchDispatchesNothingAndStillSignalsItsDependencySlot) {
    makeRig(texture_cache_test::separateQueueGPU());
    const size_t before = submissionCount();
    queue(cache(), {1, 8, 8, false});
    waitForIdle(cache());
    const auto direct = decodeSubmissions(before);
    ASSERT_EQ(direct.size(), 1u);
    const auto& list = direct[0].commandLists.at(0);
    EXPECT_EQ(countOf<rhi::RecordedSetPipeline>(list), 0u);
    EXPECT_EQ(countOf<rhi::RecordedSetPipelineLayout>(list), 0u);
    EXPECT_EQ(countOf<rhi::RecordedDispatch>(list), 0u);
    const TextureCache::DependencySlotState slot = cache().uploadSynchronizationState().slots[0];
    ASSERT_NE(slot.workloadSemaphore, nullptr);
    ASSERT_NE(slot.framebufferSemaphore, nullptr);
    EXPECT_EQ(direct[0].signalSemaphores,
              (std::vector<const rhi::RenderCommandSemaphore*>{slot.workloadSemaphore, slot.framebufferSemaphore}));
    // An empty submission on each consumer queue waits for its signal, at every stage.
    const rhi::RenderCommandSemaphore* semaphores[] = {slot.workloadSemaphore, slot.framebufferSemaphore};
    const RE64::RenderWorker* consumers[] = {&rig->workers.workload, &rig->workers.framebuffer};
    for (int i = 0; i < 2; i++) {
        const auto waits = submissionsOn(*consumers[i], before);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].waitSemaphores, (std::vector<const rhi::RenderCommandSemaphore*>{semaphores[i]}));
        EXPECT_EQ(waits[0].waitStages[0], rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE |
                                              rhi::RenderBarrierStage::COPY);
        EXPECT_EQ(countOf<rhi::RecordedDispatch>(waits[0].commandLists.at(0)), 0u);
    }
    EXPECT_TRUE(slot.pending);
}

TEST_F(TextureCacheTest, TheNinthBatchOnSeparateQueuesFirstWaitsForSlotZerosWorkers) {
    makeRig(texture_cache_test::separateQueueGPU());
    for (uint64_t batch = 1; batch <= 8; batch++) {
        queue(cache(), {batch, 4, 4, false});
        waitForIdle(cache());
    }
    for (const auto& slot : cache().uploadSynchronizationState().slots) {
        EXPECT_TRUE(slot.pending);
    }
    const size_t before = device().submissions().size();
    device().holdFences();
    queue(cache(), {9, 4, 4, false});
    device().waitForFenceWaiters(1);
    // Waiting on slot 0: the copies went out, the decode submission has not.
    EXPECT_EQ(copySubmissions(before).size(), 1u);
    EXPECT_EQ(decodeSubmissions(before).size(), 0u);
    device().releaseFences();
    waitForIdle(cache());
    EXPECT_EQ(decodeSubmissions(before).size(), 1u);
    EXPECT_EQ(cache().uploadSynchronizationState().nextSlot, 1u);
    bool reuseWaitOnSlot0 = false;
    for (const std::string& line : recorder.lines()) {
        // Batch 9, one upload, slot 0.
        reuseWaitOnSlot0 |= line.find("Texture.DependencyReuseWait") != std::string::npos &&
                            line.size() >= 6 && line.compare(line.size() - 6, 6, " 9 1 0") == 0;
    }
    EXPECT_TRUE(reuseWaitOnSlot0) << "the ninth batch's reuse wait names slot 0";
}

TEST_F(TextureCacheTest, OnOneSharedQueueNoSlotHasWorkersAndBatchesSubmitOnlyTheirOwnWork) {
    makeRig(texture_cache_test::sharedQueueGPU());
    for (const auto& slot : cache().uploadSynchronizationState().slots) {
        EXPECT_FALSE(slot.hasWorkloadWorker);
        EXPECT_FALSE(slot.hasFramebufferWorker);
        EXPECT_EQ(slot.workloadSemaphore, nullptr);
        EXPECT_EQ(slot.framebufferSemaphore, nullptr);
    }
    const size_t before = submissionCount();
    for (uint64_t batch = 1; batch <= 9; batch++) {
        queue(cache(), {batch, 4, 4, true});
        waitForIdle(cache());
    }
    EXPECT_EQ(submissionCount() - before, 18u) << "a copy and a decode per batch";
    for (const auto& slot : cache().uploadSynchronizationState().slots) {
        EXPECT_FALSE(slot.pending);
    }
}

TEST_F(TextureCacheTest, AfterWarmUpReuploadsOfEvictedShapesTakeRecycledStorage) {
    makeRig(texture_cache_test::sharedQueueGPU());
    const std::vector<Load> shapes = {{1, 8, 8, false}, {2, 16, 16, true}, {3, 32, 8, true}, {4, 4, 4, false, true}};
    for (const Load& load : shapes) {
        queue(cache(), load, 1);
    }
    waitForIdle(cache());
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(cache().evict(1'000'000, evicted));
    EXPECT_EQ(evicted.size(), shapes.size());
    std::vector<Load> again = shapes;
    for (Load& load : again) {
        load.hash += 100;
        load.seed = 9;
    }
    uint32_t texturesMade = 0;
    uint64_t reusedBefore = 0;
    // The pause batch (of a shape not recycled) runs first, fresh frames keep its texture.
    const size_t before = queueAsOneBatch(again, 1'000'000, [&] {
        texturesMade = device().creationCount(rhi::RecordingObjectKind::Texture);
        reusedBefore = lifetime().reusedNativeTextures;
    });
    EXPECT_EQ(device().creationCount(rhi::RecordingObjectKind::Texture), texturesMade) << "no new GPU texture";
    EXPECT_EQ(lifetime().reusedNativeTextures - reusedBefore, shapes.size());
    for (const Load& load : shapes) {
        const Texture* texture = published(load.hash + 100);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->bytesTMEM, load.empty ? std::vector<uint8_t>() : patternTMEM(9));
    }
    // The recycled TMEM textures move to the general layout on the recycle queue, before the copies.
    const auto recycle = recycleSubmissions(before);
    ASSERT_EQ(recycle.size(), 1u);
    EXPECT_EQ(countOf<rhi::RecordedBarriers>(recycle[0].commandLists.at(0)), 1u);
    const auto copies = copySubmissions(before);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].waitSemaphores, recycle[0].signalSemaphores);
    EXPECT_EQ(copies[0].waitStages, (std::vector<rhi::RenderBarrierStages>{rhi::RenderBarrierStage::COPY}));
}

// Scripted refusals of the rhi in the middle of a batch.
TEST_F(TextureCacheTest, ARefusedBatchIsDroppedWholeAndItsHashesComeBackFromEvict) {
    struct Fault {
        const char* name;
        void (*script)(rhi::RecordingDevice&);
    };
    const Fault faults[] = {
        {"the second TMEM texture", [](rhi::RecordingDevice& d) {
             d.failCreation(rhi::RecordingObjectKind::Texture, d.creationCount(rhi::RecordingObjectKind::Texture) + 2);
         }},
        {"a decoded texture", [](rhi::RecordingDevice& d) {
             d.failCreation(rhi::RecordingObjectKind::Texture, d.creationCount(rhi::RecordingObjectKind::Texture) + 4);
         }},
        {"an upload buffer's mapping", [](rhi::RecordingDevice& d) { d.failMap(d.mapCount() + 2); }},
        {"a decode descriptor set", [](rhi::RecordingDevice& d) {
             d.failCreation(rhi::RecordingObjectKind::DescriptorSet,
                            d.creationCount(rhi::RecordingObjectKind::DescriptorSet) + 1);
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        makeRig(texture_cache_test::sharedQueueGPU());
        testing::internal::CaptureStderr();
        queueAsOneBatch({{1, 8, 8, true}, {2, 8, 8, false}, {3, 8, 8, true}}, 1, [&] { fault.script(device()); });
        const std::string printed = testing::internal::GetCapturedStderr();
        // The rhi prints its refusal; the cache adds one line with the rhi's reason.
        const std::string reason = printed.substr(0, printed.find('\n'));
        EXPECT_NE(reason.find("failed (VkResult"), std::string::npos) << printed;
        EXPECT_EQ(printed, reason + "\nTexture upload batch of 3 dropped: " + reason + "\n");
        for (uint64_t hash : {1, 2, 3}) {
            EXPECT_EQ(published(hash), nullptr);
        }
        std::vector<uint64_t> again;
        EXPECT_TRUE(cache().evict(1, again));
        EXPECT_EQ(again, (std::vector<uint64_t>{1, 2, 3}));
        EXPECT_FALSE(cache().evict(1, again));
        EXPECT_TRUE(again.empty()) << "handed out once";
        EXPECT_TRUE(lifetime().openReadEpochs.empty());
        // The thread lives on: the texture manager's re-uploads are published.
        queue(cache(), {1, 8, 8, true});
        waitForUploads(cache());
        EXPECT_NE(published(1), nullptr);
        rig.reset();
    }
}

// A batch refused after it took recycled storage submits nothing: no recycle work is left signalling
// a semaphore that no copy waits for.
TEST_F(TextureCacheTest, ABatchRefusedAfterTakingRecycledStorageSubmitsNothing) {
    makeRig(texture_cache_test::sharedQueueGPU());
    queue(cache(), {1, 8, 8, true});
    waitForIdle(cache());
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(cache().evict(1'000'000, evicted));
    size_t afterPause = 0;
    testing::internal::CaptureStderr();
    // The first takes the recycled texture; the second's decoded texture (its second creation) fails.
    queueAsOneBatch({{2, 8, 8, true}, {3, 16, 16, true}}, 1'000'000, [&] {
        rhi::RecordingDevice& d = device();
        d.failCreation(rhi::RecordingObjectKind::Texture, d.creationCount(rhi::RecordingObjectKind::Texture) + 2);
        afterPause = submissionCount();
    });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Texture upload batch of 2 dropped: "), std::string::npos) << printed;
    EXPECT_EQ(submissionCount(), afterPause) << "nothing of the refused batch reached a queue";
    EXPECT_EQ(lifetime().reusedNativeTextures, 1u);
    EXPECT_TRUE(cache().evict(1'000'000, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{2, 3}));
    const size_t before = submissionCount();
    queue(cache(), {2, 8, 8, true});
    waitForIdle(cache());
    EXPECT_NE(published(2), nullptr);
    EXPECT_TRUE(recycleSubmissions(before).empty());
    EXPECT_EQ(copySubmissions(before).at(0).waitSemaphores.size(), 0u);
}

TEST_F(TextureCacheTest, AHashQueuedTwiceKeepsItsFirstTexture) {
    makeRig(texture_cache_test::sharedQueueGPU());
    queueAsOneBatch({{5, 8, 8, false, false, 1}, {5, 8, 8, false, false, 2}});
    ASSERT_NE(published(5), nullptr);
    EXPECT_EQ(published(5)->bytesTMEM, patternTMEM(1));
    const TextureCache::TextureLifetimeState state = lifetime();
    EXPECT_TRUE(state.retiredTextures.empty());
    EXPECT_EQ(std::count_if(state.recycledTextures.begin(), state.recycledTextures.end(),
                            [](const Texture* slot) { return slot != nullptr; }),
              1)
        << "the second one was retired with the batch";
}

TEST_F(TextureCacheTest, TheQueueRefusesUploadsItCannotMakeATextureOf) {
    makeRig(texture_cache_test::sharedQueueGPU());
    const std::vector<uint8_t> bytes(100, 0);
    EXPECT_THROW(cache().queueGPUUploadTMEM(1, 1, bytes.data(), 100, 4, 4, 0, {}, false), std::invalid_argument);
    EXPECT_THROW(cache().queueGPUUploadTMEM(1, 1, nullptr, 0, 0, 4, 0, {}, true), std::invalid_argument);
    EXPECT_THROW(cache().queueGPUUploadTMEM(1, 1, nullptr, 0, -1, 4, 0, {}, false), std::invalid_argument);
    // In one intake: a refused upload keeps the valid ones before it out of the queue too.
    std::vector<RE64::TextureUpload> intake(2);
    intake[0].width = intake[0].height = 4;
    intake[1].width = 4;
    intake[1].height = 4;
    intake[1].bytesTMEM.assign(100, 0);
    EXPECT_THROW(cache().queueGPUUploads(intake), std::invalid_argument);
    EXPECT_EQ(cache().uploadQueueState().uploads, 0u);
}

TEST(TextureCacheConstruction, RefusesMissingWorkersAndALibraryWithoutTheDecodePass) {
    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers w(gpu.device.get());
    EXPECT_THROW(TextureCache(nullptr, &w.copy, &w.workload, &w.framebuffer, 1, &gpu.library), std::invalid_argument);
    EXPECT_THROW(TextureCache(&w.direct, &w.copy, &w.workload, nullptr, 1, &gpu.library), std::invalid_argument);
    EXPECT_THROW(TextureCache(&w.direct, &w.copy, &w.workload, &w.framebuffer, 1, nullptr), std::invalid_argument);
    RE64::ShaderLibrary unbuilt(false, false);
    EXPECT_THROW(TextureCache(&w.direct, &w.copy, &w.workload, &w.framebuffer, 1, &unbuilt), std::runtime_error);
}

TEST_F(TextureCacheTest, InstrumentationOffPrintsNoProfileLines) {
    makeRig(texture_cache_test::sharedQueueGPU());
    recorder.setIntervalInstrumentation(false);
    testing::internal::CaptureStderr();
    device().holdFences();
    queue(cache(), {1, 8, 8, true});
    waitForUploads(cache());
    device().waitForFenceWaiters(1);
    // Slow enough for both lines had the instrumentation been on.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    device().releaseFences();
    waitForIdle(cache());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TextureCacheTest, InstrumentationOnPrintsTheSlowBatchAndTheSlowWait) {
    makeRig(texture_cache_test::sharedQueueGPU());
    recorder.setIntervalInstrumentation(true);
    testing::internal::CaptureStderr();
    device().holdFences();
    // The retirement of the first batch outlasts 1 ms; the wait for the second spans it.
    queue(cache(), {1, 8, 8, true});
    waitForUploads(cache());
    device().waitForFenceWaiters(1);
    queue(cache(), {2, 8, 8, true});
    std::atomic<pid_t> waiterId{0};
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        waiterId = dwg::test::current_thread_id();
        cache().waitForGPUUploads();
        waited = true;
    });
    dwg::test::wait_until([&] { return waiterId.load() != 0; }, "the waiting thread to start");
    dwg::test::wait_until_blocked(waiterId.load(), [&] { return waited.load(); }, "the wait for the second batch");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    device().releaseFences();
    dwg::test::wait_until([&] { return waited.load(); }, "the second batch's publish");
    waiter.join();
    waitForIdle(cache());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("RE64_PROFILE texture_batch_stage uploads=1 prepublish_ms="), std::string::npos) << printed;
    EXPECT_NE(printed.find(" retire_ms="), std::string::npos) << printed;
    EXPECT_NE(printed.find("RE64_PROFILE texture_upload_wait_ms="), std::string::npos) << printed;
    EXPECT_NE(printed.find(" uploads_before=1 resolved_before=0 stream_results_before=0 upload_active_before=1\n"),
              std::string::npos)
        << printed;
}

TEST_F(TextureCacheTest, TheUploadThreadIsNamedAndEveryStageReportsToTheProfiler) {
    makeRig(texture_cache_test::sharedQueueGPU());
    queue(cache(), {1, 8, 8, true});
    waitForIdle(cache());
    const std::vector<std::string> lines = recorder.lines();
    const char* expected[] = {"thread name RE64 Texture",          "Texture.BatchUploadWork",  "Texture.BatchDecodeWork",
                              "Texture.BatchReplacementWork", "Texture.CopyRecord",       "Texture.ReplacementResolve",
                              "Texture.CopySubmit",           "Texture.DirectRecord",     "Texture.DependencyReuseWait",
                              "Texture.BatchNativeSequence",  "Texture.DirectSubmit",     "Texture.DependencySubmit",
                              "Texture.Publish",              "Texture.Retire",           "Texture.Batch "};
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(name) != std::string::npos; }));
    }
}

TEST(TextureCacheStreamStatistics, AverageOfTheLoadsSinceTheLastReset) {
    texture_cache_test::CacheRig rig(texture_cache_test::sharedQueueGPU());
    TextureCache& cache = *rig.cache;
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 0u);
    cache.addStreamLoadTime(100);
    cache.addStreamLoadTime(301);
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 200u);
    cache.resetStreamPerformanceCounters();
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 0u);
    cache.addStreamLoadTime(0);
    EXPECT_EQ(cache.getAverageStreamLoadTime(), 0u) << "a total of 0 averages to 0";
}

// The opacity test over TMEM bytes laid by hand: each row one load and the one texel that decides.
TEST(TextureCacheOpacity, EveryTexelMustHaveFullAlphaByItsFormatsRule) {
    struct Row {
        const char* name;
        LoadTile tile;
        int32_t width, height;
        uint32_t tlut;
        uint8_t fill;                          // every byte of TMEM
        std::vector<std::pair<uint32_t, uint8_t>> poke; // then these bytes
        bool opaque;
    };
    const std::vector<Row> rows = {
        {"RGBA 16, 32 x 32, every alpha bit set", tileOf(RGBA, Siz16, 8), 32, 32, 0, 0x01, {}, true},
        {"RGBA 16, one texel's alpha clear (row 31, x 5: odd row swaps words)", tileOf(RGBA, Siz16, 8), 32, 32, 0,
         0x01, {{((31 * 64 + 10) ^ 4) + 1, 0x00}}, false},
        {"RGBA 16 with a TLUT mode", tileOf(RGBA, Siz16, 8), 32, 32, 0x8000, 0x01, {}, false},
        {"RGBA 16 of 128 x 128 texels", tileOf(RGBA, Siz16, 32), 128, 128, 0, 0x01, {}, false},
        {"RGBA 16 rows spanning more than TMEM", tileOf(RGBA, Siz16, 128), 32, 32, 0, 0x01, {}, false},
        {"RGBA 32, alpha 255 in the upper half", tileOf(RGBA, Siz32, 8), 16, 16, 0, 0xFF, {}, true},
        {"RGBA 32, one alpha 254", tileOf(RGBA, Siz32, 8), 16, 16, 0, 0xFF, {{2048 + 3, 0xFE}}, false},
        {"IA 16", tileOf(IA, Siz16, 8), 32, 32, 0, 0xFF, {}, true},
        {"IA 16, one alpha 0x7F", tileOf(IA, Siz16, 8), 32, 32, 0, 0xFF, {{7, 0x7F}}, false},
        {"IA 8, low nibbles set", tileOf(IA, Siz8, 4), 32, 32, 0, 0x0F, {}, true},
        {"IA 8, one low nibble 0xE", tileOf(IA, Siz8, 4), 32, 32, 0, 0x0F, {{9, 0x0E}}, false},
        {"IA 4, bit 0 of both nibbles", tileOf(IA, Siz4, 2), 32, 32, 0, 0x11, {}, true},
        {"IA 4, an odd texel's bit clear", tileOf(IA, Siz4, 2), 32, 32, 0, 0x11, {{0, 0x10}}, false},
        {"I 8, all 255", tileOf(I, Siz8, 4), 32, 32, 0, 0xFF, {}, true},
        {"I 8, one 254", tileOf(I, Siz8, 4), 32, 32, 0, 0xFF, {{31, 0xFE}}, false},
        {"I 4, all 15", tileOf(I, Siz4, 2), 32, 32, 0, 0xFF, {}, true},
        {"I 4, an even texel's nibble 14", tileOf(I, Siz4, 2), 32, 32, 0, 0xFF, {{1, 0xEF}}, false},
        {"CI 8 is not tested", tileOf(2, Siz8, 4), 32, 32, 0, 0xFF, {}, false},
        {"RGBA 8 is not tested", tileOf(RGBA, Siz8, 4), 32, 32, 0, 0xFF, {}, false},
        {"a line of 0", tileOf(RGBA, Siz16, 0), 32, 32, 0, 0x01, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> tmem(TextureCache::TMEMBytes, row.fill);
        for (const auto& [address, value] : row.poke) {
            tmem[address] = value;
        }
        EXPECT_EQ(TextureCache::isOpaqueLoad(tmem, row.width, row.height, row.tlut, row.tile), row.opaque);
    }
    EXPECT_FALSE(TextureCache::isOpaqueLoad({}, 4, 4, 0, tileOf(I, Siz8, 1))) << "an empty texture";
}

} // namespace

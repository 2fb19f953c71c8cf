// The buffer uploader on the recording driver: its sizing rule, the jobs it takes, what it stages
// and what it records into the caller's command list, how it shares a pair between workers, and
// its copy thread's life.
#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"
#include "recorder_double.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using RE64::BufferPair;
using RE64::BufferUploader;

TEST(BufferPairSize, HalfAgainTheNeedInStepsOf256Bytes) {
    struct Case {
        uint64_t required;
        uint64_t size;
    };
    // Worked by hand: 1.5 × required, rounded up to a multiple of 256, at least 256.
    const Case cases[] = {
        {0, 256},    {1, 256},    {170, 256},   {171, 256},   {172, 512},   {200, 512},
        {341, 512},  {342, 768},  {1000, 1536}, {4096, 6144}, {6144, 9216}, {1u << 20, 3u << 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "required " << c.required);
        EXPECT_EQ(BufferPair::grownSize(c.required), c.size);
        EXPECT_GE(BufferPair::grownSize(c.required), c.required + c.required / 2);
    }
}

TEST(BufferUploaderUpload, ValidNeedsDataAndARange) {
    const uint32_t word = 0;
    struct Case {
        const void* data;
        uint64_t begin;
        uint64_t end;
        bool valid;
    };
    const Case cases[] = {
        {&word, 0, 1, true}, {&word, 5, 6, true}, {&word, 3, 3, false}, {&word, 4, 3, false}, {nullptr, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " [" << c.begin << ", " << c.end << ")");
        BufferUploader::Upload upload;
        upload.data = c.data;
        upload.begin = c.begin;
        upload.end = c.end;
        EXPECT_EQ(upload.valid(), c.valid);
    }
}

using rhi::RecordingObjectKind;

// The interface's numbers, stated here on their own: access 2 write and 1 read; stage 4 copy, and
// 7 graphics, compute and copy.
constexpr uint32_t Write = 2;
constexpr uint32_t Read = 1;
constexpr rhi::RenderBarrierStages CopyStage = 4;
constexpr rhi::RenderBarrierStages AllStages = 7;

std::vector<uint8_t> bytesOf(const rhi::RenderBuffer* buffer) {
    return static_cast<const rhi::RecordingBuffer*>(buffer)->bytes;
}

template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values, size_t first, size_t end) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(bytes + first * sizeof(T), bytes + end * sizeof(T));
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t first, size_t end) {
    return std::vector<uint8_t>(bytes.begin() + first, bytes.begin() + end);
}

std::vector<uint32_t> pattern(size_t count, uint32_t seed) {
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; i++) {
        values[i] = uint32_t(i) * 2246822519u + seed;
    }
    return values;
}

// The buffer barriers of one barriers call, without the stages the driver tracked on its own.
struct Barriers {
    rhi::RenderBarrierStages stages;
    std::vector<std::pair<const rhi::RenderBuffer*, uint32_t>> buffers;
    bool operator==(const Barriers&) const = default;
};

// A command of the log in a form that compares whole: barriers and buffer copies in detail,
// everything else by name.
struct Logged {
    std::string name;
    Barriers barriers{};
    const rhi::RenderBuffer* dst = nullptr;
    uint64_t dstOffset = 0;
    const rhi::RenderBuffer* src = nullptr;
    uint64_t srcOffset = 0;
    uint64_t size = 0;
    bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Logged& logged) {
    out << logged.name;
    if (logged.name == "Barriers") {
        out << " stages " << logged.barriers.stages;
        for (const auto& [buffer, access] : logged.barriers.buffers) {
            out << " (" << buffer << " access " << access << ")";
        }
    } else if (logged.name == "CopyBufferRegion") {
        out << " " << logged.src << "+" << logged.srcOffset << " -> " << logged.dst << "+" << logged.dstOffset << " "
            << logged.size << " bytes";
    }
    return out;
}

Logged barriers(rhi::RenderBarrierStages stages, std::vector<std::pair<const rhi::RenderBuffer*, uint32_t>> buffers) {
    Logged logged{"Barriers"};
    logged.barriers = {stages, std::move(buffers)};
    return logged;
}

Logged copy(const rhi::RenderBuffer* dst, const rhi::RenderBuffer* src, uint64_t offset, uint64_t size) {
    return Logged{"CopyBufferRegion", {}, dst, offset, src, offset, size};
}

std::vector<Logged> logOf(const std::vector<rhi::RecordedCommand>& commands) {
    std::vector<Logged> log;
    for (const rhi::RecordedCommand& command : commands) {
        Logged logged{rhi::recordedCommandName(command)};
        if (const auto* recorded = std::get_if<rhi::RecordedBarriers>(&command)) {
            logged.barriers.stages = recorded->stages;
            for (const rhi::RecordedBufferBarrier& barrier : recorded->bufferBarriers) {
                logged.barriers.buffers.emplace_back(barrier.buffer, barrier.access);
            }
            EXPECT_TRUE(recorded->textureBarriers.empty());
        } else if (const auto* recorded = std::get_if<rhi::RecordedCopyBufferRegion>(&command)) {
            logged.dst = recorded->dstBuffer.ref;
            logged.dstOffset = recorded->dstBuffer.offset;
            logged.src = recorded->srcBuffer.ref;
            logged.srcOffset = recorded->srcBuffer.offset;
            logged.size = recorded->size;
        }
        log.push_back(logged);
    }
    return log;
}

class BufferUploaderRecordingTest : public testing::Test {
protected:
    void SetUp() override {
        worker =
            std::make_unique<RE64::RenderWorker>(&device, "Recording Graphics", rhi::RenderCommandListType::DIRECT);
    }

    void TearDown() override {
        workers.clear();
        worker.reset();
    }

    // A worker of the same logical queue as `worker`.
    RE64::RenderWorker* anotherWorker() {
        const std::string name = "Recording Child " + std::to_string(workers.size());
        workers.push_back(
            std::make_unique<RE64::RenderWorker>(&device, name, rhi::RenderCommandListType::DIRECT, worker.get()));
        return workers.back().get();
    }

    BufferUploader::Upload job(const void* data, uint64_t begin, uint64_t end, uint64_t stride, BufferPair* pair) {
        BufferUploader::Upload upload;
        upload.data = data;
        upload.begin = begin;
        upload.end = end;
        upload.stride = stride;
        upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
        upload.bufferPair = pair;
        return upload;
    }

    // The caller's order of use: submit, record the three steps, end, wait, execute and wait for
    // the GPU. Returns what the list recorded.
    std::vector<Logged> frame(BufferUploader& uploader, RE64::RenderWorker* on,
                              const std::vector<BufferUploader::Upload>& uploads) {
        uploader.submit(on, uploads);
        on->commandList->begin();
        uploader.commandListBeforeBarriers(on);
        uploader.commandListCopyResources(on);
        uploader.commandListAfterBarriers(on);
        on->commandList->end();
        const std::vector<Logged> log = logOf(static_cast<rhi::RecordingCommandList&>(*on->commandList).commands);
        uploader.wait();
        on->execute();
        on->wait();
        return log;
    }

    rhi::RecordingDevice device;
    std::unique_ptr<RE64::RenderWorker> worker;
    std::vector<std::unique_ptr<RE64::RenderWorker>> workers;
};

TEST_F(BufferUploaderRecordingTest, OneBarrierCallEachSideAndCopiesAtBeginTimesStride) {
    BufferPair first;
    BufferPair second;
    BufferUploader uploader(&device);
    std::vector<uint64_t> wide = {11, 12, 13, 14, 15, 16};
    std::vector<uint32_t> narrow = pattern(40, 5);

    // The first frame grows both pairs, so both go whole whatever begin says.
    std::vector<Logged> log =
        frame(uploader, worker.get(), {job(wide.data(), 2, 6, 8, &first), job(narrow.data(), 30, 40, 4, &second)});
    const rhi::RenderBuffer* firstGpu = first.gpuBuffer.get();
    const rhi::RenderBuffer* secondGpu = second.gpuBuffer.get();
    const rhi::RenderBuffer* firstStaging = first.uploadBuffers[0].get();
    const rhi::RenderBuffer* secondStaging = second.uploadBuffers[0].get();
    EXPECT_EQ(log, (std::vector<Logged>{
                       {"Begin"},
                       barriers(CopyStage, {{firstGpu, Write}, {secondGpu, Write}}),
                       copy(firstGpu, firstStaging, 0, 48),
                       copy(secondGpu, secondStaging, 0, 160),
                       barriers(AllStages, {{firstGpu, Read}, {secondGpu, Read}}),
                       {"End"},
                   }));
    EXPECT_EQ(slice(bytesOf(firstGpu), 0, 48), bytesOf(wide, 0, 6));
    EXPECT_EQ(slice(bytesOf(secondGpu), 0, 160), bytesOf(narrow, 0, 40));

    // Now only the changed ranges travel, at begin × stride in staging and GPU buffer alike.
    wide[3] = 99;
    narrow[35] = 0xABCDEF01u;
    log = frame(uploader, worker.get(), {job(wide.data(), 3, 4, 8, &first), job(narrow.data(), 32, 38, 4, &second)});
    EXPECT_EQ(log, (std::vector<Logged>{
                       {"Begin"},
                       barriers(CopyStage, {{firstGpu, Write}, {secondGpu, Write}}),
                       copy(firstGpu, firstStaging, 24, 8),
                       copy(secondGpu, secondStaging, 128, 24),
                       barriers(AllStages, {{firstGpu, Read}, {secondGpu, Read}}),
                       {"End"},
                   }));
    EXPECT_EQ(first.gpuBuffer.get(), firstGpu);
    EXPECT_EQ(slice(bytesOf(firstGpu), 0, 48), bytesOf(wide, 0, 6));
    EXPECT_EQ(slice(bytesOf(secondGpu), 0, 160), bytesOf(narrow, 0, 40));
}

TEST_F(BufferUploaderRecordingTest, EmptyJobsGrowTheirPairsButAreNeitherStagedCopiedNorBarriered) {
    BufferPair noData;
    BufferPair emptyRange;
    BufferUploader uploader(&device);
    const std::vector<uint32_t> words = pattern(100, 1);
    const uint32_t buffersBefore = device.creationCount(RecordingObjectKind::Buffer);

    const std::vector<Logged> log =
        frame(uploader, worker.get(), {job(nullptr, 0, 100, 4, &noData), job(words.data(), 60, 60, 4, &emptyRange)});
    EXPECT_EQ(log, (std::vector<Logged>{{"Begin"}, {"End"}}));
    EXPECT_EQ(noData.allocatedSize, 768u);
    EXPECT_EQ(emptyRange.allocatedSize, 512u);
    ASSERT_NE(noData.gpuBuffer, nullptr);
    ASSERT_NE(emptyRange.gpuBuffer, nullptr);
    // Two GPU buffers and no staging buffer: nothing claimed a slot.
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Buffer) - buffersBefore, 2u);
    for (const BufferPair* pair : {&noData, &emptyRange}) {
        EXPECT_TRUE(std::all_of(std::begin(pair->uploadWorkers), std::end(pair->uploadWorkers),
                                [](const RE64::RenderWorker* owner) { return owner == nullptr; }));
        EXPECT_TRUE(std::all_of(std::begin(pair->uploadBuffers), std::end(pair->uploadBuffers),
                                [](const auto& buffer) { return buffer == nullptr; }));
    }
}

TEST_F(BufferUploaderRecordingTest, GrowingReplacesBuffersAndViewsAndSendsTheWholeArray) {
    BufferPair pair;
    BufferUploader uploader(&device);
    std::vector<uint32_t> words = pattern(10, 2);
    BufferUploader::Upload upload = job(words.data(), 0, 10, 4, &pair);
    upload.bufferFlags = rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED;
    upload.formats = {rhi::RenderFormat::R32_UINT, rhi::RenderFormat::R16_UINT};
    frame(uploader, worker.get(), {upload});
    EXPECT_EQ(pair.allocatedSize, 256u);
    EXPECT_EQ(pair.formattedViews.size(), 2u);
    const uint32_t buffers = device.creationCount(RecordingObjectKind::Buffer);
    const uint32_t views = device.creationCount(RecordingObjectKind::BufferFormattedView);

    // 100 words need 400 bytes: everything is replaced and all of [0, 100) goes, not just [90, 100).
    words = pattern(100, 3);
    upload.data = words.data();
    upload.begin = 90;
    upload.end = 100;
    const std::vector<Logged> log = frame(uploader, worker.get(), {upload});
    EXPECT_EQ(pair.allocatedSize, 768u);
    EXPECT_EQ(static_cast<const rhi::RecordingBuffer&>(*pair.gpuBuffer).desc.size, 768u);
    EXPECT_EQ(static_cast<const rhi::RecordingBuffer&>(*pair.uploadBuffers[0]).desc.size, 768u);
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Buffer) - buffers, 2u) << "one GPU and one staging buffer";
    EXPECT_EQ(device.creationCount(RecordingObjectKind::BufferFormattedView) - views, 2u);
    ASSERT_EQ(pair.formattedViews.size(), 2u);
    const auto& firstView = static_cast<const rhi::RecordingBufferFormattedView&>(*pair.formattedViews[0]);
    const auto& secondView = static_cast<const rhi::RecordingBufferFormattedView&>(*pair.formattedViews[1]);
    EXPECT_EQ(firstView.buffer, pair.gpuBuffer.get());
    EXPECT_EQ(firstView.format, rhi::RenderFormat::R32_UINT);
    EXPECT_EQ(secondView.buffer, pair.gpuBuffer.get());
    EXPECT_EQ(secondView.format, rhi::RenderFormat::R16_UINT);
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], copy(pair.gpuBuffer.get(), pair.uploadBuffers[0].get(), 0, 400));
    EXPECT_EQ(slice(bytesOf(pair.uploadBuffers[0].get()), 0, 400), bytesOf(words, 0, 100));
    EXPECT_EQ(slice(bytesOf(pair.gpuBuffer.get()), 0, 400), bytesOf(words, 0, 100));
}

TEST_F(BufferUploaderRecordingTest, EachWorkerKeepsItsOwnSlotUntilThePairGrows) {
    BufferPair pair;
    BufferUploader uploader(&device);
    const std::vector<uint32_t> words = pattern(16, 4);
    RE64::RenderWorker* second = anotherWorker();

    frame(uploader, worker.get(), {job(words.data(), 0, 16, 4, &pair)});
    EXPECT_EQ(pair.uploadWorkers[0], worker.get());
    const rhi::RenderBuffer* firstStaging = pair.uploadBuffers[0].get();
    const std::vector<Logged> log = frame(uploader, second, {job(words.data(), 4, 8, 4, &pair)});
    EXPECT_EQ(pair.uploadWorkers[1], second);
    EXPECT_EQ(log[2], copy(pair.gpuBuffer.get(), pair.uploadBuffers[1].get(), 16, 16));
    frame(uploader, worker.get(), {job(words.data(), 8, 16, 4, &pair)});
    EXPECT_EQ(pair.uploadBuffers[0].get(), firstStaging) << "the same worker reuses its slot";
    EXPECT_EQ(pair.uploadWorkers[0], worker.get());
    EXPECT_EQ(pair.uploadWorkers[2], nullptr);

    // A growth frees every slot: the second worker now takes the first.
    const std::vector<uint32_t> more = pattern(200, 5);
    frame(uploader, second, {job(more.data(), 0, 200, 4, &pair)});
    EXPECT_EQ(pair.uploadWorkers[0], second);
    EXPECT_EQ(pair.uploadWorkers[1], nullptr);
}

TEST_F(BufferUploaderRecordingTest, ASeventeenthWorkerOnOnePairIsRefused) {
    BufferPair pair;
    BufferUploader uploader(&device);
    const std::vector<uint32_t> words = pattern(64, 6);
    std::vector<RE64::RenderWorker*> owners{worker.get()};
    for (uint32_t i = 1; i < BufferPair::SlotCount; i++) {
        owners.push_back(anotherWorker());
    }
    for (uint32_t i = 0; i < BufferPair::SlotCount; i++) {
        frame(uploader, owners[i], {job(words.data(), i * 4, i * 4 + 4, 4, &pair)});
        EXPECT_EQ(pair.uploadWorkers[i], owners[i]);
    }
    EXPECT_EQ(slice(bytesOf(pair.gpuBuffer.get()), 0, 256), bytesOf(words, 0, 64));

    RE64::RenderWorker* late = anotherWorker();
    const uint32_t buffers = device.creationCount(RecordingObjectKind::Buffer);
    try {
        uploader.submit(late, {job(words.data(), 0, 4, 4, &pair)});
        ADD_FAILURE() << "a seventeenth worker was given a slot";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Buffer pair has no free upload slot for another worker");
    }
    for (uint32_t i = 0; i < BufferPair::SlotCount; i++) {
        EXPECT_EQ(pair.uploadWorkers[i], owners[i]);
    }
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Buffer), buffers);
    // The refused batch is gone: nothing is recorded for it and waiting for it returns.
    late->commandList->begin();
    uploader.commandListBeforeBarriers(late);
    uploader.commandListCopyResources(late);
    uploader.commandListAfterBarriers(late);
    late->commandList->end();
    uploader.wait();
    EXPECT_EQ(logOf(static_cast<rhi::RecordingCommandList&>(*late->commandList).commands),
              (std::vector<Logged>{{"Begin"}, {"End"}}));
    // An owner still uploads as before.
    EXPECT_EQ(frame(uploader, owners[5], {job(words.data(), 0, 4, 4, &pair)})[2],
              copy(pair.gpuBuffer.get(), pair.uploadBuffers[5].get(), 0, 16));
}

TEST_F(BufferUploaderRecordingTest, MalformedJobsAreRefusedBeforeAnythingChanges) {
    BufferPair pair;
    BufferUploader uploader(&device);
    const uint32_t word = 7;
    struct Case {
        const char* name;
        BufferUploader::Upload upload;
        std::string text;
    };
    BufferUploader::Upload noPair = job(&word, 0, 1, 4, nullptr);
    BufferUploader::Upload noStride = job(&word, 0, 1, 0, &pair);
    BufferUploader::Upload tooLarge = job(&word, 0, uint64_t(1) << 62, 4, &pair);
    const Case cases[] = {
        {"no pair", noPair, "Buffer upload has no target pair"},
        {"stride 0", noStride, "Buffer upload has an element stride of 0"},
        {"end x stride past 64 bits", tooLarge, "Buffer upload is larger than a buffer can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good job first: it must not be prepared either.
        BufferPair other;
        try {
            uploader.submit(worker.get(), {job(&word, 0, 1, 4, &other), c.upload});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.text);
        }
        EXPECT_EQ(other.gpuBuffer, nullptr);
        EXPECT_EQ(pair.gpuBuffer, nullptr);
    }
    try {
        uploader.submit(nullptr, {});
        ADD_FAILURE() << "accepted without a worker";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Buffer upload needs a worker with a device");
    }
}

TEST_F(BufferUploaderRecordingTest, AFailedGrowthLeavesThePairEmptyAndTheNextUploadMendsIt) {
    BufferPair pair;
    BufferUploader uploader(&device);
    const std::vector<uint32_t> words = pattern(8, 9);
    frame(uploader, worker.get(), {job(words.data(), 0, 8, 4, &pair)});
    const std::vector<uint32_t> more = pattern(100, 10);
    device.failCreation(RecordingObjectKind::Buffer, device.creationCount(RecordingObjectKind::Buffer) + 1);
    EXPECT_THROW(uploader.submit(worker.get(), {job(more.data(), 0, 100, 4, &pair)}), std::runtime_error);
    EXPECT_EQ(pair.gpuBuffer, nullptr);
    EXPECT_EQ(pair.allocatedSize, 0u);
    uploader.wait();
    frame(uploader, worker.get(), {job(more.data(), 50, 100, 4, &pair)});
    EXPECT_EQ(slice(bytesOf(pair.gpuBuffer.get()), 0, 400), bytesOf(more, 0, 100));
}

TEST_F(BufferUploaderRecordingTest, ARecordingAfterAnotherUploadGrewThePairIsRefused) {
    // Two uploaders fill one pair; the second grows it between the first's submit and recording,
    // which frees the staging buffer the first staged into.
    BufferPair pair;
    BufferUploader first(&device);
    BufferUploader second(&device);
    const std::vector<uint32_t> words = pattern(200, 11);
    frame(first, worker.get(), {job(words.data(), 0, 8, 4, &pair)});
    first.submit(worker.get(), {job(words.data(), 0, 8, 4, &pair)});
    first.wait();
    frame(second, anotherWorker(), {job(words.data(), 0, 200, 4, &pair)});
    worker->commandList->begin();
    EXPECT_THROW(first.commandListBeforeBarriers(worker.get()), std::logic_error);
    EXPECT_THROW(first.commandListCopyResources(worker.get()), std::logic_error);
    worker->commandList->end();
}

TEST_F(BufferUploaderRecordingTest, ASecondSubmitWaitsForTheBatchBeforeIt) {
    // submit, submit, wait: both batches are staged. The second submit must not replace a batch the
    // copy thread has not started, whose copies the caller may already have recorded.
    BufferPair first;
    BufferPair second;
    BufferUploader uploader(&device);
    std::vector<uint32_t> a = pattern(64, 0);
    std::vector<uint32_t> b = pattern(64, 0);
    frame(uploader, worker.get(), {job(a.data(), 0, 64, 4, &first), job(b.data(), 0, 64, 4, &second)});
    // A submit that replaced the pending batch would lose it only when the copy thread is slower to
    // wake than the second submit, so many rounds make such a loss all but certain to show.
    for (uint32_t round = 1; round <= 200; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        a = pattern(64, round * 2);
        b = pattern(64, round * 2 + 1);
        uploader.submit(worker.get(), {job(a.data(), 0, 64, 4, &first)});
        uploader.submit(worker.get(), {job(b.data(), 0, 64, 4, &second)});
        uploader.wait();
        ASSERT_EQ(slice(bytesOf(first.uploadBuffers[0].get()), 0, 256), bytesOf(a, 0, 64));
        ASSERT_EQ(slice(bytesOf(second.uploadBuffers[0].get()), 0, 256), bytesOf(b, 0, 64));
    }
}

// Threads of this process named `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            count++;
        }
    }
    closedir(tasks);
    return count;
}

TEST_F(BufferUploaderRecordingTest, TheCopyThreadIsNamedAndEndsWithItsUploader) {
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    const int before = threadsNamed("RE64 Buffer");
    {
        BufferUploader uploader(&device);
        // Nothing pending: returns at once. An empty batch still runs through the thread.
        uploader.wait();
        uploader.submit(worker.get(), {});
        uploader.wait();
        EXPECT_EQ(threadsNamed("RE64 Buffer"), before + 1);
        // Destroyed while its thread waits for work.
    }
    EXPECT_EQ(threadsNamed("RE64 Buffer"), before);
    {
        // Destroyed with a batch still pending or being copied: the thread ends all the same.
        BufferPair pair;
        const std::vector<uint32_t> words = pattern(4096, 12);
        BufferUploader uploader(&device);
        uploader.submit(worker.get(), {job(words.data(), 0, 4096, 4, &pair)});
    }
    EXPECT_EQ(threadsNamed("RE64 Buffer"), before);
    RE64::PerformanceProfiler::installRecorder(nullptr);
    const std::vector<std::string> lines = recorder.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "thread name RE64 Buffer"), 2);
}

} // namespace

// The "RE64 Stream" threads and the waits that bring replacement streaming to rest. A stream thread
// never holds two of the cache's mutexes: the stack's, then the upload queue's, then the statistics'.

#include "texture_stream_thread.hpp"

#include "re64/common/elapsed_timer.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/common/thread.hpp"

#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

namespace RE64 {

TextureCache::StreamThread::StreamThread(TextureCache& cache, uint32_t index)
    : worker(std::make_unique<RenderWorker>(cache.copyWorker->device, "RE64 Stream Worker " + std::to_string(index),
                                            rhi::RenderCommandListType::COPY, cache.copyWorker)),
      textureCache(cache) {
    thread = std::thread(&StreamThread::loop, this);
}

TextureCache::StreamThread::~StreamThread() {
    {
        // Under the mutex, so the thread cannot miss the stop between its check and its wait.
        std::lock_guard lock(textureCache.streamDescStackMutex);
        threadRunning.store(false);
    }
    textureCache.streamDescStackChanged.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    uploadBuffers.clear();
    worker.reset();
}

void TextureCache::StreamThread::loop() {
    Thread::setCurrentThreadName("RE64 Stream");
    PerformanceProfiler::setThreadName("RE64 Stream");
    if (!textureCache.setStreamPriority(Thread::Low)) {
        std::fprintf(stderr, "RE64: OS could not lower texture worker priority\n");
    }
    std::vector<StreamDescription> batch;
    std::vector<StreamResult> results;
    batch.reserve(BatchSize);
    results.reserve(BatchSize);
    std::vector<uint8_t> fileBytes; // reused for every file of the thread's life

    TextureCache& cache = textureCache;
    while (threadRunning.load()) {
        batch.clear();
        results.clear();
        uploadBuffers.clear();
        {
            std::unique_lock lock(cache.streamDescStackMutex);
            cache.streamDescStackActiveCount--;
            cache.streamThreadsResting.notify_all();
            cache.streamDescStackChanged.wait(
                lock, [&] { return !threadRunning.load() || !cache.streamDescStack.empty(); });
            cache.streamDescStackActiveCount++;
            // A stopping thread that finds requests still takes one batch before it leaves.
            while (!cache.streamDescStack.empty() && batch.size() < BatchSize) {
                batch.push_back(std::move(cache.streamDescStack.back()));
                cache.streamDescStack.pop_back();
            }
        }
        if (batch.empty()) {
            continue;
        }
        try {
            loadBatch(batch, results, fileBytes);
        } catch (const std::exception& error) {
            // Only the submission can throw here; its textures go, the thread goes on.
            std::fprintf(stderr, "RE64: texture stream batch of %zu dropped: %s\n", batch.size(), error.what());
            worker->waitIfPending();
            results.clear();
        }
    }
    uploadBuffers.clear();
    {
        // Counted as resting again, so a wait for the threads cannot outlive them.
        std::lock_guard lock(cache.streamDescStackMutex);
        cache.streamDescStackActiveCount--;
    }
    cache.streamThreadsResting.notify_all();
}

void TextureCache::StreamThread::loadBatch(std::vector<StreamDescription>& batch, std::vector<StreamResult>& results,
                                           std::vector<uint8_t>& fileBytes) {
    TextureCache& cache = textureCache;
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    for (StreamDescription& request : batch) {
        if (request.relativePath.empty()) {
            continue;
        }
        ElapsedTimer timer;
        // Read without the map's mutex: packs are replaced or cleared only once the streams rest.
        const auto& fileSystems = cache.textureMap.replacementMap.fileSystems;
        const FileSystem* files =
            request.directoryIndex < fileSystems.size() ? fileSystems[request.directoryIndex].get() : nullptr;
        bool loaded = false;
        const uint64_t size = files != nullptr ? files->getSize(request.relativePath) : 0;
        if (size > 0) {
            fileBytes.resize(size);
            loaded = files->load(request.relativePath, fileBytes.data(), size);
        }
        cache.addStreamLoadTime(uint64_t(timer.elapsedMicroseconds()));
        if (!loaded) {
            continue;
        }
        uploadBuffers.emplace_back();
        std::unique_ptr<Texture> texture;
        try {
            texture = loadTextureFromBytes(worker->device, list, fileBytes, uploadBuffers.back());
        } catch (const std::exception&) {
            // A texture the device refused is dropped like a file that does not decode; what the
            // call recorded before it threw names only objects it kept alive in `uploadBuffers`.
            texture = nullptr;
        }
        if (texture == nullptr) {
            uploadBuffers.pop_back();
            continue;
        }
        results.push_back({std::move(texture), request.directoryIndex, std::move(request.relativePath),
                           request.fromPreload});
    }
    list->end();
    if (results.empty()) {
        return;
    }
    worker->execute();
    worker->wait();
    uploadBuffers.clear();
    {
        std::lock_guard lock(cache.uploadQueueMutex);
        for (StreamResult& result : results) {
            cache.streamResultQueue.push_back(std::move(result));
        }
    }
    results.clear();
    cache.uploadQueueChanged.notify_all();
}

void TextureCache::startStreamThreads() {
    {
        std::lock_guard lock(streamDescStackMutex);
        streamDescStackActiveCount = int32_t(streamThreadCount);
    }
    streamThreads.reserve(streamThreadCount);
    for (uint32_t index = 0; index < streamThreadCount; index++) {
        try {
            streamThreads.push_back(std::make_unique<StreamThread>(*this, index));
        } catch (...) {
            // The threads never made do not count as working.
            {
                std::lock_guard lock(streamDescStackMutex);
                streamDescStackActiveCount -= int32_t(streamThreadCount - index);
            }
            throw;
        }
    }
}

void TextureCache::stopStreamThreads() {
    waitForAllStreamThreads(true);
    streamThreads.clear();
}

void TextureCache::queueStream(StreamDescription request) {
    {
        std::lock_guard lock(streamDescStackMutex);
        streamDescStack.push_back(std::move(request));
    }
    streamDescStackChanged.notify_all();
}

void TextureCache::queueStreams(std::vector<StreamDescription> requests) {
    {
        std::lock_guard lock(streamDescStackMutex);
        streamDescStack.insert(streamDescStack.end(), std::make_move_iterator(requests.begin()),
                               std::make_move_iterator(requests.end()));
    }
    streamDescStackChanged.notify_all();
}

void TextureCache::waitForAllStreamThreads(bool clearQueue) {
    std::unique_lock lock(streamDescStackMutex);
    if (clearQueue) {
        streamDescStack.clear();
    }
    streamThreadsResting.wait(lock, [&] { return streamDescStackActiveCount <= 0 && streamDescStack.empty(); });
}

void TextureCache::drainReplacementStreams() {
    waitForUploadThreadIdle();
    waitForAllStreamThreads(true);
    // Results handed over meanwhile are taken by the upload thread.
    waitForUploadThreadIdle();
    resetStreamPerformanceCounters();
    std::vector<StreamResult> left; // nothing else can reach these textures: no slot, no read
    {
        std::lock_guard lock(uploadQueueMutex);
        left.swap(streamResultQueue);
    }
    left.clear();
}

} // namespace RE64

#pragma once

// One "RE64 Stream" thread of the texture cache: it takes up to 8 queued pack images at a time
// (newest first), reads and decodes them on its own copy worker, which shares the "Texture Copy"
// queue, waits for their copies and hands the textures to the upload thread.

#include "re64/gpu/render_worker.hpp"
#include "re64/textures/texture_cache.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace RE64 {

class TextureCache::StreamThread {
public:
    static constexpr size_t BatchSize = 8;

    // Makes the worker "RE64 Stream Worker <index>" and starts the thread; throws what the worker
    // throws, starting nothing then.
    StreamThread(TextureCache& cache, uint32_t index);
    // Clears `threadRunning` under `streamDescStackMutex`, wakes the threads, joins this one (which
    // finishes the batch it has) and frees what it holds.
    ~StreamThread();
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;

    std::unique_ptr<RenderWorker> worker;
    TextureCache& textureCache;
    std::atomic<bool> threadRunning{true}; // cleared under streamDescStackMutex

private:
    void loop();
    // Reads, decodes and hands over one batch; throws only what the worker's submission throws.
    void loadBatch(std::vector<StreamDescription>& batch, std::vector<StreamResult>& results,
                   std::vector<uint8_t>& fileBytes);

    std::vector<std::unique_ptr<rhi::RenderBuffer>> uploadBuffers; // the thread's own; one per texture
    std::thread thread;
};

} // namespace RE64

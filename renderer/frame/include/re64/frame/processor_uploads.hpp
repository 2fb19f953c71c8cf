#pragma once

// The upload side the CPU processors of the render thread share: their own buffer uploader, made on
// a worker's device by `setup`, and the list of uploads each `upload` rebuilds and submits. Used by
// one thread; the caller records the uploader's barriers and copies after a submit.

#include "re64/frame/buffer_uploader.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace RE64 {

class RenderWorker;

class ProcessorUploads {
public:
    // Replaces (and destroys) any uploader made before with one on the worker's device.
    void setup(RenderWorker* worker);
    void clear() { uploads.clear(); }
    // All `count` elements of `data` from 0, as a storage buffer without formatted views.
    void add(const void* data, uint64_t count, uint64_t stride, BufferPair* target);
    // Submits the list as one batch; throws std::logic_error before `setup`.
    void submit(RenderWorker* worker);

    BufferUploader* uploader() const { return ownUploader.get(); }
    const std::vector<BufferUploader::Upload>& list() const { return uploads; }

private:
    std::unique_ptr<BufferUploader> ownUploader;
    std::vector<BufferUploader::Upload> uploads;
};

// The part every CPU processor has: `setup` and its uploads, which tests and frame rendering read.
class UploadingProcessor {
public:
    void setup(RenderWorker* worker) { uploads.setup(worker); }
    const ProcessorUploads& uploadList() const { return uploads; }

protected:
    ProcessorUploads uploads;
};

} // namespace RE64

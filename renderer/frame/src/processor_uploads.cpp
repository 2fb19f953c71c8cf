#include "re64/frame/processor_uploads.hpp"

#include "re64/gpu/render_worker.hpp"

#include <stdexcept>

namespace RE64 {

void ProcessorUploads::setup(RenderWorker* worker) {
    ownUploader.reset();
    ownUploader = std::make_unique<BufferUploader>(worker->device);
}

void ProcessorUploads::add(const void* data, uint64_t count, uint64_t stride, BufferPair* target) {
    BufferUploader::Upload& upload = uploads.emplace_back();
    upload.data = data;
    upload.begin = 0;
    upload.end = count;
    upload.stride = stride;
    upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
    upload.bufferPair = target;
}

void ProcessorUploads::submit(RenderWorker* worker) {
    if (ownUploader == nullptr) {
        throw std::logic_error("A processor uploaded before its setup");
    }
    ownUploader->submit(worker, uploads);
}

} // namespace RE64

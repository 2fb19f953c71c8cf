#include "re64/frame/state_io_gpu_images.hpp"

#include "rhi/render_creation.hpp"

#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/state_texture.hpp"

#include <zstd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace RE64::StateIO {

namespace {

constexpr uint64_t TextureBlockBound = 8192;

// Maps `size` bytes; a refusal or a null answer is `failure` (with the device's reason).
void* mapWhole(rhi::RenderBuffer& buffer, uint64_t size, bool hostReads, const char* failure) {
    const rhi::RenderRange range{0, size};
    void* bytes = rhi::created(failure, [&] { return buffer.map(0, hostReads ? &range : nullptr); });
    return bytes;
}

// Records one whole-buffer copy, submits it and waits; the worker's previous submission is retired
// first so its list may be begun again.
void copyWhole(RenderWorker& worker, rhi::RenderBuffer& destination, rhi::RenderBuffer* source, uint64_t size,
               bool sourceHostWritten) {
    worker.wait();
    rhi::RenderCommandList& list = *worker.commandList;
    list.begin();
    const rhi::RenderBufferBarrier readable{source, rhi::RenderBufferAccess::READ};
    const rhi::RenderBufferBarrier writable{&destination, rhi::RenderBufferAccess::WRITE};
    const rhi::RenderBufferBarrier both[2] = {readable, writable};
    // The upload's staging buffer is host-written; only the destination needs a barrier then.
    if (sourceHostWritten) {
        list.barriers(rhi::RenderBarrierStage::COPY, &writable, 1, nullptr, 0);
    } else {
        list.barriers(rhi::RenderBarrierStage::COPY, both, 2, nullptr, 0);
    }
    list.copyBufferRegion({&destination, 0}, {source, 0}, size);
    list.end();
    check(worker.execute() != 0, "Renderer state buffer submission failed");
    worker.wait();
}

// Level 1 with a content checksum, so that a damaged frame is told from a valid one on restore.
size_t compressLevel1(std::vector<uint8_t>& run, const uint8_t* bytes, size_t size) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (context == nullptr) {
        return size_t(-1);
    }
    size_t result = ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
    if (!ZSTD_isError(result)) {
        result = ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    }
    if (!ZSTD_isError(result)) {
        result = ZSTD_compress2(context, run.data(), run.size(), bytes, size);
    }
    ZSTD_freeCCtx(context);
    return result;
}

// GPU images need the State's render worker; a frame state set up without one cannot carry them.
RenderWorker& requireWorker(const GPUContext& gpu) {
    check(gpu.worker != nullptr, "Renderer state capture needs a set-up renderer");
    return *gpu.worker;
}

std::unique_ptr<rhi::RenderBuffer> makeBuffer(rhi::RenderDevice& device, uint64_t size, rhi::RenderHeapType heap,
                                              rhi::RenderBufferFlags flags, const char* failure) {
    return rhi::created(failure, [&] { return device.createBuffer({size, heap, flags, false}); });
}

} // namespace

void bufferImage(Writer& io, const GPUContext& gpu, rhi::RenderBuffer* buffer, uint32_t size, bool hostReadable) {
    check(size <= NativeBufferBound, "Invalid native framebuffer buffer size");
    io.field(size);
    if (size == 0) {
        return;
    }
    check(buffer != nullptr, "Native framebuffer buffer has no owner");
    requireWorker(gpu);
    std::unique_ptr<rhi::RenderBuffer> snapshot;
    rhi::RenderBuffer* readable = buffer;
    if (!hostReadable) {
        snapshot = makeBuffer(*gpu.worker->device, size, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE,
                              "Cannot allocate native framebuffer snapshot");
        copyWhole(*gpu.worker, *snapshot, buffer, size, false);
        readable = snapshot.get();
    }
    const auto* bytes =
        static_cast<const uint8_t*>(mapWhole(*readable, size, true, "Cannot map native framebuffer snapshot"));
    std::vector<uint8_t> run(ZSTD_compressBound(size));
    const size_t compressed = compressLevel1(run, bytes, size);
    readable->unmap(0, nullptr);
    check(!ZSTD_isError(compressed), "Cannot compress native framebuffer state");
    run.resize(compressed);
    io.bytes(run, FileBudget);
}

void bufferImage(Reader& io, const GPUContext& gpu, std::unique_ptr<rhi::RenderBuffer>& buffer, uint32_t& size,
                 bool hostReadable) {
    uint32_t saved = 0;
    io.field(saved);
    check(saved <= NativeBufferBound, "Invalid native framebuffer buffer size");
    if (saved == 0) {
        return;
    }
    std::vector<uint8_t> run;
    io.bytes(run, FileBudget);
    io.addGPUBytes(saved);
    check(!run.empty() && ZSTD_getFrameContentSize(run.data(), run.size()) == saved &&
              ZSTD_findFrameCompressedSize(run.data(), run.size()) == run.size(),
          "Invalid native framebuffer compressed extent");
    std::vector<uint8_t> bytes(saved);
    const size_t produced = ZSTD_decompress(bytes.data(), bytes.size(), run.data(), run.size());
    check(!ZSTD_isError(produced) && produced == saved, "Corrupt native framebuffer state");

    rhi::RenderDevice& device = *requireWorker(gpu).device;
    constexpr const char* Allocation = "Cannot allocate restored native framebuffer buffer";
    auto destination =
        hostReadable
            ? makeBuffer(device, saved, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, Allocation)
            : makeBuffer(device, saved, rhi::RenderHeapType::DEFAULT,
                         rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED, Allocation);
    auto staging = makeBuffer(device, saved, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, Allocation);
    void* mapped = mapWhole(*staging, saved, false, "Cannot map native framebuffer upload");
    std::memcpy(mapped, bytes.data(), saved);
    staging->unmap(0, nullptr);
    copyWhole(*gpu.worker, *destination, staging.get(), saved, true);
    buffer = std::move(destination);
    size = saved;
}

void textureImage(Writer& io, const GPUContext& gpu, rhi::RenderTexture* texture, uint32_t width, uint32_t height,
                  rhi::RenderFormat format, const rhi::RenderMultisampling& multisampling) {
    bool present = texture != nullptr;
    io.field(present);
    if (!present) {
        return;
    }
    requireWorker(gpu);
    io.width = width;
    io.height = height;
    io.samples = multisampling.sampleCount;
    StateTexture record =
        captureStateTexture(gpu.worker, gpu.shaderFormat, texture, width, height, format, multisampling);
    io.field(record.nativeSamples);
    io.field(record.deltaSamples);
    uint64_t count = record.blocks.size();
    io.count(count, TextureBlockBound);
    for (std::vector<uint8_t>& block : record.blocks) {
        io.bytes(block, FileBudget);
    }
    io.width = 0;
    io.height = 0;
    io.samples = 0;
}

std::unique_ptr<rhi::RenderTexture> textureImage(Reader& io, const GPUContext& gpu, uint32_t width, uint32_t height,
                                                 rhi::RenderFormat format,
                                                 const rhi::RenderMultisampling& multisampling,
                                                 rhi::RenderTextureFlags extraTextureFlags) {
    bool present = false;
    io.field(present);
    if (!present) {
        return nullptr;
    }
    const uint64_t texelBytes = format == RenderTarget::colorBufferFormat(true) ? 8 : 4;
    io.addGPUBytes(uint64_t(width) * height * multisampling.sampleCount * texelBytes);
    StateTexture record;
    record.width = width;
    record.height = height;
    record.format = format;
    record.multisampling = multisampling;
    if (io.schema >= 3) {
        io.field(record.nativeSamples);
    }
    if (io.schema >= 4) {
        io.field(record.deltaSamples);
    }
    uint64_t count = 0;
    io.count(count, TextureBlockBound);
    record.blocks.resize(count);
    for (std::vector<uint8_t>& block : record.blocks) {
        io.bytes(block, FileBudget);
    }
    requireWorker(gpu);
    return prepareStateTexture(gpu.worker, gpu.shaderFormat, record, extraTextureFlags);
}

} // namespace RE64::StateIO

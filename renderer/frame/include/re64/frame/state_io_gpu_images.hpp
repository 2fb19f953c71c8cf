#pragma once

// The two GPU image records of the manager sections: a native framebuffer buffer (its bytes in one
// zstd frame) and a render-target or tile-copy texture (a state texture's blocks). The writer reads
// the GPU object back on the render worker; the reader checks the record, counts its size against
// the restore's GPU budget and builds a new object, filled through the same worker. Every GPU step
// is submitted and waited for before the call returns, and every failure releases what it made.

#include "re64/frame/state_capture.hpp"
#include "re64/frame/state_io.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>

namespace RE64 {

class RenderWorker;

namespace StateIO {

// The largest native buffer a record may hold (8 MiB).
inline constexpr uint32_t NativeBufferBound = 8388608;

// `hostReadable`: the buffer lives on the read-back heap (write buffers); otherwise it is GPU-local
// (read buffers) and copied into a snapshot first.
void bufferImage(Writer& io, const GPUContext& gpu, rhi::RenderBuffer* buffer, uint32_t size, bool hostReadable);
// Replaces `buffer` and `size`; a saved size of 0 leaves both as they are.
void bufferImage(Reader& io, const GPUContext& gpu, std::unique_ptr<rhi::RenderBuffer>& buffer, uint32_t& size,
                 bool hostReadable);

void textureImage(Writer& io, const GPUContext& gpu, rhi::RenderTexture* texture, uint32_t width, uint32_t height,
                  rhi::RenderFormat format, const rhi::RenderMultisampling& multisampling);
// Null when the record says the texture does not exist.
std::unique_ptr<rhi::RenderTexture> textureImage(Reader& io, const GPUContext& gpu, uint32_t width, uint32_t height,
                                                 rhi::RenderFormat format,
                                                 const rhi::RenderMultisampling& multisampling,
                                                 rhi::RenderTextureFlags extraTextureFlags);

} // namespace StateIO
} // namespace RE64

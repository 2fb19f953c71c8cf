#pragma once

// Small GPU resources for the pass tests: staging uploads, textures and framebuffers, and
// read-back of buffers the shaders wrote. Every helper that records work runs it on the
// context's queue and waits.

#include "gpu_context.hpp"

#include "rhi/render_interface.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace re64_test {

// A colour as the float targets and textures of the tests hold it.
struct Rgba {
    float r, g, b, a;
};

// Tests on the program's one context and its shader library.
class LibraryOnGpu : public testing::Test {
protected:
    void SetUp() override {
        gpu = GpuContext::get();
        ASSERT_NE(gpu, nullptr);
    }
    rhi::RenderDevice& device() { return *gpu->device; }
    RE64::ShaderLibrary& library() { return *gpu->library; }

    GpuContext* gpu = nullptr;
};

// Float outputs match the hand-worked values within this.
inline constexpr float FloatTolerance = 1e-6f;

// A host-written buffer holding `size` bytes of `data`, made with `flags`.
std::unique_ptr<rhi::RenderBuffer> uploadBuffer(rhi::RenderDevice& device, const void* data, size_t size,
                                                rhi::RenderBufferFlags flags = rhi::RenderBufferFlag::NONE);

std::unique_ptr<rhi::RenderTexture> createTexture(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension,
                                                  uint32_t width, uint32_t height, rhi::RenderFormat format,
                                                  rhi::RenderTextureFlags flags = rhi::RenderTextureFlag::NONE,
                                                  rhi::RenderSampleCounts samples = rhi::RenderSampleCount::COUNT_1);

// One colour target and optionally a depth target.
std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(rhi::RenderDevice& device, const rhi::RenderTexture* color,
                                                          const rhi::RenderTexture* depth = nullptr);

// Records the copy of `source` into `texture` and leaves it in `layout` for graphics and compute shaders.
void recordUpload(rhi::RenderCommandList& list, rhi::RenderTexture& texture, const rhi::RenderBuffer& source,
                  rhi::RenderFormat format, uint32_t width, uint32_t height,
                  rhi::RenderTextureLayout layout = rhi::RenderTextureLayout::SHADER_READ);

// A 2D texture holding `texels` (rows packed, `format`'s texel size each), left in `layout` for
// graphics and compute shaders (GENERAL for storage textures).
std::unique_ptr<rhi::RenderTexture> uploadTexture(GpuContext& gpu, uint32_t width, uint32_t height,
                                                  rhi::RenderFormat format, const void* texels,
                                                  rhi::RenderTextureFlags flags = rhi::RenderTextureFlag::NONE,
                                                  rhi::RenderTextureLayout layout = rhi::RenderTextureLayout::SHADER_READ);

// A device-local storage buffer holding `size` bytes of `data`, readable and writable by shaders.
std::unique_ptr<rhi::RenderBuffer> uploadStorageBuffer(GpuContext& gpu, const void* data, size_t size);

// The first `size` bytes of a device-local buffer.
std::vector<uint8_t> readBackBuffer(GpuContext& gpu, rhi::RenderBuffer& buffer, size_t size);

// Reinterprets read-back bytes as 32-bit floats.
std::vector<float> floatsOf(const std::vector<uint8_t>& bytes);

} // namespace re64_test

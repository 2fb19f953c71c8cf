#pragma once

// What the framebuffer renderer's tests on the software rasteriser share: the raster pieces beyond
// the shared context (a library with the one-sample vertex test, the raster shader cache's
// ubershader and a worker), built once for the fixture's suite; quarter-pixel rectangles, one-input
// combiners, and the 4 x 4 texture whose texels are all distinct.

#include "gpu_context.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/common/fixed_rect.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace fb_renderer_gpu {

struct SceneGpu {
    re64_test::GpuContext* gpu = nullptr;
    std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<RE64::RasterShaderCache> cache;
    std::unique_ptr<RE64::RenderWorker> worker;

    SceneGpu();
};

// The pieces live for the suite: they go before the shared context's device.
class FramebufferRendererOnGpu : public testing::Test {
protected:
    static void TearDownTestSuite() { shared.reset(); }
    static SceneGpu& sceneGpu() {
        if (shared == nullptr) {
            shared = std::make_unique<SceneGpu>();
        }
        return *shared;
    }
    static inline std::unique_ptr<SceneGpu> shared;
};

using Pixel = std::array<uint8_t, 4>;

RE64::FixedRect px(int32_t left, int32_t top, int32_t right, int32_t bottom);

// One cycle whose colour and alpha are input d alone (the others zero), in both cycles.
void combineD(uint32_t rgbD, uint32_t alphaD, uint32_t& ccL, uint32_t& ccH);
constexpr uint32_t InputShade = 4, InputTexel0 = 1;
constexpr uint32_t CycleOne = 0u << 20, CycleFill = 3u << 20;

// The 4 x 4 texture's texel at (s, t): every one distinct.
Pixel texel(uint32_t s, uint32_t t);
// Appends a textured rectangle's six RDP vertices (x, y up, z 0.25, w; texture coordinates 0..4;
// white) and one tile: the 4 x 4 texture under `hash`, read from its upper-left corner.
void addTexturedRectangle(RE64::DrawData& data, uint64_t hash);
// Puts that texture, uploaded, into `textures` under `hash`.
void addTexelTexture(re64_test::GpuContext& gpu, re64_test::TextureCacheMapDouble& textures, uint64_t hash);

} // namespace fb_renderer_gpu

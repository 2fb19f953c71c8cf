#include "framebuffer_renderer_gpu_support.hpp"

#include "gpu_resources.hpp"
#include "raster_model.hpp"

#include <vector>

namespace fb_renderer_gpu {

SceneGpu::SceneGpu() {
    gpu = re64_test::GpuContext::get();
    if (gpu == nullptr) {
        return;
    }
    library = std::make_unique<RE64::ShaderLibrary>(false, false);
    library->setupCommonShaders(*gpu->renderInterface, *gpu->device);
    library->setupMultisamplingShaders(*gpu->renderInterface, *gpu->device, {});
    cache = std::make_unique<RE64::RasterShaderCache>(1, 1);
    cache->setup(gpu->device.get(), rhi::RenderShaderFormat::SPIRV, *library, {});
    cache->getGPUShaderUber()->waitForPipelineCreation();
    worker = std::make_unique<RE64::RenderWorker>(gpu->device.get(), "Framebuffer renderer scene",
                                                  rhi::RenderCommandListType::DIRECT);
}

RE64::FixedRect px(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return RE64::FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

void combineD(uint32_t rgbD, uint32_t alphaD, uint32_t& ccL, uint32_t& ccH) {
    const raster_model::Cycle cycle{15, 15, 31, rgbD, 7, 7, 7, alphaD};
    raster_model::packCombine(cycle, cycle, ccL, ccH);
}

Pixel texel(uint32_t s, uint32_t t) { return {uint8_t(40 + 50 * s), uint8_t(30 + 60 * t), uint8_t(200 - 10 * (s + t)), 255}; }

void addTexturedRectangle(RE64::DrawData& data, uint64_t hash) {
    const float corners[6][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (const auto& c : corners) {
        data.rdpPositions.insert(data.rdpPositions.end(), {c[0], c[1], 0.25f, 1.0f});
        data.rdpTexcoords.insert(data.rdpTexcoords.end(), {c[0] < 0 ? 0.0f : 4.0f, c[1] > 0 ? 0.0f : 4.0f});
        data.rdpColors.insert(data.rdpColors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    }
    RE64::DrawCallTile callTile;
    callTile.valid = true;
    callTile.textureHash = hash;
    callTile.width = callTile.height = 4;
    data.callTiles.assign(1, callTile);
    RE64::interop::RDPTile rdpTile;
    rdpTile.siz = 2;
    rdpTile.shifts = rdpTile.shiftt = 1.0f;
    rdpTile.lrs = rdpTile.lrt = 12.0f;
    data.rdpTiles.assign(1, rdpTile);
    data.gpuTiles.assign(1, RE64::interop::GPUTile{});
}

void addTexelTexture(re64_test::GpuContext& gpu, re64_test::TextureCacheMapDouble& textures, uint64_t hash) {
    re64_test::TextureCacheMapDouble::SlotSetup slot;
    slot.texture = std::make_unique<RE64::Texture>();
    slot.texture->width = slot.texture->height = 4;
    std::vector<uint8_t> texelBytes;
    for (uint32_t t = 0; t < 4; t++) {
        for (uint32_t s = 0; s < 4; s++) {
            const Pixel p = texel(s, t);
            texelBytes.insert(texelBytes.end(), p.begin(), p.end());
        }
    }
    slot.texture->texture = re64_test::uploadTexture(gpu, 4, 4, rhi::RenderFormat::R8G8B8A8_UNORM, texelBytes.data());
    textures.add(hash, std::move(slot));
}

} // namespace fb_renderer_gpu

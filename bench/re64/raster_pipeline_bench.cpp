// Building one specialised raster shader (specialisation of both modules plus its pipeline) next to
// creating ubershader variant 0 (a pipeline over the dynamic modules), on the machine's rasteriser,
// one run each, printed as seconds and their ratio.

#include "gpu_context.hpp"

#include "re64/passes/raster_pipeline_layout.hpp"
#include "re64/passes/raster_shader.hpp"
#include "re64/shader_blobs.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An ubershader variant over the dynamic modules: 0, or 7 (depth test, depth write, coverage add).
std::unique_ptr<rhi::RenderPipeline> dynamicVariant(rhi::RenderDevice& device, const rhi::RenderPipelineLayout& layout,
                                                    uint32_t capacity, bool seven) {
    auto vertex = device.createShader(RE64::RasterVSDynamicBlobSPIRV, RE64::RasterVSDynamicBlobSPIRV_size, "VSMain",
                                      rhi::RenderShaderFormat::SPIRV);
    auto pixel = device.createShader(RE64::RasterPSDynamicBlobSPIRV, RE64::RasterPSDynamicBlobSPIRV_size, "PSMain",
                                     rhi::RenderShaderFormat::SPIRV);
    RE64::PipelineCreation creation;
    creation.device = &device;
    creation.pipelineLayout = &layout;
    creation.vertexShader = vertex.get();
    creation.pixelShader = pixel.get();
    creation.alphaBlend = creation.depthClamp = true;
    creation.zCmp = creation.zUpd = creation.cvgAdd = seven;
    creation.specConstants = RE64::rasterSpecConstants(capacity);
    return RE64::RasterShader::createPipeline(creation);
}

void run(re64_test::GpuContext* gpu) {
    rhi::RenderDevice& device = *gpu->device;
    const uint32_t capacity = gpu->library->textureTableCapacity;
    auto layout = RE64::createRasterPipelineLayout(device, *gpu->library, capacity);
    RE64::OptimizerCacheSPIRV cache;
    cache.initialize();

    // The rasteriser's first pipeline also starts its compiler: make another variant first, untimed.
    dynamicVariant(device, *layout, capacity, true);
    auto start = std::chrono::steady_clock::now();
    auto variantZero = dynamicVariant(device, *layout, capacity, false);
    const double uber = secondsSince(start);

    // A two-cycle draw with texels, shade and a blender reading memory.
    RE64::ShaderDescription description;
    description.ccL = 0x00FFFE38;
    description.ccH = 0x0011FE04;
    description.omL = 0x00550000 | (1u << 14) | (1u << 4) | (1u << 5);
    description.omH = 1u << 20;
    description.flags = (1u << 3) | (1u << 1);
    start = std::chrono::steady_clock::now();
    RE64::RasterShader specialised(&device, description, layout.get(), rhi::RenderShaderFormat::SPIRV, {}, cache, capacity);
    const double ours = secondsSince(start);

    std::printf("ubershader variant 0: %.3f s\nspecialised shader (specialisation + pipeline): %.3f s\nratio "
                "specialised / variant 0: %.2f\n",
                uber, ours, ours / uber);
}

} // namespace

int main() {
    setenv("VK_INSTANCE_LAYERS", "", 1);
    re64_test::GpuContext* gpu = re64_test::GpuContext::get();
    if (gpu == nullptr) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    run(gpu);
    re64_test::GpuContext::release();
    return 0;
}

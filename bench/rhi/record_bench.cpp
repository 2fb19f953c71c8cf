// Records 10,000 draws (bind pipeline, push constants, draw) through a command list, then the same
// raw vkCmdBindPipeline / vkCmdPushConstants / vkCmdDraw calls into a bare command buffer, in the
// same run, and prints both times and their ratio; then counts operator-new calls while whole
// frames (barriers, framebuffer, viewport, scissor, binds, clears, draws) are recorded once warm.
// Nothing is submitted. Run it without the validation layer (unset VK_INSTANCE_LAYERS) and with
// VK_ICD_FILENAMES naming the driver to measure.
#include "new_counter.hpp"
#include "bench_device.hpp"
#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "position_vert.h"
#include "solid_frag.h"

namespace {

constexpr int drawCount = 10000;
constexpr int repeats = 5;
constexpr uint32_t size = 64;

using Clock = std::chrono::steady_clock;

struct Scene {
    std::unique_ptr<rhi::RenderTexture> color;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<rhi::RenderShader> vertex;
    std::unique_ptr<rhi::RenderShader> pixel;
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderBuffer> vertices;
};

Scene makeScene(rhi::RenderDevice& device) {
    Scene scene;
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = size;
    desc.depth = desc.mipLevels = desc.arraySize = 1;
    desc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
    scene.color = device.createTexture(desc);
    const rhi::RenderTexture* colors[] = {scene.color.get()};
    rhi::RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 1;
    scene.framebuffer = device.createFramebuffer(framebufferDesc);
    scene.vertex = device.createShader(position_vert, sizeof(position_vert), "main", rhi::RenderShaderFormat::SPIRV);
    scene.pixel = device.createShader(solid_frag, sizeof(solid_frag), "main", rhi::RenderShaderFormat::SPIRV);
    const rhi::RenderPushConstantRange range{0, 0, 0, 16, rhi::RenderShaderStageFlag::VERTEX};
    rhi::RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    scene.layout = device.createPipelineLayout(layoutDesc);
    const rhi::RenderInputSlot slot{0, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA};
    const rhi::RenderInputElement element{"POSITION", 0, 0, rhi::RenderFormat::R32G32_FLOAT, 0, 0};
    rhi::RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = scene.layout.get();
    pipelineDesc.vertexShader = scene.vertex.get();
    pipelineDesc.pixelShader = scene.pixel.get();
    pipelineDesc.depthClipEnabled = true;
    pipelineDesc.renderTargetCount = 1;
    pipelineDesc.renderTargetFormat[0] = rhi::RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.inputSlots = &slot;
    pipelineDesc.inputSlotsCount = 1;
    pipelineDesc.inputElements = &element;
    pipelineDesc.inputElementsCount = 1;
    scene.pipeline = device.createGraphicsPipeline(pipelineDesc);
    scene.vertices = device.createBuffer({64, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::VERTEX, false});
    return scene;
}

// One frame of the kind the renderer records; `draws` draws with their binds and push constants.
void recordFrame(rhi::RenderCommandList& list, const Scene& scene, int draws) {
    list.begin();
    const rhi::RenderTextureBarrier toColor{scene.color.get(), rhi::RenderTextureLayout::COLOR_WRITE};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
    list.setFramebuffer(scene.framebuffer.get());
    const rhi::RenderViewport viewport{0, 0, float(size), float(size), 0, 1};
    list.setViewports(&viewport, 1);
    const rhi::RenderRect scissor{0, 0, int32_t(size), int32_t(size)};
    list.setScissors(&scissor, 1);
    list.setGraphicsPipelineLayout(scene.layout.get());
    const rhi::RenderVertexBufferView view{{scene.vertices.get(), 0}, 64};
    list.setVertexBuffers(0, &view, 1, nullptr);
    const rhi::RenderRect halves[] = {{0, 0, 32, 64}, {32, 0, 64, 64}};
    list.clearColor(0, {0, 0, 0, 1}, halves, 2);
    for (int i = 0; i < draws; i++) {
        list.setPipeline(scene.pipeline.get());
        const uint32_t constants[4] = {uint32_t(i), 1, 2, 3};
        list.setGraphicsPushConstants(0, constants);
        list.drawInstanced(3, 1, 0, 0);
    }
    const rhi::RenderTextureBarrier toCopy{scene.color.get(), rhi::RenderTextureLayout::COPY_SOURCE};
    list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list.end();
}

double throughList(rhi::RenderCommandList& list, const Scene& scene) {
    const auto start = Clock::now();
    recordFrame(list, scene, drawCount);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The same frame's draws as bare Vulkan calls into the list's own command buffer.
double raw(rhi::VulkanCommandList& list, const Scene& scene) {
    const VkPipeline pipeline = static_cast<const rhi::VulkanGraphicsPipeline&>(*scene.pipeline).vk;
    const VkPipelineLayout layout = static_cast<const rhi::VulkanPipelineLayout&>(*scene.layout).vk;
    const auto start = Clock::now();
    list.begin();
    list.setFramebuffer(scene.framebuffer.get());
    static_cast<rhi::RenderCommandList&>(list).clearColor(0, {0, 0, 0, 1}); // opens the pass the raw draws go into
    for (int i = 0; i < drawCount; i++) {
        vkCmdBindPipeline(list.vk, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const uint32_t constants[4] = {uint32_t(i), 1, 2, 3};
        vkCmdPushConstants(list.vk, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, 16, constants);
        vkCmdDraw(list.vk, 3, 1, 0, 0);
    }
    list.end();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        return 1;
    }
    rhi::RenderDevice& device = *opened.device;
    const Scene scene = makeScene(device);
    auto queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto& vulkanList = static_cast<rhi::VulkanCommandList&>(*list);

    double best[2] = {1e300, 1e300};
    for (int r = 0; r < repeats; r++) {
        best[0] = std::min(best[0], throughList(*list, scene));
        best[1] = std::min(best[1], raw(vulkanList, scene));
    }
    std::printf("device: %s\n", device.getDescription().name.c_str());
    std::printf("%d draws (bind, push constants, draw), best of %d\n", drawCount, repeats);
    std::printf("command list:  %.1f ns per draw\n", best[0] * 1e6 / drawCount);
    std::printf("raw vkCmd*:    %.1f ns per draw\n", best[1] * 1e6 / drawCount);
    std::printf("ratio (list / raw): %.2f\n", best[0] / best[1]);

    recordFrame(*list, scene, 100); // warm: the per-thread scratch reaches its size
    constexpr int frames = 10;
    const uint64_t before = dwg_bench::operatorNewCalls();
    for (int f = 0; f < frames; f++) {
        recordFrame(*list, scene, 100);
    }
    std::printf("operator new calls per recorded frame after warm-up: %.1f\n",
                double(dwg_bench::operatorNewCalls() - before) / frames);
    return 0;
}

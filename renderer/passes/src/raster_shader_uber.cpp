#include "re64/passes/raster_shader_uber.hpp"

#include "re64/passes/raster_pipeline_layout.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/common/thread.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

RasterShaderUber::RasterShaderUber(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                                   const rhi::RenderMultisampling& multisampling, const ShaderLibrary& shaderLibrary,
                                   uint32_t threadCount) {
    if (threadCount == 0) {
        throw std::invalid_argument("Raster pipeline thread count must be positive");
    }
    if (shaderFormat != rhi::RenderShaderFormat::SPIRV) {
        pipelineThreadsJoined = true;
        return;
    }
    vertexShader = device->createShader(RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size, "VSMain", shaderFormat);
    pixelShader = multisampling.sampleCount >= 2
                      ? device->createShader(RasterPSDynamicMSBlobSPIRV, RasterPSDynamicMSBlobSPIRV_size, "PSMain", shaderFormat)
                      : device->createShader(RasterPSDynamicBlobSPIRV, RasterPSDynamicBlobSPIRV_size, "PSMain", shaderFormat);
    textureTableCapacity = shaderLibrary.textureTableCapacity;
    pipelineLayout = createRasterPipelineLayout(*device, shaderLibrary, textureTableCapacity);

    const uint32_t listCount = std::min(threadCount, VariantCount);
    pipelineCreations.resize(listCount);
    for (uint32_t i = 0; i < VariantCount; i++) {
        PipelineCreation creation;
        creation.device = device;
        creation.pipelineLayout = pipelineLayout.get();
        creation.vertexShader = vertexShader.get();
        creation.pixelShader = pixelShader.get();
        creation.alphaBlend = true;
        creation.culling = false;
        creation.depthClamp = true;
        creation.zCmp = (i & 1) != 0;
        creation.zUpd = (i & 2) != 0;
        creation.cvgAdd = (i & 4) != 0;
        creation.usesHDR = shaderLibrary.usesHDR;
        creation.specConstants = rasterSpecConstants(textureTableCapacity);
        creation.multisampling = multisampling;
        pipelineCreations[i % listCount].push_back(std::move(creation));
    }
    for (size_t k = 0; k < listCount; k++) {
        pipelineThreads.emplace_back(&RasterShaderUber::threadCreatePipelines, this, k);
        startedThreads++;
    }

    // The post-blend passes' pipelines come from a thread of their own: the set-up does not wait
    // for them behind the ubershader's variants, and readiness and waitForPipelineCreation cover them.
    try {
        pipelineThreads.emplace_back(&RasterShaderUber::threadCreatePostBlendPipelines, this, device, multisampling,
                                     shaderLibrary.usesHDR);
        postBlendThreads++;
    } catch (...) {
        // No destructor runs for a constructor that throws: the threads still use the shaders.
        joinPipelineThreads();
        throw;
    }
}

void RasterShaderUber::threadCreatePostBlendPipelines(rhi::RenderDevice* device, rhi::RenderMultisampling multisampling,
                                                      bool usesHDR) {
    Thread::setCurrentThreadName("RE64 Pipeline");
    // Counted on every way out, so that readiness never waits for a thread that gave up.
    struct Finished {
        std::atomic<size_t>& count;
        ~Finished() { count.fetch_add(1); }
    } finished{finishedThreads};
    // The post-blend passes add or subtract the noise and keep the target's alpha.
    auto postBlend = [&](const void* bytes, uint64_t size, rhi::RenderBlendOperation operation) {
        auto pixel = device->createShader(bytes, size, "PSMain", rhi::RenderShaderFormat::SPIRV);
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = pipelineLayout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = pixel.get();
        desc.depthFunction = rhi::RenderComparisonFunction::ALWAYS;
        desc.depthClipEnabled = true;
        desc.multisampling = multisampling;
        desc.cullMode = rhi::RenderCullMode::NONE;
        desc.frontFace = rhi::RenderFrontFace::CLOCKWISE;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = ShaderLibrary::colorFormat(usesHDR);
        desc.depthTargetFormat = RenderTarget::depthBufferFormat();
        rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = rhi::RenderBlend::ONE;
        blend.dstBlend = rhi::RenderBlend::ONE;
        blend.blendOperation = operation;
        blend.srcBlendAlpha = rhi::RenderBlend::ZERO;
        blend.dstBlendAlpha = rhi::RenderBlend::ONE;
        blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
        desc.inputSlots = RasterInputSlots;
        desc.inputSlotsCount = 3;
        desc.inputElements = RasterInputElements;
        desc.inputElementsCount = 3;
        const auto constants = rasterSpecConstants(textureTableCapacity);
        desc.specConstants = constants.data();
        desc.specConstantsCount = uint32_t(constants.size());
        auto pipeline = device->createGraphicsPipeline(desc);
        if (pipeline == nullptr) {
            throw std::runtime_error("Raster pipeline creation returned no pipeline");
        }
        return pipeline;
    };
    try {
        postBlendDitherNoiseAddPipeline = postBlend(PostBlendDitherNoiseAddPSBlobSPIRV, PostBlendDitherNoiseAddPSBlobSPIRV_size,
                                                    rhi::RenderBlendOperation::ADD);
        postBlendDitherNoiseSubPipeline = postBlend(PostBlendDitherNoiseSubPSBlobSPIRV, PostBlendDitherNoiseSubPSBlobSPIRV_size,
                                                    rhi::RenderBlendOperation::REV_SUBTRACT);
        postBlendDitherNoiseSubNegativePipeline =
            postBlend(PostBlendDitherNoiseSubNegativePSBlobSPIRV, PostBlendDitherNoiseSubNegativePSBlobSPIRV_size,
                      rhi::RenderBlendOperation::REV_SUBTRACT);
    } catch (...) {
        std::lock_guard lock(pipelinesMutex);
        if (pipelineError == nullptr) {
            pipelineError = std::current_exception();
        }
    }
}

RasterShaderUber::~RasterShaderUber() {
    joinPipelineThreads();
}

void RasterShaderUber::threadCreatePipelines(size_t threadIndex) {
    Thread::setCurrentThreadName("RE64 Pipeline");
    // Counted on every way out, so that readiness never waits for a thread that gave up.
    struct Finished {
        std::atomic<size_t>& count;
        ~Finished() { count.fetch_add(1); }
    } finished{finishedThreads};
    try {
        if (threadIndex > 0) {
            std::unique_lock lock(pipelinesMutex);
            pipelinesCondition.wait(lock, [&] { return pipelines[0] != nullptr || pipelineError != nullptr; });
            if (pipelineError != nullptr) {
                return;
            }
        }
        for (const PipelineCreation& creation : pipelineCreations[threadIndex]) {
            auto pipeline = RasterShader::createPipeline(creation);
            const uint32_t index = pipelineStateIndex(creation.zCmp, creation.zUpd, creation.cvgAdd);
            if (index == 0) {
                {
                    std::lock_guard lock(pipelinesMutex);
                    pipelines[0] = std::move(pipeline);
                }
                pipelinesCondition.notify_all();
            } else {
                pipelines[index] = std::move(pipeline);
            }
        }
    } catch (...) {
        {
            std::lock_guard lock(pipelinesMutex);
            if (pipelineError == nullptr) {
                pipelineError = std::current_exception();
            }
        }
        pipelinesCondition.notify_all();
    }
}

void RasterShaderUber::joinPipelineThreads() {
    if (pipelineThreadsJoined) {
        return;
    }
    for (std::thread& thread : pipelineThreads) {
        thread.join();
    }
    pipelineThreads.clear();
    pipelineCreations.clear();
    vertexShader.reset();
    pixelShader.reset();
    pipelineThreadsJoined = true;
}

void RasterShaderUber::waitForPipelineCreation() {
    joinPipelineThreads();
    std::lock_guard lock(pipelinesMutex);
    if (pipelineError != nullptr) {
        std::rethrow_exception(pipelineError);
    }
}

} // namespace RE64

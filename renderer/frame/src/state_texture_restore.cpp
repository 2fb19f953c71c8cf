// Restore of a state texture: each block of each sample is decompressed on the host, turned back
// into float4 pixels in an upload buffer, copied to a storage buffer and drawn into a new texture
// by a full-screen pass that writes only that sample of the block's rows.
#include "re64/gpu/render_worker.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/frame/state_texture.hpp"
#include "state_texture_gpu.hpp"

#include <cstring>

namespace RE64 {

using namespace state_texture_gpu;

namespace {

// The write pass. The restored texture is held by the caller; everything here goes when it returns.
struct WritePass {
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
    std::unique_ptr<rhi::RenderShader> vertexShader;
    std::unique_ptr<rhi::RenderShader> pixelShader;
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderBuffer> gpuBuffer;
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
    rhi::RenderDescriptorSetBase set; // last: goes before what it names
};

bool isDepth(rhi::RenderFormat format) {
    return format == rhi::RenderFormat::D32_FLOAT;
}

std::unique_ptr<rhi::RenderTexture> createRestoredTexture(rhi::RenderDevice& device, const StateTexture& record,
                                                          rhi::RenderTextureFlags extraTextureFlags) {
    return created("Cannot allocate restored GPU texture", [&] {
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = record.width;
        desc.height = record.height;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.multisampling = record.multisampling;
        desc.format = record.format;
        desc.flags = isDepth(record.format) ? rhi::RenderTextureFlag::DEPTH_TARGET
                                            : rhi::RenderTextureFlag::RENDER_TARGET | extraTextureFlags;
        return device.createTexture(desc);
    });
}

void createWritePass(WritePass& pass, rhi::RenderDevice& device, rhi::RenderTexture& texture,
                     const StateTexture& record) {
    static constexpr char shaderFailure[] = "Cannot create save-state GPU write shader";
    static constexpr char uploadFailure[] = "Cannot allocate save-state GPU upload";
    const bool depth = isDepth(record.format);
    pass.framebuffer = created(shaderFailure, [&] {
        const rhi::RenderTexture* attachment = &texture;
        rhi::RenderFramebufferDesc desc;
        if (depth) {
            desc.depthAttachment = attachment;
        } else {
            desc.colorAttachments = &attachment;
            desc.colorAttachmentsCount = 1;
        }
        return device.createFramebuffer(desc);
    });
    pass.set.builder.begin();
    const uint32_t sourceIndex = pass.set.builder.addStructuredBuffer(1);
    pass.set.builder.end();
    pass.layout = created(shaderFailure, [&] {
        return createStateLayout(device, pass.set.builder.descriptorSetDesc, rhi::RenderShaderStageFlag::PIXEL);
    });
    pass.vertexShader = created(shaderFailure, [&] {
        return device.createShader(FullScreenVSBlobSPIRV, FullScreenVSBlobSPIRV_size, "VSMain",
                                   rhi::RenderShaderFormat::SPIRV);
    });
    pass.pixelShader = created(shaderFailure, [&] {
        return depth ? device.createShader(StateWriteDepthPSBlobSPIRV, StateWriteDepthPSBlobSPIRV_size, "PSMain",
                                           rhi::RenderShaderFormat::SPIRV)
                     : device.createShader(StateWritePSBlobSPIRV, StateWritePSBlobSPIRV_size, "PSMain",
                                           rhi::RenderShaderFormat::SPIRV);
    });
    pass.pipeline = created(uploadFailure, [&] {
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = pass.layout.get();
        desc.vertexShader = pass.vertexShader.get();
        desc.pixelShader = pass.pixelShader.get();
        desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = rhi::RenderCullMode::NONE;
        // The triangle lies at depth 0 and the written depths within 0 ... 1, so clipping cannot
        // matter; it is turned off only where the device can clamp instead.
        desc.depthClipEnabled = !device.getCapabilities().depthClamp;
        desc.multisampling = record.multisampling;
        if (depth) {
            // The texture is new: every written sample must pass whatever it held.
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            desc.depthFunction = rhi::RenderComparisonFunction::ALWAYS;
            desc.depthTargetFormat = record.format;
        } else {
            desc.renderTargetCount = 1;
            desc.renderTargetFormat[0] = record.format;
            rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
            blend.srcBlend = blend.srcBlendAlpha = rhi::RenderBlend::ONE;
            blend.dstBlend = blend.dstBlendAlpha = rhi::RenderBlend::ZERO;
            blend.blendOperation = blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
        }
        return device.createGraphicsPipeline(desc);
    });
    pass.gpuBuffer = created(uploadFailure, [&] {
        return createStagingBuffer(device, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE);
    });
    pass.uploadBuffer = created(uploadFailure, [&] {
        return createStagingBuffer(device, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE);
    });
    created(shaderFailure, [&] {
        pass.set.createDescriptorSet(device);
        return pass.set.descriptorSet.get();
    });
    const rhi::RenderBufferStructuredView float4s{16, 0};
    pass.set.setBuffer(sourceIndex, pass.gpuBuffer.get(), 0, &float4s);
}

// Puts one block's samples into the upload buffer as float4 pixels.
void stageBlock(rhi::RenderBuffer& upload, const StateTexture& record, std::span<const uint8_t> bytes,
                uint64_t pixelCount) {
    const uint64_t size = pixelCount * 16;
    auto* pixels = static_cast<float*>(mapStaging(upload, size, false, "Cannot map save-state GPU upload"));
    try {
        if (record.nativeSamples) {
            unpackStateTextureSamples(record.format, bytes, pixelCount, pixels);
        } else {
            std::memcpy(pixels, bytes.data(), size); // the unpacked block is exactly this size
        }
    } catch (...) {
        upload.unmap(0, nullptr);
        throw;
    }
    const rhi::RenderRange written{0, size};
    upload.unmap(0, &written);
}

// Records, submits and waits for the draw of one sample of one block.
void drawBlock(RenderWorker& worker, WritePass& pass, rhi::RenderTexture& texture, bool depth,
               const StateConstants& constants) {
    rhi::RenderCommandList& list = *worker.commandList;
    list.begin();
    // The copy overwrites what the previous draw read.
    const rhi::RenderBufferBarrier copied{pass.gpuBuffer.get(), rhi::RenderBufferAccess::WRITE};
    list.barriers(rhi::RenderBarrierStage::COPY, &copied, 1, nullptr, 0);
    list.copyBufferRegion({pass.gpuBuffer.get(), 0}, {pass.uploadBuffer.get(), 0},
                          uint64_t(constants.width) * constants.rows * 16);
    // The draw reads the copied pixels into the target, which keeps the blocks drawn before.
    const rhi::RenderBufferBarrier read{pass.gpuBuffer.get(), rhi::RenderBufferAccess::READ};
    const rhi::RenderTextureBarrier target{&texture, depth ? rhi::RenderTextureLayout::DEPTH_WRITE
                                                           : rhi::RenderTextureLayout::COLOR_WRITE};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, &read, 1, &target, 1);
    list.setFramebuffer(pass.framebuffer.get());
    list.setPipeline(pass.pipeline.get());
    list.setGraphicsPipelineLayout(pass.layout.get());
    list.setGraphicsDescriptorSet(pass.set.descriptorSet.get(), 0);
    list.setGraphicsPushConstants(0, &constants);
    const rhi::RenderViewport viewport{0.0f, 0.0f, float(constants.width), float(pass.framebuffer->getHeight()),
                                       0.0f, 1.0f};
    list.setViewports(&viewport, 1);
    const rhi::RenderRect rows{0, int32_t(constants.firstRow), int32_t(constants.width),
                               int32_t(constants.firstRow + constants.rows)};
    list.setScissors(&rows, 1);
    list.drawInstanced(3, 1, 0, 0);
    list.end();
    // A refused submission ends the process inside the worker, so there is no failure to report.
    worker.execute();
    worker.wait();
}

} // namespace

std::unique_ptr<rhi::RenderTexture> prepareStateTexture(RenderWorker* worker, rhi::RenderShaderFormat shaderFormat,
                                                        const StateTexture& stateTexture,
                                                        rhi::RenderTextureFlags extraTextureFlags,
                                                        uint64_t budgetBytes) {
    if (worker == nullptr) {
        throw std::runtime_error("Missing save-state GPU worker");
    }
    checkShaderFormat(shaderFormat);
    validateStateTexture(stateTexture, budgetBytes);
    worker->wait();

    rhi::RenderDevice& device = *worker->device;
    std::unique_ptr<rhi::RenderTexture> texture = createRestoredTexture(device, stateTexture, extraTextureFlags);
    WritePass pass;
    createWritePass(pass, device, *texture, stateTexture);

    const bool depth = isDepth(stateTexture.format);
    const uint32_t sampleCount = stateTextureSampleCount(stateTexture.multisampling);
    const uint32_t rowBlocks = stateTextureRowBlocks(stateTexture.width, stateTexture.height);
    for (uint32_t rowBlock = 0; rowBlock < rowBlocks; rowBlock++) {
        std::vector<uint8_t> reference;
        for (uint32_t sample = 0; sample < sampleCount; sample++) {
            const uint32_t index = sample * rowBlocks + rowBlock;
            const StateTextureBlockExtent extent = stateTextureBlockExtent(stateTexture, index);
            std::vector<uint8_t> bytes = unpackStateTextureBlock(stateTexture.blocks[index], extent.bytes);
            applyDeltaStep(stateTexture, sample, bytes, reference);
            stageBlock(*pass.uploadBuffer, stateTexture, bytes, uint64_t(stateTexture.width) * extent.rows);
            drawBlock(*worker, pass, *texture, depth, {stateTexture.width, extent.rows, extent.firstRow, sample});
        }
    }
    return texture;
}

} // namespace RE64

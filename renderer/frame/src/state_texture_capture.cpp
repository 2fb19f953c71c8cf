// Capture of a state texture: a compute pass copies one block of rows of one sample into a storage
// buffer as float4 pixels, the buffer goes to a read-back buffer, and the host packs, delta-encodes
// and compresses it. Staging never exceeds 4 MiB whatever the texture's size.
#include "re64/gpu/render_worker.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/frame/state_texture.hpp"
#include "state_texture_gpu.hpp"

#include <algorithm>
#include <span>

namespace RE64 {

using namespace state_texture_gpu;

namespace {

// The read pass: the view of the captured texture at binding 1, the float4 buffer at binding 2.
struct ReadPass {
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
    std::unique_ptr<rhi::RenderShader> shader;
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderBuffer> gpuBuffer;
    std::unique_ptr<rhi::RenderBuffer> readbackBuffer;
    std::unique_ptr<rhi::RenderTextureView> view;
    rhi::RenderDescriptorSetBase set; // last: goes before what it names
};

void createReadPass(ReadPass& pass, rhi::RenderDevice& device, rhi::RenderTexture& texture, rhi::RenderFormat format,
                    bool multisampled) {
    static constexpr char shaderFailure[] = "Cannot create save-state GPU read shader";
    static constexpr char readbackFailure[] = "Cannot allocate save-state GPU readback";
    pass.set.builder.begin();
    const uint32_t sourceIndex = pass.set.builder.addTexture(1);
    const uint32_t destinationIndex = pass.set.builder.addReadWriteStructuredBuffer(2);
    pass.set.builder.end();
    pass.layout = created(shaderFailure, [&] {
        return createStateLayout(device, pass.set.builder.descriptorSetDesc, rhi::RenderShaderStageFlag::COMPUTE);
    });
    pass.shader = created(shaderFailure, [&] {
        return multisampled ? device.createShader(StateReadCSMSBlobSPIRV, StateReadCSMSBlobSPIRV_size, "CSMain",
                                                  rhi::RenderShaderFormat::SPIRV)
                            : device.createShader(StateReadCSBlobSPIRV, StateReadCSBlobSPIRV_size, "CSMain",
                                                  rhi::RenderShaderFormat::SPIRV);
    });
    pass.pipeline = created(readbackFailure, [&] {
        rhi::RenderComputePipelineDesc desc;
        desc.pipelineLayout = pass.layout.get();
        desc.computeShader = pass.shader.get();
        return device.createComputePipeline(desc);
    });
    pass.gpuBuffer = created(readbackFailure, [&] {
        return createStagingBuffer(device, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE);
    });
    pass.readbackBuffer = created(readbackFailure, [&] {
        return createStagingBuffer(device, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE);
    });
    pass.view = created(readbackFailure, [&] {
        rhi::RenderTextureViewDesc desc;
        desc.format = format;
        desc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        return texture.createTextureView(desc);
    });
    created(shaderFailure, [&] {
        pass.set.createDescriptorSet(device);
        return pass.set.descriptorSet.get();
    });
    pass.set.setTexture(sourceIndex, &texture, rhi::RenderTextureLayout::SHADER_READ, pass.view.get());
    const rhi::RenderBufferStructuredView float4s{16, 0};
    pass.set.setBuffer(destinationIndex, pass.gpuBuffer.get(), 0, &float4s);
}

// Records, submits and waits for the read of one block of one sample into the read-back buffer.
void readBlock(RenderWorker& worker, ReadPass& pass, rhi::RenderTexture& texture, const StateConstants& constants) {
    rhi::RenderCommandList& list = *worker.commandList;
    const uint64_t bytes = uint64_t(constants.width) * constants.rows * 16;
    list.begin();
    // The compute pass samples the texture and overwrites the buffer the last copy read.
    const rhi::RenderTextureBarrier sampled{&texture, rhi::RenderTextureLayout::SHADER_READ};
    const rhi::RenderBufferBarrier written{pass.gpuBuffer.get(), rhi::RenderBufferAccess::WRITE};
    list.barriers(rhi::RenderBarrierStage::COMPUTE, &written, 1, &sampled, 1);
    list.setPipeline(pass.pipeline.get());
    list.setComputePipelineLayout(pass.layout.get());
    list.setComputeDescriptorSet(pass.set.descriptorSet.get(), 0);
    list.setComputePushConstants(0, &constants);
    list.dispatch((constants.width + 7) / 8, (constants.rows + 7) / 8, 1);
    // The copy reads what the dispatch wrote and overwrites what the host read last time.
    const rhi::RenderBufferBarrier copy[2] = {{pass.gpuBuffer.get(), rhi::RenderBufferAccess::READ},
                                              {pass.readbackBuffer.get(), rhi::RenderBufferAccess::WRITE}};
    list.barriers(rhi::RenderBarrierStage::COPY, copy, 2, nullptr, 0);
    list.copyBufferRegion({pass.readbackBuffer.get(), 0}, {pass.gpuBuffer.get(), 0}, bytes);
    list.end();
    // A refused submission ends the process inside the worker, so there is no failure to report.
    worker.execute();
    worker.wait();
}

std::vector<uint8_t> packReadback(rhi::RenderBuffer& readback, rhi::RenderFormat format, uint32_t width,
                                  uint32_t rows) {
    const uint64_t floats = uint64_t(width) * rows * 4;
    const auto* pixels = static_cast<const float*>(
        mapStaging(readback, floats * sizeof(float), true, "Cannot map save-state GPU readback"));
    std::vector<uint8_t> packed;
    try {
        packed = packStateTextureSamples(format, std::span<const float>(pixels, floats));
    } catch (...) {
        readback.unmap(0, nullptr);
        throw;
    }
    readback.unmap(0, nullptr);
    if (packed.size() != uint64_t(width) * rows * stateTextureBytesPerPixel(format, true)) {
        throw std::runtime_error("Invalid native GPU sample extent");
    }
    return packed;
}

} // namespace

StateTexture captureStateTexture(RenderWorker* worker, rhi::RenderShaderFormat shaderFormat,
                                 rhi::RenderTexture* texture, uint32_t width, uint32_t height,
                                 rhi::RenderFormat format, const rhi::RenderMultisampling& multisampling,
                                 uint64_t budgetBytes) {
    if (worker == nullptr || texture == nullptr) {
        throw std::runtime_error("Missing save-state GPU texture owner");
    }
    checkShaderFormat(shaderFormat);
    StateTexture record;
    record.width = width;
    record.height = height;
    record.format = format;
    record.multisampling = multisampling;
    record.nativeSamples = true;
    record.deltaSamples = multisampling.sampleCount > 1;
    const uint32_t rowsPerBlock = checkStateTextureShape(record);
    const uint32_t sampleCount = stateTextureSampleCount(multisampling);
    const uint32_t rowBlocks = stateTextureRowBlocks(width, height);

    worker->wait();
    ReadPass pass;
    createReadPass(pass, *worker->device, *texture, format, sampleCount > 1);

    record.blocks.resize(size_t(sampleCount) * rowBlocks);
    uint64_t total = 0;
    for (uint32_t rowBlock = 0; rowBlock < rowBlocks; rowBlock++) {
        const uint32_t firstRow = rowBlock * rowsPerBlock;
        const uint32_t rows = std::min(rowsPerBlock, height - firstRow);
        std::vector<uint8_t> reference;
        for (uint32_t sample = 0; sample < sampleCount; sample++) {
            readBlock(*worker, pass, *texture, {width, rows, firstRow, sample});
            std::vector<uint8_t> packed = packReadback(*pass.readbackBuffer, format, width, rows);
            applyDeltaStep(record, sample, packed, reference);
            std::vector<uint8_t> block = compressStateTextureBlock(packed);
            total += block.size();
            if (total > budgetBytes) {
                throw std::runtime_error("Save-state GPU data exceeds file budget");
            }
            record.blocks[size_t(sample) * rowBlocks + rowBlock] = std::move(block);
        }
    }
    return record;
}

} // namespace RE64

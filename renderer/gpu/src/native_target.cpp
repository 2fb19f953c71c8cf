#include "re64/gpu/native_target.hpp"

#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cstring>

namespace RE64 {

namespace {

using Layout = rhi::RenderTextureLayout;
using rhi::RenderBufferAccess::READ;
using rhi::RenderBufferAccess::WRITE;

struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t usesHDR;
};
static_assert(sizeof(FbCommonCB) == 36);

constexpr uint8_t DepthFormat = 5;
constexpr rhi::RenderBufferStructuredView CounterView{4, 0};

// Descriptor sets of the native passes, laid out as the shader library's pipeline layouts.
std::unique_ptr<rhi::RenderDescriptorSetBase> createSet(rhi::RenderDevice& device,
                                                        void (*describe)(rhi::RenderDescriptorSetBuilder&)) {
    auto set = std::make_unique<rhi::RenderDescriptorSetBase>();
    set->builder.begin();
    describe(set->builder);
    set->builder.end();
    set->createDescriptorSet(device);
    return set;
}

// Changes pass set 0: gNewInput (1), gCurInput (2), gOutputCount (3); flat indices 0, 1, 2.
void describeChangesSet(rhi::RenderDescriptorSetBuilder& builder) {
    builder.addFormattedBuffer(1);
    builder.addFormattedBuffer(2);
    builder.addReadWriteStructuredBuffer(3);
}
constexpr uint32_t NewInputIndex = 0;
constexpr uint32_t CurInputIndex = 1;
constexpr uint32_t OutputCountIndex = 2;

void describeCounterSet(rhi::RenderDescriptorSetBuilder& builder) {
    builder.addReadWriteStructuredBuffer(0);
}

void describeOutputSet(rhi::RenderDescriptorSetBuilder& builder) {
    builder.addReadWriteFormattedBuffer(1);
}

void describeNativeCopySet(rhi::RenderDescriptorSetBuilder& builder) {
    builder.addTexture(0);
}

void bufferBarrier(rhi::RenderCommandList& list, rhi::RenderBarrierStages stages,
                   std::initializer_list<rhi::RenderBufferBarrier> barriers,
                   std::initializer_list<rhi::RenderTextureBarrier> textureBarriers = {}) {
    list.barriers(stages, barriers.begin(), uint32_t(barriers.size()), textureBarriers.begin(),
                  uint32_t(textureBarriers.size()));
}

// Makes `view` a formatted view of `buffer` for `siz` unless it already is one.
void ensureView(rhi::RenderBuffer& buffer, std::unique_ptr<rhi::RenderBufferFormattedView>& view, uint8_t& viewSiz,
                uint8_t siz) {
    if (view == nullptr || viewSiz != siz) {
        view = buffer.createBufferFormattedView(NativeTarget::getBufferFormat(siz));
        viewSiz = siz;
    }
}

} // namespace

NativeTarget::NativeTarget() = default;
NativeTarget::~NativeTarget() = default;

uint32_t NativeTarget::getNativeSize(uint32_t width, uint32_t height, uint32_t siz) {
    return height * ((width << siz) >> 1);
}

rhi::RenderFormat NativeTarget::getBufferFormat(uint32_t siz) {
    switch (siz) {
    case 0:
    case 1:
        return rhi::RenderFormat::R8_UINT;
    case 2:
        return rhi::RenderFormat::R16_UINT;
    case 3:
        return rhi::RenderFormat::R32_UINT;
    default:
        return rhi::RenderFormat::UNKNOWN;
    }
}

void NativeTarget::createReadBuffer(RenderWorker* worker, ReadBuffer& readBuffer, uint32_t size) {
    readBuffer.changesSet.reset();
    readBuffer.newInputView.reset();
    readBuffer.curInputView.reset();
    readBuffer.outputView.reset();
    readBuffer.uploadBuffer.reset();
    readBuffer.nativeBuffer = worker->device->createBuffer(
        {size, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED, false});
    readBuffer.nativeBuffer->setName("Native Target Buffer");
    readBuffer.bufferSize = size;
}

uint32_t NativeTarget::copyFromRAM(RenderWorker* worker, FramebufferChange& change, uint32_t width, uint32_t height,
                                   uint32_t rowStart, uint8_t siz, uint8_t fmt, const uint8_t* bytes, bool fullRead,
                                   const ShaderLibrary& shaderLibrary) {
    (void)rowStart;
    rhi::RenderDevice& device = *worker->device;
    if (changesCountBuffer == nullptr) {
        changesCountBuffer = device.createBuffer({4, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE, false});
        changesCountReadback = device.createBuffer({4, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
        changesCountSet = createSet(device, describeCounterSet);
        changesCountSet->setBuffer(0, changesCountBuffer.get(), 4, &CounterView);
    }
    const uint32_t size = getNativeSize(width, height, siz);
    if (size == 0) {
        // No byte to upload (no rows, or one 4-bit pixel a row): nothing is recorded.
        return 0;
    }
    const bool difference = !fullRead && readBufferCount != 0;
    if (readBuffers.size() <= readBufferCount) {
        readBuffers.resize(readBufferCount + 1);
    }
    ReadBuffer& current = readBuffers[readBufferCount];
    ReadBuffer* previous = difference ? &readBuffers[readBufferCount - 1] : nullptr;
    readBufferCount++;

    if (current.bufferSize < size) {
        createReadBuffer(worker, current, size);
    }
    if (current.uploadBuffer == nullptr) {
        current.uploadBuffer =
            device.createBuffer({current.bufferSize, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
    }
    ensureView(*current.nativeBuffer, current.newInputView, current.newInputViewSiz, siz);
    if (current.changesSet == nullptr) {
        current.changesSet = createSet(device, describeChangesSet);
    }
    current.changesSet->setBuffer(NewInputIndex, current.nativeBuffer.get(), current.bufferSize, nullptr,
                                  current.newInputView.get());
    current.changesSet->setBuffer(OutputCountIndex, changesCountBuffer.get(), 4, &CounterView);
    if (difference) {
        const rhi::RenderBufferFormattedView* view = nullptr;
        if (previous->newInputView != nullptr && previous->newInputViewSiz == siz) {
            view = previous->newInputView.get();
        } else {
            ensureView(*previous->nativeBuffer, previous->curInputView, previous->curInputViewSiz, siz);
            view = previous->curInputView.get();
        }
        current.changesSet->setBuffer(CurInputIndex, previous->nativeBuffer.get(), previous->bufferSize, nullptr, view);
    }

    std::memcpy(current.uploadBuffer->map(0, nullptr), bytes, size);
    const rhi::RenderRange written{0, size};
    current.uploadBuffer->unmap(0, &written);

    rhi::RenderCommandList& list = *worker->commandList;
    if (difference) {
        bufferBarrier(list, rhi::RenderBarrierStage::COMPUTE, {{changesCountBuffer.get(), WRITE}});
        list.setPipeline(shaderLibrary.fbChangesClear.pipeline.get());
        list.setComputePipelineLayout(shaderLibrary.fbChangesClear.pipelineLayout.get());
        list.setComputeDescriptorSet(changesCountSet->descriptorSet.get(), 0);
        list.dispatch(1, 1, 1);
        bufferBarrier(list, rhi::RenderBarrierStage::COMPUTE, {{changesCountBuffer.get(), WRITE}});
    }
    // The upload lands in the native buffer, which the decode then reads.
    bufferBarrier(list, rhi::RenderBarrierStage::COPY, {{current.nativeBuffer.get(), WRITE}});
    list.copyBufferRegion({current.nativeBuffer.get(), 0}, {current.uploadBuffer.get(), 0}, size);
    bufferBarrier(list, rhi::RenderBarrierStage::COMPUTE, {{current.nativeBuffer.get(), READ}});
    bufferBarrier(list, rhi::RenderBarrierStage::COMPUTE, {{changesCountBuffer.get(), WRITE}},
                  {{change.pixelTexture.get(), Layout::GENERAL}, {change.maskTexture.get(), Layout::GENERAL}});

    const ShaderRecord& decode = difference ? shaderLibrary.fbReadAnyChanges : shaderLibrary.fbReadAnyFull;
    list.setPipeline(decode.pipeline.get());
    list.setComputePipelineLayout(decode.pipelineLayout.get());
    list.setComputeDescriptorSet(current.changesSet->descriptorSet.get(), 0);
    list.setComputeDescriptorSet(change.writeSet->descriptorSet.get(), 1);
    const FbCommonCB constants{{0, 0}, {width, height}, fmt, siz, 0, 0, shaderLibrary.usesHDR ? 1u : 0u};
    list.setComputePushConstants(0, &constants);
    list.dispatch((width + 7) / 8, (height + 7) / 8, 1);
    // The change is drawn by graphics passes or read by compute ones next.
    bufferBarrier(list, rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, {},
                  {{change.pixelTexture.get(), Layout::SHADER_READ}, {change.maskTexture.get(), Layout::SHADER_READ}});
    if (!difference) {
        return width * height;
    }

    // The count is needed now: submit what was recorded, wait, and go on with a fresh list.
    bufferBarrier(list, rhi::RenderBarrierStage::COPY,
                  {{changesCountBuffer.get(), READ}, {changesCountReadback.get(), WRITE}});
    list.copyBufferRegion({changesCountReadback.get(), 0}, {changesCountBuffer.get(), 0}, 4);
    list.end();
    worker->execute();
    worker->wait();
    list.begin();
    const rhi::RenderRange readRange{0, 4};
    uint32_t count = 0;
    std::memcpy(&count, changesCountReadback->map(0, &readRange), sizeof(count));
    changesCountReadback->unmap(0, nullptr);
    return count;
}

void NativeTarget::copyToNative(RenderWorker* worker, RenderTarget& target, uint32_t width, uint32_t rowStart,
                                uint32_t rowEnd, uint8_t siz, uint8_t fmt, uint32_t ditherPattern,
                                uint32_t ditherRandomSeed, const ShaderLibrary& shaderLibrary) {
    rhi::RenderDevice& device = *worker->device;
    target.resolveTarget(worker, shaderLibrary);
    target.noteRecordingWorker(worker);
    if (target.nativeCopySet == nullptr) {
        target.nativeCopySet = createSet(device, describeNativeCopySet);
        target.nativeCopySet->setTexture(0, target.getResolvedTexture(), Layout::SHADER_READ,
                                         target.getResolvedTextureView());
    }
    const ShaderRecord* convert = &shaderLibrary.fbWriteColor;
    if (fmt == DepthFormat) {
        convert = target.multisampling.sampleCount > 1 ? &shaderLibrary.fbWriteDepthMS : &shaderLibrary.fbWriteDepth;
    }

    if (readBuffers.empty()) {
        readBuffers.resize(1);
        readBufferCount = 1;
    }
    if (writeBuffers.size() <= writeBufferCount) {
        writeBuffers.resize(writeBufferCount + 1);
    }
    WriteBuffer& write = writeBuffers[writeBufferCount];
    write.ditherPattern = ditherPattern;
    write.ditherRandomSeed = ditherRandomSeed;
    writeBufferCount++;

    const uint32_t rowBytes = (width << siz) >> 1;
    const uint32_t total = rowBytes * rowEnd;
    const uint32_t copied = rowBytes * (rowEnd - rowStart);
    if (total == 0 || copied == 0) {
        // Nothing to convert; the slot still pairs with its copyToRAM.
        return;
    }
    ReadBuffer* current = &readBuffers[readBufferCount - 1];
    ReadBuffer* previous = nullptr;
    if (current->bufferSize < total) {
        if (current->nativeBuffer != nullptr) {
            if (readBuffers.size() <= readBufferCount) {
                readBuffers.resize(readBufferCount + 1);
            }
            previous = &readBuffers[readBufferCount - 1];
            current = &readBuffers[readBufferCount];
            readBufferCount++;
        }
        createReadBuffer(worker, *current, total);
    }
    ensureView(*current->nativeBuffer, current->outputView, current->outputViewSiz, siz);
    if (write.readbackSize < total) {
        write.readbackBuffer = device.createBuffer({total, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
        write.readbackSize = total;
    }
    if (write.outputSet == nullptr) {
        write.outputSet = createSet(device, describeOutputSet);
    }
    write.outputSet->setBuffer(0, current->nativeBuffer.get(), total, nullptr, current->outputView.get());

    rhi::RenderCommandList& list = *worker->commandList;
    if (previous != nullptr) {
        // Rows outside the converted ones keep their last known values.
        bufferBarrier(list, rhi::RenderBarrierStage::COPY,
                      {{previous->nativeBuffer.get(), READ}, {current->nativeBuffer.get(), WRITE}});
        list.copyBufferRegion({current->nativeBuffer.get(), 0}, {previous->nativeBuffer.get(), 0}, previous->bufferSize);
    }
    bufferBarrier(list, rhi::RenderBarrierStage::COMPUTE, {{current->nativeBuffer.get(), WRITE}},
                  {{target.getResolvedTexture(), Layout::SHADER_READ}});
    list.setPipeline(convert->pipeline.get());
    list.setComputePipelineLayout(convert->pipelineLayout.get());
    const FbCommonCB constants{{0, rowStart}, {width, rowEnd - rowStart}, fmt, siz, ditherPattern, ditherRandomSeed,
                               shaderLibrary.usesHDR ? 1u : 0u};
    list.setComputePushConstants(0, &constants);
    list.setComputeDescriptorSet(write.outputSet->descriptorSet.get(), 0);
    list.setComputeDescriptorSet(target.nativeCopySet->descriptorSet.get(), 1);
    list.dispatch((width + 7) / 8, (rowEnd - rowStart + 7) / 8, 1);
    bufferBarrier(list, rhi::RenderBarrierStage::COPY,
                  {{current->nativeBuffer.get(), READ}, {write.readbackBuffer.get(), WRITE}});
    list.copyBufferRegion({write.readbackBuffer.get(), uint64_t(rowStart) * rowBytes},
                          {current->nativeBuffer.get(), uint64_t(rowStart) * rowBytes}, copied);
}

void NativeTarget::copyToRAM(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t* destination) {
    WriteBuffer& write = writeBuffers.at(writeBufferIndex);
    const uint32_t rowBytes = (width << siz) >> 1;
    const uint32_t offset = rowStart * rowBytes;
    const uint32_t size = (rowEnd - rowStart) * rowBytes;
    if (size != 0) {
        const rhi::RenderRange readRange{offset, offset + size};
        const auto* mapped = static_cast<const uint8_t*>(write.readbackBuffer->map(0, &readRange));
        std::memcpy(destination, mapped + offset, size);
        write.readbackBuffer->unmap(0, nullptr);
    }
    if (quantizationWidth == width) {
        if (colorQuantizations.size() < rowEnd) {
            colorQuantizations.resize(rowEnd);
        }
    } else {
        colorQuantizations.assign(rowEnd, ColorQuantization{});
        quantizationWidth = width;
    }
    for (uint32_t row = rowStart; row < rowEnd; row++) {
        colorQuantizations[row] = {write.ditherPattern, write.ditherRandomSeed};
    }
    writeBufferIndex++;
}

void NativeTarget::resetBufferHistory() {
    if (readBufferCount > 1) {
        std::swap(readBuffers[0], readBuffers[readBufferCount - 1]);
        readBufferCount = 1;
    }
    writeBufferCount = 0;
    writeBufferIndex = 0;
}

} // namespace RE64

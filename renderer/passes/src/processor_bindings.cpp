#include "processor_bindings.hpp"

#include "re64/gpu/render_worker.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace RE64::processor {

void bindFormatted(rhi::RenderDescriptorSetBase& set, uint32_t descriptorIndex, const BufferPair& pair, uint32_t view) {
    // The pair's buffer and views change only when an upload grows it; its mutex orders the read
    // against an uploader that is still copying.
    std::lock_guard lock(*pair.mutex);
    if (pair.gpuBuffer == nullptr || view >= pair.formattedViews.size() || pair.formattedViews[view] == nullptr) {
        return;
    }
    set.setBuffer(descriptorIndex, pair.gpuBuffer.get(), 0, nullptr, pair.formattedViews[view].get());
}

void bindStructured(rhi::RenderDescriptorSetBase& set, uint32_t descriptorIndex, const BufferPair& pair,
                    uint32_t stride) {
    std::lock_guard lock(*pair.mutex);
    const rhi::RenderBufferStructuredView structured{stride, 0};
    set.setBuffer(descriptorIndex, pair.gpuBuffer.get(), 0, &structured, nullptr);
}

void bindStructured(rhi::RenderDescriptorSetBase& set, uint32_t descriptorIndex, const ComputedBuffer& buffer,
                    uint32_t stride) {
    const rhi::RenderBufferStructuredView structured{stride, 0};
    set.setBuffer(descriptorIndex, buffer.buffer.get(), 0, &structured, nullptr);
}

void outputBarriers(RenderWorker& worker, const OutputBuffers& outputs, std::initializer_list<uint32_t> indices,
                    uint32_t access, rhi::RenderBarrierStages stages) {
    std::array<rhi::RenderBufferBarrier, OutputBuffers::Count> barriers{};
    uint32_t count = 0;
    for (uint32_t index : indices) {
        barriers[count++] = {outputs[index].buffer.get(), access};
    }
    worker.commandList->barriers(stages, barriers.data(), count, nullptr, 0);
}

VertexSpan checkedSpan(const char* what, const OutputBuffers& outputs, std::initializer_list<uint32_t> indices,
                       uint64_t vertices) {
    const uint32_t first = *indices.begin();
    const uint64_t start = outputs[first].usedSize / OutputBufferEntries[first].elementBytes;
    if (start > vertices) {
        throw std::logic_error(std::string(what) + " starts at vertex " + std::to_string(start) +
                               " past the workload's " + std::to_string(vertices) + " vertices");
    }
    if (vertices > UINT32_MAX) {
        throw std::invalid_argument(std::string(what) + " has too many vertices: " + std::to_string(vertices));
    }
    const VertexSpan span{uint32_t(start), uint32_t(vertices - start)};
    for (uint32_t index : indices) {
        const ComputedBuffer& output = outputs[index];
        const uint64_t end = output.usedSize + uint64_t(OutputBufferEntries[index].elementBytes) * span.count;
        if (span.count > 0 && (output.buffer == nullptr || end > output.allocatedSize)) {
            throw std::logic_error(std::string(what) + ": output " + OutputBufferEntries[index].name + " holds " +
                                   std::to_string(output.allocatedSize) + " bytes but the pass writes up to " +
                                   std::to_string(end));
        }
    }
    return span;
}

void advanceOutputs(OutputBuffers& outputs, std::initializer_list<uint32_t> indices, uint32_t count) {
    for (uint32_t index : indices) {
        outputs[index].usedSize += uint64_t(OutputBufferEntries[index].elementBytes) * count;
    }
}

RenderWorker& checkedWorker(RenderWorker* worker, const char* what) {
    if (worker == nullptr || worker->device == nullptr || worker->commandList == nullptr) {
        throw std::invalid_argument(std::string(what) + " needs a render worker with a device and a command list");
    }
    return *worker;
}

} // namespace RE64::processor

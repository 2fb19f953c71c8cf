#pragma once

// Descriptor writes the GPU processors share: a draw-data pair through one of its formatted views, a
// buffer as an array of structures, and the output-buffer barriers around a compute pass.

#include "re64/frame/buffer_pair.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <cstdint>
#include <initializer_list>

namespace RE64 {

class RenderWorker;

namespace processor {

// Binds `pair`'s GPU buffer through its view number `view`. A pair without that view (or without a
// buffer yet) is not written: a formatted binding without a view would be an invalid write.
void bindFormatted(rhi::RenderDescriptorSetBase& set, uint32_t descriptorIndex, const BufferPair& pair, uint32_t view);
// Binds `pair`'s GPU buffer as structures of `stride` bytes from element 0.
void bindStructured(rhi::RenderDescriptorSetBase& set, uint32_t descriptorIndex, const BufferPair& pair,
                    uint32_t stride);
void bindStructured(rhi::RenderDescriptorSetBase& set, uint32_t descriptorIndex, const ComputedBuffer& buffer,
                    uint32_t stride);

// One barriers call on the outputs named by `indices`, with `access` for the `stages` that use them next.
void outputBarriers(RenderWorker& worker, const OutputBuffers& outputs, std::initializer_list<uint32_t> indices,
                    uint32_t access, rhi::RenderBarrierStages stages);

// The vertices already written (the first output's used size over its element size) and those of
// this pass. std::logic_error when the first output is past the workload's vertices or any output
// is too small for the pass.
struct VertexSpan {
    uint32_t start = 0;
    uint32_t count = 0;
};
VertexSpan checkedSpan(const char* what, const OutputBuffers& outputs, std::initializer_list<uint32_t> indices,
                       uint64_t vertices);
// Advances each output's used size past `count` vertices.
void advanceOutputs(OutputBuffers& outputs, std::initializer_list<uint32_t> indices, uint32_t count);

// Thread groups of 64 for `count` items.
inline uint32_t groupsOf64(uint32_t count) { return (count + 63) / 64; }

// The worker and its device, or std::invalid_argument naming `what`.
RenderWorker& checkedWorker(RenderWorker* worker, const char* what);

} // namespace processor

} // namespace RE64

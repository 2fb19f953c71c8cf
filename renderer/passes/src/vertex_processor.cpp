#include "re64/passes/vertex_processor.hpp"

#include "processor_bindings.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

const std::initializer_list<uint32_t> WorldOutputs = {OutputBuffers::WorldPositions, OutputBuffers::WorldNormals,
                                                      OutputBuffers::WorldVelocities};

// The world, previous world and inverse-transpose world pairs of one transform set.
struct TransformSet {
    uint32_t world;
    uint32_t prevWorld;
    uint32_t invTWorld;
};

constexpr TransformSet FirstSet = {DrawBufferPair::WorldTransforms, DrawBufferPair::PrevWorldTransforms,
                                   DrawBufferPair::InvTWorldTransforms};
constexpr TransformSet SecondSet = {DrawBufferPair::ModernWorldTransforms, DrawBufferPair::ModernPrevWorldTransforms,
                                    DrawBufferPair::ModernInvTWorldTransforms};

} // namespace

RSPWorldDescriptorSet::RSPWorldDescriptorSet(rhi::RenderDevice* device) {
    builder.begin();
    uint32_t binding = 1;
    for (uint32_t* field : {&srcPos, &srcVel, &srcNorm, &srcIndices}) {
        *field = builder.addFormattedBuffer(binding++);
    }
    for (uint32_t* field : {&worldMats, &invTWorldMats, &prevWorldMats}) {
        *field = builder.addStructuredBuffer(binding++);
    }
    for (uint32_t* field : {&dstPos, &dstNorm, &dstVel}) {
        *field = builder.addReadWriteStructuredBuffer(binding++);
    }
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

VertexProcessor::VertexProcessor(rhi::RenderDevice*) {}

VertexProcessor::~VertexProcessor() { currentSet = nullptr; }

void VertexProcessor::process(const ProcessParams& params) {
    RenderWorker& worker = processor::checkedWorker(params.worker, "World processing");
    if (params.drawData == nullptr || params.drawBuffers == nullptr || params.outputBuffers == nullptr) {
        throw std::invalid_argument("World processing needs the workload's draw data, draw buffers and output buffers");
    }
    if (params.slotIndex >= SlotCount) {
        throw std::invalid_argument("World processing slot " + std::to_string(params.slotIndex) + " is past the " +
                                    std::to_string(SlotCount) + " slots");
    }
    OutputBuffers& outputs = *params.outputBuffers;
    const processor::VertexSpan span =
        processor::checkedSpan("World processing", outputs, WorldOutputs, params.drawData->vertexCount());
    std::unique_ptr<RSPWorldDescriptorSet>& slot = sets[params.slotIndex];
    if (slot == nullptr) {
        slot = std::make_unique<RSPWorldDescriptorSet>(worker.device);
    }
    currentSet = slot.get();

    vertexStart = span.start;
    vertexCount = span.count;
    prevFrameWeight = params.prevFrameWeight;
    curFrameWeight = params.curFrameWeight;
    processor::advanceOutputs(outputs, WorldOutputs, vertexCount);

    using processor::bindFormatted;
    using processor::bindStructured;
    namespace P = DrawBufferPair;
    const auto& pairs = params.drawBuffers->pairs;
    const TransformSet& transforms = params.modernLit ? SecondSet : FirstSet;
    RSPWorldDescriptorSet& set = *currentSet;
    bindFormatted(set, set.srcPos, pairs[P::Positions], 0);
    bindFormatted(set, set.srcVel, pairs[P::Velocities], 0);
    bindFormatted(set, set.srcNorm, pairs[P::Colors], 1);
    bindFormatted(set, set.srcIndices, pairs[P::WorldIndices], 0);
    bindStructured(set, set.worldMats, pairs[transforms.world], 64);
    bindStructured(set, set.invTWorldMats, pairs[transforms.invTWorld], 64);
    bindStructured(set, set.prevWorldMats, pairs[transforms.prevWorld], 64);
    bindStructured(set, set.dstPos, outputs[OutputBuffers::WorldPositions], 16);
    bindStructured(set, set.dstNorm, outputs[OutputBuffers::WorldNormals], 16);
    bindStructured(set, set.dstVel, outputs[OutputBuffers::WorldVelocities], 16);
}

void VertexProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary,
                                        const OutputBuffers* outputBuffers) {
    RenderWorker& w = processor::checkedWorker(worker, "World recording");
    if (shaderLibrary == nullptr || outputBuffers == nullptr) {
        throw std::invalid_argument("World recording needs the shader library and the output buffers");
    }
    if (vertexCount == 0) {
        return;
    }
    const ShaderRecord& shader = shaderLibrary->rspWorld;
    if (shader.pipeline == nullptr || shader.pipelineLayout == nullptr || currentSet == nullptr) {
        throw std::logic_error("World recording needs the world pipeline and a processed workload");
    }
    using namespace rhi::RenderBarrierStage;
    rhi::RenderCommandList& list = *w.commandList;
    // Written by this pass, then read by the raster shaders and by later compute passes.
    processor::outputBarriers(w, *outputBuffers, WorldOutputs, rhi::RenderBufferAccess::WRITE, COMPUTE);
    const RSPProcessConstants constants = worldConstants();
    list.setPipeline(shader.pipeline.get());
    list.setComputePipelineLayout(shader.pipelineLayout.get());
    list.setComputePushConstants(0, &constants);
    list.setComputeDescriptorSet(currentSet->descriptorSet.get(), 0);
    list.dispatch(processor::groupsOf64(vertexCount), 1, 1);
    processor::outputBarriers(w, *outputBuffers, WorldOutputs, rhi::RenderBufferAccess::READ, GRAPHICS | COMPUTE);
}

} // namespace RE64

#include "re64/passes/rsp_processor.hpp"

#include "processor_bindings.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

const std::initializer_list<uint32_t> ScreenOutputs = {OutputBuffers::ScreenPositions, OutputBuffers::Texcoords,
                                                      OutputBuffers::Colors};

} // namespace

RSPModifyDescriptorSet::RSPModifyDescriptorSet(rhi::RenderDevice* device) {
    builder.begin();
    srcModifyPos = builder.addFormattedBuffer(1);
    screenPos = builder.addReadWriteStructuredBuffer(2);
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

RSPProcessor::RSPProcessor(rhi::RenderDevice*) {}

RSPProcessor::~RSPProcessor() {
    currentProcessSet = nullptr;
    currentModifySet = nullptr;
}

void RSPProcessor::process(const ProcessParams& params) {
    RenderWorker& worker = processor::checkedWorker(params.worker, "RSP processing");
    if (params.drawData == nullptr || params.drawBuffers == nullptr || params.outputBuffers == nullptr) {
        throw std::invalid_argument("RSP processing needs the workload's draw data, draw buffers and output buffers");
    }
    if (params.slotIndex >= SlotCount) {
        throw std::invalid_argument("RSP processing slot " + std::to_string(params.slotIndex) + " is past the " +
                                    std::to_string(SlotCount) + " slots");
    }
    OutputBuffers& outputs = *params.outputBuffers;
    const processor::VertexSpan span =
        processor::checkedSpan("RSP processing", outputs, ScreenOutputs, params.drawData->vertexCount());

    const size_t modifications = params.drawData->positionOverrides.size() / 4;
    if (modifications > 0 && outputs[OutputBuffers::ScreenPositions].buffer == nullptr) {
        throw std::logic_error("RSP processing has " + std::to_string(modifications) +
                               " position modifications but no screen positions to modify");
    }

    const uint32_t slot = params.slotIndex;
    if (processSets[slot] == nullptr) {
        // Both sets are made before either is stored, so a failure leaves the slot as it was.
        auto processSet = std::make_unique<RSPProcessDescriptorSet>(worker.device);
        auto modifySet = std::make_unique<RSPModifyDescriptorSet>(worker.device);
        processSets[slot] = std::move(processSet);
        modifySets[slot] = std::move(modifySet);
    }
    currentProcessSet = processSets[slot].get();
    currentModifySet = modifySets[slot].get();

    vertexStart = span.start;
    vertexCount = span.count;
    prevFrameWeight = params.prevFrameWeight;
    curFrameWeight = params.curFrameWeight;
    processor::advanceOutputs(outputs, ScreenOutputs, vertexCount);

    using processor::bindFormatted;
    using processor::bindStructured;
    namespace P = DrawBufferPair;
    const auto& pairs = params.drawBuffers->pairs;
    RSPProcessDescriptorSet& set = *currentProcessSet;
    bindFormatted(set, set.srcPos, pairs[P::Positions], 0);
    bindFormatted(set, set.srcVel, pairs[P::Velocities], 0);
    bindFormatted(set, set.srcTc, pairs[P::Texcoords], 0);
    bindFormatted(set, set.srcTcVel, pairs[P::TexcoordVelocities], 0);
    bindFormatted(set, set.srcCol, pairs[P::Colors], 0);
    // The colour bytes again, read as signed normals.
    bindFormatted(set, set.srcNorm, pairs[P::Colors], 1);
    bindFormatted(set, set.srcViewProjIndices, pairs[P::ViewProjIndices], 0);
    bindFormatted(set, set.srcWorldIndices, pairs[P::WorldIndices], 0);
    bindFormatted(set, set.srcFogIndices, pairs[P::FogIndices], 0);
    bindFormatted(set, set.srcLightIndices, pairs[P::LightIndices], 0);
    bindFormatted(set, set.srcLightCounts, pairs[P::LightCounts], 0);
    bindFormatted(set, set.srcLookAtIndices, pairs[P::LookAtIndices], 0);
    bindStructured(set, set.rspViewportVector, pairs[P::Viewports], DrawBufferPairs[P::Viewports].elementBytes);
    bindStructured(set, set.rspFogVector, pairs[P::RSPFogs], DrawBufferPairs[P::RSPFogs].elementBytes);
    bindStructured(set, set.rspLightVector, pairs[P::RSPLights], DrawBufferPairs[P::RSPLights].elementBytes);
    bindStructured(set, set.rspLookAtVector, pairs[P::RSPLookAts], DrawBufferPairs[P::RSPLookAts].elementBytes);
    // A frame the processors did not draw reads the transforms the full sync uploaded.
    const uint32_t viewProjPair = params.projectionsDrawn ? P::ViewProjTransforms : P::ViewProjTransformsSource;
    const uint32_t worldPair = params.transformsDrawn ? P::WorldTransforms : P::WorldTransformsSource;
    bindStructured(set, set.viewProjTransforms, pairs[viewProjPair], DrawBufferPairs[P::ViewProjTransforms].elementBytes);
    bindStructured(set, set.worldTransforms, pairs[worldPair], DrawBufferPairs[P::WorldTransforms].elementBytes);
    bindStructured(set, set.dstPos, outputs[OutputBuffers::ScreenPositions], 16);
    bindStructured(set, set.dstTc, outputs[OutputBuffers::Texcoords], 8);
    bindStructured(set, set.dstCol, outputs[OutputBuffers::Colors], 16);

    // Each modification is four words.
    modifyCount = uint32_t(modifications);
    RSPModifyDescriptorSet& modify = *currentModifySet;
    bindFormatted(modify, modify.srcModifyPos, pairs[P::PositionOverrides], 0);
    bindStructured(modify, modify.screenPos, outputs[OutputBuffers::ScreenPositions], 16);
}

void RSPProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary,
                                     const OutputBuffers* outputBuffers) {
    RenderWorker& w = processor::checkedWorker(worker, "RSP recording");
    if (shaderLibrary == nullptr || outputBuffers == nullptr) {
        throw std::invalid_argument("RSP recording needs the shader library and the output buffers");
    }
    using namespace rhi::RenderBarrierStage;
    using rhi::RenderBufferAccess::READ;
    using rhi::RenderBufferAccess::WRITE;
    rhi::RenderCommandList& list = *w.commandList;
    if (vertexCount > 0) {
        const ShaderRecord& shader = shaderLibrary->rspProcess;
        if (shader.pipeline == nullptr || shader.pipelineLayout == nullptr || currentProcessSet == nullptr) {
            throw std::logic_error("RSP recording needs the RSP process pipeline and a processed workload");
        }
        // The outputs are written by this pass...
        processor::outputBarriers(w, *outputBuffers, ScreenOutputs, WRITE, COMPUTE);
        const RSPProcessConstants constants = processConstants();
        list.setPipeline(shader.pipeline.get());
        list.setComputePipelineLayout(shader.pipelineLayout.get());
        list.setComputePushConstants(0, &constants);
        list.setComputeDescriptorSet(currentProcessSet->descriptorSet.get(), 0);
        list.dispatch(processor::groupsOf64(vertexCount), 1, 1);
        // ...and read as vertices by the raster pass.
        processor::outputBarriers(w, *outputBuffers, ScreenOutputs, READ, GRAPHICS);
    }
    if (modifyCount > 0) {
        const ShaderRecord& shader = shaderLibrary->rspModify;
        if (shader.pipeline == nullptr || shader.pipelineLayout == nullptr || currentModifySet == nullptr) {
            throw std::logic_error("RSP recording needs the RSP modify pipeline and a processed workload");
        }
        processor::outputBarriers(w, *outputBuffers, {OutputBuffers::ScreenPositions}, WRITE, COMPUTE);
        list.setPipeline(shader.pipeline.get());
        list.setComputePipelineLayout(shader.pipelineLayout.get());
        list.setComputePushConstants(0, &modifyCount);
        list.setComputeDescriptorSet(currentModifySet->descriptorSet.get(), 0);
        list.dispatch(processor::groupsOf64(modifyCount), 1, 1);
        processor::outputBarriers(w, *outputBuffers, {OutputBuffers::ScreenPositions}, READ, GRAPHICS);
    }
}

} // namespace RE64

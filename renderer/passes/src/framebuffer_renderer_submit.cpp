#include "re64/passes/framebuffer_renderer.hpp"

#include "re64/frame/geometry_profile.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <algorithm>
#include <optional>

namespace RE64 {

namespace {

bool sameRect(const rhi::RenderRect& a, const rhi::RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool emptyRect(const rhi::RenderRect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

uint32_t zModeOf(const ShaderDescription& description) { return (description.omL >> 10) & 3u; }

// Brackets one operation with a pair of timestamp queries and a record, when the context has room.
class DrawQuery {
public:
    DrawQuery(PerformanceDrawQueryContext* context, rhi::RenderCommandList& list, const char* name,
              uint32_t instancePosition, const InstanceDrawCall& instance, const FramebufferRenderer::Framebuffer& fb)
        : list(list) {
        if (context == nullptr) {
            return;
        }
        if (context->skipCount > 0) {
            context->skipCount--;
            return;
        }
        if (context->queryPool == nullptr || context->records == nullptr ||
            context->recordCount >= context->recordCapacity || context->nextQueryIndex + 2 > context->queryCount) {
            return;
        }
        PerformanceDrawQueryRecord& record = context->records[context->recordCount++];
        record = PerformanceDrawQueryRecord{};
        record.workloadIdentity = context->workloadIdentity;
        record.name = name;
        record.queryIndex = context->nextQueryIndex;
        record.instanceIndex = instancePosition;
        record.triangleCount = instance.triangleCount;
        const ShaderDescription& description = instance.draw.description;
        record.shaderHash = instance.isDrawing() ? description.hash() : 0;
        record.drawFlags = instance.flags;
        record.scissor[0] = instance.scissor.left;
        record.scissor[1] = instance.scissor.top;
        record.scissor[2] = instance.scissor.right;
        record.scissor[3] = instance.scissor.bottom;
        record.targetWidth = fb.targetWidth;
        record.targetHeight = fb.targetHeight;
        record.descriptionWords[0] = description.ccL;
        record.descriptionWords[1] = description.ccH;
        record.descriptionWords[2] = description.omL;
        record.descriptionWords[3] = description.omH;
        record.descriptionWords[4] = description.flags;
        record.profile = instance.profile;
        pool = context->queryPool;
        endIndex = context->nextQueryIndex + 1;
        list.writeTimestamp(pool, context->nextQueryIndex);
        context->nextQueryIndex += 2;
    }
    ~DrawQuery() {
        if (pool != nullptr) {
            list.writeTimestamp(pool, endIndex);
        }
    }
    DrawQuery(const DrawQuery&) = delete;
    DrawQuery& operator=(const DrawQuery&) = delete;

private:
    rhi::RenderCommandList& list;
    rhi::RenderQueryPool* pool = nullptr;
    uint32_t endIndex = 0;
};

// One draw of an instance: indexed triangles through the index buffer, the others from their first
// vertex.
void drawSceneInstance(rhi::RenderCommandList& list, const InstanceDrawCall& instance) {
    const uint32_t count = 3 * instance.triangleCount;
    if (instance.type == InstanceDrawCall::Type::IndexedTriangles) {
        list.drawIndexedInstanced(count, 1, instance.firstIndex, 0, 0);
    } else {
        list.drawInstanced(count, 1, instance.firstIndex, 0);
    }
}

// The raster shaders' push constants of a draw.
void pushRasterParams(rhi::RenderCommandList& list, uint32_t position, const InstanceDrawCall& instance) {
    interop::RasterParams push;
    push.renderIndex = position;
    push.modernLightIndex = instance.modernLightIndex;
    push.modernLightCount = instance.modernLightCount;
    push.modernFlags = 0;
    push.screenScale[0] = instance.transformScale.x;
    push.screenScale[1] = instance.transformScale.y;
    push.screenOffset[0] = instance.transformOffset.x;
    push.screenOffset[1] = instance.transformOffset.y;
    push.homogeneousPosition = instance.type == InstanceDrawCall::Type::IndexedTriangles ? 1 : 0;
    push.rectU[0] = instance.rectU[0];
    push.rectU[1] = instance.rectU[1];
    push.rectFlip = instance.rectFlip ? 1 : 0;
    list.setGraphicsPushConstants(0, &push, 0, sizeof(push));
}

void countSceneDraw(RasterWorkStats& stats, const InstanceDrawCall& instance, uint32_t count, bool uber) {
    stats.rasterDrawCalls++;
    stats.rasterVertices += count;
    (uber ? stats.ubershaderDrawCalls : stats.specializedDrawCalls)++;
    (uber ? stats.ubershaderVertices : stats.specializedVertices) += count;
    if (instance.type == InstanceDrawCall::Type::IndexedTriangles) {
        stats.indexedDrawCalls++;
    } else if (instance.type == InstanceDrawCall::Type::RawTriangles) {
        stats.rawTriangleDrawCalls++;
    } else {
        stats.rectangleDrawCalls++;
    }
}

} // namespace

bool FramebufferRenderer::submitDepthAccess(RenderWorker* worker, RenderFramebufferStorage* fbStorage,
                                            bool wantDepthRead, bool& depthRead) {
    if (wantDepthRead == depthRead) {
        return false;
    }
    rhi::RenderCommandList& list = *worker->commandList;
    // Depth barrier: read-only use lets decal draws sample the depth they test against.
    const rhi::RenderTextureBarrier barrier{fbStorage->depthTarget->texture.get(),
                                            wantDepthRead ? rhi::RenderTextureLayout::DEPTH_READ
                                                          : rhi::RenderTextureLayout::DEPTH_WRITE};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list.setFramebuffer(wantDepthRead ? fbStorage->readOnlyDepthFramebuffer.get() : fbStorage->framebuffer.get());
    depthRead = wantDepthRead;
    return true;
}

void FramebufferRenderer::bindSceneState(RenderWorker* worker, const Framebuffer& fb, bool depthRead) {
    rhi::RenderCommandList& list = *worker->commandList;
    FrameSlot& slot = slots[currentSlot];
    list.setGraphicsPipelineLayout(rasterLayout);
    list.setGraphicsDescriptorSet(slot.commonSet ? slot.commonSet->descriptorSet.get() : nullptr, 0);
    list.setGraphicsDescriptorSet(slot.textureTables ? slot.textureTables->color->descriptorSet.get() : nullptr, 1);
    list.setGraphicsDescriptorSet(slot.textureTables ? slot.textureTables->tmem->descriptorSet.get() : nullptr, 2);
    list.setGraphicsDescriptorSet(depthRead ? fb.setA->descriptorSet.get() : fb.setB->descriptorSet.get(), 3);
    list.setViewports(&fb.viewport, 1);
}

void FramebufferRenderer::bindSceneOnce(SceneSubmission& s) {
    if (!s.bound) {
        bindSceneState(s.worker, s.fb, s.depthRead);
        s.bound = true;
    }
}

void FramebufferRenderer::switchSceneDepth(SceneSubmission& s, bool wanted) {
    if (submitDepthAccess(s.worker, s.fbStorage, wanted, s.depthRead)) {
        // Unbound so far (a depth-only pair): the first bind takes the set that fits.
        if (s.bound) {
            s.list.setGraphicsDescriptorSet(s.depthRead ? s.fb.setA->descriptorSet.get()
                                                        : s.fb.setB->descriptorSet.get(),
                                            3);
        }
        if (rasterStats != nullptr) {
            rasterStats->depthTransitions++;
        }
    }
}

void FramebufferRenderer::submitClear(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance) {
    const RenderTarget& target =
        instance.clear.depth || !s.hasColor ? *s.fbStorage->depthTarget : *s.fbStorage->colorTarget;
    // A fill past the image's edges (a scissor as wide as the RDP allows) clears only the target: a
    // clear must lie inside the render area.
    rhi::RenderRect rect = instance.clear.rect;
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, int32_t(target.width));
    rect.bottom = std::min(rect.bottom, int32_t(target.height));
    if (emptyRect(rect)) {
        return;
    }
    const bool whole = rect.left == 0 && rect.top == 0 && rect.right == int32_t(target.width) &&
                       rect.bottom == int32_t(target.height);
    const rhi::RenderRect* rects = whole ? nullptr : &rect;
    const uint32_t rectCount = whole ? 0 : 1;
    if (s.hasColor && !instance.clear.depth) {
        DrawQuery query(s.queryContext, s.list, "Renderer.GPU.Draw.ClearColor", position, instance, s.fb);
        s.list.clearColor(0, instance.clear.color, rects, rectCount);
    } else {
        DrawQuery query(s.queryContext, s.list, "Renderer.GPU.Draw.ClearDepth", position, instance, s.fb);
        s.list.clearDepthStencil(true, false, instance.clear.depthValue, 0, rects, rectCount);
    }
    if (rasterStats != nullptr) {
        rasterStats->fillRectClears++;
    }
}

void FramebufferRenderer::submitVertexTest(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance) {
    rhi::RenderCommandList& list = s.list;
    switchSceneDepth(s, true);
    const bool multisampled = s.sampleSource.multisampling.sampleCount > 1;
    const ShaderRecord& test = multisampled ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
    const FrameSlot& slot = slots[currentSlot];
    // The test writes indices the following draws read: compute writes, then index reads.
    rhi::RenderBufferBarrier toCompute{streams.testIndexBuffer, rhi::RenderBufferAccess::WRITE};
    list.barriers(rhi::RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
    list.setPipeline(test.pipeline.get());
    list.setComputePipelineLayout(test.pipelineLayout.get());
    list.setComputePushConstants(0, &instance.vertexTest, 0, sizeof(instance.vertexTest));
    list.setComputeDescriptorSet(slot.vertexTestSet ? slot.vertexTestSet->descriptorSet.get() : nullptr, 0);
    list.setComputeDescriptorSet(s.fb.setA->descriptorSet.get(), 1);
    {
        DrawQuery query(s.queryContext, list, "Renderer.GPU.Draw.VertexTestZ", position, instance, s.fb);
        list.dispatch(1, 1, 1);
    }
    if (rasterStats != nullptr) {
        rasterStats->vertexTestDispatches++;
    }
    rhi::RenderBufferBarrier toGraphics{streams.testIndexBuffer, rhi::RenderBufferAccess::READ};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, &toGraphics, 1, nullptr, 0);
    s.bound = false;
    bindSceneOnce(s);
    s.lastType.reset();
    s.lastTestIndices.reset();
    s.scissorSet = false;
    s.lastPipeline = nullptr;
}

bool FramebufferRenderer::bindDrawStreams(SceneSubmission& s, const InstanceDrawCall& instance) {
    switch (instance.type) {
    case InstanceDrawCall::Type::IndexedTriangles: {
        const bool testIndices = (instance.flags & InstanceDrawCall::FlagInsideVertexTest) != 0;
        if (s.lastType != instance.type || s.lastTestIndices != testIndices) {
            bindSceneOnce(s);
            s.list.setVertexBuffers(0, streams.primary, 3, RasterInputSlots);
            s.list.setIndexBuffer(testIndices ? &streams.testIndices : &streams.primaryIndices);
            s.lastTestIndices = testIndices;
        }
        break;
    }
    case InstanceDrawCall::Type::RawTriangles:
    case InstanceDrawCall::Type::Rectangle:
        if (s.lastType != instance.type) {
            bindSceneOnce(s);
            s.list.setVertexBuffers(0, streams.secondary, 3, RasterInputSlots);
            s.lastTestIndices.reset();
        }
        break;
    default:
        return false;
    }
    s.lastType = instance.type;
    return true;
}

void FramebufferRenderer::setDrawState(SceneSubmission& s, const InstanceDrawCall& instance) {
    const ShaderDescription& description = instance.draw.description;
    if (zModeOf(description) == 3) {
        switchSceneDepth(s, true);
    } else if (((description.omL >> 5) & 1u) != 0) {
        switchSceneDepth(s, false);
    }
    if (!s.scissorSet || !sameRect(s.lastScissor, instance.scissor)) {
        s.list.setScissors(&instance.scissor, 1);
        s.lastScissor = instance.scissor;
        s.scissorSet = true;
        if (rasterStats != nullptr) {
            rasterStats->scissorBinds++;
        }
    }
    if (instance.draw.pipeline != s.lastPipeline) {
        s.list.setPipeline(instance.draw.pipeline);
        s.lastPipeline = instance.draw.pipeline;
        if (rasterStats != nullptr) {
            rasterStats->rasterPipelineBinds++;
        }
    }
}

void FramebufferRenderer::submitNoisePasses(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance) {
    const uint32_t count = 3 * instance.triangleCount;
    const auto noisePass = [&](const rhi::RenderPipeline* pipeline) {
        s.list.setPipeline(pipeline);
        {
            DrawQuery query(s.queryContext, s.list, "Renderer.GPU.Draw.Dither", position, instance, s.fb);
            drawSceneInstance(s.list, instance);
        }
        if (rasterStats != nullptr) {
            rasterStats->ditherExtraDrawCalls++;
            rasterStats->ditherExtraVertices += count;
        }
    };
    if ((instance.flags & InstanceDrawCall::FlagPostBlendNoiseNegative) != 0) {
        noisePass(noiseSubNegativePipeline);
    } else {
        noisePass(noiseAddPipeline);
        noisePass(noiseSubPipeline);
    }
    // The next draw binds its own pipeline, even one equal to this draw's.
    s.lastPipeline = instance.draw.pipeline;
    s.list.setPipeline(s.lastPipeline);
}

void FramebufferRenderer::submitDraw(SceneSubmission& s, uint32_t position, const InstanceDrawCall& instance) {
    setDrawState(s, instance);
    pushRasterParams(s.list, position, instance);

    const uint32_t count = 3 * instance.triangleCount;
    const bool uber = (instance.flags & InstanceDrawCall::FlagUbershader) != 0;
    const char* name = "Renderer.GPU.Draw.Rectangle";
    if (instance.type == InstanceDrawCall::Type::IndexedTriangles) {
        name = uber ? "Renderer.GPU.Draw.Ubershader.IndexedTriangles"
                    : "Renderer.GPU.Draw.Specialized.IndexedTriangles";
        profileGeometryRasterSubmitted(renderIndices[position].instanceIndex);
    } else if (instance.type == InstanceDrawCall::Type::RawTriangles) {
        name = "Renderer.GPU.Draw.RawTriangles";
    }
    {
        DrawQuery query(s.queryContext, s.list, name, position, instance, s.fb);
        drawSceneInstance(s.list, instance);
    }
    if (rasterStats != nullptr) {
        countSceneDraw(*rasterStats, instance, count, uber);
    }
    if ((instance.flags & InstanceDrawCall::FlagPostBlendNoise) != 0) {
        submitNoisePasses(s, position, instance);
    }
}

void FramebufferRenderer::submitRasterScene(RenderWorker* worker, const Framebuffer& fb,
                                            RenderFramebufferStorage* fbStorage, const RasterScene& scene,
                                            bool& depthRead, PerformanceDrawQueryContext* queryContext) {
    if (rasterStats != nullptr) {
        rasterStats->rasterScenes++;
    }
    const bool hasColor = fbStorage->colorTarget != nullptr;
    SceneSubmission s{worker, fb, fbStorage, depthRead, queryContext, *worker->commandList, hasColor,
                      hasColor ? *fbStorage->colorTarget : *fbStorage->depthTarget};
    // Layout, sets and viewport go with a colour target; a depth-only pair gets the same bindings
    // only once a draw or test needs them.
    if (hasColor) {
        bindSceneOnce(s);
    }
    for (uint32_t position : scene.instanceIndices) {
        const InstanceDrawCall& instance = instanceDrawCalls[position];
        if (instance.type == InstanceDrawCall::Type::Clear) {
            submitClear(s, position, instance);
        } else if (instance.type == InstanceDrawCall::Type::VertexTestZ) {
            submitVertexTest(s, position, instance);
        } else if (bindDrawStreams(s, instance) && !emptyRect(instance.scissor)) {
            submitDraw(s, position, instance);
        }
    }

    if (fbStorage->colorTarget != nullptr) {
        fbStorage->colorTarget->markForResolve();
    }
    if (fbStorage->depthTarget != nullptr) {
        fbStorage->depthTarget->markForResolve();
    }
}

uint32_t FramebufferRenderer::countPerformanceDrawQueries(uint32_t framebufferIndex) const {
    const Framebuffer& fb = *framebuffers.at(framebufferIndex);
    uint64_t count = 0;
    for (const RasterScene& scene : fb.scenes) {
        for (uint32_t position : scene.instanceIndices) {
            const InstanceDrawCall& instance = instanceDrawCalls[position];
            if (instance.type == InstanceDrawCall::Type::Clear || instance.type == InstanceDrawCall::Type::VertexTestZ) {
                count += 1;
            } else if (instance.isDrawing() && !emptyRect(instance.scissor)) {
                if ((instance.flags & InstanceDrawCall::FlagPostBlendNoise) == 0) {
                    count += 1;
                } else {
                    count += (instance.flags & InstanceDrawCall::FlagPostBlendNoiseNegative) != 0 ? 2 : 3;
                }
            }
        }
    }
    return uint32_t(std::min<uint64_t>(count, 0xFFFFFFFFu));
}

} // namespace RE64

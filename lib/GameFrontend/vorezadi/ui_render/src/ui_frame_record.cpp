// Recording a prepared UI frame into the present's command list.

#include "vorezadi/ui_render_impl.hpp"

namespace vorezadi {

namespace {

// Keeps the recording list set on the implementation for the duration of one recording.
class RecordingList {
public:
    RecordingList(rhi::RenderCommandList*& slot, rhi::RenderCommandList* list) : slot(slot) { slot = list; }
    ~RecordingList() { slot = nullptr; }
    RecordingList(const RecordingList&) = delete;
    RecordingList& operator=(const RecordingList&) = delete;

private:
    rhi::RenderCommandList*& slot;
};

} // namespace

void RmlRenderInterface_RE64_impl::record_frame(rhi::RenderCommandList* list, const rhi::RenderFramebuffer* target) {
    RecordingList recording(command_list, list);
    const bool multisampled = multisampling.sampleCount > rhi::RenderSampleCount::COUNT_1;

    list->setPipeline(multisampled ? multisampled_pipeline.get() : pipeline.get());
    list->setGraphicsPipelineLayout(pipeline_layout.get());
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);
    if (multisampled) {
        // The multisampled target is drawn into from transparent black, then composited.
        const rhi::RenderTextureBarrier to_attachment{multisampled_target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_attachment, 1);
        list->setFramebuffer(multisampled_framebuffer.get());
        list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 0.0f});
    }
    const rhi::RenderViewport viewport{0.0f, 0.0f, float(frame_width), float(frame_height), 0.0f, 1.0f};
    list->setViewports(&viewport, 1);

    for (PreparedDraw& draw : prepared_draws) {
        list->setScissors(&draw.scissor, 1);
        list->setIndexBuffer(&draw.index_view);
        list->setVertexBuffers(0, &draw.vertex_view, 1, &input_slot);
        TextureHandle& texture = *draw.texture;
        if (!texture.shader_read) {
            // Uploads leave a texture as a copy destination; it is moved to shader reads once.
            const rhi::RenderTextureBarrier to_shader_read{texture.texture.get(), rhi::RenderTextureLayout::SHADER_READ};
            list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_shader_read, 1);
            texture.shader_read = true;
        }
        list->setGraphicsDescriptorSet(texture.descriptor_set.get(), 1);
        list->setGraphicsPushConstants(0, &draw.push_constants);
        list->drawIndexedInstanced(draw.index_count, 1, 0, 0, 0);
    }

    if (!multisampled) {
        return;
    }
    // Resolve, then composite the resolved frame over the caller's framebuffer.
    const rhi::RenderTextureBarrier to_resolve[] = {
        {multisampled_target.get(), rhi::RenderTextureLayout::RESOLVE_SOURCE},
        {resolve_target.get(), rhi::RenderTextureLayout::RESOLVE_DEST},
    };
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, to_resolve, 2);
    list->resolveTexture(resolve_target.get(), multisampled_target.get());
    const rhi::RenderTextureBarrier to_shader_read{resolve_target.get(), rhi::RenderTextureLayout::SHADER_READ};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_shader_read, 1);
    list->setFramebuffer(target);
    list->setPipeline(composite_pipeline.get());
    list->setGraphicsPipelineLayout(pipeline_layout.get());
    list->setGraphicsDescriptorSet(sampler_set.get(), 0);
    list->setGraphicsDescriptorSet(screen_set.get(), 1);
    const rhi::RenderRect full_frame{0, 0, frame_width, frame_height};
    list->setScissors(&full_frame, 1);
    const rhi::RenderVertexBufferView screen_view{{screen_vertex_buffer.get(), 0}, screen_vertex_bytes};
    list->setVertexBuffers(0, &screen_view, 1, &input_slot);
    const UiPushConstants identity;
    list->setGraphicsPushConstants(0, &identity);
    list->drawInstanced(3, 1, 0, 0);
}

} // namespace vorezadi

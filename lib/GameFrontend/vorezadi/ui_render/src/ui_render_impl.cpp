// Construction of the UI renderer's fixed resources, and the frame bracket.

#include "vorezadi/ui_render_impl.hpp"

#include "rhi/render_creation.hpp"

#include "re64/gpu/render_worker.hpp"
#include "re64/shader_blobs.hpp"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace vorezadi {

using rhi::created;

namespace {

constexpr rhi::RenderFormat ui_target_format = rhi::RenderFormat::B8G8R8A8_UNORM;

// Column-major a = b x c.
void multiply_matrices(float* a, const float* b, const float* c) {
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += b[k * 4 + row] * c[column * 4 + k];
            }
            a[column * 4 + row] = sum;
        }
    }
}

// Three vertices that cover the frame under the identity matrix and the vertex stage's y flip,
// texture coordinate (0, 0) at the top left.
constexpr uikit::Vertex screen_triangle[3] = {
    {{-1.0f, 1.0f}, {255, 255, 255, 255}, {0.0f, 0.0f}},
    {{-1.0f, -3.0f}, {255, 255, 255, 255}, {0.0f, 2.0f}},
    {{3.0f, 1.0f}, {255, 255, 255, 255}, {2.0f, 0.0f}},
};
static_assert(sizeof(screen_triangle) == RmlRenderInterface_RE64_impl::screen_vertex_bytes);

} // namespace

RmlRenderInterface_RE64_impl::RmlRenderInterface_RE64_impl(rhi::RenderInterface* render_interface,
                                                           rhi::RenderDevice* device,
                                                           rhi::RenderSampleCounts multisample_count)
    : render_interface(render_interface), device(device) {
    if (device == nullptr || render_interface == nullptr) {
        throw std::invalid_argument("UI renderer has no graphics device");
    }
    const bool multisampled = multisample_count > rhi::RenderSampleCount::COUNT_1 &&
                              (device->getSampleCountsSupported(ui_target_format) & multisample_count) != 0;
    multisampling.sampleCount = multisampled ? multisample_count : rhi::RenderSampleCount::COUNT_1;

    vertex_buffer.usage = rhi::RenderBufferFlag::VERTEX;
    index_buffer.usage = rhi::RenderBufferFlag::INDEX;
    resize_dynamic_buffer(vertex_buffer, initial_vertex_bytes, false);
    resize_dynamic_buffer(index_buffer, initial_index_bytes, false);

    rhi::RenderSamplerDesc sampler_desc;
    sampler_desc.minFilter = rhi::RenderFilter::LINEAR;
    sampler_desc.magFilter = rhi::RenderFilter::LINEAR;
    sampler_desc.mipmapMode = rhi::RenderMipmapMode::LINEAR;
    sampler_desc.addressU = rhi::RenderTextureAddressMode::CLAMP;
    sampler_desc.addressV = rhi::RenderTextureAddressMode::CLAMP;
    sampler_desc.addressW = rhi::RenderTextureAddressMode::CLAMP;
    sampler_desc.mipLODBias = -0.5f;
    sampler_desc.maxAnisotropy = 1;
    sampler_desc.anisotropyEnabled = false;
    sampler_desc.comparisonFunc = rhi::RenderComparisonFunction::NEVER;
    sampler_desc.comparisonEnabled = false;
    sampler_desc.borderColor = rhi::RenderBorderColor::OPAQUE_BLACK;
    sampler_desc.minLOD = 0.0f;
    sampler_desc.maxLOD = FLT_MAX;
    sampler = created("Cannot create UI samplers", [&] { return device->createSampler(sampler_desc); });

    if (render_interface->getCapabilities().shaderFormat != rhi::RenderShaderFormat::SPIRV) {
        throw std::runtime_error("Cannot create UI shaders: the render interface takes no SPIR-V");
    }
    vertex_shader = created("Cannot create UI shaders", [&] {
        return device->createShader(RE64::InterfaceVSBlobSPIRV, RE64::InterfaceVSBlobSPIRV_size, "VSMain",
                                    rhi::RenderShaderFormat::SPIRV);
    });
    pixel_shader = created("Cannot create UI shaders", [&] {
        return device->createShader(RE64::InterfacePSBlobSPIRV, RE64::InterfacePSBlobSPIRV_size, "PSMain",
                                    rhi::RenderShaderFormat::SPIRV);
    });

    build_pipelines();
    if (multisampling.sampleCount > rhi::RenderSampleCount::COUNT_1) {
        build_screen_resources();
    }
    copy_worker = std::make_unique<RE64::RenderWorker>(device, "UI Texture Copy", rhi::RenderCommandListType::COPY);
}

RmlRenderInterface_RE64_impl::~RmlRenderInterface_RE64_impl() = default;

void RmlRenderInterface_RE64_impl::build_pipelines() {
    rhi::RenderDescriptorSetBuilder sampler_layout;
    sampler_layout.begin();
    const rhi::RenderSampler* immutable[] = {sampler.get()};
    sampler_layout.addImmutableSampler(1, immutable, 1);
    sampler_layout.end();
    sampler_set = created("Cannot create UI sampler descriptors",
                                 [&] { return device->createDescriptorSet(sampler_layout.descriptorSetDesc); });

    texture_set_layout.begin();
    texture_set_layout.addTexture(2);
    texture_set_layout.end();

    rhi::RenderPipelineLayoutBuilder layout;
    layout.begin();
    layout.addPushConstant({0, 0, 0, sizeof(UiPushConstants), rhi::RenderShaderStageFlag::VERTEX});
    layout.addDescriptorSet(sampler_layout.descriptorSetDesc);
    layout.addDescriptorSet(texture_set_layout.descriptorSetDesc);
    layout.end();
    pipeline_layout = created("Cannot create UI pipeline layout", [&] { return layout.create(*device); });

    const rhi::RenderInputElement elements[] = {
        {"POSITION", 0, 0, rhi::RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, rhi::RenderFormat::R8G8B8A8_UNORM, 0, 8},
        {"TEXCOORD", 0, 2, rhi::RenderFormat::R32G32_FLOAT, 0, 12},
    };
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = pipeline_layout.get();
    desc.vertexShader = vertex_shader.get();
    desc.pixelShader = pixel_shader.get();
    desc.depthFunction = rhi::RenderComparisonFunction::NEVER;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.depthClipEnabled = false;
    desc.stencilEnabled = false;
    desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = rhi::RenderCullMode::NONE;
    desc.frontFace = rhi::RenderFrontFace::CLOCKWISE;
    desc.renderTargetFormat[0] = ui_target_format;
    desc.renderTargetCount = 1;
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = rhi::RenderBlend::SRC_ALPHA;
    blend.dstBlend = rhi::RenderBlend::INV_SRC_ALPHA;
    blend.blendOperation = rhi::RenderBlendOperation::ADD;
    blend.srcBlendAlpha = rhi::RenderBlend::ONE;
    blend.dstBlendAlpha = rhi::RenderBlend::INV_SRC_ALPHA;
    blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = rhi::RenderColorWriteEnable::ALL;
    desc.logicOpEnabled = false;
    desc.inputSlots = &input_slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    desc.multisampling.sampleCount = rhi::RenderSampleCount::COUNT_1;
    pipeline = created("Cannot create UI pipeline", [&] { return device->createGraphicsPipeline(desc); });
    if (multisampling.sampleCount > rhi::RenderSampleCount::COUNT_1) {
        desc.multisampling = multisampling;
        multisampled_pipeline = created("Cannot create multisampled UI pipeline",
                                               [&] { return device->createGraphicsPipeline(desc); });
        // The resolved frame holds colour already multiplied by its alpha.
        desc.multisampling.sampleCount = rhi::RenderSampleCount::COUNT_1;
        blend.srcBlend = rhi::RenderBlend::ONE;
        composite_pipeline = created("Cannot create UI composite pipeline",
                                            [&] { return device->createGraphicsPipeline(desc); });
    }
}

void RmlRenderInterface_RE64_impl::build_screen_resources() {
    screen_set = created("Cannot create UI screen descriptors",
                                [&] { return device->createDescriptorSet(texture_set_layout.descriptorSetDesc); });
    screen_vertex_buffer = created("Cannot create UI screen vertices", [&] {
        return device->createBuffer({screen_vertex_bytes, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::VERTEX});
    });
    void* mapped = created("Cannot map UI screen vertices", [&] { return screen_vertex_buffer->map(0, nullptr); });
    std::memcpy(mapped, screen_triangle, sizeof(screen_triangle));
    screen_vertex_buffer->unmap(0, nullptr);
}

void RmlRenderInterface_RE64_impl::rebuild_screen_targets(int32_t width, int32_t height) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = ui_target_format;
    desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
    auto resolve = created("Cannot allocate UI screen targets", [&] { return device->createTexture(desc); });
    desc.multisampling = multisampling;
    auto target = created("Cannot allocate UI screen targets", [&] { return device->createTexture(desc); });
    const rhi::RenderTexture* attachments[] = {target.get()};
    rhi::RenderFramebufferDesc framebuffer_desc;
    framebuffer_desc.colorAttachments = attachments;
    framebuffer_desc.colorAttachmentsCount = 1;
    auto framebuffer = created("Cannot create UI screen views",
                                      [&] { return device->createFramebuffer(framebuffer_desc); });
    auto set = created("Cannot create UI screen views",
                              [&] { return device->createDescriptorSet(texture_set_layout.descriptorSetDesc); });
    set->setTexture(texture_descriptor_index, resolve.get(), rhi::RenderTextureLayout::SHADER_READ);
    // Only now, with everything made, do the old ones go (the set and framebuffer before their
    // targets).
    screen_set = std::move(set);
    multisampled_framebuffer = std::move(framebuffer);
    resolve_target = std::move(resolve);
    multisampled_target = std::move(target);
}

void RmlRenderInterface_RE64_impl::prepare(int32_t width, int32_t height) {
    if (width < 1 || width > max_frame_side || height < 1 || height > max_frame_side) {
        throw std::invalid_argument("UI image dimensions must be between 1 and 16384");
    }
    prepared_draws.clear();
    retired_buffers.clear();
    // Released images give their bytes back at the next frame, whether or not it loads a texture.
    flush_image_from_bytes_queue();
    if (multisampling.sampleCount > rhi::RenderSampleCount::COUNT_1 &&
        (width != frame_width || height != frame_height)) {
        rebuild_screen_targets(width, height);
    }
    frame_width = width;
    frame_height = height;
    const float w = float(width), h = float(height);
    const float frame_projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.0001f, 0, -1.0f, 1.0f, 0, 1.0f};
    std::memcpy(projection, frame_projection, sizeof(projection));
    recompute_combined();
    try {
        map_for_frame(vertex_buffer);
        map_for_frame(index_buffer);
    } catch (...) {
        try {
            finish_prepare();
        } catch (const std::exception& cleanup) {
            std::fprintf(stderr, "UI preparation cleanup failed: %s\n", cleanup.what());
        }
        throw;
    }
}

void RmlRenderInterface_RE64_impl::map_for_frame(DynamicBuffer& dynamic) {
    if (dynamic.mapped != nullptr || dynamic.buffer == nullptr) {
        throw std::logic_error("UI upload buffer is not available for preparation");
    }
    dynamic.used = 0;
    dynamic.mapped = created("Cannot map UI upload buffer", [&] { return dynamic.buffer->map(0, nullptr); });
}

void RmlRenderInterface_RE64_impl::finish_prepare() {
    std::exception_ptr first;
    for (DynamicBuffer* dynamic : {&vertex_buffer, &index_buffer}) {
        if (dynamic->mapped == nullptr) {
            continue;
        }
        // Counted as unmapped even when the unmap fails, so it is never unmapped twice.
        dynamic->mapped = nullptr;
        try {
            dynamic->buffer->unmap(0, nullptr);
        } catch (const std::exception& failure) {
            if (first == nullptr) {
                first = std::current_exception();
            } else {
                std::fprintf(stderr, "Additional UI upload cleanup failure: %s\n", failure.what());
            }
        } catch (...) {
            if (first == nullptr) {
                first = std::current_exception();
            } else {
                std::fprintf(stderr, "Additional non-standard UI upload cleanup failure\n");
            }
        }
    }
    if (first != nullptr) {
        std::rethrow_exception(first);
    }
}

void RmlRenderInterface_RE64_impl::SetTransform(const float* matrix) {
    static constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(transform, matrix != nullptr ? matrix : identity, sizeof(transform));
    recompute_combined();
}

void RmlRenderInterface_RE64_impl::recompute_combined() {
    multiply_matrices(combined, projection, transform);
}

void RmlRenderInterface_RE64_impl::EnableScissorRegion(bool enable) {
    scissor_enabled = enable;
}

void RmlRenderInterface_RE64_impl::SetScissorRegion(int x, int y, int width, int height) {
    scissor_x = x;
    scissor_y = y;
    scissor_width = width;
    scissor_height = height;
}

} // namespace vorezadi

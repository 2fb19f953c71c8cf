#pragma once

// The UI engine's render interface on the renderer's device. The engine hands over one batch of
// triangles at a time (20-byte vertices, 32-bit indices, a texture handle and a translation); each
// frame the batches are copied into host-visible upload buffers and kept as prepared draws, which
// the owner (ui_render.hpp) records into the present's command list.
//
// Resource layout the shaders rely on: set 0 holds the one sampler (immutable, binding 1), set 1
// one texture (binding 2); 72 bytes of vertex-stage push constants: the 4x4 column-major matrix
// (projection times the engine's transform), then the batch's translation. Targets are B8G8R8A8
// with straight-alpha blending. On a device with 8 samples for such targets the frame is drawn
// multisampled from transparent black, resolved and composited over the caller's framebuffer with
// one screen triangle. What the resolve holds is already multiplied by its alpha, so the composite
// blends it as premultiplied colour (one, one minus source alpha): translucent UI then shows as it
// does drawn straight onto the picture, instead of with its alpha applied twice.
//
// Frame bracket, on the present thread: prepare(width, height) maps the upload buffers and drops
// the previous frame's draws; the engine's calls add draws; finish_prepare unmaps; record_frame
// records. Upload buffers replaced during a frame, and textures released during it, live until the
// next prepare, because that frame's draws still read them.

#include "vorezadi/ui_named_images.hpp"

#include "uikit/render.hpp"

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace RE64 {
class RenderWorker;
}

namespace vorezadi {

// One host-written upload buffer of the UI frame.
struct DynamicBuffer {
    std::unique_ptr<rhi::RenderBuffer> buffer;
    uint32_t capacity = 0;     // bytes
    uint32_t used = 0;         // bytes written this frame
    void* mapped = nullptr;    // null while unmapped
    rhi::RenderBufferFlags usage = rhi::RenderBufferFlag::NONE;
};

// A texture the UI draws with and the set-1 descriptor set that names it.
struct TextureHandle {
    std::unique_ptr<rhi::RenderTexture> texture;
    // Declared after the texture, so it goes first.
    std::unique_ptr<rhi::RenderDescriptorSet> descriptor_set;
    // Moved to the shader-read layout on a command list already; that barrier is recorded once.
    bool shader_read = false;
};

// The vertex stage's push constants.
struct UiPushConstants {
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
    float translation[2] = {0, 0};
};
static_assert(sizeof(UiPushConstants) == 72, "the UI vertex stage reads 72 bytes of push constants");

// One engine batch, ready to record.
struct PreparedDraw {
    rhi::RenderIndexBufferView index_view;
    rhi::RenderVertexBufferView vertex_view;
    rhi::RenderRect scissor; // left, top, right, bottom; inside the frame and not empty
    std::shared_ptr<TextureHandle> texture; // keeps a texture released during the frame alive
    UiPushConstants push_constants;
    uint32_t index_count = 0;
};

class RmlRenderInterface_RE64_impl : public uikit::RenderInterface {
public:
    static constexpr uint32_t initial_vertex_bytes = 10240;
    static constexpr uint32_t initial_index_bytes = 4096;
    static constexpr int32_t max_frame_side = 16384;
    static constexpr uint64_t white_texture = 0;       // untextured geometry
    static constexpr uint64_t transparent_texture = 1; // images that are not registered
    // Image files larger than these are refused before they are decoded: a crafted header must not
    // make the present thread allocate gigabytes. Raw RGBA images keep the engine's side limit
    // (their bytes already exist).
    static constexpr uint32_t max_file_image_side = 4096;
    static constexpr uint32_t max_thumbnail_side = 1024; // "?/game/<id>/thumb" and "?/mods/<id>/thumb"

    // Builds every fixed resource on `device`; throws on any failure, freeing what was built
    // (std::invalid_argument without a device or interface, std::runtime_error naming the resource
    // and the device's reason). `multisample_count` is the sample count used when the device offers
    // it for B8G8R8A8 targets (else one sample); the program always asks for 8, tests may ask for
    // what their device has.
    RmlRenderInterface_RE64_impl(rhi::RenderInterface* render_interface, rhi::RenderDevice* device,
                                 rhi::RenderSampleCounts multisample_count = rhi::RenderSampleCount::COUNT_8);
    ~RmlRenderInterface_RE64_impl() override;
    RmlRenderInterface_RE64_impl(const RmlRenderInterface_RE64_impl&) = delete;
    RmlRenderInterface_RE64_impl& operator=(const RmlRenderInterface_RE64_impl&) = delete;

    // The engine's operations.
    void RenderGeometry(const uikit::Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                        uikit::TextureHandle texture, const uikit::Vector2f& translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    void SetTransform(const float* matrix) override;
    bool LoadTexture(uikit::TextureHandle& texture_handle, uikit::Vector2i& texture_dimensions,
                     const std::string& source) override;
    bool GenerateTexture(uikit::TextureHandle& texture_handle, const uint8_t* source,
                         uikit::Vector2i source_dimensions) override;
    void ReleaseTexture(uikit::TextureHandle texture_handle) override;

    // The frame bracket. prepare throws std::invalid_argument for a side outside 1..16384,
    // std::logic_error while the buffers are still mapped, std::runtime_error when targets or
    // mappings cannot be had; it leaves the buffers unmapped when it throws. finish_prepare unmaps
    // both buffers, rethrows the first failure and reports the others on stderr.
    void prepare(int32_t width, int32_t height);
    void finish_prepare();
    // Records the prepared draws into `command_list`; `target` is where the multisampled path
    // composites (the one-sample path draws into the list's current framebuffer).
    void record_frame(rhi::RenderCommandList* command_list, const rhi::RenderFramebuffer* target);

    // Replaces the buffer of `dynamic` with a new one of `size` bytes (mapped when `map`), retiring
    // the old one until the next prepare.
    void resize_dynamic_buffer(DynamicBuffer& dynamic, uint32_t size, bool map);
    // Makes a texture of RGBA8 pixels (rows top to bottom) under `handle`: uploaded on the copy
    // worker and waited for. False when the device makes no texture.
    bool create_texture(uint64_t handle, const uint8_t* pixels, int32_t width, int32_t height, bool flip_rows,
                        bool bgra_layout);
    // Upload rows are padded to a multiple of 256 bytes.
    static void CalculateTextureRowWidthPadding(uint32_t row_pitch, uint32_t& row_width, uint32_t& row_padding);

    // Named images (ui_named_images.hpp): the queue operations run on any thread; the flush, on
    // the present thread, applies them in order.
    void queue_image_from_bytes_rgba32(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t width,
                                       uint32_t height);
    void queue_image_from_bytes_file(const std::string& name, const std::vector<uint8_t>& bytes);
    void queue_image_release(const std::string& name);
    void flush_image_from_bytes_queue();
    // The image side limit that applies to a name: thumbnails have their own.
    static uint32_t max_file_side_for(const std::string& name);

    // Fields, in the order they are built and (reversed) freed. Read by the recording and by
    // tests; written only by the operations above.
    rhi::RenderInterface* render_interface = nullptr; // not owned
    rhi::RenderDevice* device = nullptr;              // not owned
    int32_t scissor_x = 0, scissor_y = 0, scissor_width = 0, scissor_height = 0;
    int32_t frame_width = 0, frame_height = 0;
    rhi::RenderMultisampling multisampling; // 1 sample, or the multisampled path's count
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float combined[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::unordered_map<uint64_t, std::shared_ptr<TextureHandle>> textures;
    std::vector<PreparedDraw> prepared_draws;
    uint64_t next_texture_handle = 2;
    DynamicBuffer vertex_buffer;
    DynamicBuffer index_buffer;
    std::unique_ptr<rhi::RenderSampler> sampler;
    std::unique_ptr<rhi::RenderShader> vertex_shader;
    std::unique_ptr<rhi::RenderShader> pixel_shader;
    std::unique_ptr<rhi::RenderDescriptorSet> sampler_set;
    rhi::RenderDescriptorSetBuilder texture_set_layout; // set 1; every texture's set is made from it
    std::unique_ptr<rhi::RenderPipelineLayout> pipeline_layout;
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderPipeline> multisampled_pipeline;
    std::unique_ptr<rhi::RenderPipeline> composite_pipeline; // one sample, premultiplied blending
    std::unique_ptr<rhi::RenderTexture> multisampled_target;
    std::unique_ptr<rhi::RenderTexture> resolve_target;
    std::unique_ptr<rhi::RenderFramebuffer> multisampled_framebuffer;
    std::unique_ptr<rhi::RenderDescriptorSet> screen_set; // set 1 naming the resolve target
    std::unique_ptr<rhi::RenderBuffer> screen_vertex_buffer;
    std::unique_ptr<RE64::RenderWorker> copy_worker;
    std::unique_ptr<rhi::RenderBuffer> texture_upload_buffer;
    uint64_t texture_upload_capacity = 0;
    NamedImages named_images;
    static constexpr uint32_t screen_vertex_bytes = 60;
    static constexpr uint32_t texture_descriptor_index = 0;
    rhi::RenderInputSlot input_slot{0, sizeof(uikit::Vertex), rhi::RenderInputSlotClassification::PER_VERTEX_DATA};
    rhi::RenderCommandList* command_list = nullptr; // only while recording
    bool scissor_enabled = false;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> retired_buffers;

private:
    void build_pipelines();
    void build_screen_resources();
    void rebuild_screen_targets(int32_t width, int32_t height);
    void map_for_frame(DynamicBuffer& dynamic);
    // Where `bytes` go in `dynamic` this frame (its buffer may be replaced first).
    uint64_t place(DynamicBuffer& dynamic, uint64_t bytes);
    std::shared_ptr<TextureHandle> texture_for_draw(uint64_t handle);
    // The texture of a registered image, uploaded on the copy worker; null (with one line on
    // stderr for a file image) when there is none.
    std::shared_ptr<TextureHandle> load_named_image(const ImageFromBytes& image, uikit::Vector2i& size);
    void recompute_combined();
};

} // namespace vorezadi

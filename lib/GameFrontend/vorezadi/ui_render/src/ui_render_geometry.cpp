// The engine's batches: copied into the frame's upload buffers and kept as prepared draws.

#include "vorezadi/ui_render_impl.hpp"

#include "rhi/render_creation.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vorezadi {

using rhi::created;

namespace {

constexpr uint64_t upload_extent = uint64_t(1) << 32; // a buffer's byte count is 32 bits
constexpr uint64_t largest_upload_buffer = upload_extent - 1;

// The rectangle clamped to the frame; Vulkan takes no negative or out-of-frame scissor.
rhi::RenderRect clamped_scissor(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t width,
                                int32_t height) {
    const auto clamp_to = [](int64_t value, int32_t limit) { return int32_t(std::clamp<int64_t>(value, 0, limit)); };
    return {clamp_to(left, width), clamp_to(top, height), clamp_to(right, width), clamp_to(bottom, height)};
}

} // namespace

void RmlRenderInterface_RE64_impl::RenderGeometry(const uikit::Vertex* vertices, int num_vertices, const int* indices,
                                                  int num_indices, uikit::TextureHandle texture,
                                                  const uikit::Vector2f& translation) {
    if (num_vertices < 0 || num_indices < 0 || (num_vertices > 0 && vertices == nullptr) ||
        (num_indices > 0 && indices == nullptr) || uint64_t(num_vertices) * sizeof(uikit::Vertex) > largest_upload_buffer ||
        uint64_t(num_indices) * sizeof(uint32_t) > largest_upload_buffer) {
        throw std::invalid_argument("Invalid UI geometry extent");
    }
    std::shared_ptr<TextureHandle> texture_handle = texture_for_draw(texture);

    rhi::RenderRect scissor = scissor_enabled
                                  ? clamped_scissor(scissor_x, scissor_y, int64_t(scissor_x) + scissor_width,
                                                    int64_t(scissor_y) + scissor_height, frame_width, frame_height)
                                  : rhi::RenderRect{0, 0, frame_width, frame_height};
    // Nothing to draw: an empty batch (its views could start at the buffer's very end) or a
    // scissor that keeps nothing of the frame.
    if (num_vertices == 0 || num_indices == 0 || scissor.right <= scissor.left || scissor.bottom <= scissor.top) {
        return;
    }
    if (vertex_buffer.mapped == nullptr || index_buffer.mapped == nullptr) {
        throw std::logic_error("UI geometry outside a prepared frame");
    }

    const uint64_t vertex_bytes = uint64_t(num_vertices) * sizeof(uikit::Vertex);
    const uint64_t index_bytes = uint64_t(num_indices) * sizeof(uint32_t);
    const uint64_t vertex_offset = place(vertex_buffer, vertex_bytes);
    const uint64_t index_offset = place(index_buffer, index_bytes);
    std::memcpy(static_cast<uint8_t*>(vertex_buffer.mapped) + vertex_offset, vertices, vertex_bytes);
    std::memcpy(static_cast<uint8_t*>(index_buffer.mapped) + index_offset, indices, index_bytes);

    PreparedDraw& draw = prepared_draws.emplace_back();
    draw.index_view = {{index_buffer.buffer.get(), index_offset}, uint32_t(index_bytes), rhi::RenderFormat::R32_UINT};
    draw.vertex_view = {{vertex_buffer.buffer.get(), vertex_offset}, uint32_t(vertex_bytes)};
    draw.scissor = scissor;
    draw.texture = std::move(texture_handle);
    std::memcpy(draw.push_constants.transform, combined, sizeof(combined));
    draw.push_constants.translation[0] = translation.x;
    draw.push_constants.translation[1] = translation.y;
    draw.index_count = uint32_t(num_indices);
}

uint64_t RmlRenderInterface_RE64_impl::place(DynamicBuffer& dynamic, uint64_t bytes) {
    const uint64_t need = uint64_t(dynamic.used) + bytes;
    if (need >= upload_extent) {
        throw std::length_error("UI geometry exceeds its upload extent");
    }
    uint64_t offset = dynamic.used;
    if (need > dynamic.capacity) {
        // Half again of the need, so a steady UI stops growing after its first frames; the batch
        // starts the new buffer.
        resize_dynamic_buffer(dynamic, uint32_t(std::min(need * 3 / 2, largest_upload_buffer)), true);
        offset = 0;
    }
    dynamic.used = uint32_t(offset + bytes);
    return offset;
}

void RmlRenderInterface_RE64_impl::resize_dynamic_buffer(DynamicBuffer& dynamic, uint32_t size, bool map) {
    if (size == 0) {
        throw std::invalid_argument("Empty UI upload allocation");
    }
    auto replacement = created("Cannot allocate UI upload buffer", [&] {
        return device->createBuffer({size, rhi::RenderHeapType::UPLOAD, dynamic.usage});
    });
    if (dynamic.buffer != nullptr) {
        retired_buffers.reserve(retired_buffers.size() + 1);
        if (dynamic.mapped != nullptr) {
            dynamic.mapped = nullptr;
            dynamic.buffer->unmap(0, nullptr);
        }
    }
    void* mapped = nullptr;
    if (map) {
        mapped = created("Cannot map replacement UI upload buffer", [&] { return replacement->map(0, nullptr); });
    }
    // Draws already prepared this frame read the old buffer: it lives until the next prepare.
    if (dynamic.buffer != nullptr) {
        retired_buffers.push_back(std::move(dynamic.buffer));
    }
    dynamic.buffer = std::move(replacement);
    dynamic.capacity = size;
    dynamic.used = 0;
    dynamic.mapped = mapped;
}

} // namespace vorezadi

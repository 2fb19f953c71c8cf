// Textures the UI draws with: the two built-in ones, generated ones, and their synchronous upload
// on the copy worker.

#include "vorezadi/ui_render_impl.hpp"

#include "rhi/render_creation.hpp"

#include "re64/gpu/render_worker.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vorezadi {

using rhi::created;

std::shared_ptr<TextureHandle> RmlRenderInterface_RE64_impl::texture_for_draw(uint64_t handle) {
    auto found = textures.find(handle);
    if (found != textures.end()) {
        return found->second;
    }
    static constexpr uint8_t white[4] = {255, 255, 255, 255};
    static constexpr uint8_t transparent[4] = {0, 0, 0, 0};
    if (handle == white_texture || handle == transparent_texture) {
        create_texture(handle, handle == white_texture ? white : transparent, 1, 1, false, false);
        // A built-in the device could not make leaves the lookup failing.
        return textures.at(handle);
    }
    throw std::runtime_error("UI draw has no live texture owner");
}

void RmlRenderInterface_RE64_impl::CalculateTextureRowWidthPadding(uint32_t row_pitch, uint32_t& row_width,
                                                                   uint32_t& row_padding) {
    const uint32_t low_bits = row_pitch & 0xFF;
    row_padding = low_bits == 0 ? 0 : 256 - low_bits;
    row_width = row_pitch + row_padding;
}

bool RmlRenderInterface_RE64_impl::create_texture(uint64_t handle, const uint8_t* pixels, int32_t width,
                                                  int32_t height, bool flip_rows, bool bgra_layout) {
    if (pixels == nullptr) {
        throw std::invalid_argument("UI texture has no pixel data");
    }
    if (width < 1 || width > max_frame_side || height < 1 || height > max_frame_side) {
        throw std::invalid_argument("UI image dimensions must be between 1 and 16384");
    }
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = bgra_layout ? rhi::RenderFormat::B8G8R8A8_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
    std::unique_ptr<rhi::RenderTexture> texture;
    try {
        texture = device->createTexture(desc);
    } catch (const std::exception& reason) {
        std::fprintf(stderr, "Cannot create UI texture: %s\n", reason.what());
    }
    if (texture == nullptr) {
        return false;
    }

    const uint32_t row_bytes = 4 * uint32_t(width);
    uint32_t row_pitch = 0, row_padding = 0;
    CalculateTextureRowWidthPadding(row_bytes, row_pitch, row_padding);
    const uint64_t upload_bytes = uint64_t(height) * row_pitch;
    if (texture_upload_capacity < upload_bytes) {
        const uint64_t capacity = upload_bytes * 3 / 2;
        texture_upload_buffer = created("Cannot allocate UI texture upload", [&] {
            return device->createBuffer({capacity, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE});
        });
        texture_upload_capacity = capacity;
    }
    auto* upload = static_cast<uint8_t*>(
        created("Cannot map UI texture upload", [&] { return texture_upload_buffer->map(0, nullptr); }));
    if (row_pitch == row_bytes && !flip_rows) {
        std::memcpy(upload, pixels, upload_bytes);
    } else {
        for (int32_t row = 0; row < height; row++) {
            const int32_t source_row = flip_rows ? height - 1 - row : row;
            std::memcpy(upload + uint64_t(row) * row_pitch, pixels + uint64_t(source_row) * row_bytes, row_bytes);
        }
    }
    texture_upload_buffer->unmap(0, nullptr);

    rhi::RenderCommandList& list = *copy_worker->commandList;
    list.begin();
    const rhi::RenderTextureBarrier to_copy_dest{texture.get(), rhi::RenderTextureLayout::COPY_DEST};
    list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &to_copy_dest, 1);
    list.copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture.get()),
                           rhi::RenderTextureCopyLocation::PlacedFootprint(texture_upload_buffer.get(),
                                                                           rhi::RenderFormat::R8G8B8A8_UNORM,
                                                                           uint32_t(width), uint32_t(height), 1,
                                                                           row_pitch / 4));
    list.end();
    if (copy_worker->execute() == 0) {
        std::fprintf(stderr, "UI texture upload submission was refused\n");
        return false;
    }
    copy_worker->wait();

    auto texture_handle = std::make_shared<TextureHandle>();
    texture_handle->descriptor_set = created("Cannot create generated UI texture descriptors", [&] {
        return device->createDescriptorSet(texture_set_layout.descriptorSetDesc);
    });
    texture_handle->descriptor_set->setTexture(texture_descriptor_index, texture.get(),
                                               rhi::RenderTextureLayout::SHADER_READ);
    texture_handle->texture = std::move(texture);
    textures[handle] = std::move(texture_handle);
    return true;
}

bool RmlRenderInterface_RE64_impl::GenerateTexture(uikit::TextureHandle& texture_handle, const uint8_t* source,
                                                   uikit::Vector2i source_dimensions) {
    if (source_dimensions.x == 0 || source_dimensions.y == 0) {
        texture_handle = white_texture;
        return true;
    }
    texture_handle = next_texture_handle++;
    return create_texture(texture_handle, source, source_dimensions.x, source_dimensions.y, false, false);
}

void RmlRenderInterface_RE64_impl::ReleaseTexture(uikit::TextureHandle texture_handle) {
    if (texture_handle == white_texture || texture_handle == transparent_texture) {
        return;
    }
    textures.erase(texture_handle);
}

} // namespace vorezadi

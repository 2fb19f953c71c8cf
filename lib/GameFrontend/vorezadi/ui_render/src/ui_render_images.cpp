// Named images: registered from any thread through one ordered queue, kept by name on the present
// thread, and uploaded when the engine loads one by name.

#include "vorezadi/ui_render_impl.hpp"

#include "rhi/render_creation.hpp"

#include "re64/gpu/render_worker.hpp"
#include "re64/textures/texture_cache.hpp"

#include "dds/dds.hpp"

#include <stb_image.h>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace vorezadi {

namespace {

bool has_form(const std::string& name, const std::string& prefix) {
    const std::string suffix = "/thumb";
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The size an image file's header claims, read without decoding it; false when the bytes are
// neither a PNG nor a DDS header.
bool claimed_size(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height) {
    dds::Descriptor descriptor;
    if (dds::decode_header(bytes.data(), bytes.size(), descriptor)) {
        width = descriptor.width;
        height = descriptor.height;
        return true;
    }
    if (bytes.size() > size_t(std::numeric_limits<int>::max())) {
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels)) {
        return false;
    }
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

} // namespace

uint32_t RmlRenderInterface_RE64_impl::max_file_side_for(const std::string& name) {
    return has_form(name, "?/game/") || has_form(name, "?/mods/") ? max_thumbnail_side : max_file_image_side;
}

void RmlRenderInterface_RE64_impl::queue_image_from_bytes_rgba32(const std::string& name,
                                                                  const std::vector<uint8_t>& bytes, uint32_t width,
                                                                  uint32_t height) {
    named_images.queue_rgba32(name, bytes, width, height);
}

void RmlRenderInterface_RE64_impl::queue_image_from_bytes_file(const std::string& name,
                                                                const std::vector<uint8_t>& bytes) {
    named_images.queue_file(name, bytes);
}

void RmlRenderInterface_RE64_impl::queue_image_release(const std::string& name) {
    named_images.queue_release(name);
}

void RmlRenderInterface_RE64_impl::flush_image_from_bytes_queue() {
    named_images.flush();
}

std::shared_ptr<TextureHandle> RmlRenderInterface_RE64_impl::load_named_image(const ImageFromBytes& image,
                                                                             uikit::Vector2i& size) {
    const char* name = image.name.c_str();
    if (image.kind == ImageFromBytes::file) {
        uint32_t width = 0, height = 0;
        const uint32_t limit = max_file_side_for(image.name);
        if (claimed_size(image.bytes, width, height) && (width > limit || height > limit)) {
            std::fprintf(stderr, "UI image \"%s\" is %ux%u, larger than the %u pixels a side allowed for it\n", name,
                         width, height, limit);
            return nullptr;
        }
    } else if (image.kind == ImageFromBytes::rgba32) {
        NamedImages::check_rgba32(image.bytes.size(), image.width, image.height);
    } else {
        return nullptr;
    }

    rhi::RenderCommandList& list = *copy_worker->commandList;
    std::unique_ptr<rhi::RenderBuffer> upload;
    std::unique_ptr<RE64::Texture> texture;
    list.begin();
    try {
        if (image.kind == ImageFromBytes::rgba32) {
            texture = std::make_unique<RE64::Texture>();
            RE64::TextureCache::setRGBA32(texture.get(), device, &list, image.bytes.data(), image.bytes.size(),
                                          image.width, image.height, image.width * 4, upload);
        } else {
            texture = RE64::TextureCache::loadTextureFromBytes(device, &list, image.bytes, upload);
        }
    } catch (...) {
        list.end(); // the list is left closed, ready for the next upload
        throw;
    }
    list.end();
    if (texture == nullptr || texture->texture == nullptr) {
        std::fprintf(stderr, "UI image \"%s\" could not be decoded into a texture\n", name);
        return nullptr;
    }
    if (copy_worker->execute() == 0) {
        std::fprintf(stderr, "UI image \"%s\" upload submission was refused\n", name);
        return nullptr;
    }
    copy_worker->wait();
    upload.reset();

    auto handle = std::make_shared<TextureHandle>();
    try {
        handle->descriptor_set = rhi::created(
            "Cannot create UI image descriptors", [&] { return device->createDescriptorSet(texture_set_layout.descriptorSetDesc); });
    } catch (const std::exception& e) {
        if (image.kind == ImageFromBytes::rgba32) {
            throw;
        }
        std::fprintf(stderr, "UI image \"%s\": %s\n", name, e.what());
        return nullptr;
    }
    handle->descriptor_set->setTexture(texture_descriptor_index, texture->texture.get(),
                                       rhi::RenderTextureLayout::SHADER_READ);
    handle->texture = std::move(texture->texture);
    size = {int(texture->width), int(texture->height)};
    return handle;
}

bool RmlRenderInterface_RE64_impl::LoadTexture(uikit::TextureHandle& texture_handle,
                                               uikit::Vector2i& texture_dimensions, const std::string& source) {
    flush_image_from_bytes_queue();
    const ImageFromBytes* image = named_images.find(source);
    if (image == nullptr) {
        texture_handle = transparent_texture;
        texture_dimensions = {1, 1};
        return true;
    }
    uikit::Vector2i size{0, 0};
    std::shared_ptr<TextureHandle> loaded = load_named_image(*image, size);
    if (loaded == nullptr) {
        return false;
    }
    // The registration stays, so a later load of the name makes the texture again.
    const uint64_t handle = next_texture_handle++;
    textures[handle] = std::move(loaded);
    texture_handle = handle;
    texture_dimensions = size;
    return true;
}

} // namespace vorezadi

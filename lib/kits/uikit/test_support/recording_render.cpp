#include "uikit/recording_render.hpp"

#include <algorithm>

namespace uikit::testing {

void RecordingRenderInterface::RenderGeometry(const Vertex* vertices, int num_vertices, const int* indices,
                                              int num_indices, TextureHandle texture, const Vector2f& translation) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::geometry;
    c.vertices.assign(vertices, vertices + num_vertices);
    c.indices.assign(indices, indices + num_indices);
    c.texture = texture;
    c.translation = translation;
    calls.push_back(std::move(c));
}

void RecordingRenderInterface::EnableScissorRegion(bool enable) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::enable_scissor;
    c.enable = enable;
    calls.push_back(std::move(c));
}

void RecordingRenderInterface::SetScissorRegion(int x, int y, int width, int height) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::set_scissor;
    c.x = x, c.y = y, c.width = width, c.height = height;
    calls.push_back(std::move(c));
}

void RecordingRenderInterface::SetTransform(const float* matrix) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::set_transform;
    c.has_matrix = matrix != nullptr;
    if (matrix != nullptr) {
        std::copy(matrix, matrix + 16, c.matrix);
    }
    calls.push_back(std::move(c));
}

bool RecordingRenderInterface::LoadTexture(TextureHandle& handle, Vector2i& size, const std::string& source) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::load;
    c.source = source;
    calls.push_back(std::move(c));
    const auto found = images.find(source);
    if (found == images.end()) {
        return false;
    }
    size = found->second.size;
    handle = answer_zero ? 0 : next_++;
    if (handle != 0) {
        textures[handle] = found->second;
        given_[handle] = true;
    }
    return true;
}

bool RecordingRenderInterface::GenerateTexture(TextureHandle& handle, const uint8_t* source, Vector2i size) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::generate;
    c.x = size.x, c.y = size.y;
    calls.push_back(std::move(c));
    handle = answer_zero ? 0 : next_++;
    if (handle != 0) {
        textures[handle] = {size, std::vector<uint8_t>(source, source + static_cast<std::size_t>(size.x) * size.y * 4)};
        given_[handle] = true;
    }
    return true;
}

void RecordingRenderInterface::ReleaseTexture(TextureHandle handle) {
    RecordedCall c;
    c.kind = RecordedCall::Kind::release;
    c.texture = handle;
    calls.push_back(std::move(c));
    const auto found = given_.find(handle);
    if (found == given_.end() || !found->second) {
        bad_release = true;
        return;
    }
    found->second = false;
    textures.erase(handle);
    released.push_back(handle);
}

std::vector<RecordedCall> RecordingRenderInterface::of_kind(RecordedCall::Kind kind) const {
    std::vector<RecordedCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [kind](const RecordedCall& c) { return c.kind == kind; });
    return out;
}

} // namespace uikit::testing

#pragma once

// Test support: a render interface that records every call (with copies of the geometry), keeps
// the textures it hands out, and a CPU rasteriser that draws the recorded calls into straight RGBA
// with src * alpha + dst * (1 - alpha) blending, scissors, transforms and textures applied.

#include "uikit/render.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace uikit::testing {

struct RecordedCall {
    enum class Kind : uint8_t { geometry, enable_scissor, set_scissor, set_transform, load, generate, release };
    Kind kind = Kind::geometry;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    TextureHandle texture = 0;
    Vector2f translation;
    bool enable = false;
    int x = 0, y = 0, width = 0, height = 0;
    bool has_matrix = false;
    float matrix[16] = {};
    std::string source;
};

struct RecordedTexture {
    Vector2i size;
    std::vector<uint8_t> rgba;
};

class RecordingRenderInterface : public RenderInterface {
public:
    void RenderGeometry(const Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                        TextureHandle texture, const Vector2f& translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    void SetTransform(const float* matrix) override;
    bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const std::string& source) override;
    bool GenerateTexture(TextureHandle& texture_handle, const uint8_t* source, Vector2i source_dimensions) override;
    void ReleaseTexture(TextureHandle texture_handle) override;

    // Images `LoadTexture` can answer, by source; an unknown source fails.
    std::map<std::string, RecordedTexture> images;
    // Answer handle 0 to every load and generate (a renderer without textures).
    bool answer_zero = false;

    std::vector<RecordedCall> calls;
    std::map<TextureHandle, RecordedTexture> textures; // live textures
    std::vector<TextureHandle> released;
    // Whether a handle was released more than once, or one never given out was released.
    bool bad_release = false;

    std::vector<RecordedCall> of_kind(RecordedCall::Kind kind) const;
    void clear_calls() { calls.clear(); }

private:
    TextureHandle next_ = 1;
    std::map<TextureHandle, bool> given_;
};

// Draws the recorded calls in order over a target of `size` (RGBA8, straight alpha, starting as
// `clear`). Pixel centres are sampled; textures are sampled nearest.
std::vector<uint8_t> rasterise(const RecordingRenderInterface& recorded, Vector2i size, Colour clear = {0, 0, 0, 0});

} // namespace uikit::testing

// A reference rasteriser: each pixel centre inside a triangle takes the interpolated colour times
// the texture, blended over. Sample points sit a hair off the centre, so that a point on an edge
// two triangles share falls in exactly one of them (the shapes under test have their edges on
// whole and half pixels).

#include "uikit/recording_render.hpp"

#include <algorithm>
#include <cmath>

namespace uikit::testing {
namespace {

struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vector2f apply(Vector2f p) const { return {m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]}; }
};

} // namespace

std::vector<uint8_t> rasterise(const RecordingRenderInterface& recorded, Vector2i size, Colour clear) {
    std::vector<float> target(static_cast<std::size_t>(size.x) * size.y * 4);
    for (std::size_t i = 0; i < target.size(); i += 4) {
        target[i] = clear.r / 255.0f, target[i + 1] = clear.g / 255.0f, target[i + 2] = clear.b / 255.0f;
        target[i + 3] = clear.a / 255.0f;
    }
    bool scissor = false;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Matrix transform;
    for (const RecordedCall& call : recorded.calls) {
        switch (call.kind) {
        case RecordedCall::Kind::enable_scissor: scissor = call.enable; continue;
        case RecordedCall::Kind::set_scissor: sx = call.x, sy = call.y, sw = call.width, sh = call.height; continue;
        case RecordedCall::Kind::set_transform:
            transform = {};
            if (call.has_matrix) {
                std::copy(call.matrix, call.matrix + 16, transform.m);
            }
            continue;
        case RecordedCall::Kind::geometry: break;
        default: continue;
        }
        const auto tex_found = recorded.textures.find(call.texture);
        const RecordedTexture* tex =
            call.texture != 0 && tex_found != recorded.textures.end() ? &tex_found->second : nullptr;
        for (std::size_t t = 0; t + 2 < call.indices.size(); t += 3) {
            const Vertex* v[3];
            Vector2f p[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = &call.vertices[static_cast<std::size_t>(call.indices[t + k])];
                p[k] = transform.apply({v[k]->position.x + call.translation.x, v[k]->position.y + call.translation.y});
            }
            const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
            if (area == 0.0f) {
                continue;
            }
            int x0 = static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x})));
            int x1 = static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x})));
            int y0 = static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y})));
            int y1 = static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y})));
            x0 = std::max(x0, scissor ? sx : 0), y0 = std::max(y0, scissor ? sy : 0);
            x1 = std::min(x1, scissor ? std::min(sx + sw, size.x) : size.x);
            y1 = std::min(y1, scissor ? std::min(sy + sh, size.y) : size.y);
            for (int y = std::max(y0, 0); y < y1; ++y) {
                for (int x = std::max(x0, 0); x < x1; ++x) {
                    const float cx = x + 0.5f + 1.0f / 4096.0f, cy = y + 0.5f + 1.0f / 8192.0f;
                    const float w0 = ((p[1].x - cx) * (p[2].y - cy) - (p[2].x - cx) * (p[1].y - cy)) / area;
                    const float w1 = ((p[2].x - cx) * (p[0].y - cy) - (p[0].x - cx) * (p[2].y - cy)) / area;
                    const float w2 = 1.0f - w0 - w1;
                    if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) {
                        continue;
                    }
                    float c[4];
                    const uint8_t* ch[3] = {&v[0]->colour.r, &v[1]->colour.r, &v[2]->colour.r};
                    for (int k = 0; k < 4; ++k) {
                        c[k] = (w0 * ch[0][k] + w1 * ch[1][k] + w2 * ch[2][k]) / 255.0f;
                    }
                    if (tex != nullptr) {
                        const float u = w0 * v[0]->tex_coord.x + w1 * v[1]->tex_coord.x + w2 * v[2]->tex_coord.x;
                        const float vv = w0 * v[0]->tex_coord.y + w1 * v[1]->tex_coord.y + w2 * v[2]->tex_coord.y;
                        const int tx = std::clamp(static_cast<int>(std::floor(u * tex->size.x)), 0, tex->size.x - 1);
                        const int ty = std::clamp(static_cast<int>(std::floor(vv * tex->size.y)), 0, tex->size.y - 1);
                        const uint8_t* texel = &tex->rgba[(static_cast<std::size_t>(ty) * tex->size.x + tx) * 4];
                        for (int k = 0; k < 4; ++k) {
                            c[k] *= texel[k] / 255.0f;
                        }
                    } else if (call.texture != 0) {
                        continue; // a texture the renderer does not hold draws nothing
                    }
                    float* d = &target[(static_cast<std::size_t>(y) * size.x + x) * 4];
                    const float a = c[3];
                    for (int k = 0; k < 3; ++k) {
                        d[k] = c[k] * a + d[k] * (1.0f - a);
                    }
                    d[3] = a + d[3] * (1.0f - a);
                }
            }
        }
    }
    std::vector<uint8_t> out(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(target[i], 0.0f, 1.0f) * 255.0f));
    }
    return out;
}

} // namespace uikit::testing

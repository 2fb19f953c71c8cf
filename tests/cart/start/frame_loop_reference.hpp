#pragma once

// What a frame of the cartridge's loop shows, worked out from the constants the game draws it from
// (frame_list.h) and the console's rules: the first picture as the backdrop, the counter's blocks,
// the shape's four triangles where its vertices project through the game's projection, modelview and
// viewport, and the sprite's texels one a pixel at its place. Pixels whose centre lies within a
// pixel of a triangle's edge are left open: the rasteriser's edge rules decide them.

#include "first_picture_reference.hpp"
#include "frame_list.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace cart_test {

struct ScreenPoint {
    double x = 0, y = 0;
};

// The shape's vertices on the screen at step `angle`, three per triangle.
inline std::array<ScreenPoint, CART_SHAPE_VERTICES> shape_on_screen(uint32_t angle) {
    int32_t modelview[4][4], projection[4][4];
    cart_modelview_entries(angle, modelview);
    cart_projection_entries(projection);
    std::array<ScreenPoint, CART_SHAPE_VERTICES> points;
    for (uint32_t i = 0; i < CART_SHAPE_VERTICES; ++i) {
        int16_t x = 0, y = 0;
        cart_shape_vertex(i, &x, &y);
        const double in[4] = {double(x), double(y), 0.0, 1.0};
        double eye[4] = {}, clip[4] = {};
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) eye[j] += in[k] * modelview[k][j] / 65536.0;
        }
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) clip[j] += eye[k] * projection[k][j] / 65536.0;
        }
        const double scale_x = cart_viewport_word(0) / 4.0, scale_y = cart_viewport_word(1) / 4.0;
        const double move_x = cart_viewport_word(4) / 4.0, move_y = cart_viewport_word(5) / 4.0;
        points[i] = {clip[0] / clip[3] * scale_x + move_x, -clip[1] / clip[3] * scale_y + move_y};
    }
    return points;
}

// Signed distance of (x, y) from the edge a -> b, positive on the side of `inside`.
inline double edge_distance(ScreenPoint a, ScreenPoint b, ScreenPoint inside, double x, double y) {
    const double nx = a.y - b.y, ny = b.x - a.x;
    const double length = std::hypot(nx, ny);
    const double side = (inside.x - a.x) * nx + (inside.y - a.y) * ny;
    const double d = ((x - a.x) * nx + (y - a.y) * ny) / length;
    return side >= 0 ? d : -d;
}

// The triangle (0 .. 3) pixel (x, y) lies in by more than a pixel from every edge; none when it lies
// that far outside every triangle; -1 when it is near an edge.
inline int shape_triangle_at(const std::array<ScreenPoint, CART_SHAPE_VERTICES>& points, uint32_t x, uint32_t y) {
    const double cx = x + 0.5, cy = y + 0.5;
    bool near = false;
    for (uint32_t t = 0; t < CART_SHAPE_TRIANGLES; ++t) {
        const ScreenPoint a = points[3 * t], b = points[3 * t + 1], c = points[3 * t + 2];
        const double d = std::min({edge_distance(a, b, c, cx, cy), edge_distance(b, c, a, cx, cy),
                                   edge_distance(c, a, b, cx, cy)});
        if (d > 1.0) return int(t);
        if (d > -1.0) near = true;
    }
    return near ? -1 : int(CART_SHAPE_TRIANGLES);
}

// What a frame that drew the sprite at (sprite_x, sprite_y), the shape at `angle` and `presses`
// blocks shows; open pixels (the shape's edges) hold nothing.
inline std::vector<std::optional<Rgba8>> frame_reference(uint32_t sprite_x, uint32_t sprite_y, uint32_t angle,
                                                         uint32_t presses) {
    const std::vector<Rgba8> backdrop = first_picture_reference();
    std::vector<std::optional<Rgba8>> frame(backdrop.begin(), backdrop.end());
    const auto at = [&](uint32_t x, uint32_t y) -> std::optional<Rgba8>& { return frame[size_t{y} * kPictureWidth + x]; };
    for (uint32_t i = 0; i < presses % (CART_COUNTER_LIMIT + 1); ++i) {
        for (uint32_t y = 0; y < CART_COUNTER_SIDE; ++y) {
            for (uint32_t x = 0; x < CART_COUNTER_SIDE; ++x) {
                at(CART_COUNTER_X + i * CART_COUNTER_PITCH + x, CART_COUNTER_Y + y) = widen_5551(CART_COUNTER_COLOUR);
            }
        }
    }
    const auto points = shape_on_screen(angle);
    for (uint32_t y = 0; y < kPictureHeight; ++y) {
        for (uint32_t x = 0; x < kPictureWidth; ++x) {
            const int triangle = shape_triangle_at(points, x, y);
            if (triangle < 0) {
                at(x, y).reset();
            } else if (triangle < int(CART_SHAPE_TRIANGLES)) {
                at(x, y) = rgba_of(cart_shape_colour(uint32_t(triangle)));
            }
        }
    }
    for (uint32_t y = 0; y < CART_SPRITE_SIDE; ++y) {
        for (uint32_t x = 0; x < CART_SPRITE_SIDE; ++x) at(sprite_x + x, sprite_y + y) = widen_5551(cart_sprite_texel(x, y));
    }
    return frame;
}

} // namespace cart_test

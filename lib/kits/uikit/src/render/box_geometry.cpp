// Backgrounds and borders: the background fills the padding box, each border side is its own
// colour, corners are rounded with elliptical arcs (the inner edge's radii less the border).

#include "render_internal.hpp"

#include "uikit/layout.hpp"
#include "uikit/style.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace uikit::render_detail {
namespace {

Colour faded(Colour c, float opacity) {
    c.a = static_cast<uint8_t>(std::lround(static_cast<float>(c.a) * std::clamp(opacity, 0.0f, 1.0f)));
    return c;
}

float px(const Element& e, PropertyId id, float base) {
    const Property& p = computed_property(e, id);
    if (p.unit == Unit::percent) {
        return std::max(0.0f, p.number / 100.0f * base);
    }
    return p.unit == Unit::px || p.unit == Unit::number ? std::max(0.0f, p.number) : 0.0f;
}

struct ContourPoint {
    Vector2f outer;
    Vector2f inner;
    int side_after; // the side the segment to the next point belongs to (0 top, 1 right, 2 bottom, 3 left)
};

} // namespace

void build_box(const Element& e, float opacity, std::vector<Batch>& out) {
    const Vector2f size = box_size(e, BoxArea::border);
    if (size.x <= 0.0f || size.y <= 0.0f) {
        return;
    }
    const float w = size.x, h = size.y;
    // top, right, bottom, left
    const float bw[4] = {px(e, PropertyId::border_top_width, 0), px(e, PropertyId::border_right_width, 0),
                         px(e, PropertyId::border_bottom_width, 0), px(e, PropertyId::border_left_width, 0)};
    const PropertyId colour_ids[4] = {PropertyId::border_top_color, PropertyId::border_right_color,
                                      PropertyId::border_bottom_color, PropertyId::border_left_color};
    Colour side_colour[4];
    for (int s = 0; s < 4; ++s) {
        const Property& c = computed_property(e, colour_ids[s]);
        side_colour[s] = faded(c.unit == Unit::colour ? c.colour : computed_property(e, PropertyId::color).colour,
                               opacity);
    }
    // Radii per corner (top-left, top-right, bottom-right, bottom-left), scaled down together when
    // neighbours would overlap on a side.
    float r[4] = {px(e, PropertyId::border_top_left_radius, w), px(e, PropertyId::border_top_right_radius, w),
                  px(e, PropertyId::border_bottom_right_radius, w), px(e, PropertyId::border_bottom_left_radius, w)};
    float f = 1.0f;
    if (r[0] + r[1] > w) f = std::min(f, w / (r[0] + r[1]));
    if (r[3] + r[2] > w) f = std::min(f, w / (r[3] + r[2]));
    if (r[0] + r[3] > h) f = std::min(f, h / (r[0] + r[3]));
    if (r[1] + r[2] > h) f = std::min(f, h / (r[1] + r[2]));
    for (float& v : r) {
        v *= f;
    }

    // The contour clockwise from the top-left corner: each corner an arc (one point without radius),
    // outer and inner points in pairs.
    std::vector<ContourPoint> contour;
    const float corner_x[4] = {0, w, w, 0};
    const float corner_y[4] = {0, 0, h, h};
    const float sign_x[4] = {1, -1, -1, 1}; // towards the inside
    const float sign_y[4] = {1, 1, -1, -1};
    const int side_x[4] = {3, 1, 1, 3}; // the vertical side at each corner
    const int side_y[4] = {0, 0, 2, 2}; // the horizontal side
    const float start_angle[4] = {std::numbers::pi_v<float>, 1.5f * std::numbers::pi_v<float>, 0.0f,
                                  0.5f * std::numbers::pi_v<float>};
    const int side_before[4] = {3, 0, 1, 2};
    for (int c = 0; c < 4; ++c) {
        const float ox = corner_x[c] + sign_x[c] * r[c];
        const float oy = corner_y[c] + sign_y[c] * r[c];
        const float irx = std::max(0.0f, r[c] - bw[side_x[c]]);
        const float iry = std::max(0.0f, r[c] - bw[side_y[c]]);
        const float ix = corner_x[c] + sign_x[c] * std::max(r[c], bw[side_x[c]]);
        const float iy = corner_y[c] + sign_y[c] * std::max(r[c], bw[side_y[c]]);
        const int steps = r[c] > 0.0f ? std::clamp(static_cast<int>(std::ceil(r[c] / 2.0f)), 2, 16) : 0;
        for (int i = 0; i <= steps; ++i) {
            const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
            const float a = start_angle[c] + t * 0.5f * std::numbers::pi_v<float>;
            const float ca = std::cos(a), sa = std::sin(a);
            ContourPoint p;
            p.outer = steps == 0 ? Vector2f{corner_x[c], corner_y[c]} : Vector2f{ox + r[c] * ca, oy + r[c] * sa};
            p.inner = Vector2f{ix + irx * ca, iy + iry * sa};
            if (steps == 0) {
                p.inner = Vector2f{corner_x[c] + sign_x[c] * bw[side_x[c]], corner_y[c] + sign_y[c] * bw[side_y[c]]};
            }
            // The first half of an arc belongs to the side before the corner, the rest to the one after.
            p.side_after = (i == steps) ? c : (2 * i < steps ? side_before[c] : c);
            contour.push_back(p);
        }
    }

    Batch batch;
    auto add_vertex = [&](Vector2f p, Colour c) {
        batch.vertices.push_back({p, c, {0.0f, 0.0f}});
        return static_cast<int>(batch.vertices.size() - 1);
    };
    const Property& bg = computed_property(e, PropertyId::background_color);
    const Colour background = faded(bg.unit == Unit::colour ? bg.colour : Colour{0, 0, 0, 0}, opacity);
    if (background.a != 0) {
        // The padding box is convex: a fan from its centre.
        const Vector2f centre{(bw[3] + w - bw[1]) / 2.0f, (bw[0] + h - bw[2]) / 2.0f};
        if (w - bw[1] > bw[3] && h - bw[2] > bw[0]) {
            const int middle = add_vertex(centre, background);
            const int first = static_cast<int>(batch.vertices.size());
            for (const ContourPoint& p : contour) {
                add_vertex(p.inner, background);
            }
            const int n = static_cast<int>(contour.size());
            for (int i = 0; i < n; ++i) {
                batch.indices.insert(batch.indices.end(), {middle, first + i, first + (i + 1) % n});
            }
        }
    }
    const int n = static_cast<int>(contour.size());
    for (int i = 0; i < n; ++i) {
        const ContourPoint& a = contour[static_cast<std::size_t>(i)];
        const ContourPoint& b = contour[static_cast<std::size_t>((i + 1) % n)];
        const int side = a.side_after;
        if (bw[side] <= 0.0f || side_colour[side].a == 0) {
            continue;
        }
        const Colour c = side_colour[side];
        const int v0 = add_vertex(a.outer, c), v1 = add_vertex(b.outer, c);
        const int v2 = add_vertex(b.inner, c), v3 = add_vertex(a.inner, c);
        batch.indices.insert(batch.indices.end(), {v0, v1, v2, v0, v2, v3});
    }
    if (!batch.indices.empty()) {
        out.push_back(std::move(batch));
    }
}

void build_image(const Vector2f& at, const Vector2f& size, TextureHandle texture, Colour tint, float opacity,
                 std::vector<Batch>& out) {
    if (size.x <= 0.0f || size.y <= 0.0f || texture == 0) {
        return;
    }
    const Colour c = faded(tint, opacity);
    Batch b;
    b.texture = texture;
    b.textured = true;
    b.vertices = {{{at.x, at.y}, c, {0, 0}},
                  {{at.x + size.x, at.y}, c, {1, 0}},
                  {{at.x + size.x, at.y + size.y}, c, {1, 1}},
                  {{at.x, at.y + size.y}, c, {0, 1}}};
    b.indices = {0, 1, 2, 0, 2, 3};
    out.push_back(std::move(b));
}

} // namespace uikit::render_detail

// Transforms: one matrix per element from its computed primitives, about the border box's centre.

#include "layout_box.hpp"

#include <cmath>

namespace uikit {

Matrix2D Matrix2D::after(const Matrix2D& m) const {
    Matrix2D r;
    r.a = a * m.a + c * m.b;
    r.b = b * m.a + d * m.b;
    r.c = a * m.c + c * m.d;
    r.d = b * m.c + d * m.d;
    r.e = a * m.e + c * m.f + e;
    r.f = b * m.e + d * m.f + f;
    return r;
}

namespace layout_detail {

void compute_transform(const Element& element, LayoutBox& box) {
    const Property& value = computed_property(element, PropertyId::transform);
    box.transform = {};
    box.has_transform = false;
    if (value.unit != Unit::transform || value.transform.empty()) {
        return;
    }
    const float cx = box.width / 2.0f;
    const float cy = box.height / 2.0f;
    Matrix2D m;
    m.e = cx;
    m.f = cy;
    for (const TransformPrimitive& p : value.transform) {
        Matrix2D step;
        switch (p.kind) {
        case TransformPrimitive::Kind::translate:
            step.e = clamp_length(p.x_unit == Unit::percent ? p.x / 100.0f * box.width : p.x);
            step.f = clamp_length(p.y_unit == Unit::percent ? p.y / 100.0f * box.height : p.y);
            break;
        case TransformPrimitive::Kind::scale:
            step.a = clamp_length(p.x);
            step.d = clamp_length(p.y);
            break;
        case TransformPrimitive::Kind::rotate: {
            const float angle = std::isfinite(p.x) ? p.x : 0.0f;
            step.a = std::cos(angle);
            step.b = std::sin(angle);
            step.c = -step.b;
            step.d = step.a;
            break;
        }
        }
        m = m.after(step);
    }
    Matrix2D back;
    back.e = -cx;
    back.f = -cy;
    box.transform = m.after(back);
    box.has_transform = !box.transform.identity();
}

} // namespace layout_detail
} // namespace uikit

#include "gizmo/gizmo.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace gizmo {

namespace {

Context defaultContext;
// Set by the overlay's thread of the moment; its users serialise themselves.
Context* current = &defaultContext;

uint32_t primitiveVertexCount(PrimitiveType type) { return uint32_t(type) + 1; }

// Far to near from the view origin by each primitive's centre, so blended shapes cover what lies
// behind them. Equal distances keep their drawing order.
void sortFarToNear(DrawList& list, const Vec3& viewOrigin) {
    const uint32_t count = primitiveVertexCount(list.type);
    const size_t primitives = list.vertices.size() / count;
    std::vector<std::pair<float, size_t>> order(primitives);
    for (size_t p = 0; p < primitives; ++p) {
        Vec3 centre;
        for (uint32_t v = 0; v < count; ++v) {
            centre = centre + list.vertices[p * count + v].position;
        }
        const Vec3 offset = centre * (1.0f / float(count)) - viewOrigin;
        order[p] = {dot(offset, offset), p};
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Vertex> sorted;
    sorted.reserve(list.vertices.size());
    for (const auto& entry : order) {
        for (uint32_t v = 0; v < count; ++v) {
            sorted.push_back(list.vertices[entry.second * count + v]);
        }
    }
    list.vertices = std::move(sorted);
}

} // namespace

void Context::reset() {
    for (uint32_t t = 0; t < 3; ++t) {
        building[t].vertices.clear();
        sortedBuilding[t].vertices.clear();
    }
    closed.clear();
    colors.assign(1, Color());
    alphas.assign(1, 1.0f);
    sorting.assign(1, false);
    for (uint32_t k = 0; k < uint32_t(Key::Count); ++k) {
        pressed[k] = data.keyDown[k] && !wasDown[k];
        wasDown[k] = data.keyDown[k];
    }
    // A released mouse key lets go of the gizmo it held.
    if (!data.keyDown[uint32_t(Key::Mouse)]) {
        active = InvalidId;
        activeAxis = -1;
    }
    hot = InvalidId;
    open = true;
}

void Context::endFrame() {
    requireFrame("endFrame");
    for (uint32_t t = 0; t < 3; ++t) {
        DrawList& list = building[t];
        sortFarToNear(sortedBuilding[t], data.viewOrigin);
        list.vertices.insert(list.vertices.end(), sortedBuilding[t].vertices.begin(), sortedBuilding[t].vertices.end());
        sortedBuilding[t].vertices.clear();
        if (!list.vertices.empty()) {
            closed.push_back(DrawList{list.type, std::move(list.vertices)});
            list.vertices.clear();
        }
    }
    open = false;
    frames++;
}

void Context::requireFrame(const char* operation) const {
    if (!open) {
        throw std::logic_error(std::string("gizmo::Context::") + operation + " outside a frame");
    }
}

DrawList& Context::target(PrimitiveType type) {
    return sorting.back() ? sortedBuilding[uint32_t(type)] : building[uint32_t(type)];
}

void Context::point(const Vec3& position, float size, uint32_t color) {
    requireFrame("point");
    target(PrimitiveType::Points).vertices.push_back({position, size, color});
}

void Context::line(const Vec3& from, const Vec3& to, float width, uint32_t color) {
    requireFrame("line");
    std::vector<Vertex>& vertices = target(PrimitiveType::Lines).vertices;
    vertices.push_back({from, width, color});
    vertices.push_back({to, width, color});
}

void Context::triangle(const Vec3& a, const Vec3& b, const Vec3& c, uint32_t color) {
    requireFrame("triangle");
    std::vector<Vertex>& vertices = target(PrimitiveType::Triangles).vertices;
    for (const Vec3* corner : {&a, &b, &c}) {
        vertices.push_back({*corner, 1.0f, color});
    }
}

void Context::pushColor(const Color& color) { colors.push_back(color); }
void Context::popColor() {
    if (colors.size() > 1) {
        colors.pop_back();
    }
}
void Context::setColor(const Color& color) { colors.back() = color; }
void Context::pushAlpha(float alpha) { alphas.push_back(alpha); }
void Context::popAlpha() {
    if (alphas.size() > 1) {
        alphas.pop_back();
    }
}
void Context::setAlpha(float alpha) { alphas.back() = alpha; }
void Context::pushEnableSorting(bool enable) { sorting.push_back(enable); }
void Context::popEnableSorting() {
    if (sorting.size() > 1) {
        sorting.pop_back();
    }
}

uint32_t Context::currentColor() const {
    Color color = colors.back();
    color.a *= alphas.back();
    return packColor(color);
}

Context& currentContext() {
    return *current;
}

void setCurrentContext(Context* context) {
    current = context != nullptr ? context : &defaultContext;
}

} // namespace gizmo

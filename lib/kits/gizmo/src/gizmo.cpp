#include "gizmo/gizmo.hpp"

#include <stdexcept>
#include <string>

namespace gizmo {

namespace {

Context defaultContext;
// Set by the overlay's thread of the moment; its users serialise themselves.
Context* current = &defaultContext;

} // namespace

void Context::reset() {
    for (DrawList& list : building) {
        list.vertices.clear();
    }
    closed.clear();
    open = true;
}

void Context::endFrame() {
    requireFrame("endFrame");
    for (DrawList& list : building) {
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

void Context::point(const Vec3& position, float size, uint32_t color) {
    requireFrame("point");
    building[0].vertices.push_back({position, size, color});
}

void Context::line(const Vec3& from, const Vec3& to, float width, uint32_t color) {
    requireFrame("line");
    building[1].vertices.push_back({from, width, color});
    building[1].vertices.push_back({to, width, color});
}

void Context::triangle(const Vec3& a, const Vec3& b, const Vec3& c, uint32_t color) {
    requireFrame("triangle");
    for (const Vec3* corner : {&a, &b, &c}) {
        building[2].vertices.push_back({*corner, 1.0f, color});
    }
}

Context& currentContext() {
    return *current;
}

void setCurrentContext(Context* context) {
    current = context != nullptr ? context : &defaultContext;
}

} // namespace gizmo

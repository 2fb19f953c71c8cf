#pragma once

// A small immediate-mode 3D gizmo kit: the host fills the per-frame data (viewport, camera, cursor
// ray, time step, keys) before each frame, code between `reset` and `endFrame` draws into the
// current context, and the host renders the draw lists that `endFrame` closes. A context belongs to
// one thread at a time; the current context is process-wide, like the overlay's own.

#include <cstdint>
#include <vector>

namespace gizmo {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

enum class Key : uint32_t { Mouse = 0, Ctrl, Translate, Rotate, Scale, Count };

// What the host knows of the frame about to start.
struct FrameData {
    Vec2 viewportSize;
    Vec3 viewOrigin;
    Vec3 viewDirection;
    Vec3 cursorRayOrigin;
    Vec3 cursorRayDirection;
    float projectionScaleY = 1.0f; // tan(fov / 2) for a perspective view, the height for an orthographic one
    bool orthographic = false;
    float deltaTime = 0.0f;
    bool keyDown[uint32_t(Key::Count)] = {};
};

enum class PrimitiveType : uint32_t { Points = 0, Lines = 1, Triangles = 2 };

struct Vertex {
    Vec3 position;
    float size = 1.0f;  // point diameter or line width, in pixels
    uint32_t color = 0; // RGBA8, red in the lowest byte
};

// One list of primitives of a type, in the order they were drawn.
struct DrawList {
    PrimitiveType type = PrimitiveType::Points;
    std::vector<Vertex> vertices;
};

class Context {
public:
    // The data the next frame reads; the host writes it before `reset`.
    FrameData& frameData() { return data; }
    const FrameData& frameData() const { return data; }

    // Starts a frame: last frame's draw lists are dropped.
    void reset();
    // Closes the frame: the draw lists hold what it drew, non-empty lists only. std::logic_error
    // outside a frame.
    void endFrame();
    bool inFrame() const { return open; }
    // Frames closed since construction.
    uint64_t frameCount() const { return frames; }

    // Drawing, only inside a frame (std::logic_error otherwise).
    void point(const Vec3& position, float size, uint32_t color);
    void line(const Vec3& from, const Vec3& to, float width, uint32_t color);
    void triangle(const Vec3& a, const Vec3& b, const Vec3& c, uint32_t color);

    // The lists of the last closed frame, until the next `reset`.
    const std::vector<DrawList>& drawLists() const { return closed; }

private:
    void requireFrame(const char* operation) const;

    FrameData data;
    DrawList building[3] = {{PrimitiveType::Points, {}}, {PrimitiveType::Lines, {}}, {PrimitiveType::Triangles, {}}};
    std::vector<DrawList> closed;
    bool open = false;
    uint64_t frames = 0;
};

// The process-wide current context: a default one until `setCurrentContext` names another.
Context& currentContext();
// Null restores the default context.
void setCurrentContext(Context* context);

} // namespace gizmo

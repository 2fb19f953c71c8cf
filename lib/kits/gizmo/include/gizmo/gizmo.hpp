#pragma once

// A small immediate-mode 3D gizmo kit: the host fills the per-frame data (viewport, camera, cursor
// ray, time step, keys) before each frame, code between `reset` and `endFrame` draws into the
// current context, and the host renders the draw lists that `endFrame` closes. A context belongs to
// one thread at a time; the current context is process-wide, like the overlay's own.
//
// Vectors are plain world-space floats; matrices are column-major and act on column vectors
// (clip = viewProjection * (x, y, z, 1)), clip depth -w..w and y up, as the host converts them.

#include <cstdint>
#include <string_view>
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

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& a);
// The zero vector stays zero.
Vec3 normalize(const Vec3& a);

// Linear RGBA, each 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// RGBA8, red in the lowest byte; components are clamped to 0..1 and NaN counts as 0.
uint32_t packColor(const Color& color);

struct Ray {
    Vec3 origin;
    Vec3 direction; // unit length
};

struct Sphere {
    Vec3 origin;
    float radius = 0.0f;
};

// Whether the ray meets the sphere ahead of its origin (or starts inside it).
bool intersects(const Ray& ray, const Sphere& sphere);
// The entry and exit distances along the ray when it meets the sphere ahead of its origin; t0 is
// negative when the origin lies inside.
bool intersect(const Ray& ray, const Sphere& sphere, float& t0, float& t1);

enum class Key : uint32_t { Mouse = 0, Ctrl, Translate, Rotate, Scale, Count };

// What the host knows of the frame about to start.
struct FrameData {
    Vec2 viewportOrigin; // top-left corner of the 3D view in the host's pixels
    Vec2 viewportSize;
    Vec3 viewOrigin;
    Vec3 viewDirection;
    Vec3 cursorRayOrigin;
    Vec3 cursorRayDirection;
    float projectionScaleY = 1.0f; // tan(fov / 2) for a perspective view, the height for an orthographic one
    bool orthographic = false;
    // Column-major, clip = viewProjection * position; meaningful only while viewValid.
    float viewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool viewValid = false;
    float deltaTime = 0.0f;
    bool keyDown[uint32_t(Key::Count)] = {};
};

enum class PrimitiveType : uint32_t { Points = 0, Lines = 1, Triangles = 2 };

struct Vertex {
    Vec3 position;
    float size = 1.0f;  // point diameter or line width, in pixels
    uint32_t color = 0; // RGBA8, red in the lowest byte
};

// One list of primitives of a type, in the order they were drawn (sorted ones last, far to near).
struct DrawList {
    PrimitiveType type = PrimitiveType::Points;
    std::vector<Vertex> vertices;
};

using Id = uint32_t;
inline constexpr Id InvalidId = 0;

// The id of a text, never InvalidId.
Id makeId(std::string_view text);

class Context {
public:
    // The data the next frame reads; the host writes it before `reset`.
    FrameData& frameData() { return data; }
    const FrameData& frameData() const { return data; }

    // Starts a frame: last frame's draw lists are dropped, the state stacks start again and the
    // keys' presses are taken from the data.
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

    // The state stacks: the colour and alpha that the shapes below draw with (white, 1 at the
    // start of every frame), and whether primitives are sorted far to near when the frame closes.
    // A pop never removes the bottom entry.
    void pushColor(const Color& color);
    void popColor();
    void setColor(const Color& color);
    Color getColor() const { return colors.back(); }
    void pushAlpha(float alpha);
    void popAlpha();
    void setAlpha(float alpha);
    float getAlpha() const { return alphas.back(); }
    void pushEnableSorting(bool enable);
    void popEnableSorting();
    bool sortingEnabled() const { return sorting.back(); }
    // The current colour with the current alpha applied, packed.
    uint32_t currentColor() const;

    // Whether the key went down since the last frame.
    bool keyPressed(Key key) const { return pressed[uint32_t(key)]; }
    // The cursor ray; false when it cannot pick: not a finite number, no direction, or parallel to
    // the view plane.
    bool cursorRay(Ray& ray) const;
    // The world size at `position` of a length in pixels on the viewport; 0 without a viewport
    // height or with a value that is not finite.
    float pixelsToWorldSize(const Vec3& position, float pixels) const;
    // The detail of a circle or sphere of this radius when asked for the automatic detail (-1).
    int autoDetail(const Vec3& origin, float radius) const;

    // Shapes in the current colour and alpha. detail: segments of a circle (below 3 or -1: chosen
    // from the shape's size on screen). A circle is `detail` lines, a wire sphere three circles, a
    // filled sphere `detail` slices of `detail / 2` (rounded up) stacks, two triangles each.
    void drawLine(const Vec3& from, const Vec3& to, float width, const Color& color);
    void drawCircle(const Vec3& origin, const Vec3& normal, float radius, int detail = -1);
    void drawSphere(const Vec3& origin, float radius, int detail = -1);
    void drawSphereFilled(const Vec3& origin, float radius, int detail = -1);

    // A translation gizmo for `position` (three floats) along the world axes: hovering an axis and
    // pressing the mouse key grabs it; while the key stays down the position follows the cursor
    // ray's closest point on that axis. True when the position changed. The orientation is the
    // world's whatever `local` says: a float[3] carries none of its own.
    bool gizmoTranslation(Id id, float position[3], bool local = false);
    Id activeId() const { return active; }
    Id hotId() const { return hot; }

    // The lists of the last closed frame, until the next `reset`.
    const std::vector<DrawList>& drawLists() const { return closed; }

private:
    void requireFrame(const char* operation) const;
    DrawList& target(PrimitiveType type);

    FrameData data;
    DrawList building[3] = {{PrimitiveType::Points, {}}, {PrimitiveType::Lines, {}}, {PrimitiveType::Triangles, {}}};
    DrawList sortedBuilding[3] = {{PrimitiveType::Points, {}}, {PrimitiveType::Lines, {}}, {PrimitiveType::Triangles, {}}};
    std::vector<DrawList> closed;
    std::vector<Color> colors{Color()};
    std::vector<float> alphas{1.0f};
    std::vector<bool> sorting{false};
    bool open = false;
    uint64_t frames = 0;
    bool wasDown[uint32_t(Key::Count)] = {};
    bool pressed[uint32_t(Key::Count)] = {};

    // The gizmo being dragged: its axis, where it was grabbed and where the position then was.
    Id active = InvalidId;
    Id hot = InvalidId;
    int hotAxis = -1;
    int activeAxis = -1;
    float grabOffset = 0.0f;
    Vec3 grabPosition;
};

// The process-wide current context: a default one until `setCurrentContext` names another.
Context& currentContext();
// Null restores the default context.
void setCurrentContext(Context* context);

// Where a world position lands on the viewport, in the host's pixels (viewport origin added), with
// its clip depth over w; false without a valid view, behind the eye or with a value not finite.
bool projectToViewport(const FrameData& data, const Vec3& position, Vec2& pixel, float& depth);
// The parameters along the ray and along the line (origin, unit direction) of their closest
// points; false when they are parallel or a value is not finite.
bool closestPointsRayLine(const Ray& ray, const Vec3& lineOrigin, const Vec3& lineDirection, float& rayT,
                          float& lineT);

} // namespace gizmo

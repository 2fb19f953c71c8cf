// The kit's geometry, state stacks, shapes and translation gizmo.
#include "gizmo/gizmo.hpp"

#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using gizmo::Color;
using gizmo::Context;
using gizmo::Key;
using gizmo::Ray;
using gizmo::Sphere;
using gizmo::Vec3;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A perspective view from (0, 0, 10) looking down -z, 90 degrees high, on an 800 x 600 viewport.
void lookDownZ(Context& context) {
    gizmo::FrameData& data = context.frameData();
    data.viewportSize = {800.0f, 600.0f};
    data.viewOrigin = {0.0f, 0.0f, 10.0f};
    data.viewDirection = {0.0f, 0.0f, -1.0f};
    data.projectionScaleY = 1.0f;
    data.cursorRayOrigin = data.viewOrigin;
    data.cursorRayDirection = data.viewDirection;
}

size_t verticesOf(const Context& context, gizmo::PrimitiveType type) {
    for (const gizmo::DrawList& list : context.drawLists()) {
        if (list.type == type) {
            return list.vertices.size();
        }
    }
    return 0;
}

TEST(GizmoGeometry, RaySphereAgreesWithGlmOnATable) {
    struct Case {
        Vec3 origin, direction, centre;
        float radius;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, -1}, {0, 0, -5}, 1.0f},      // straight ahead
        {{0, 0, 0}, {0, 0, -1}, {0, 0, 5}, 1.0f},       // behind the origin
        {{0, 0, 0}, {0, 0, -1}, {0.9f, 0, -5}, 1.0f},   // near the rim, inside
        {{0, 0, 0}, {0, 0, -1}, {1.1f, 0, -5}, 1.0f},   // near the rim, outside
        {{0, 0, 0}, {0, 0, -1}, {0, 0, -0.5f}, 1.0f},   // origin inside
        {{1, 2, 3}, {0.6f, 0.8f, 0}, {7, 10, 3}, 0.5f}, // along a slanted ray
        {{1, 2, 3}, {0.6f, 0.8f, 0}, {7, 10, 4}, 0.5f}, // passing beside it
        {{-3, 0, 0}, {1, 0, 0}, {50, 0.2f, 0}, 0.1f},   // far and small, missed
        {{-3, 0, 0}, {1, 0, 0}, {50, 0.05f, 0}, 0.1f},  // far and small, hit
    };
    for (const Case& c : cases) {
        const glm::vec3 direction = glm::normalize(glm::vec3(c.direction.x, c.direction.y, c.direction.z));
        float distance = 0.0f;
        const bool expected = glm::intersectRaySphere(glm::vec3(c.origin.x, c.origin.y, c.origin.z), direction,
                                                      glm::vec3(c.centre.x, c.centre.y, c.centre.z),
                                                      c.radius * c.radius, distance);
        const Ray ray{c.origin, {direction.x, direction.y, direction.z}};
        EXPECT_EQ(gizmo::intersects(ray, Sphere{c.centre, c.radius}), expected)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    }
    // NaN anywhere misses.
    EXPECT_FALSE(gizmo::intersects(Ray{{NaN, 0, 0}, {0, 0, -1}}, Sphere{{0, 0, -5}, 1.0f}));
    EXPECT_FALSE(gizmo::intersects(Ray{{0, 0, 0}, {0, 0, -1}}, Sphere{{0, 0, -5}, NaN}));
}

TEST(GizmoGeometry, PixelsToWorldSizeIsTheViewHeightAtThatDistanceShared) {
    Context context;
    lookDownZ(context);
    context.frameData().projectionScaleY = std::tan(0.3f); // a field of view of 0.6 radians
    // At distance 10 the view is 2 * 10 * tan(0.3) high over 600 pixels; 6 pixels are 1% of that.
    EXPECT_NEAR(context.pixelsToWorldSize({0, 0, 0}, 6.0f), 2.0f * 10.0f * std::tan(0.3f) * 0.01f, 1e-6f);
    EXPECT_NEAR(context.pixelsToWorldSize({3, 4, 10}, 60.0f), 2.0f * 5.0f * std::tan(0.3f) * 0.1f, 1e-6f);
    context.frameData().orthographic = true;
    context.frameData().projectionScaleY = 300.0f; // 300 units high
    EXPECT_FLOAT_EQ(context.pixelsToWorldSize({0, 0, -100}, 6.0f), 3.0f);
    context.frameData().viewportSize = {0.0f, 0.0f};
    EXPECT_EQ(context.pixelsToWorldSize({0, 0, 0}, 6.0f), 0.0f);
}

TEST(GizmoGeometry, TheCursorRayRefusesNaNAndRaysAlongTheViewPlane) {
    Context context;
    lookDownZ(context);
    Ray ray;
    EXPECT_TRUE(context.cursorRay(ray));
    context.frameData().cursorRayDirection = {1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(context.cursorRay(ray));
    context.frameData().cursorRayDirection = {0.0f, 0.0f, -1.0f};
    context.frameData().cursorRayOrigin = {NaN, 0.0f, 10.0f};
    EXPECT_FALSE(context.cursorRay(ray));
}

TEST(GizmoGeometry, ProjectionPlacesPointsOnTheViewportWithYDown) {
    gizmo::FrameData data;
    data.viewportOrigin = {100.0f, 50.0f};
    data.viewportSize = {800.0f, 600.0f};
    // Column-major: x and y halved, w = 1.
    const float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(m), std::end(m), data.viewProjection);
    gizmo::Vec2 pixel;
    float depth = 0.0f;
    EXPECT_FALSE(gizmo::projectToViewport(data, {1, 1, 0}, pixel, depth)); // no valid view yet
    data.viewValid = true;
    ASSERT_TRUE(gizmo::projectToViewport(data, {1, 1, 0.25f}, pixel, depth));
    EXPECT_FLOAT_EQ(pixel.x, 100.0f + 0.75f * 800.0f);
    EXPECT_FLOAT_EQ(pixel.y, 50.0f + 0.25f * 600.0f);
    EXPECT_FLOAT_EQ(depth, 0.25f);
    data.viewProjection[15] = 0.0f; // w = 0: behind or at the eye
    EXPECT_FALSE(gizmo::projectToViewport(data, {1, 1, 0}, pixel, depth));
}

TEST(GizmoStacks, ColourAndAlphaStacksColourTheShapesAndAFrameStartsThemAgain) {
    Context context;
    lookDownZ(context);
    context.reset();
    EXPECT_EQ(context.currentColor(), 0xffffffffu);
    context.pushColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
    context.pushAlpha(0.5f);
    EXPECT_EQ(context.currentColor(), gizmo::packColor(Color{1.0f, 0.0f, 0.0f, 0.5f}));
    context.drawSphere({0, 0, 0}, 1.0f, 8);
    context.popAlpha();
    context.popAlpha(); // the bottom entry stays
    EXPECT_EQ(context.getAlpha(), 1.0f);
    context.setColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
    context.popColor();
    EXPECT_EQ(context.getColor().g, 1.0f);
    EXPECT_EQ(context.getColor().r, 1.0f); // back to white
    context.endFrame();
    EXPECT_EQ(context.drawLists()[0].vertices[0].color, gizmo::packColor(Color{1.0f, 0.0f, 0.0f, 0.5f}));
    context.pushColor(Color{0.0f, 0.0f, 1.0f, 1.0f});
    context.reset();
    EXPECT_EQ(context.currentColor(), 0xffffffffu);
    context.endFrame();
}

TEST(GizmoStacks, SortedTrianglesCloseFarToNearAfterTheUnsortedOnes) {
    Context context;
    lookDownZ(context); // eye at z = 10
    context.reset();
    context.triangle({0, 0, 9}, {1, 0, 9}, {0, 1, 9}, 1u); // unsorted, stays first
    context.pushEnableSorting(true);
    EXPECT_TRUE(context.sortingEnabled());
    context.triangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, 2u);
    context.triangle({0, 0, -5}, {1, 0, -5}, {0, 1, -5}, 3u);
    context.triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4u);
    context.popEnableSorting();
    EXPECT_FALSE(context.sortingEnabled());
    context.endFrame();
    const auto& vertices = context.drawLists()[0].vertices;
    ASSERT_EQ(vertices.size(), 12u);
    EXPECT_EQ(vertices[0].color, 1u);
    EXPECT_EQ(vertices[3].color, 3u);
    EXPECT_EQ(vertices[6].color, 4u);
    EXPECT_EQ(vertices[9].color, 2u);
}

TEST(GizmoShapes, DrawListsHoldTheExpectedVertexCounts) {
    Context context;
    lookDownZ(context);
    struct Case {
        const char* shape;
        int detail;
        size_t lines;
        size_t triangles;
    };
    const Case cases[] = {
        {"line", 0, 2, 0},
        {"circle", 12, 24, 0},
        {"sphere", 12, 72, 0},
        {"filled", 12, 0, 12 * 6 * 2 * 3},
        {"filled", 7, 0, 7 * 4 * 2 * 3},
    };
    for (const Case& c : cases) {
        context.reset();
        const std::string shape = c.shape;
        if (shape == "line") {
            context.drawLine({0, 0, 0}, {1, 0, 0}, 5.0f, Color{0.6f, 0.75f, 0.9f, 1.0f});
        } else if (shape == "circle") {
            context.drawCircle({0, 0, 0}, {0, 0, 1}, 2.0f, c.detail);
        } else if (shape == "sphere") {
            context.drawSphere({0, 0, 0}, 2.0f, c.detail);
        } else {
            context.drawSphereFilled({0, 0, 0}, 2.0f, c.detail);
        }
        context.endFrame();
        EXPECT_EQ(verticesOf(context, gizmo::PrimitiveType::Lines), c.lines) << shape << " " << c.detail;
        EXPECT_EQ(verticesOf(context, gizmo::PrimitiveType::Triangles), c.triangles) << shape << " " << c.detail;
    }
    // A circle lies at its radius, at right angles to its normal.
    context.reset();
    context.drawCircle({1, 2, 3}, {0, 2, 0}, 4.0f, 16);
    context.endFrame();
    for (const gizmo::Vertex& vertex : context.drawLists()[0].vertices) {
        const Vec3 offset = vertex.position - Vec3{1, 2, 3};
        EXPECT_NEAR(gizmo::length(offset), 4.0f, 1e-5f);
        EXPECT_NEAR(offset.y, 0.0f, 1e-5f);
    }
    // The automatic detail grows with the size on screen, within bounds, and stays even.
    const int small = context.autoDetail({0, 0, 0}, 0.01f);
    const int large = context.autoDetail({0, 0, 0}, 100.0f);
    EXPECT_EQ(small, 8);
    EXPECT_EQ(large, 48);
    EXPECT_EQ(context.autoDetail({0, 0, 0}, 1.0f) % 2, 0);
}

// The press at frame 1 grabs the x axis (the ray passes just above it); later frames move the ray.
class GizmoDrag : public testing::Test {
protected:
    GizmoDrag() { lookDownZ(context); }
    bool frame(Vec3 rayTarget, bool mouseDown) {
        gizmo::FrameData& data = context.frameData();
        data.cursorRayDirection = gizmo::normalize(rayTarget - data.viewOrigin);
        data.keyDown[uint32_t(Key::Mouse)] = mouseDown;
        context.reset();
        const bool moved = context.gizmoTranslation(gizmo::makeId("GizmoPosition"), position);
        context.endFrame();
        return moved;
    }
    // A point just above the x axis handle, 40% along it.
    Vec3 onXAxis() const {
        return {position[0] + 0.4f * context.pixelsToWorldSize({position[0], position[1], position[2]}, 64.0f),
                position[1] + 0.01f, position[2]};
    }

    Context context;
    float position[3] = {0.0f, 0.0f, 0.0f};
};

TEST_F(GizmoDrag, ADragMovesThePositionByTheRaysDisplacementAlongTheChosenAxis) {
    const Vec3 grab = onXAxis();
    EXPECT_FALSE(frame(grab, false));
    EXPECT_EQ(context.hotId(), gizmo::makeId("GizmoPosition"));
    EXPECT_FALSE(frame(grab, true));
    EXPECT_EQ(context.activeId(), gizmo::makeId("GizmoPosition"));
    // The ray moves 3 along x: so does the position, along x only.
    EXPECT_TRUE(frame(grab + Vec3{3.0f, 0.0f, 0.0f}, true));
    EXPECT_NEAR(position[0], 3.0f, 1e-3f);
    EXPECT_EQ(position[1], 0.0f);
    EXPECT_EQ(position[2], 0.0f);
    // NaN rays and rays along the view plane move nothing; the grab holds.
    context.frameData().cursorRayOrigin = {NaN, 0.0f, 10.0f};
    EXPECT_FALSE(frame(grab + Vec3{5.0f, 0.0f, 0.0f}, true));
    context.frameData().cursorRayOrigin = context.frameData().viewOrigin;
    EXPECT_NEAR(position[0], 3.0f, 1e-3f);
    // Let go: the next ray moves nothing.
    EXPECT_FALSE(frame(grab + Vec3{3.0f, 0.0f, 0.0f}, false));
    EXPECT_EQ(context.activeId(), gizmo::InvalidId);
    EXPECT_FALSE(frame(grab + Vec3{8.0f, 0.0f, 0.0f}, false));
    EXPECT_NEAR(position[0], 3.0f, 1e-3f);
}

TEST_F(GizmoDrag, APressAwayFromTheAxesGrabsNothingAndTheAxesAreDrawn) {
    EXPECT_FALSE(frame({5.0f, 5.0f, 0.0f}, false));
    EXPECT_FALSE(frame({5.0f, 5.0f, 0.0f}, true));
    EXPECT_EQ(context.activeId(), gizmo::InvalidId);
    EXPECT_FALSE(frame({9.0f, 5.0f, 0.0f}, true));
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(verticesOf(context, gizmo::PrimitiveType::Lines), 6u);
    EXPECT_EQ(verticesOf(context, gizmo::PrimitiveType::Points), 3u);
    // A position that is not a number is left alone and draws nothing.
    position[0] = NaN;
    EXPECT_FALSE(frame(onXAxis(), true));
    EXPECT_TRUE(context.drawLists().empty());
}

} // namespace

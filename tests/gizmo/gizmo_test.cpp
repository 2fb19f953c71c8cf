#include "gizmo/gizmo.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(GizmoContext, AFrameClosesIntoListsPerPrimitiveTypeAndTheNextResetDropsThem) {
    gizmo::Context context;
    EXPECT_FALSE(context.inFrame());
    EXPECT_THROW(context.point({}, 1.0f, 0), std::logic_error);
    EXPECT_THROW(context.endFrame(), std::logic_error);

    context.frameData().viewportSize = {640.0f, 480.0f};
    context.reset();
    EXPECT_TRUE(context.inFrame());
    context.line({0, 0, 0}, {1, 2, 3}, 2.0f, 0xff0000ffu);
    context.point({4, 5, 6}, 8.0f, 0x00ff00ffu);
    context.endFrame();
    EXPECT_FALSE(context.inFrame());
    EXPECT_EQ(context.frameCount(), 1u);
    EXPECT_EQ(context.frameData().viewportSize.x, 640.0f); // the host's data stays for the next frame

    const auto& lists = context.drawLists();
    ASSERT_EQ(lists.size(), 2u); // the empty triangle list is left out
    EXPECT_EQ(lists[0].type, gizmo::PrimitiveType::Points);
    ASSERT_EQ(lists[0].vertices.size(), 1u);
    EXPECT_EQ(lists[0].vertices[0].position.z, 6.0f);
    EXPECT_EQ(lists[0].vertices[0].size, 8.0f);
    EXPECT_EQ(lists[1].type, gizmo::PrimitiveType::Lines);
    ASSERT_EQ(lists[1].vertices.size(), 2u);
    EXPECT_EQ(lists[1].vertices[1].position.y, 2.0f);
    EXPECT_EQ(lists[1].vertices[1].color, 0xff0000ffu);

    context.reset();
    EXPECT_TRUE(context.drawLists().empty());
    context.triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 7u);
    context.endFrame();
    ASSERT_EQ(context.drawLists().size(), 1u);
    EXPECT_EQ(context.drawLists()[0].type, gizmo::PrimitiveType::Triangles);
    EXPECT_EQ(context.drawLists()[0].vertices.size(), 3u);
    EXPECT_EQ(context.frameCount(), 2u);
}

TEST(GizmoContext, TheCurrentContextIsTheDefaultUntilAnotherIsNamed) {
    gizmo::Context& original = gizmo::currentContext();
    gizmo::Context mine;
    gizmo::setCurrentContext(&mine);
    EXPECT_EQ(&gizmo::currentContext(), &mine);
    gizmo::setCurrentContext(nullptr);
    EXPECT_EQ(&gizmo::currentContext(), &original);
}

} // namespace

// RSP matrices: loads and multiplies into the split projection stacks, the modelview stack,
// direct edits, float matrices and matrix groups.

#include "rsp_records.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/common/matrix_transform.hpp"

#include <cmath>
#include <glm/glm.hpp>
#include <memory>

namespace {

using namespace RE64;
using re64_test::RSPTest;
using re64_test::storeFixedMatrix;
using re64_test::storeFloatMatrix;

constexpr uint8_t Projection = 1; // F3D-style parameter bits
constexpr uint8_t Load = 2;
constexpr uint8_t Push = 4;

constexpr uint32_t MatrixAddress = 0x100000;

// A rotation of 90 degrees about y followed by a translation, and a perspective projection.
const float4x4 View(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, -5, 1);
const float4x4 Perspective(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -0.2f, 0);

void expectNear(const float4x4& actual, const float4x4& expected, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "[" << r << "][" << c << "]";
        }
    }
}

float4x4 scaled(float k) {
    float4x4 m = float4x4::identity();
    m[0][0] = m[1][1] = m[2][2] = k;
    return m;
}

class RSPMatrixTest : public RSPTest {
protected:
    RSPMatrixTest() {
        setF3DConstants(gbi);
        rsp.setGBI(&gbi);
    }
    GBI gbi;
};

TEST_F(RSPMatrixTest, ACombinedViewProjectionLoadSplitsIntoPartsThatMultiplyBack) {
    const float4x4 combined = mul(View, Perspective);
    ASSERT_EQ(combined[3][3], 5.0f);
    storeFloatMatrix(MatrixAddress, combined);
    rsp.matrixFloat(MatrixAddress, Projection | Load);
    EXPECT_EQ(rsp.viewProjMatrixStack[0], combined);
    EXPECT_TRUE(isMatrixAffine(rsp.viewMatrixStack[0]));
    expectNear(mul(rsp.viewMatrixStack[0], rsp.projMatrixStack[0]), combined, 1e-4f);
    EXPECT_FALSE(isMatrixIdentity(rsp.viewMatrixStack[0]));
    EXPECT_EQ(rsp.projectionAddressStack[0], MatrixAddress);
    EXPECT_EQ(rsp.projectionPhysicalAddressStack[0], MatrixAddress);
    EXPECT_EQ(rsp.projectionChanged, 1);
    EXPECT_EQ(rsp.invViewProjValid, 0);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
}

TEST_F(RSPMatrixTest, APureProjectionLoadKeepsAnIdentityView) {
    storeFloatMatrix(MatrixAddress, Perspective);
    rsp.matrixFloat(MatrixAddress, Projection | Load);
    EXPECT_EQ(rsp.projMatrixStack[0], Perspective);
    EXPECT_EQ(rsp.viewMatrixStack[0], float4x4::identity());
    EXPECT_EQ(rsp.viewProjMatrixStack[0], Perspective);
    EXPECT_EQ(rsp.getCurrentProjectionType(), Projection::Type::Perspective);

    // An orthographic projection (element [3][3] is 1).
    float4x4 ortho = scaled(0.01f);
    ortho[3][3] = 1.0f;
    storeFloatMatrix(MatrixAddress, ortho);
    rsp.matrixFloat(MatrixAddress, Projection | Load);
    EXPECT_EQ(rsp.getCurrentProjectionType(), Projection::Type::Orthographic);

    const struct {
        float m11, m33;
        Projection::Type type;
    } types[] = {{2.0f, 0.0f, Projection::Type::Perspective},  {-2.0f, -0.0f, Projection::Type::Perspective},
                 {1.1e-6f, 0.0f, Projection::Type::Perspective}, {1e-6f, 0.0f, Projection::Type::Orthographic},
                 {2.0f, 1e-30f, Projection::Type::Orthographic}};
    for (const auto& row : types) {
        SCOPED_TRACE(row.m11);
        rsp.projMatrixStack[0][1][1] = row.m11;
        rsp.projMatrixStack[0][3][3] = row.m33;
        EXPECT_EQ(rsp.getCurrentProjectionType(), row.type);
    }
}

TEST_F(RSPMatrixTest, AProjectionMultiplyByTheIdentityGoesToTheProjectionPart) {
    // The identity product turns a negative zero over a positive entry into a positive zero, which
    // shows which part was multiplied.
    float4x4 view = View;
    float4x4 proj = Perspective;
    view[0][1] = -0.0f;
    proj[0][1] = -0.0f;
    rsp.viewMatrixStack[0] = view;
    rsp.projMatrixStack[0] = proj;
    rsp.viewProjMatrixStack[0] = proj;
    storeFixedMatrix(MatrixAddress, float4x4::identity());
    rsp.matrix(MatrixAddress, Projection);
    EXPECT_TRUE(std::signbit(rsp.viewMatrixStack[0][0][1]));
    EXPECT_FALSE(std::signbit(rsp.projMatrixStack[0][0][1]));
    EXPECT_EQ(rsp.projMatrixStack[0], Perspective);
}

TEST_F(RSPMatrixTest, AProjectionMultiplyByAnAffineMatrixGoesToTheViewPart) {
    rsp.viewMatrixStack[0] = View;
    rsp.projMatrixStack[0] = Perspective;
    rsp.viewProjMatrixStack[0] = mul(View, Perspective);
    float4x4 move = scaled(2.0f);
    move[3] = float4(4.0f, 0.5f, -1.0f, 1.0f);
    storeFixedMatrix(MatrixAddress, move);
    rsp.matrix(MatrixAddress, Projection);
    EXPECT_EQ(rsp.viewMatrixStack[0], mul(move, View));
    EXPECT_EQ(rsp.projMatrixStack[0], Perspective);
    EXPECT_EQ(rsp.viewProjMatrixStack[0], mul(move, mul(View, Perspective)));
}

TEST_F(RSPMatrixTest, ModelviewPushesStopAt32LevelsAndThenReplaceTheTop) {
    storeFixedMatrix(MatrixAddress, scaled(1.0f));
    rsp.matrix(MatrixAddress, Load);
    for (int level = 2; level <= 32; ++level) {
        storeFixedMatrix(MatrixAddress + 64 * static_cast<uint32_t>(level), scaled(static_cast<float>(level)));
        rsp.matrix(MatrixAddress + 64 * static_cast<uint32_t>(level), Load | Push);
    }
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    storeFixedMatrix(MatrixAddress + 64 * 40, scaled(40.0f));
    rsp.matrix(MatrixAddress + 64 * 40, Load | Push);
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    EXPECT_EQ(rsp.modelViewStack[31], scaled(40.0f));
    EXPECT_EQ(rsp.modelViewAddressStack[31], MatrixAddress + 64 * 40);
    EXPECT_EQ(rsp.modelViewStack[30], scaled(31.0f));

    // A multiply applies the new matrix first.
    float4x4 move = float4x4::identity();
    move[3] = float4(1.0f, 2.0f, 3.0f, 1.0f);
    storeFixedMatrix(MatrixAddress, move);
    rsp.matrix(MatrixAddress, 0);
    EXPECT_EQ(rsp.modelViewStack[31], mul(move, scaled(40.0f)));

    rsp.popMatrix(0);
    EXPECT_EQ(rsp.modelViewStackSize, 32);
    rsp.modelViewProjChanged = 0;
    rsp.popMatrix(5);
    EXPECT_EQ(rsp.modelViewStackSize, 27);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
    rsp.popMatrix(1000);
    EXPECT_EQ(rsp.modelViewStackSize, 1);

    rsp.viewProjMatrixStack[0] = Perspective;
    rsp.computeModelViewProj();
    EXPECT_EQ(rsp.modelViewProjMatrix, mul(scaled(1.0f), Perspective));
    EXPECT_EQ(rsp.modelViewProjChanged, 0);
    EXPECT_EQ(rsp.modelViewProjInserted, 0);
}

TEST_F(RSPMatrixTest, ProjectionLevelsPushAndPop) {
    storeFloatMatrix(MatrixAddress, Perspective);
    rsp.matrixFloat(MatrixAddress, Projection | Load);
    for (int i = 0; i < 20; ++i) {
        rsp.pushProjectionMatrix();
    }
    EXPECT_EQ(rsp.projectionStackSize, 16);
    EXPECT_EQ(rsp.projMatrixStack[15], Perspective);
    EXPECT_EQ(rsp.projectionAddressStack[15], MatrixAddress);
    EXPECT_EQ(rsp.projectionPhysicalAddressStack[15], MatrixAddress);
    EXPECT_EQ(rsp.viewMatrixStack[15], float4x4::identity());
    EXPECT_EQ(rsp.viewProjMatrixStack[15], Perspective);
    rsp.projectionChanged = 0;
    rsp.modelViewProjChanged = 0;
    rsp.invViewProjValid = 1;
    rsp.popProjectionMatrix();
    EXPECT_EQ(rsp.projectionStackSize, 15);
    EXPECT_EQ(rsp.projectionChanged, 1);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
    EXPECT_EQ(rsp.invViewProjValid, 0);
    for (int i = 0; i < 20; ++i) {
        rsp.popProjectionMatrix();
    }
    EXPECT_EQ(rsp.projectionStackSize, 1);
}

// Element (r, c) = 4r + c + 0.25.
float4x4 numbered() {
    float4x4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = static_cast<float>(4 * r + c) + 0.25f;
        }
    }
    return m;
}

TEST_F(RSPMatrixTest, InsertMatrixTable) {
    enum Target { ModelViewProj, ViewProj, ModelView, None };
    struct Row {
        uint16_t offset;
        uint32_t value;
        Target target;
        // The two elements written, and their values afterwards.
        int row0, column0;
        float first;
        int row1, column1;
        float second;
    };
    const Row rows[] = {
        {0x20, 0x80000000, ModelViewProj, 0, 0, 0.5f, 0, 1, 1.0f},
        {0x00, 0x00030004, ModelViewProj, 0, 0, 3.25f, 0, 1, 4.25f},
        {0x1C, 0xFFFF0010, ModelViewProj, 3, 2, -0.75f, 3, 3, 16.25f},
        {0x3C, 0xC0000000, ModelViewProj, 3, 2, 14.75f, 3, 3, 15.0f},
        {0xFFC0, 0x00030004, ViewProj, 0, 0, 3.25f, 0, 1, 4.25f},
        {0xFFE4, 0x80000000, ViewProj, 0, 2, 2.5f, 0, 3, 3.0f},
        {0xFF88, 0xFFFF0007, ModelView, 1, 0, -0.75f, 1, 1, 7.25f},
        {0xFFBC, 0x8000C000, ModelView, 3, 2, 14.5f, 3, 3, 15.75f},
        {0xFF7F, 0x12345678, None, 0, 0, 0.0f, 0, 0, 0.0f},
        {0x0040, 0x12345678, None, 0, 0, 0.0f, 0, 0, 0.0f},
        {0x8000, 0x12345678, None, 0, 0, 0.0f, 0, 0, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.offset);
        rsp.reset();
        rsp.modelViewProjMatrix = numbered();
        rsp.viewProjMatrixStack[0] = numbered();
        rsp.modelViewStack[0] = numbered();
        const auto before = std::make_unique<RSP>(rsp);
        rsp.insertMatrix(row.offset, row.value);
        if (row.target == None) {
            EXPECT_TRUE(rsp == *before);
            continue;
        }
        float4x4 expected = numbered();
        expected[row.row0][row.column0] = row.first;
        expected[row.row1][row.column1] = row.second;
        const float4x4* targets[] = {&rsp.modelViewProjMatrix, &rsp.viewProjMatrixStack[0], &rsp.modelViewStack[0]};
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(*targets[t], t == row.target ? expected : numbered()) << t;
        }
        EXPECT_EQ(rsp.modelViewProjInserted, row.target == ModelViewProj ? 1 : 0);
        EXPECT_EQ(rsp.projectionChanged, row.target == ViewProj ? 1 : 0);
    }
}

TEST_F(RSPMatrixTest, ForcedMatrixReplacesTheProduct) {
    storeFixedMatrix(MatrixAddress, numbered());
    rsp.modelViewProjChanged = 1;
    rsp.forceMatrix(MatrixAddress);
    EXPECT_EQ(rsp.modelViewProjMatrix, numbered());
    EXPECT_EQ(rsp.modelViewProjInserted, 1);
    EXPECT_EQ(rsp.modelViewProjChanged, 0);
}

TEST_F(RSPMatrixTest, FloatMatricesAndTheirInversesAgreeWithGlm) {
    const float4x4 view = mul(View, scaled(3.0f));
    storeFloatMatrix(MatrixAddress, Perspective);
    storeFloatMatrix(MatrixAddress + 64, view);
    rsp.setProjectionMatrixFloat(MatrixAddress);
    rsp.setViewMatrixFloat(MatrixAddress + 64);

    const auto glmInverse = [](const float4x4& m) {
        glm::mat4 g;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                g[r][c] = m[r][c];
            }
        }
        const glm::mat4 inverse = glm::inverse(g);
        float4x4 out;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                out[r][c] = inverse[r][c];
            }
        }
        return out;
    };
    EXPECT_EQ(rsp.extendedProjMatrix, Perspective);
    EXPECT_EQ(rsp.extendedViewMatrix, view);
    EXPECT_EQ(rsp.extendedViewProjMatrix, mul(view, Perspective));
    expectNear(rsp.invExtendedProjMatrix, glmInverse(Perspective), 1e-5f);
    expectNear(rsp.invExtendedViewMatrix, glmInverse(view), 1e-5f);
    expectNear(rsp.invExtendedViewProjMatrix, glmInverse(mul(view, Perspective)), 1e-5f);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(rsp.extendedViewProjRows[r], rsp.extendedViewProjMatrix[r]);
    }
    EXPECT_EQ(rsp.projectionChanged, 1);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
    EXPECT_EQ(rsp.lightsChanged, 1);
    EXPECT_EQ(rsp.lookAtChanged, 1);

    rsp.clearExtended();
    EXPECT_EQ(rsp.invExtendedViewProjMatrix, float4x4::identity());
    EXPECT_EQ(rsp.extendedViewProjRows[2], float4(0, 0, 1, 0));
}

void recordGroup(RSP& rsp, uint32_t id, bool push, bool projection, uint8_t setting) {
    rsp.matrixId(id, push, projection, 0, setting, setting, setting, setting, setting, setting, setting, setting,
                 setting, setting, setting, 1, false, false);
}

TEST_F(RSPMatrixTest, MatrixGroupsPushUpTo256LevelsAndOverwriteTheTop) {
    rsp.modelViewGroupStack[5].wrapPeriodS = 8.0f;
    for (uint32_t id = 1; id <= 300; ++id) {
        recordGroup(rsp, id, true, false, 3);
    }
    EXPECT_EQ(rsp.modelViewGroupStackSize, 256);
    EXPECT_EQ(rsp.modelViewGroupStack[255].matrixId, 300u);
    EXPECT_EQ(rsp.modelViewGroupStack[254].matrixId, 254u);
    EXPECT_EQ(rsp.modelViewGroupStack[0].matrixId, TransformGroup::NoGroup);
    EXPECT_EQ(rsp.modelViewGroupStack[1].matrixId, 1u);
    EXPECT_EQ(rsp.modelViewGroupStack[1].positionInterpolation, 3);
    EXPECT_EQ(rsp.modelViewGroupStack[1].editable, 1);
    EXPECT_EQ(rsp.modelViewGroupStack[1].decompose, 0);
    // The floats stay as they were.
    EXPECT_EQ(rsp.modelViewGroupStack[5].wrapPeriodS, 8.0f);
    EXPECT_EQ(rsp.modelViewGroupChanged, 1);
    EXPECT_EQ(rsp.projectionGroupChanged, 0);

    recordGroup(rsp, 7, false, true, 1);
    EXPECT_EQ(rsp.projectionGroupStackSize, 1);
    EXPECT_EQ(rsp.projectionGroupStack[0].matrixId, 7u);
    EXPECT_EQ(rsp.projectionGroupChanged, 1);

    rsp.modelViewGroupChanged = 0;
    rsp.popMatrixId(0, false);
    EXPECT_EQ(rsp.modelViewGroupChanged, 0);
    rsp.popMatrixId(10, false);
    EXPECT_EQ(rsp.modelViewGroupStackSize, 246);
    EXPECT_EQ(rsp.modelViewGroupChanged, 1);
    rsp.popMatrixId(1000, false);
    EXPECT_EQ(rsp.modelViewGroupStackSize, 1);
    rsp.clearExtended();
    EXPECT_EQ(rsp.modelViewGroupStack[0], TransformGroup());
    EXPECT_EQ(rsp.modelViewGroupChanged, 0);
}

TEST_F(RSPMatrixTest, EditsByAddressTouchOnlyEditableGroupsOfThatAddress) {
    DrawData& drawData = re64_test::frameLog().workload.drawData;
    TransformGroup editable;
    editable.matrixId = 0x1111;
    editable.tag = 9;
    editable.wrapPeriodS = 4.0f;
    editable.editable = 1;
    TransformGroup locked = editable;
    locked.editable = 0;
    drawData.transformGroups = {TransformGroup(), editable, locked, editable};
    drawData.transformGroupIndices = {0, 1, 2};
    drawData.projectionGroupIndices = {3};
    drawData.transformAddressMap = {{0x100000, 1}, {0x100000, 2}, {0x100000, 7}, {0x200000, 0}, {0x300000, 1}};
    rsp.setSegment(6, 0x100000);

    const auto edit = [&](uint32_t address, bool projection) {
        rsp.matrixId(address, false, projection, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 2, 0, true, true);
    };
    const auto before = std::make_unique<RSP>(rsp);
    edit(0x06000000, false);
    TransformGroup edited = editable;
    edited.decompose = 0;
    edited.positionInterpolation = edited.rotationInterpolation = edited.scaleInterpolation = 3;
    edited.skewInterpolation = edited.perspectiveInterpolation = edited.vertexInterpolation = 3;
    edited.texcoordInterpolation = edited.tileInterpolation = edited.lookAtInterpolation = 3;
    edited.ordering = 0;
    edited.aspect = 2;
    edited.editable = 0;
    EXPECT_EQ(drawData.transformGroups[1], edited);
    EXPECT_EQ(drawData.transformGroups[2], locked);
    EXPECT_EQ(drawData.transformGroups[3], editable);
    EXPECT_EQ(drawData.transformGroups[0], TransformGroup());
    // The stacks are not touched.
    EXPECT_TRUE(rsp == *before);

    // A projection record names its group through the projection list; past it, the transform list.
    edit(0x200000, true);
    EXPECT_EQ(drawData.transformGroups[3], edited);
    drawData.transformGroups[1] = editable;
    edit(0x300000, true);
    EXPECT_EQ(drawData.transformGroups[1], edited);
}

} // namespace

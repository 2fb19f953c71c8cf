// Whole lists of every F3D family through the real interpreter and tables: a scene with segments,
// matrices, a viewport, vertices, triangles in a called list, a texture rectangle and the end; the
// test cartridge's clearing list under F3DEX2; endless lists stopped by the walk's guards.

#include "f3d_fixture.hpp"
#include "rsp_records.hpp"

#include "first_picture_list.h"
#include "hashing_texture_uploads.hpp"

#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/common/math.hpp"

#include <functional>

namespace {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;

constexpr uint32_t ProjectionOffset = 0x000;
constexpr uint32_t ModelViewOffset = 0x040;
constexpr uint32_t ViewportOffset = 0x080;
constexpr uint32_t VertexOffset = 0x100;

const float4x4 ModelView(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1);
const float4x4 Perspective(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -0.25f, 0);
const std::vector<d::Dialect::Vertex> SceneVertices{{-10, -10, 0, 0, 0, 0x11223344},
                                                    {10, -10, 0, 32, 0, 0x55667788},
                                                    {10, 10, 0, 32, 32, 0x99AABBCC},
                                                    {-10, 10, 0, 0, 32, 0xDDEEFF00}};

struct FamilyCase {
    GBIFamily family;
    const d::Dialect& dialect;
};

std::vector<FamilyCase> familyCases() {
    return {{GBIFamily::F3D, d::f3dDialect()},           {GBIFamily::F3DVOTMIR, d::votmirDialect()},
            {GBIFamily::F3DQZ, d::qzDialect()},          {GBIFamily::F3DWAVE, d::waveDialect()},
            {GBIFamily::F3DEX, d::f3dexDialect()},       {GBIFamily::F3DEX2, d::f3dex2Dialect()},
            {GBIFamily::F3DZEX2, d::f3dex2Dialect()},    {GBIFamily::L3DEX2, d::f3dex2Dialect()}};
}

using F3DSceneTest = F3DWalkTest;

// The scene: the root sets up and calls a list that loads four vertices and draws three
// triangles, then draws a texture rectangle and ends.
void plantScene(const d::Dialect& dialect, uint32_t framebuffer) {
    storeFixedMatrix(DataAddress + ProjectionOffset, Perspective);
    storeFixedMatrix(DataAddress + ModelViewOffset, ModelView);
    storeViewport(DataAddress + ViewportOffset, {640, 480, 511, 0, 640, 480, 511, 0});
    dialect.storeVertices(DataAddress + VertexOffset, SceneVertices);

    d::ListAssembler root(RootAddress);
    root.add({dialect.segment(1, DataAddress), d::rdp::setColorImage(0, 2, 320, framebuffer),
              d::rdp::setScissor(0, 0, 1280, 960), dialect.projection(d::segmented(1, ProjectionOffset)),
              dialect.modelView(d::segmented(1, ModelViewOffset)), dialect.viewport(d::segmented(1, ViewportOffset)),
              dialect.call(SubListAddress), dialect.texRect(64, 32, 192, 96, 0, 0, 0, 1024, 1024), dialect.end()});
    root.plant();
    d::ListAssembler sub(SubListAddress);
    sub.add({dialect.vertices(d::segmented(1, VertexOffset), 4, 0), dialect.tri1(0, 1, 2),
             dialect.twoTriangles(0, 2, 3, 1), dialect.end()});
    sub.plant();
}

TEST_F(F3DSceneTest, EveryFamilyWalksTheSceneToItsDrawDataProjectionsAndDrawCalls) {
    uint32_t framebuffer = FramebufferAddress;
    for (const FamilyCase& c : familyCases()) {
        SCOPED_TRACE(c.dialect.name());
        SCOPED_TRACE(uint32_t(c.family));
        resetFrameLog();
        state.reset();
        identify(c.family);
        // A colour image of its own, so that each family's scene opens a pair in the emptied workload.
        framebuffer += 0x40000;
        plantScene(c.dialect, framebuffer);
        const uint32_t base = uint32_t(data().vertexCount());

        walkAt(RootAddress);
        state.flush();

        EXPECT_EQ(state.returnAddressStack.depth(), 0u);
        EXPECT_EQ(rsp.segments[1], DataAddress);
        ASSERT_EQ(data().vertexCount(), base + 4);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const d::Dialect::Vertex& v = SceneVertices[i];
            EXPECT_EQ(rsp.vertexIndices[i], base + i);
            EXPECT_EQ(std::vector<float>(data().positions.begin() + 3 * (base + i),
                                         data().positions.begin() + 3 * (base + i) + 3),
                      (std::vector<float>{float(v.x), float(v.y), float(v.z)}));
            EXPECT_EQ(std::vector<uint8_t>(data().colors.begin() + 4 * (base + i),
                                           data().colors.begin() + 4 * (base + i) + 4),
                      (std::vector<uint8_t>{uint8_t(v.color >> 24), uint8_t(v.color >> 16), uint8_t(v.color >> 8),
                                            uint8_t(v.color)}));
            EXPECT_EQ(data().clipPositions[base + i], mul(float4(float(v.x), float(v.y), float(v.z), 1.0f),
                                                          mul(ModelView, Perspective)));
        }
        EXPECT_EQ(data().faceIndices, (std::vector<uint32_t>{base, base + 1, base + 2, base, base + 2, base + 3, base,
                                                             base + 3, base + 1}));
        EXPECT_EQ(fromInterop(data().worldTransforms[data().worldIndices[base]]), ModelView);
        EXPECT_EQ(fromInterop(data().projTransforms.back()), Perspective);

        // One pair: the triangles' call under the perspective projection, the rectangle's under a
        // rectangle projection.
        ASSERT_EQ(workload().fbPairCount, 1u);
        const FramebufferPair& pair = workload().fbPairs[0];
        ASSERT_EQ(pair.projectionCount, 2u);
        EXPECT_EQ(pair.projections[0].type, Projection::Type::Perspective);
        ASSERT_EQ(pair.projections[0].gameCallCount, 1u);
        EXPECT_EQ(pair.projections[0].gameCalls[0].callDesc.triangleCount, 3u);
        EXPECT_EQ(pair.projections[1].type, Projection::Type::Rectangle);
        ASSERT_EQ(pair.projections[1].gameCallCount, 1u);
        EXPECT_EQ(pair.projections[1].gameCalls[0].callDesc.triangleCount, 2u);
        EXPECT_EQ(pair.projections[1].gameCalls[0].callDesc.rect.ulx, 64);
        EXPECT_EQ(pair.projections[1].gameCalls[0].callDesc.rect.lry, 96);
        EXPECT_EQ(data().rdpPositions.size(), 6 * 4u);
    }
}

TEST_F(F3DSceneTest, TheCartridgesPictureListWalksUnderF3DEX2UntilItsEnd) {
    identify(GBIFamily::F3DEX2);
    constexpr uint32_t TextureAddress = 0x140000;
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, FramebufferAddress, TextureAddress);
    d::ListAssembler list(RootAddress);
    for (uint32_t i = 0; i < CART_PICTURE_WORDS; i += 2) {
        list.add({d::word(words[i], words[i + 1])});
    }
    // Behind the end lies an opcode F3DEX2 does not have: the walk must never reach it.
    list.add({d::word(d::op(0xC0))});
    list.plant();
    // The full sync prepares the texture rectangle's tile.
    HashingTextureUploads uploads;
    state.textureManager = &uploads;

    walkAt(RootAddress);
    state.textureManager = nullptr;
    EXPECT_EQ(uploads.textureRequests, 1u) << "the one texture, asked for by the full sync";

    EXPECT_EQ(rdp.colorImage.address, FramebufferAddress);
    EXPECT_EQ(rdp.colorImage.fmt, 0u);
    EXPECT_EQ(rdp.colorImage.siz, 2u);
    EXPECT_EQ(rdp.colorImage.width, 320u);
    EXPECT_EQ(rdp.fillColor(), CART_PICTURE_PANEL << 16 | CART_PICTURE_PANEL);
    // The texture image and the load block's size fields: its last texel and its dxt, which the
    // load tile keeps.
    EXPECT_EQ(rdp.texture.address, TextureAddress);
    EXPECT_EQ(rdp.tiles[CART_TEXTURE_LOAD_TILE].lrs, CART_TEXTURE_TEXELS - 1);
    EXPECT_EQ(rdp.tiles[CART_TEXTURE_LOAD_TILE].lrt, CART_TEXTURE_DXT);
    // One full sync, which is not the task's last: the microcode is not the game's own.
    EXPECT_EQ(miInterrupt, State::MIInterruptDP);
    EXPECT_EQ(finalAtSync, std::vector<bool>{false});
    // The two fills, the one-cycle rectangle and the texture rectangle, in one rectangle projection
    // of the workload (closed by the full sync, or here when the full sync leaves it open).
    state.flush();
    ASSERT_EQ(workload().fbPairCount, 1u);
    ASSERT_EQ(flushCount(), 4);
    const Projection& projection = workload().fbPairs[0].projections[0];
    EXPECT_EQ(projection.type, Projection::Type::Rectangle);
    ASSERT_EQ(projection.gameCallCount, 4u);
    EXPECT_EQ(projection.gameCalls[0].callDesc.rect.lrx, int32_t(CART_PICTURE_SCISSOR_LRX)); // snapped to it
    EXPECT_EQ(projection.gameCalls[1].callDesc.rect.lry, int32_t(CART_PICTURE_PANEL_LRY | 3));
    EXPECT_EQ(projection.gameCalls[2].callDesc.rect.lrx, int32_t(CART_PICTURE_RECT_LRX));
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(projection.gameCalls[i].callDesc.triangleCount, 2u);
    }
    // The texture rectangle: its corners, tile 0 and one texel a pixel, from the microcode's three
    // records.
    const DrawCall& textured = projection.gameCalls[3].callDesc;
    EXPECT_EQ(textured.rect.ulx, int32_t(CART_PICTURE_TEXRECT_ULX));
    EXPECT_EQ(textured.rect.uly, int32_t(CART_PICTURE_TEXRECT_ULY));
    EXPECT_EQ(textured.rect.lrx, int32_t(CART_PICTURE_TEXRECT_LRX));
    EXPECT_EQ(textured.rect.lry, int32_t(CART_PICTURE_TEXRECT_LRY));
    EXPECT_NE(textured.textureOn, 0u);
    EXPECT_EQ(textured.textureTile, CART_TEXTURE_RENDER_TILE);
    EXPECT_EQ(textured.rectDsdx, int16_t(CART_PICTURE_TEXRECT_STEP));
    EXPECT_EQ(textured.rectDtdy, int16_t(CART_PICTURE_TEXRECT_STEP));
}

// Guards: lists that would never end are refused at once, and the next task walks normally.
class F3DGuardTest : public F3DWalkTest {
protected:
    // A normal task after a refused one: a call and its return work and leave the stack empty.
    void expectNextTaskRuns() {
        identify(GBIFamily::F3DEX2);
        d::ListAssembler root(RootAddress);
        root.add({d::f3dex2::call(SubListAddress), d::f3dex2::geometryMode(0xFFFFFF, 0x4), d::f3dex2::end()});
        root.plant();
        d::ListAssembler sub(SubListAddress);
        sub.add({d::f3dex2::geometryMode(0xFFFFFF, 0x2), d::f3dex2::end()});
        sub.plant();
        rsp.modifyGeometryMode(0, 0);
        walkAt(RootAddress);
        EXPECT_EQ(rsp.geometryMode(), 0x6u);
        EXPECT_EQ(state.returnAddressStack.depth(), 0u);
        EXPECT_EQ(interpreter.commandBudget.used(), 5u);
    }
};

TEST_F(F3DGuardTest, AListCallingItselfOverflowsTheCallStack) {
    identify(GBIFamily::F3DEX2);
    d::ListAssembler self(OtherListAddress);
    self.add({d::f3dex2::call(OtherListAddress)});
    self.plant();
    expectRuntimeError([&] { walkAt(OtherListAddress); }, "Display-list call stack overflow");
    EXPECT_EQ(state.returnAddressStack.depth(), 0u);
    EXPECT_EQ(interpreter.commandBudget.used(), ReturnStack::MaxDepth + 1);
    expectNextTaskRuns();
}

TEST_F(F3DGuardTest, AListJumpingToItselfExhaustsTheCommandBudget) {
    // A budget the size of a test; the production one only takes longer to run out.
    interpreter.commandBudget = CommandBudget(4096);
    struct Jump {
        const char* name;
        GBIFamily family;
        d::Command command;
        bool forceBranch;
    };
    const std::vector<Jump> jumps{
        {"runDl without push", GBIFamily::F3D, d::f3d::jump(OtherListAddress), false},
        {"F3DEX2 runDl without push", GBIFamily::F3DEX2, d::f3dex2::jump(OtherListAddress), false},
        {"forced branchZ", GBIFamily::F3DEX2, d::f3dex2::branchZ(OtherListAddress, 0, 0), true},
        {"forced F3DEX branchZ", GBIFamily::F3DEX, d::f3dex::branchZ(OtherListAddress, 0, 0), true},
    };
    for (const Jump& jump : jumps) {
        SCOPED_TRACE(jump.name);
        identify(jump.family);
        rsp.forceBranch(jump.forceBranch);
        d::ListAssembler self(OtherListAddress);
        self.add(jump.command);
        self.plant();
        expectRuntimeError([&] { walkAt(OtherListAddress); }, "Display-list command budget exceeded");
        EXPECT_EQ(interpreter.commandBudget.used(), 4096u);
        EXPECT_EQ(state.returnAddressStack.depth(), 0u);
        rsp.forceBranch(false);
    }
    expectNextTaskRuns();
}

// The closing full sync: the task's own full sync at the end of its root, under a table that ends
// its lists with F3D's end of list at 0xB8 and carries the game microcode's family number.
class TerminalSyncTest : public F3DWalkTest {
protected:
    TerminalSyncTest() {
        GBI_RDP::setup(&table, true);
        GBI_F3D::setup(&table);
        table.family = uint32_t(GBIFamily::F3DQRN);
        interpreter.currentGBI = &table;
        state.taskCompletionCallback = &complete;
        state.taskCompletionArgument = this;
    }

    static void complete(void*) {}

    // Walks [fullSync, then behind] as the root; returns taskFinal as the full sync saw it. The
    // callback is armed again for each walk, as each task brings its own: a closing full sync uses
    // it up.
    bool finalFor(const std::vector<d::Command>& root, bool asRoot = true) {
        finalAtSync.clear();
        state.taskCompletionCallback = withCallback ? &complete : nullptr;
        d::ListAssembler list(RootAddress);
        for (const d::Command& c : root) {
            list.add(c);
        }
        list.plant();
        walk(list, asRoot);
        EXPECT_EQ(finalAtSync.size(), 1u);
        EXPECT_FALSE(state.taskFinal); // only while the full sync runs
        return !finalAtSync.empty() && finalAtSync[0];
    }

    GBI table;
    bool withCallback = true;
};

TEST_F(TerminalSyncTest, AFullSyncFollowedByTheEndOfTheRootIsTheTasksLast) {
    EXPECT_TRUE(finalFor({d::rdp::fullSync(), d::f3d::end()}));
    // The root's end right behind it also closes the task.
    EXPECT_TRUE(finalFor({d::rdp::pipeSync(), d::rdp::fullSync()}));
}

TEST_F(TerminalSyncTest, EachConditionFlippedAloneLeavesItOpen) {
    struct Flip {
        const char* name;
        std::function<void()> apply;
        std::function<void()> undo;
        std::vector<d::Command> root;
        bool asRoot;
    };
    const std::vector<d::Command> closing{d::rdp::fullSync(), d::f3d::end()};
    const std::vector<Flip> flips{
        {"no completion callback", [&] { withCallback = false; }, [&] { withCallback = true; }, closing, true},
        {"another family", [&] { table.family = uint32_t(GBIFamily::F3D); },
         [&] { table.family = uint32_t(GBIFamily::F3DQRN); }, closing, true},
        {"0xB8 is not F3D's end of list", [&] { table.map[0xB8] = &GBI_F3DEX::cullDl; },
         [&] { table.map[0xB8] = &GBI_F3D::endDl; }, closing, true},
        // The end of list then runs as an extended no-op, and the root's end ends the walk.
        {"0xB8 is the extended prefix", [&] { interpreter.extendedOpcode = 0xB8; },
         [&] { interpreter.extendedOpcode = 0; }, closing, true},
        {"full sync with a second word", [] {}, [] {}, {{d::word(d::op(0xE9), 1)}, d::f3d::end()}, true},
        {"full sync with low bits set", [] {}, [] {}, {{d::word(d::op(0xE9, 1))}, d::f3d::end()}, true},
        {"something else behind it", [] {}, [] {}, {d::rdp::fullSync(), d::rdp::pipeSync(), d::f3d::end()}, true},
        {"end of list with a second word", [] {}, [] {}, {d::rdp::fullSync(), {d::word(d::op(0xB8), 4)}}, true},
        {"no root", [] {}, [] {}, closing, false},
    };
    for (const Flip& flip : flips) {
        SCOPED_TRACE(flip.name);
        ASSERT_TRUE(finalFor(closing));
        flip.apply();
        EXPECT_FALSE(finalFor(flip.root, flip.asRoot));
        flip.undo();
    }

    // Called from the root's first record, inside the root: the return stack holds the caller.
    EXPECT_FALSE(finalFor({d::f3d::call(RootAddress + 16), d::f3d::end(), d::rdp::fullSync(), d::f3d::end()}));
    // Reached by a jump outside the root: nothing is pushed, but the command lies outside it.
    d::ListAssembler outside(SubListAddress);
    outside.add({d::rdp::fullSync(), d::f3d::end()});
    outside.plant();
    EXPECT_FALSE(finalFor({d::f3d::jump(SubListAddress)}));
    ASSERT_TRUE(finalFor(closing));
}

} // namespace

// Single F3D-family commands walked through the interpreter under an identified table: how each
// decodes its words into RSP and frame-state operations, and the edges of the list calls.

#include "f3d_fixture.hpp"
#include "rsp_records.hpp"

#include "re64/gbi/gbi_f3d.hpp"
#include "re64/common/math.hpp"

#include <functional>

namespace {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;

constexpr uint32_t MatrixAddress = DataAddress;
constexpr uint32_t RecordAddress = DataAddress + 0x100;
constexpr uint32_t VertexAddress = DataAddress + 0x400;

const float4x4 Shift(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1);

class F3DCommandTest : public F3DWalkTest {
protected:
    // Walks the commands as a root followed by the family's end of list.
    void run(GBIFamily family, std::initializer_list<d::Command> commands) {
        identify(family);
        d::ListAssembler list(RootAddress);
        list.add(commands);
        list.add(isF3DEX2Style(family) ? d::f3dex2::end() : d::f3d::end());
        plantAndWalk(list);
    }

    static bool isF3DEX2Style(GBIFamily family) {
        return family == GBIFamily::F3DEX2 || family == GBIFamily::F3DZEX2 || family == GBIFamily::L3DEX2;
    }

    // Four standard vertices in slots 0..7 (both halves), a colour image and a scissor, so that
    // triangles are drawn; returns the draw-data vertex of slot 0.
    uint32_t prepareTriangles() {
        for (uint32_t i = 0; i < 8; ++i) {
            d::f3dDialect().storeVertices(VertexAddress + 16 * i, {{int16_t(i), int16_t(i * i), 1, 0, 0, 0xFF}});
        }
        // A colour image of its own each time, so that an emptied workload gets a pair again.
        framebuffer_ += 0x40000;
        rdp.setColorImage(0, 2, 320, framebuffer_);
        rdp.setScissor(0, 0, 0, 1280, 960);
        const uint32_t base = uint32_t(data().vertexCount());
        rsp.setVertex(VertexAddress, 8, 0);
        return base;
    }

    uint32_t framebuffer_ = FramebufferAddress;

    std::vector<uint32_t> triangles(uint32_t base) const {
        std::vector<uint32_t> slots;
        for (uint32_t v : frameLog().workload.drawData.faceIndices) {
            slots.push_back(v - base);
        }
        return slots;
    }
};

TEST_F(F3DCommandTest, AForcedF3DMatrixSpansFourRecordsAndTheWalkResumesAtTheFifth) {
    identify(GBIFamily::F3D);
    storeFixedMatrix(MatrixAddress, Shift);
    d::Command force = d::f3d::forceMatrix(MatrixAddress);
    // The three records behind the first would throw if the walk took them for commands.
    for (size_t i = 1; i < force.size(); ++i) {
        force[i] = d::word(d::op(0x02), 0xDEAD);
    }
    d::ListAssembler list(RootAddress);
    list.add({force, d::f3d::setGeometryMode(0x10), d::f3d::end()});
    plantAndWalk(list);
    EXPECT_EQ(rsp.modelViewProjMatrix, Shift);
    EXPECT_EQ(rsp.modelViewProjInserted, 1);
    EXPECT_NE(rsp.geometryMode() & 0x10, 0u);
    EXPECT_EQ(interpreter.commandBudget.used(), 3u);

    EXPECT_EQ(interpreter.commandWords(list.plant(), interpreter.currentGBI, false), 4u);
    const d::Command viewport = d::f3d::viewport(MatrixAddress);
    EXPECT_EQ(interpreter.commandWords(viewport.data(), interpreter.currentGBI, false), 1u);
    // Under F3DEX2 the same opcode is another command, of one record.
    identify(GBIFamily::F3DEX2);
    EXPECT_EQ(interpreter.commandWords(force.data(), interpreter.currentGBI, false), 1u);
    identify(GBIFamily::F3D);

    // Cut off by the root's end, it is refused before it runs.
    d::ListAssembler cut(RootAddress);
    cut.add(d::Command{force[0], force[1]});
    rsp.modelViewProjInserted = 0;
    expectRuntimeError([&] { plantAndWalk(cut, true); }, "Truncated or invalid display-list command extent");
    EXPECT_EQ(rsp.modelViewProjInserted, 0);
}

TEST_F(F3DCommandTest, ACallReturnsAfterItselfAndAJumpReturnsToTheCallerOfItsList) {
    struct Case {
        GBIFamily family;
        d::Command (*call)(uint32_t);
        d::Command (*jump)(uint32_t);
        d::Command (*end)();
        d::Command (*geometry)(uint32_t);
    };
    const auto f3dGeometry = [](uint32_t bits) { return d::f3d::setGeometryMode(bits); };
    const auto f3dex2Geometry = [](uint32_t bits) { return d::f3dex2::geometryMode(0xFFFFFF, bits); };
    for (const Case& c : {Case{GBIFamily::F3D, &d::f3d::call, &d::f3d::jump, &d::f3d::end, +f3dGeometry},
                          Case{GBIFamily::F3DEX2, &d::f3dex2::call, &d::f3dex2::jump, &d::f3dex2::end,
                               +f3dex2Geometry}}) {
        SCOPED_TRACE(uint32_t(c.family));
        identify(c.family);
        rsp.modifyGeometryMode(0, 0);
        // root: call A, then bit 1; A: jump to B, then bit 2 (never); B: bit 4, end (back to root).
        d::ListAssembler root(RootAddress);
        root.add({c.call(SubListAddress), c.geometry(0x1), c.end()});
        root.plant();
        d::ListAssembler a(SubListAddress);
        a.add({c.jump(d::segmented(2, 0x10)), c.geometry(0x2), c.end()});
        a.plant();
        d::ListAssembler b(OtherListAddress);
        b.add({c.geometry(0x4), c.end()});
        b.plant();
        rsp.setSegment(2, OtherListAddress - 0x10);

        walkAt(RootAddress);
        EXPECT_EQ(rsp.geometryMode(), 0x5u);
        EXPECT_EQ(state.returnAddressStack.depth(), 0u);
        EXPECT_EQ(interpreter.commandBudget.used(), 6u);
    }
}

TEST_F(F3DCommandTest, AnEndOfListOnAnEmptyStackEndsTheTasksList) {
    identify(GBIFamily::F3D);
    d::ListAssembler list(RootAddress);
    list.add({d::f3d::end(), d::f3d::setGeometryMode(0x8)});
    const uint32_t before = rsp.geometryMode();
    plantAndWalk(list, true);
    EXPECT_EQ(rsp.geometryMode(), before);
    EXPECT_EQ(interpreter.commandBudget.used(), 1u);

    // A target outside RDRAM is refused before anything is pushed.
    d::ListAssembler far(RootAddress);
    far.add({d::f3d::call(0x00FFFFF8), d::f3d::end()});
    expectRuntimeError([&] { plantAndWalk(far); }, "Display-list data outside RDRAM");
    EXPECT_EQ(state.returnAddressStack.depth(), 0u);
}

TEST_F(F3DCommandTest, PopMatrixPopsTheModelviewOnlyForAZeroWord) {
    storeFixedMatrix(MatrixAddress, Shift);
    run(GBIFamily::F3D, {d::f3d::matrix(MatrixAddress, d::f3d::MtxPush | d::f3d::MtxLoad),
                         d::f3d::matrix(MatrixAddress, d::f3d::MtxProjection | d::f3d::MtxLoad)});
    ASSERT_EQ(rsp.modelViewStackSize, 2);
    const RSP before = rsp;
    run(GBIFamily::F3D, {d::f3d::popMatrix(1)});
    EXPECT_TRUE(rsp == before);
    run(GBIFamily::F3D, {d::f3d::popMatrix(0)});
    EXPECT_EQ(rsp.modelViewStackSize, 1);
    EXPECT_EQ(rsp.projectionStackSize, before.projectionStackSize);

    // F3DEX2 counts matrices in 64-byte units; its push bit is inverted in the list.
    run(GBIFamily::F3DEX2, {d::f3dex2::matrix(MatrixAddress, d::f3dex2::MtxPush | d::f3dex2::MtxLoad),
                            d::f3dex2::matrix(MatrixAddress, d::f3dex2::MtxPush | d::f3dex2::MtxLoad),
                            d::f3dex2::matrix(MatrixAddress, d::f3dex2::MtxLoad)});
    EXPECT_EQ(rsp.modelViewStackSize, 3);
    run(GBIFamily::F3DEX2, {d::f3dex2::popMatrix(2)});
    EXPECT_EQ(rsp.modelViewStackSize, 1);
}

TEST_F(F3DCommandTest, F3DEX2OtherModeFieldsGiveLengthAndShiftWithShiftZeroPastThirtyTwo) {
    struct Case {
        uint32_t shiftField, lengthField, data;
        uint32_t mask; // the bits the command replaces
    };
    // (32 - shift - length, length - 1): shift 20 of 2 bits; shift 0 of 32 bits; a sum past 32.
    const Case cases[] = {
        {10, 1, 0x00300000, 0x00300000},
        {0, 31, 0x12345678, 0xFFFFFFFF},
        {30, 7, 0x000000A5, 0x000000FF},
        {40, 0, 0x00000001, 0x00000001},
    };
    for (uint32_t opcode : {0xE3u, 0xE2u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(opcode);
            SCOPED_TRACE(c.shiftField);
            rsp.setOtherMode(0xFFFFFFFF, 0xFFFFFFFF);
            run(GBIFamily::F3DEX2, {d::f3dex2::otherModeFields(opcode, c.shiftField, c.lengthField, c.data)});
            const uint32_t word = opcode == 0xE3 ? rsp.otherMode().H : rsp.otherMode().L;
            EXPECT_EQ(word, ~c.mask | c.data);
        }
    }
    // The macros' own encoding decodes back to their fields.
    rsp.setOtherMode(0, 0);
    run(GBIFamily::F3DEX2, {d::f3dex2::setOtherModeH(20, 2, 0x00200000), d::f3dex2::setOtherModeL(3, 2, 0x18)});
    EXPECT_EQ(rsp.otherMode().H, 0x00200000u);
    EXPECT_EQ(rsp.otherMode().L, 0x18u);
    // F3D states shift and length themselves.
    run(GBIFamily::F3D, {d::f3d::setOtherModeH(4, 4, 0xF0), d::f3d::setOtherModeL(0, 2, 0x3)});
    EXPECT_EQ(rsp.otherMode().H, 0x00200000u | 0xF0u);
    EXPECT_EQ(rsp.otherMode().L, 0x1Bu);
}

TEST_F(F3DCommandTest, MoveMemSelectsLookAtsLightsViewportsAndMatrices) {
    for (uint32_t n = 0; n < 10; ++n) {
        storeLight(RecordAddress + 16 * n, 0x01010100u * (n + 1), int8_t(n + 1), 0, 0);
    }
    storeLight(RecordAddress + 0x200, 0, 0, 0, 0x7F); // look-at 0 record
    storeLight(RecordAddress + 0x210, 0, 0, 0x7F, 0); // look-at 1 record
    storeViewport(RecordAddress + 0x300, {400, 300, 511, 0, 400, 300, 511, 0});
    storeFixedMatrix(MatrixAddress, Shift);

    struct LightCase {
        uint32_t offset;
        int light;  // -1: a look-at
        int lookAt; // -1: a light
        uint32_t record;
    };
    // Offsets in bytes of F3DEX2's light block: two look-at records, then lights of 24 bytes.
    for (const LightCase& c : {LightCase{0, -1, 0, 0x200}, LightCase{24, -1, 1, 0x210}, LightCase{48, 0, -1, 0x00},
                               LightCase{216, 7, -1, 0x70}}) {
        SCOPED_TRACE(c.offset);
        rsp.lights = {};
        rsp.lookAt = {};
        run(GBIFamily::F3DEX2, {d::f3dex2::moveMem(10, c.offset, RecordAddress + c.record)});
        for (int l = 0; l < 8; ++l) {
            EXPECT_EQ(rsp.lights[l][0], l == c.light ? 0x01010100u * (c.record / 16 + 1) : 0u) << "light " << l;
        }
        EXPECT_EQ(rsp.lookAt[0], c.lookAt == 0 ? float3(0, 0, 1) : float3()) << "look-at 0";
        EXPECT_EQ(rsp.lookAt[1], c.lookAt == 1 ? float3(0, 1, 0) : float3()) << "look-at 1";
    }

    // F3D: lights at 0x86 + 2n, the look-ats at 0x84 (x) and 0x82 (y), the viewport at 0x80.
    rsp.lights = {};
    rsp.lookAt = {};
    run(GBIFamily::F3D, {d::f3d::light(0, RecordAddress + 0x10), d::f3d::light(7, RecordAddress + 0x20),
                         d::f3d::moveMem(0x87, RecordAddress + 0x30), d::f3d::lookAt(0, RecordAddress + 0x200),
                         d::f3d::lookAt(1, RecordAddress + 0x210), d::f3d::viewport(RecordAddress + 0x300)});
    EXPECT_EQ(rsp.lights[0][0], 0x02020200u);
    EXPECT_EQ(rsp.lights[7][0], 0x03030300u);
    for (int l = 1; l < 7; ++l) {
        EXPECT_EQ(rsp.lights[l][0], 0u) << "light " << l;
    }
    EXPECT_EQ(rsp.lookAt[0], float3(0, 0, 1));
    EXPECT_EQ(rsp.lookAt[1], float3(0, 1, 0));
    EXPECT_EQ(rsp.viewportStack[0].scale.x, 100.0f);

    // F3DEX2's viewport (8) and forced matrix (14).
    run(GBIFamily::F3DEX2, {d::f3dex2::viewport(RecordAddress + 0x300), d::f3dex2::forceMatrix(MatrixAddress)});
    EXPECT_EQ(rsp.viewportStack[0].translate.y, 75.0f);
    EXPECT_EQ(rsp.modelViewProjMatrix, Shift);
}

TEST_F(F3DCommandTest, MoveWordReachesSegmentsLightsClipRatiosFogAndMatrices) {
    run(GBIFamily::F3D, {d::f3d::segment(5, 0x123450), d::f3d::numLights(3), d::f3d::moveWord(4, 4 + 8 * 2, 0xFFFE),
                         d::f3d::fog(512, -256), d::f3d::moveWord(10, 32 * 3, 0xAABBCC00),
                         d::f3d::moveWord(4, 2, 7)});
    EXPECT_EQ(rsp.segments[5], 0x123450u);
    EXPECT_EQ(rsp.numLights, 3u);
    EXPECT_EQ(rsp.clipRatios[2], -2);
    EXPECT_EQ(rsp.fog, (RSP::FogSettings{512.0f, -256.0f}));
    EXPECT_EQ(rsp.lights[3][0], 0xAABBCC00u);
    // An offset below the first edge wraps far past the four edges: nothing changes.
    EXPECT_EQ(rsp.clipRatios, (std::array<int16_t, 4>{1, 1, -2, -1}));

    rsp.modelViewProjChanged = 0;
    run(GBIFamily::F3DEX2, {d::f3dex2::segment(9, 0x0ABCD8), d::f3dex2::numLights(2), d::f3dex2::moveWord(4, 12, 3),
                            d::f3dex2::moveWord(8, 0, 0x0100FF00), d::f3dex2::moveWord(10, 48, 0x11223300),
                            d::f3dex2::moveWord(12, 0, 0)});
    EXPECT_EQ(rsp.segments[9], 0x0ABCD8u);
    EXPECT_EQ(rsp.numLights, 2u);
    EXPECT_EQ(rsp.clipRatios[1], 3);
    EXPECT_EQ(rsp.fog, (RSP::FogSettings{256.0f, -256.0f}));
    EXPECT_EQ(rsp.lights[2][0], 0x11223300u);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
}

TEST_F(F3DCommandTest, TextureGeometryAndImageCommandsDecodeTheirFields) {
    run(GBIFamily::F3D, {d::f3d::texture(0x8000, 0x4000, 2, 5, 1), d::f3d::setGeometryMode(0x3000),
                         d::f3d::clearGeometryMode(0x1000), d::f3d::segment(3, 0x100000),
                         d::rdp::setColorImage(2, 3, 640, d::segmented(3, 0x800)),
                         d::rdp::setTextureImage(4, 1, 16, d::segmented(3, 0x40)),
                         d::rdp::setDepthImage(d::segmented(3, 0x2000))});
    EXPECT_EQ(rsp.texture, (RSP::TextureSettings{5, 3, 1, 0x8000, 0x4000}));
    EXPECT_EQ(rsp.geometryMode() & 0x3000, 0x2000u);
    EXPECT_EQ(rdp.colorImage.address, 0x100800u);
    EXPECT_EQ(rdp.colorImage.fmt, 2u);
    EXPECT_EQ(rdp.colorImage.siz, 3u);
    EXPECT_EQ(rdp.colorImage.width, 640u);
    EXPECT_EQ(rdp.depthImageAddress, 0x102000u);

    const uint32_t geometry = rsp.geometryMode();
    run(GBIFamily::F3DEX2, {d::f3dex2::texture(0x1234, 0x5678, 1, 2, 1), d::f3dex2::geometryMode(0xFFF0FF, 0x40000),
                            d::f3dex2::setOtherMode(0x00ABCDEF, 0x12345678)});
    EXPECT_EQ(rsp.texture, (RSP::TextureSettings{2, 2, 1, 0x1234, 0x5678}));
    EXPECT_EQ(rsp.geometryMode(), (geometry & 0xFFF0FF) | 0x40000u);
    EXPECT_EQ(rsp.otherMode().H, 0x00ABCDEFu);
    EXPECT_EQ(rsp.otherMode().L, 0x12345678u);
}

TEST_F(F3DCommandTest, VertexNumbersAreTenFiveOrTwoBytesAndLoadsNameTheirSlots) {
    struct Case {
        const char* name;
        GBIFamily family;
        d::Command load;   // slots 1..4 from the second record on
        d::Command tri;    // slots (1, 2, 3)
        d::Command two;    // (1, 3, 4) and (1, 4, 2)
    };
    const Case cases[] = {
        {"F3D", GBIFamily::F3D, d::f3d::vertices(VertexAddress + 16, 4, 1), {d::word(d::op(0xBF), 0x000A141E)},
         d::f3d::quad(1, 3, 4, 2)},
        {"F3DWAVE", GBIFamily::F3DWAVE, d::wave::vertices(VertexAddress + 16, 4, 1),
         {d::word(d::op(0xBF), 0x00050A0F)}, d::wave::tri2(1, 3, 4, 1, 4, 2)},
        {"F3DEX", GBIFamily::F3DEX, d::f3dex::vertices(VertexAddress + 16, 4, 1), {d::word(d::op(0xBF), 0x00020406)},
         d::f3dex::tri2(1, 3, 4, 1, 4, 2)},
        {"F3DEX2", GBIFamily::F3DEX2, d::f3dex2::vertices(VertexAddress + 16, 4, 1),
         {d::word(d::op(0x05, 0x020406))}, d::f3dex2::tri2(1, 3, 4, 1, 4, 2)},
        {"F3DZEX2", GBIFamily::F3DZEX2, d::f3dex2::vertices(VertexAddress + 16, 4, 1),
         {d::word(d::op(0x05, 0x020406))}, d::f3dex2::quad(1, 3, 4, 2)},
        {"F3DVOTMIR", GBIFamily::F3DVOTMIR, d::f3d::vertices(VertexAddress + 16, 4, 1),
         {d::word(d::op(0xB1, 0x3), 0x21)}, d::votmir::triX({{1, 3, 4}, {1, 4, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.flush();
        resetFrameLog();
        prepareTriangles();
        run(c.family, {c.load});
        // The load replaced slots 1..4 with the records from the second on.
        for (uint32_t slot = 1; slot <= 4; ++slot) {
            EXPECT_EQ(data().positions[3 * rsp.vertexIndices[slot]], float(slot)) << "slot " << slot;
        }
        data().faceIndices.clear();
        const uint32_t loaded = rsp.vertexIndices[1] - 1;
        run(c.family, {c.tri, c.two});
        EXPECT_EQ(triangles(loaded), (std::vector<uint32_t>{1, 2, 3, 1, 3, 4, 1, 4, 2}));
    }

    // F3DVOTMIR: w1 0x21 is one triangle of slots 1, 2 and w0's low nibble; a zero byte ends it.
    state.flush();
    resetFrameLog();
    const uint32_t base = prepareTriangles();
    run(GBIFamily::F3DVOTMIR, {{d::word(d::op(0xB1, 0xFF5), 0x00000021)}});
    EXPECT_EQ(triangles(base), (std::vector<uint32_t>{1, 2, 5}));
    // Four at once: each byte of w1 with the next nibble of w0.
    data().faceIndices.clear();
    run(GBIFamily::F3DQZ, {d::votmir::triX({{0, 1, 2}, {3, 4, 5}, {6, 7, 0}, {1, 3, 5}})});
    EXPECT_EQ(triangles(base), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 3, 5}));

    // F3DEX2 names the slot behind the load: a count past it puts the load outside the slots.
    const size_t vertices = data().vertexCount();
    run(GBIFamily::F3DEX2, {{d::word(d::op(0x01, 4 << 12 | 2 * 2), VertexAddress)}});
    EXPECT_EQ(data().vertexCount(), vertices);
    run(GBIFamily::F3DEX2, {{d::word(d::op(0x01, 4 << 12 | 6 * 2), VertexAddress)}});
    EXPECT_EQ(data().vertexCount(), vertices + 4);
    EXPECT_EQ(rsp.vertexIndices[2], vertices);
}

TEST_F(F3DCommandTest, F3DWAVEMovesTheHalfWordsAndLeavesB4Unsupported) {
    run(GBIFamily::F3DWAVE, {d::wave::rdpHalf1(0x11111111), d::wave::rdpHalf2(0x22222222)});
    EXPECT_EQ(state.rdpHalf1, 0x11111111u);
    EXPECT_EQ(state.rdpHalf2, 0x22222222u);
    expectRuntimeError([&] { run(GBIFamily::F3DWAVE, {d::f3d::rdpHalf1(0x33333333)}); },
                       "Unsupported display-list opcode");
    EXPECT_EQ(state.rdpHalf1, 0x11111111u);

    // F3D keeps them at 0xB4 and 0xB3, F3DEX2 at 0xE1 and 0xF1.
    run(GBIFamily::F3D, {d::f3d::rdpHalf1(0x44), d::f3d::rdpHalf2(0x55)});
    EXPECT_EQ(state.rdpHalf1, 0x44u);
    EXPECT_EQ(state.rdpHalf2, 0x55u);
    run(GBIFamily::F3DEX2, {d::f3dex2::rdpHalf1(0x66), d::f3dex2::rdpHalf2(0x77)});
    EXPECT_EQ(state.rdpHalf1, 0x66u);
    EXPECT_EQ(state.rdpHalf2, 0x77u);
}

TEST_F(F3DCommandTest, ModifyVertexAndBranchesActOnTheNamedSlots) {
    const uint32_t base = prepareTriangles();
    // s and t of slot 3 through F3DEX's command, the colour of slot 2 through F3D's moveWord.
    run(GBIFamily::F3DEX, {d::f3dex::modifyVertex(3, 0x14, 0xFFE00020)});
    EXPECT_EQ(data().texcoords[2 * (base + 3)], -1.0f);
    EXPECT_EQ(data().texcoords[2 * (base + 3) + 1], 1.0f);
    run(GBIFamily::F3D, {d::f3d::moveWord(12, 40 * 2 + 0x10, 0x01020304)});
    EXPECT_EQ(std::vector<uint8_t>(data().colors.begin() + 4 * (base + 2), data().colors.begin() + 4 * (base + 2) + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
    run(GBIFamily::F3DEX2, {d::f3dex2::modifyVertex(4, 0x10, 0x0A0B0C0D)});
    EXPECT_EQ(data().colors[4 * (base + 4)], 0x0A);

    // Branches taken by force land on the target; the target list's end ends the task.
    d::ListAssembler target(OtherListAddress);
    target.add({d::f3dex2::geometryMode(0xFFFFFF, 0x100), d::f3dex2::end()});
    target.plant();
    for (const auto& [family, branch] : {std::pair{GBIFamily::F3DEX2, d::f3dex2::branchZ(OtherListAddress, 3, 0)},
                                         std::pair{GBIFamily::F3DZEX2, d::f3dex2::branchW(OtherListAddress, 3, 0)}}) {
        SCOPED_TRACE(uint32_t(family));
        rsp.modifyGeometryMode(0, 0);
        rsp.forceBranch(true);
        run(family, {branch, d::f3dex2::geometryMode(0xFFFFFF, 0x200)});
        EXPECT_EQ(rsp.geometryMode(), 0x100u);
        rsp.forceBranch(false);
        // Not forced, a vertex depth that fails the test falls through.
        rsp.modifyGeometryMode(0, 0);
        run(family, {branch, d::f3dex2::geometryMode(0xFFFFFF, 0x200)});
        EXPECT_EQ(rsp.geometryMode(), 0x200u);
    }
}

TEST_F(F3DCommandTest, HooksAndMicrocodeLoadsResetTheirFamilysState) {
    // F3D's task-start hook: default look-at and fog.
    rsp.setFog(1, 1);
    rsp.setLookAtVectors({}, {});
    identify(GBIFamily::F3D);
    EXPECT_EQ(rsp.fog, (RSP::FogSettings{256.0f, 0.0f}));
    EXPECT_EQ(rsp.lookAt[0], float3(0, 1, 0));
    EXPECT_EQ(rsp.lookAt[1], float3(1, 0, 0));

    // F3DEX loads F3DEX2 in mid-list: the flush, the new table, its load hook, then its commands.
    const InjectedMicrocode& ex2 = injectedMicrocode(GBIFamily::F3DEX2);
    identify(GBIFamily::F3DEX);
    rsp.setClipRatioAll(1);
    d::ListAssembler list(RootAddress);
    list.add({d::f3dex::loadUCode(ex2.text, ex2.data), d::f3dex2::geometryMode(0, 0x77), d::f3dex2::end()});
    plantAndWalk(list);
    EXPECT_EQ(interpreter.currentGBI->family, uint32_t(GBIFamily::F3DEX2));
    EXPECT_EQ(rsp.clipRatios, (std::array<int16_t, 4>{2, 2, -2, -2}));
    EXPECT_EQ(rsp.geometryMode(), 0x77u);
    EXPECT_EQ(rsp.pushMask, 1u);

    // And back, with F3D's load hook.
    const InjectedMicrocode& ex = injectedMicrocode(GBIFamily::F3DEX);
    rsp.setFog(3, 3);
    d::ListAssembler back(RootAddress);
    back.add({d::f3dex2::loadUCode(ex.text, ex.data), d::f3d::end()});
    plantAndWalk(back);
    EXPECT_EQ(interpreter.currentGBI->family, uint32_t(GBIFamily::F3DEX));
    EXPECT_EQ(rsp.fog, (RSP::FogSettings{256.0f, 0.0f}));
}

TEST_F(F3DCommandTest, Special1RecomputesTheMatrixOnlyOnHBuildsWithModeOne) {
    storeFixedMatrix(MatrixAddress, Shift);
    for (const bool hVariant : {false, true}) {
        for (const uint32_t mode : {0u, 1u}) {
            SCOPED_TRACE(hVariant);
            SCOPED_TRACE(mode);
            identify(GBIFamily::F3DEX2, hVariant);
            d::ListAssembler list(RootAddress);
            list.add({d::f3dex2::matrix(MatrixAddress, d::f3dex2::MtxLoad), d::f3dex2::special1(mode),
                      d::f3dex2::end()});
            const float4x4 untouched(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
            rsp.modelViewProjMatrix = untouched;
            plantAndWalk(list);
            const float4x4 computed = mul(Shift, rsp.viewProjMatrixStack[rsp.projectionStackSize - 1]);
            EXPECT_EQ(rsp.modelViewProjMatrix, hVariant && mode == 1 ? computed : untouched);
        }
    }
}

} // namespace

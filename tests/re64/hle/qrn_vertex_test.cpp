// F3DQRN vertex loading: 10-byte records at any address, the slot limits, billboards around an
// anchor vertex, tracer quads from a 40-byte payload, and what the common loading routine records
// for F3DQRN slots (the retained camera and the model matrix of a multiplied slot).

#include "qrn_fixture.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qrn_vertex_test {

using namespace RE64;
using re64_test::expectRuntimeError;
using re64_test::sharedImage;

const float4x4 Camera(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, -2, 3, 1);
const float4x4 Object(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);
// A projection for slot 1: its [2][3] of -1 puts the tracers' near limit at w = 10.
const float4x4 Projection(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -0.25f, 0);
const char* const BadIndices = "F3DQRN vertex indices are not valid";
const char* const Outside = "F3DQRN vertex DMA is outside RDRAM";

// A slot as the loaders leave it: x and y, z and a zero flag, zero s and t, the colour.
RSP::Record16 slotOf(int16_t x, int16_t y, int16_t z, uint32_t rgba) {
    return {(uint32_t(uint16_t(x)) << 16) | uint16_t(y), uint32_t(uint16_t(z)) << 16, 0u, rgba};
}

struct Payload {
    float start[3] = {1.0f, 2.0f, -3.5f};
    float end[3] = {4.0f, 0.5f, -20.0f};
    float width = 2.5f;
    uint32_t schema = 0x44545201u;
    uint64_t identity = 0;
};

// Big-endian, one byte at a time, as the game writes it.
void storePayload(uint32_t address, const Payload& p) {
    std::vector<uint32_t> words;
    for (float f : {p.start[0], p.start[1], p.start[2], p.end[0], p.end[1], p.end[2], p.width}) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        words.push_back(bits);
    }
    words.push_back(p.schema);
    words.push_back(uint32_t(p.identity >> 32));
    words.push_back(uint32_t(p.identity));
    for (size_t i = 0; i < words.size(); ++i) {
        for (uint32_t b = 0; b < 4; ++b) {
            sharedImage().storeByte(address + uint32_t(4 * i) + b, uint8_t(words[i] >> (24 - 8 * b)));
        }
    }
}

class QRNVertexTest : public re64_test::QRNTest {
protected:
    // Slot 0 the camera, slot 1 the object multiplied by it (selected); returns the camera's transform.
    uint32_t loadCameraAndObject(const float4x4& object = Object) {
        rsp.setMatrixQRN(storeMatrix(0, Camera), 0, false, 0);
        rsp.setMatrixQRN(storeMatrix(1, object), 1, true, 0);
        return rsp.retainedCameras[0].transformIndex;
    }

    // Slot 0 the given camera, slot 1 the projection (not multiplied), as tracers are drawn.
    void loadTracerSlots(const float4x4& camera) {
        rsp.setMatrixQRN(storeMatrix(2, camera), 0, false, 0);
        rsp.setMatrixQRN(storeMatrix(3, Projection), 1, false, 0);
    }

    uint32_t lastWorld() { return data().worldIndices.back(); }
};

TEST_F(QRNVertexTest, AMultipliedSlotRecordsItsCameraAndItsModelMatrix) {
    const uint32_t camera = loadCameraAndObject();
    storeRecord(VertexArea, 3, -4, 5, 0x10203040);
    rsp.setVertexQRN(VertexArea, 1, 0);
    const uint32_t w = lastWorld();
    EXPECT_EQ(fromInterop(data().worldTransforms[w]), mul(Object, Camera));
    EXPECT_EQ(data().transformCameraIndices[w], camera);
    EXPECT_EQ(fromInterop(data().modelTransforms[w]), Object);
    EXPECT_EQ(data().modelTransformFlags[w], 1);
    EXPECT_EQ(data().transformAddresses[w], MatrixArea + 64);
    EXPECT_EQ(workload().transformVertexStarts[w], data().vertexCount() - 1);
    EXPECT_NO_THROW(workload().validateCameraTransforms());

    // A slot loaded on its own has no camera and stands for its own model matrix.
    rsp.setMatrixQRN(storeMatrix(2, Object), 2, false, 0x55);
    rsp.setVertexQRN(VertexArea, 1, 0);
    const uint32_t own = lastWorld();
    EXPECT_EQ(data().transformCameraIndices[own], DrawData::NoCamera);
    EXPECT_EQ(fromInterop(data().modelTransforms[own]), Object);
    EXPECT_EQ(data().modelTransformFlags[own], 0);
}

TEST_F(QRNVertexTest, LoadsStayInsideTheTwentyFourSlots) {
    struct Case {
        uint32_t first, count;
        bool loads;
    };
    const Case cases[] = {{23, 1, true}, {0, 24, true}, {20, 4, true}, {23, 2, false}, {0, 0, false},
                          {24, 1, false}, {20, 5, false}, {1, 0xFFFFFFFFu, false}};
    loadCameraAndObject();
    for (uint32_t i = 0; i < 24; ++i) {
        storeRecord(VertexArea + 10 * i, int16_t(i), 0, 0, 0xFF);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("first " + std::to_string(c.first) + " count " + std::to_string(c.count));
        const size_t before = data().vertexCount();
        if (!c.loads) {
            expectRuntimeError([&] { rsp.setVertexQRN(VertexArea, c.count, c.first); }, BadIndices);
            EXPECT_EQ(data().vertexCount(), before);
            continue;
        }
        rsp.setVertexQRN(VertexArea, c.count, c.first);
        ASSERT_EQ(data().vertexCount(), before + c.count);
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(rsp.vertexIndices[c.first + i], before + i);
            EXPECT_EQ(data().positions[3 * (before + i)], float(i));
        }
    }
}

TEST_F(QRNVertexTest, RecordsAtOddAddressesLoadFieldByField) {
    loadCameraAndObject();
    // Segment 5 at 0x300000 plus a vertex offset of 1: the records start at an odd address.
    rsp.setSegment(5, 0x300000);
    rsp.setDMAOffsetsQRN(0, 0x000001);
    const uint32_t first = 0x320001;
    storeRecord(first, -300, 2, 32767, 0x11223344);
    storeRecord(first + 10, 7, -32768, -1, 0xA0B0C0D0);
    rsp.vertices[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    rsp.setTexture(0, 0, 1, 0xFFFF, 0xFFFF);
    const size_t base = data().vertexCount();
    rsp.setVertexQRN(0x05020000, 2, 4);

    EXPECT_EQ(rsp.vertices[4], slotOf(-300, 2, 32767, 0x11223344));
    EXPECT_EQ(rsp.vertices[5], slotOf(7, -32768, -1, 0xA0B0C0D0));
    EXPECT_EQ(std::vector<float>(data().positions.begin() + 3 * base, data().positions.end()),
              (std::vector<float>{-300, 2, 32767, 7, -32768, -1}));
    EXPECT_EQ(std::vector<uint8_t>(data().colors.begin() + 4 * base, data().colors.end()),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0, 0xC0, 0xD0}));
    // s = t = 0, whatever the scale.
    EXPECT_EQ(std::vector<float>(data().texcoords.begin() + 2 * base, data().texcoords.end()),
              (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(data().transformAddresses[lastWorld()], MatrixArea + 64); // the selected slot's address
}

TEST_F(QRNVertexTest, RecordsPastEightMiBAreRefusedBeforeAnythingChanges) {
    loadCameraAndObject();
    struct Case {
        const char* name;
        bool extended;
        uint32_t address, count;
        bool loads;
    };
    const Case cases[] = {
        {"last record", false, 0x7FFFF6, 1, true},
        {"one byte past", false, 0x7FFFF7, 1, false},
        {"three records, one byte past", false, 0x7FFFE3, 3, false},
        {"physical last record", true, 0x807FFFF6, 1, true},
        {"physical, one byte past", true, 0x807FFFF7, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.extendedRDRAM = c.extended;
        const RSP::Record16 slot = rsp.vertices[2];
        const size_t before = data().vertexCount();
        if (c.loads) {
            rsp.setVertexQRN(c.address, c.count, 2);
            EXPECT_EQ(data().vertexCount(), before + c.count);
        } else {
            expectRuntimeError([&] { rsp.setVertexQRN(c.address, c.count, 2); }, Outside);
            EXPECT_EQ(data().vertexCount(), before);
            EXPECT_EQ(rsp.vertices[2], slot);
        }
    }
    state.extendedRDRAM = false;
}

TEST_F(QRNVertexTest, ABillboardIsPlacedAroundTheVertexLoadedIntoSlot0) {
    loadCameraAndObject();
    rsp.billboard = 1;
    storeRecord(VertexArea, 1, 2, 3, 0xFFFFFFFF);
    const RSP::Record16 slot = rsp.vertices[1];
    expectRuntimeError([&] { rsp.setVertexQRN(VertexArea, 1, 1); }, "F3DQRN billboard has no anchor vertex");
    EXPECT_EQ(rsp.vertices[1], slot);
    EXPECT_EQ(data().vertexCount(), 0u);

    rsp.billboard = 0;
    storeRecord(VertexArea + 10, 10, 20, 30, 0x80808080);
    rsp.setVertexQRN(VertexArea + 10, 1, 0);
    const uint32_t anchor = rsp.vertexIndices[0];
    const uint32_t anchorWorld = data().worldIndices[anchor];
    const float4 c = data().clipPositions[anchor];

    rsp.billboard = 1;
    storeRecord(VertexArea + 20, -1, -1, 0, 0xFFFFFFFF);
    storeRecord(VertexArea + 30, 1, 1, 0, 0xFFFFFFFF);
    rsp.setVertexQRN(VertexArea + 20, 2, 1);
    const uint32_t w = lastWorld();
    EXPECT_NE(w, anchorWorld);
    float4x4 placed = mul(Object, Camera);
    const float4 row = placed[3];
    placed[3] = float4(row.x + c.x, row.y + c.y, row.z + c.z, c.w);
    EXPECT_EQ(fromInterop(data().worldTransforms[w]), placed);
    EXPECT_EQ(data().clipPositions.back(), mul(float4(1, 1, 0, 1), placed));
    EXPECT_EQ(data().billboardAnchors[w], (F3DQRNBillboardAnchor{anchorWorld, float3(10, 20, 30)}));
    // Billboards take no camera and no model matrix.
    EXPECT_EQ(data().transformCameraIndices[w], DrawData::NoCamera);
    EXPECT_EQ(data().modelTransformFlags[w], 0);
    // The modelview is back to the slot's matrix for the next load.
    EXPECT_EQ(rsp.modelViewStack[0], mul(Object, Camera));
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
}

TEST_F(QRNVertexTest, ATracerPayloadIsReadBigEndianByteForByte) {
    loadTracerSlots(float4x4::identity());
    // 1.0, 2.0, -3.5; 4.0, 0.5, -20.0; width 2.5; effect class 7; identity 0x0123456789ABCDEF. At an
    // address two bytes past a word, so every float straddles two words.
    const uint32_t address = PayloadArea + 2;
    sharedImage().storeBytes(address, std::string("\x3F\x80\x00\x00\x40\x00\x00\x00\xC0\x60\x00\x00"
                                                  "\x40\x80\x00\x00\x3F\x00\x00\x00\xC1\xA0\x00\x00"
                                                  "\x40\x20\x00\x00\xA0\x00\x00\x07"
                                                  "\x01\x23\x45\x67\x89\xAB\xCD\xEF",
                                                  40));
    rsp.setTracerQRN(address);
    ASSERT_EQ(data().tracerTransforms.size(), 1u);
    const F3DQRNTracerTransform& t = data().tracerTransforms[0];
    EXPECT_EQ(std::vector<float>(t.start, t.start + 3), (std::vector<float>{1.0f, 2.0f, -3.5f}));
    EXPECT_EQ(std::vector<float>(t.end, t.end + 3), (std::vector<float>{4.0f, 0.5f, -20.0f}));
    EXPECT_EQ(t.width, 2.5f);
    EXPECT_EQ(t.schemaIdentity, 7u);
    EXPECT_EQ(t.effectIdentity, 0x0123456789ABCDEFull);
}

TEST_F(QRNVertexTest, ATracerIsAQuadAcrossItsSegmentWithAScreenWidth) {
    struct Case {
        const char* name;
        float4x4 camera;
        bool wide;
    };
    // Clip w of the endpoints: 1 and 1 (both behind the near limit of 10); 20 and 20; 3.5 and 20.
    float4x4 far = float4x4::identity();
    far[3][3] = 20.0f;
    float4x4 depth = float4x4::identity();
    depth[2][3] = -1.0f;
    depth[3][3] = 0.0f;
    const Case cases[] = {{"both ends behind the near limit", float4x4::identity(), false},
                          {"both ends in front", far, true},
                          {"start behind, moved to the limit", depth, true}};
    const Payload payload;
    storePayload(PayloadArea, payload);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        re64_test::resetFrameLog();
        loadTracerSlots(c.camera);
        const size_t vertices = data().vertexCount();
        rsp.setTracerQRN(PayloadArea);

        // One camera vertex, then the four corners.
        ASSERT_EQ(data().vertexCount(), vertices + 5);
        const uint32_t cameraIndex = data().worldIndices[vertices];
        const uint32_t quad = data().worldIndices[vertices + 1];
        EXPECT_EQ(fromInterop(data().worldTransforms[cameraIndex]), c.camera);
        EXPECT_EQ(std::vector<float>(data().positions.end() - 12, data().positions.end()),
                  (std::vector<float>{1, 0, 0, -1, 0, 0, 1, 1, 0, -1, 1, 0}));
        EXPECT_EQ(std::vector<uint8_t>(data().colors.end() - 16, data().colors.end()), std::vector<uint8_t>(16, 0xFF));
        for (size_t v = vertices + 1; v < vertices + 5; ++v) {
            EXPECT_EQ(data().worldIndices[v], quad);
        }

        // Screen direction of the segment in the floored viewport scale (160, 120), in double.
        const float4 s = mul(float4(1.0f, 2.0f, -3.5f, 1.0f), c.camera);
        const float4 e = mul(float4(4.0f, 0.5f, -20.0f, 1.0f), c.camera);
        double sx = s.x, sy = s.y, sw = s.w;
        if (sw < 10.0) {
            const double t = (10.0 - sw) / (e.w - sw);
            sx += (e.x - sx) * t;
            sy += (e.y - sy) * t;
            sw = 10.0;
        }
        const double dx = (sx / sw - e.x / e.w) * 160.0, dy = -(sy / sw - e.y / e.w) * 120.0;
        const double length = std::hypot(dx, dy);
        const double u = c.wide ? dx * 2.5 / length : 0.0, v = c.wide ? dy * 2.5 / length : 0.0;
        const float4x4 world = fromInterop(data().worldTransforms[quad]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(world[0][k], u * Projection[1][k] + v * Projection[0][k], 1e-4) << "column " << k;
        }
        if (!c.wide) {
            EXPECT_EQ(world[0], float4(0, 0, 0, 0));
        }
        EXPECT_EQ(world[1], s - e);
        EXPECT_EQ(world[2], Projection[2]);
        EXPECT_EQ(world[3], e);

        ASSERT_EQ(data().tracerTransforms.size(), 1u);
        const F3DQRNTracerTransform& tracer = data().tracerTransforms[0];
        EXPECT_EQ(tracer.transformIndex, quad);
        EXPECT_EQ(tracer.cameraTransformIndex, cameraIndex);
        EXPECT_EQ(tracer.schemaIdentity, 0u);
        EXPECT_EQ(tracer.modelView, Projection);
        EXPECT_EQ(tracer.viewportScale[0], 160.0f);
        EXPECT_EQ(tracer.viewportScale[1], 120.0f);
        EXPECT_EQ(tracer.zero[0], 0u);
        EXPECT_EQ(tracer.zero[1], 0u);
        EXPECT_EQ(tracer.marker, -1);
        EXPECT_EQ(data().transformCameraIndices[quad], DrawData::NoCamera);
        EXPECT_EQ(data().modelTransformFlags[quad], 0);
        EXPECT_EQ(rsp.selectedSlot, 1);
        EXPECT_EQ(rsp.modelViewStack[0], Projection);
    }
}

TEST_F(QRNVertexTest, TracerChecksRunInTheirOrder) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    const char* const range = "F3DQRN tracer: invalid 40-byte vertex payload range";
    const char* const schema = "F3DQRN tracer: invalid payload schema";
    const char* const endpoint = "F3DQRN tracer: non-finite world endpoint";
    const char* const width = "F3DQRN tracer: non-finite width";
    const char* const identity = "F3DQRN tracer: invalid effect identity";
    const char* const slot = "F3DQRN tracer: expected projection-only slot 1";
    struct Case {
        const char* name;
        uint32_t address;
        Payload payload;
        uint8_t billboard;
        uint32_t selected;
        const char* message; // null: drawn
    };
    auto with = [](auto change) {
        Payload p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"odd address", PayloadArea + 1, {}, 0, 1, range},
        {"past 0x7FFFD8", 0x7FFFDA, {}, 0, 1, range},
        {"at 0x7FFFD8", 0x7FFFD8, {}, 0, 1, nullptr},
        {"unknown schema word", PayloadArea, with([](Payload& p) { p.schema = 0x12345678; }), 0, 1, schema},
        {"tag with an identity", PayloadArea, with([](Payload& p) { p.identity = 1; }), 0, 1, schema},
        {"schema before endpoints", PayloadArea, with([](Payload& p) { p.schema = 0; p.start[0] = NaN; }), 0, 1, schema},
        {"NaN start", PayloadArea, with([](Payload& p) { p.start[1] = NaN; }), 0, 1, endpoint},
        {"infinite end", PayloadArea, with([](Payload& p) { p.end[2] = -Inf; }), 0, 1, endpoint},
        {"endpoints before width", PayloadArea, with([](Payload& p) { p.end[0] = Inf; p.width = NaN; }), 0, 1, endpoint},
        {"infinite width", PayloadArea, with([](Payload& p) { p.width = Inf; }), 0, 1, width},
        {"class 0 with an identity", PayloadArea,
         with([](Payload& p) { p.schema = 0xA0000000u; p.identity = 5; }), 0, 1, identity},
        {"class 3 with an identity", PayloadArea,
         with([](Payload& p) { p.schema = 0xA0000003u; p.identity = 5; }), 0, 1, nullptr},
        {"billboard on", PayloadArea, {}, 1, 1, slot},
        {"slot 0 selected", PayloadArea, {}, 0, 0, slot},
        {"payload before slot", PayloadArea, with([](Payload& p) { p.width = NaN; }), 1, 0, width},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        re64_test::resetFrameLog();
        loadTracerSlots(float4x4::identity());
        if ((c.address & ~1u) + 40 <= 0x800000) {
            storePayload(c.address & ~1u, c.payload);
        }
        rsp.billboard = c.billboard;
        rsp.selectedSlot = uint8_t(c.selected);
        if (c.message == nullptr) {
            rsp.setTracerQRN(c.address);
            EXPECT_EQ(data().tracerTransforms.size(), 1u);
        } else {
            expectRuntimeError([&] { rsp.setTracerQRN(c.address); }, c.message);
            EXPECT_TRUE(data().tracerTransforms.empty());
        }
        rsp.billboard = 0;
    }

    uint8_t* const image = state.rdram;
    state.rdram = nullptr;
    expectRuntimeError([&] { rsp.setTracerQRN(PayloadArea); }, "F3DQRN tracer: null RDRAM");
    expectRuntimeError([&] { rsp.setTracerQRN(PayloadArea + 1); }, range);
    state.rdram = image;
}

} // namespace qrn_vertex_test

#include "qrn_table_fixture.hpp"

#include "rsp_records.hpp"

#include <stdexcept>

namespace re64_test {

using namespace RE64;

namespace dl::qrn {

Command matrix(uint32_t w0Low, uint32_t address) { return {word(op(0x01, w0Low), address)}; }

Command vertices(uint32_t address, uint32_t count, uint32_t first, bool append) {
    return {word(op(0x04, (count & 31) << 19 | uint32_t(append) << 16 | (first & 31) << 9), address)};
}

Command tracer(uint32_t address) { return {word(GBI_F3DQRN::TracerWord | (address & 6) << 16, address)}; }

Command sky(uint32_t address) { return {word(GBI_F3DQRN::SkyWord | (address & 6) << 16, address)}; }

Command triangles(uint32_t address, uint32_t count, uint32_t textureOn) {
    return {word(op(0x05, ((count - 1) & 15) << 20 | (textureOn & 15) << 16), address)};
}

Command textureOffsets(uint32_t address) { return {word(op(0x02), address)}; }

Command dmaList(uint32_t address, uint32_t records) { return {word(op(0x07, (records & 0xFF) << 16), address)}; }

Command billboard(bool on) { return {word(op(0xBC, 2), on ? 1 : 0)}; }

Command selectMatrix(uint32_t slot) { return {word(op(0xBC, 10), (slot & 3) << 6)}; }

Command dmaOffsets(uint32_t w0Low, uint32_t w1) { return {word(op(0xBF, w0Low), w1)}; }

Command loadBlock(uint32_t tile, uint32_t texels, uint32_t dxt) {
    return {word(op(0xF3), (tile & 7) << 24 | ((texels - 1) & 0xFFF) << 12 | (dxt & 0xFFF))};
}

Command setTile(uint32_t tile, uint32_t fmt, uint32_t siz, uint32_t cms, uint32_t masks, uint32_t shifts, uint32_t cmt,
                uint32_t maskt, uint32_t shiftt) {
    return {word(op(0xF5, (fmt & 7) << 21 | (siz & 3) << 19),
                 (tile & 7) << 24 | (cmt & 3) << 18 | (maskt & 15) << 14 | (shiftt & 15) << 10 | (cms & 3) << 8 |
                     (masks & 15) << 4 | (shifts & 15))};
}

Command setGeometryMode(uint32_t bits) { return {word(op(0xB7), bits)}; }

} // namespace dl::qrn

void storeQRNVertices(uint32_t address, const std::vector<QRNVertex>& vertices) {
    GuestImage& image = sharedImage();
    for (const QRNVertex& v : vertices) {
        // Byte by byte: ten-byte records leave every other one off word alignment.
        const uint16_t halves[3] = {uint16_t(v.x), uint16_t(v.y), uint16_t(v.z)};
        for (uint32_t i = 0; i < 3; ++i) {
            image.storeByte(address + 2 * i, uint8_t(halves[i] >> 8));
            image.storeByte(address + 2 * i + 1, uint8_t(halves[i]));
        }
        for (uint32_t i = 0; i < 4; ++i) {
            image.storeByte(address + 6 + i, uint8_t(v.rgba >> (24 - 8 * i)));
        }
        address += 10;
    }
}

void storeQRNTriangles(uint32_t address, const std::vector<QRNTriangle>& triangles) {
    GuestImage& image = sharedImage();
    for (const QRNTriangle& t : triangles) {
        image.storeWord(address, uint32_t(t.flags) << 24 | uint32_t(t.a) << 16 | uint32_t(t.b) << 8 | t.c);
        image.storeWord(address + 4, t.stA);
        image.storeWord(address + 8, t.stB);
        image.storeWord(address + 12, t.stC);
        address += GBI_F3DQRN::TriangleRecordBytes;
    }
}

void storeHalves(uint32_t address, const std::vector<uint16_t>& halves) {
    for (uint16_t h : halves) {
        sharedImage().storeHalf(address, h);
        address += 2;
    }
}

namespace {

constexpr uint32_t SegmentBytes = 0x100;
constexpr uint32_t ViewportAddress = QRNMatrixArea + 0x100;

void plantQRNSegments() {
    sharedImage().fillPattern(QRNText, SegmentBytes, 0x0A11);
    sharedImage().fillPattern(QRNData, SegmentBytes, 0x0A12);
}

} // namespace

GBIDatabase& qrnDatabase() {
    static GBIInstance row{"injected F3DQRN", uint32_t(GBIFamily::F3DQRN), 0, 0, 0, 0, 0};
    static GBIDatabase database = [] {
        plantQRNSegments();
        GBIDatabase db;
        db.textSegments.push_back({SegmentBytes, imageDigest(QRNText, SegmentBytes), {&row}});
        db.dataSegments.push_back({SegmentBytes, imageDigest(QRNData, SegmentBytes), {&row}});
        return db;
    }();
    return database;
}

QRNWalkTest::QRNWalkTest() : qrn(qrnDatabase()) {
    plantQRNSegments();
    state.external.interpreter = &qrn;
    qrn.setup(&state);
    qrn.loadUCodeGBI(QRNText, QRNData, true);
    if (qrn.currentGBI == nullptr || qrn.currentGBI->family != uint32_t(GBIFamily::F3DQRN)) {
        throw std::logic_error("the injected F3DQRN microcode was not identified");
    }
    table = qrn.currentGBI;
    storeFixedMatrix(QRNMatrixArea, float4x4::identity());
    storeFixedMatrix(QRNMatrixArea + 64, float4x4(0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1));
    storeViewport(ViewportAddress, {640, 480, 511, 0, 640, 480, 511, 0});
    run({dl::rdp::setColorImage(0, 2, 320, FramebufferAddress), dl::rdp::setScissor(0, 0, 1280, 960),
         dl::f3d::viewport(ViewportAddress)});
}

QRNWalkTest::~QRNWalkTest() { state.external.interpreter = &interpreter; }

dl::Command QRNWalkTest::cameraAndObject() const {
    // w1 bits 2..0 = 1 without a slot field names the camera.
    dl::Command c = dl::qrn::matrix(0x000000, QRNMatrixArea | 1);
    const dl::Command object = dl::qrn::matrix(0x810000, QRNMatrixArea + 64);
    c.insert(c.end(), object.begin(), object.end());
    return c;
}

void QRNWalkTest::run(const dl::ListAssembler& list) {
    list.plant();
    qrn.processDisplayLists(list.address(), dl::recordAt(list.address()), list.end());
}

void QRNWalkTest::run(std::initializer_list<dl::Command> commands) {
    dl::ListAssembler list(RootAddress);
    list.add(commands);
    run(list);
}

void QRNWalkTest::setViewportScaleX(float scale) { rsp.viewportStack[rsp.viewportStackSize - 1].scale.x = scale; }

} // namespace re64_test

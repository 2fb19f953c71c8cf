#include "list_assembler.hpp"

#include "gbi_fixture.hpp"

namespace re64_test::dl {

using RE64::DisplayList;

DisplayList word(uint32_t w0, uint32_t w1) {
    DisplayList r;
    r.w0 = w0;
    r.w1 = w1;
    return r;
}

namespace {

Command one(uint32_t w0, uint32_t w1 = 0) { return {word(w0, w1)}; }

Command join(std::initializer_list<Command> parts) {
    Command all;
    for (const Command& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

uint32_t bytes3(uint32_t a, uint32_t b, uint32_t c, uint32_t scale) {
    return ((a * scale) & 0xFF) << 16 | ((b * scale) & 0xFF) << 8 | ((c * scale) & 0xFF);
}

uint32_t bytes4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t scale) {
    return ((a * scale) & 0xFF) << 24 | bytes3(b, c, d, scale);
}

uint32_t imageWord(uint32_t opcode, uint32_t fmt, uint32_t siz, uint32_t width) {
    return op(opcode, (fmt & 7) << 21 | (siz & 3) << 19 | ((width - 1) & 0xFFF));
}

void storeStandardVertex(uint32_t address, const Dialect::Vertex& v) {
    GuestImage& image = sharedImage();
    image.storeHalf(address + 0, uint16_t(v.x));
    image.storeHalf(address + 2, uint16_t(v.y));
    image.storeHalf(address + 4, uint16_t(v.z));
    image.storeHalf(address + 6, 0);
    image.storeHalf(address + 8, uint16_t(v.s));
    image.storeHalf(address + 10, uint16_t(v.t));
    image.storeWord(address + 12, v.color);
}

} // namespace

ListAssembler& ListAssembler::add(const Command& command) {
    records_.insert(records_.end(), command.begin(), command.end());
    return *this;
}

ListAssembler& ListAssembler::add(std::initializer_list<Command> commands) {
    for (const Command& command : commands) {
        add(command);
    }
    return *this;
}

DisplayList* ListAssembler::plant() const {
    GuestImage& image = sharedImage();
    for (size_t i = 0; i < records_.size(); ++i) {
        image.storeWord(address_ + uint32_t(8 * i), records_[i].w0);
        image.storeWord(address_ + uint32_t(8 * i) + 4, records_[i].w1);
    }
    return recordAt(address_);
}

DisplayList* ListAssembler::end() const { return recordAt(here()); }

DisplayList* recordAt(uint32_t address) { return reinterpret_cast<DisplayList*>(sharedImage().data() + address); }

namespace rdp {

Command noOp() { return one(op(0xC0)); }
Command pipeSync() { return one(op(0xE7)); }
Command fullSync() { return one(op(0xE9)); }

Command setScissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t mode) {
    return one(op(0xED, ulx << 12 | uly), mode << 24 | lrx << 12 | lry);
}

Command setFillColor(uint32_t color) { return one(op(0xF7), color); }

Command fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    return one(op(0xF6, (lrx * 4) << 12 | (lry * 4)), (ulx * 4) << 12 | (uly * 4));
}

Command texRect(uint32_t halfOpcode1, uint32_t halfOpcode2, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry,
                uint32_t tile, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy) {
    return {word(op(0xE4, lrx << 12 | lry), (tile & 7) << 24 | ulx << 12 | uly),
            word(op(halfOpcode1), uint32_t(uint16_t(s)) << 16 | uint16_t(t)),
            word(op(halfOpcode2), uint32_t(uint16_t(dsdx)) << 16 | uint16_t(dtdy))};
}

Command setColorImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
    return one(imageWord(0xFF, fmt, siz, width), address);
}

Command setTextureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
    return one(imageWord(0xFD, fmt, siz, width), address);
}

Command setDepthImage(uint32_t address) { return one(op(0xFE), address); }

} // namespace rdp

namespace f3d {

Command matrix(uint32_t address, uint32_t params) { return one(op(0x01, (params & 0xFF) << 16 | 64), address); }
Command moveMem(uint32_t index, uint32_t address, uint32_t size) {
    return one(op(0x03, (index & 0xFF) << 16 | (size & 0xFFFF)), address);
}
Command viewport(uint32_t address) { return moveMem(0x80, address); }
Command light(uint32_t n, uint32_t address) { return moveMem(0x86 + 2 * n, address); }
Command lookAt(uint32_t axis, uint32_t address) { return moveMem(axis == 0 ? 0x84 : 0x82, address); }
Command forceMatrix(uint32_t address) {
    return join({moveMem(0x9E, address), moveMem(0xA0, address + 16), moveMem(0xA2, address + 32),
                 moveMem(0xA4, address + 48)});
}
Command vertices(uint32_t address, uint32_t count, uint32_t first) {
    return one(op(0x04, ((count - 1) & 0xF) << 20 | (first & 0xF) << 16 | (count * 16)), address);
}
Command call(uint32_t address) { return one(op(0x06), address); }
Command jump(uint32_t address) { return one(op(0x06, 1u << 16), address); }
Command end() { return one(op(0xB8)); }
Command tri1(uint32_t a, uint32_t b, uint32_t c) { return one(op(0xBF), bytes3(a, b, c, 10)); }
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return one(op(0xB5), bytes4(a, b, c, d, 10)); }
Command moveWord(uint32_t index, uint32_t offset, uint32_t value) {
    return one(op(0xBC, (offset & 0xFFFF) << 8 | (index & 0xFF)), value);
}
Command segment(uint32_t segment, uint32_t base) { return moveWord(6, segment * 4, base); }
Command numLights(uint32_t count) { return moveWord(2, 0, 0x80000000u + 32 * (count + 1)); }
Command fog(int16_t mul, int16_t offset) { return moveWord(8, 0, uint32_t(uint16_t(mul)) << 16 | uint16_t(offset)); }
Command popMatrix(uint32_t which) { return one(op(0xBD), which); }
Command setGeometryMode(uint32_t bits) { return one(op(0xB7), bits); }
Command clearGeometryMode(uint32_t bits) { return one(op(0xB6), bits); }
Command setOtherModeL(uint32_t shift, uint32_t length, uint32_t data) {
    return one(op(0xB9, (shift & 0xFF) << 8 | (length & 0xFF)), data);
}
Command setOtherModeH(uint32_t shift, uint32_t length, uint32_t data) {
    return one(op(0xBA, (shift & 0xFF) << 8 | (length & 0xFF)), data);
}
Command texture(uint16_t s, uint16_t t, uint32_t level, uint32_t tile, uint32_t on) {
    return one(op(0xBB, (level & 7) << 11 | (tile & 7) << 8 | (on & 0xFF)), uint32_t(s) << 16 | t);
}
Command rdpHalf1(uint32_t value) { return one(op(HalfOpcode1), value); }
Command rdpHalf2(uint32_t value) { return one(op(HalfOpcode2), value); }

} // namespace f3d

namespace f3dex {

Command vertices(uint32_t address, uint32_t count, uint32_t first) {
    return one(op(0x04, (first * 2) << 16 | (count & 0x3F) << 10 | ((count * 16 - 1) & 0x3FF)), address);
}
Command tri1(uint32_t a, uint32_t b, uint32_t c) { return one(op(0xBF), bytes3(a, b, c, 2)); }
Command tri2(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1) {
    return one(op(0xB1, bytes3(a0, b0, c0, 2)), bytes3(a1, b1, c1, 2));
}
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return one(op(0xB5), bytes4(a, b, c, d, 2)); }
Command modifyVertex(uint32_t slot, uint32_t what, uint32_t value) {
    return one(op(0xB2, (what & 0xFF) << 16 | (slot * 2 & 0xFFFF)), value);
}
Command branchZ(uint32_t target, uint32_t slot, uint32_t z) {
    return join({f3d::rdpHalf1(target), one(op(0xB0, (slot * 5) << 12 | (slot * 2 & 0xFFF)), z)});
}
Command loadUCode(uint32_t text, uint32_t data) { return join({f3d::rdpHalf1(data), one(op(0xAF, 0x7FF), text)}); }

} // namespace f3dex

namespace f3dex2 {

Command matrix(uint32_t address, uint32_t params) {
    return one(op(0xDA, 0x38u << 16 | ((params ^ MtxPush) & 0xFF)), address);
}
Command popMatrix(uint32_t count) { return one(op(0xD8, 0x380002), count * 64); }
Command moveMem(uint32_t index, uint32_t offset, uint32_t address, uint32_t size) {
    return one(op(0xDC, (((size - 1) / 8) & 0x1F) << 19 | ((offset / 8) & 0xFF) << 8 | (index & 0xFF)), address);
}
Command viewport(uint32_t address) { return moveMem(8, 0, address); }
Command light(uint32_t n, uint32_t address) { return moveMem(10, (n + 2) * 24, address); }
Command lookAt(uint32_t axis, uint32_t address) { return moveMem(10, axis * 24, address); }
Command forceMatrix(uint32_t address) { return moveMem(14, 0, address, 64); }
Command moveWord(uint32_t index, uint32_t offset, uint32_t value) {
    return one(op(0xDB, (index & 0xFF) << 16 | (offset & 0xFFFF)), value);
}
Command segment(uint32_t segment, uint32_t base) { return moveWord(6, segment * 4, base); }
Command numLights(uint32_t count) { return moveWord(2, 0, count * 24); }
Command vertices(uint32_t address, uint32_t count, uint32_t first) {
    return one(op(0x01, (count & 0xFF) << 12 | (((first + count) * 2) & 0xFF)), address);
}
Command tri1(uint32_t a, uint32_t b, uint32_t c) { return one(op(0x05, bytes3(a, b, c, 2))); }
Command tri2(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1) {
    return one(op(0x06, bytes3(a0, b0, c0, 2)), bytes3(a1, b1, c1, 2));
}
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return one(op(0x07, bytes3(a, b, c, 2)), bytes3(a, c, d, 2));
}
Command modifyVertex(uint32_t slot, uint32_t what, uint32_t value) {
    return one(op(0x02, (what & 0xFF) << 16 | (slot * 2 & 0xFFFF)), value);
}
Command branchZ(uint32_t target, uint32_t slot, uint32_t z) {
    return join({rdpHalf1(target), one(op(0x04, (slot * 5) << 12 | (slot * 2 & 0xFFF)), z)});
}
Command branchW(uint32_t target, uint32_t slot, uint32_t w) {
    return join({rdpHalf1(target), one(op(0x04, (slot * 5) << 12 | (slot * 2 & 0xFF)), w)});
}
Command loadUCode(uint32_t text, uint32_t data) { return join({rdpHalf1(data), one(op(0xDD, 0x7FF), text)}); }
Command call(uint32_t address) { return one(op(0xDE), address); }
Command jump(uint32_t address) { return one(op(0xDE, 1u << 16), address); }
Command end() { return one(op(0xDF)); }
Command geometryMode(uint32_t andMask, uint32_t orBits) { return one(op(0xD9, andMask), orBits); }
Command otherModeFields(uint32_t opcode, uint32_t shiftField, uint32_t lengthField, uint32_t data) {
    return one(op(opcode, (shiftField & 0xFF) << 8 | (lengthField & 0xFF)), data);
}
Command setOtherModeL(uint32_t shift, uint32_t length, uint32_t data) {
    return otherModeFields(0xE2, 32 - shift - length, length - 1, data);
}
Command setOtherModeH(uint32_t shift, uint32_t length, uint32_t data) {
    return otherModeFields(0xE3, 32 - shift - length, length - 1, data);
}
Command setOtherMode(uint32_t high, uint32_t low) { return one(op(0xEF, high), low); }
Command texture(uint16_t s, uint16_t t, uint32_t level, uint32_t tile, uint32_t on) {
    return one(op(0xD7, (level & 7) << 11 | (tile & 7) << 8 | (on & 0x7F) << 1), uint32_t(s) << 16 | t);
}
Command special1(uint32_t mode) { return one(op(0xD5, mode & 0xFF)); }
Command rdpHalf1(uint32_t value) { return one(op(HalfOpcode1), value); }
Command rdpHalf2(uint32_t value) { return one(op(HalfOpcode2), value); }

} // namespace f3dex2

namespace votmir {

Command triX(std::initializer_list<Triangle> triangles) {
    uint32_t pairs = 0;
    uint32_t thirds = 0;
    uint32_t k = 0;
    for (const Triangle& t : triangles) {
        pairs |= ((t.b & 0xF) << 4 | (t.a & 0xF)) << (8 * k);
        thirds |= (t.c & 0xF) << (4 * k);
        ++k;
    }
    return one(op(0xB1, thirds), pairs);
}

} // namespace votmir

namespace qz {

Command vertices(uint32_t address, uint32_t count, uint32_t first) {
    return one(op(0x04, ((count - 1) & 0xF) << 20 | (first & 0xF) << 16 | (count * 12)), address);
}
Command vertexColor(uint32_t address) { return one(op(0x07), address); }

} // namespace qz

namespace wave {

Command vertices(uint32_t address, uint32_t count, uint32_t first) {
    return one(op(0x04, ((first * 5) & 0xFF) << 16 | (count & 0x7F) << 9 | (count * 16 & 0x1FF)), address);
}
Command tri1(uint32_t a, uint32_t b, uint32_t c) { return one(op(0xBF), bytes3(a, b, c, 5)); }
Command tri2(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1) {
    return one(op(0xB1, bytes3(a0, b0, c0, 5)), bytes3(a1, b1, c1, 5));
}
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return one(op(0xB5), bytes4(a, b, c, d, 5)); }
Command rdpHalf1(uint32_t value) { return one(op(HalfOpcode1), value); }
Command rdpHalf2(uint32_t value) { return one(op(HalfOpcode2), value); }

} // namespace wave

void Dialect::storeVertices(uint32_t address, const std::vector<Vertex>& vertices) const {
    for (size_t i = 0; i < vertices.size(); ++i) {
        storeStandardVertex(address + uint32_t(16 * i), vertices[i]);
    }
}

namespace {

// F3D and the builds over it that keep its matrices, segments, calls and vertices.
class F3DFamily : public Dialect {
public:
    Command segment(uint32_t s, uint32_t base) const override { return f3d::segment(s, base); }
    Command projection(uint32_t address) const override {
        return f3d::matrix(address, f3d::MtxProjection | f3d::MtxLoad);
    }
    Command modelView(uint32_t address) const override { return f3d::matrix(address, f3d::MtxLoad); }
    Command viewport(uint32_t address) const override { return f3d::viewport(address); }
    Command vertices(uint32_t address, uint32_t count, uint32_t first) const override {
        return f3d::vertices(address, count, first);
    }
    Command call(uint32_t address) const override { return f3d::call(address); }
    Command end() const override { return f3d::end(); }
    Command texRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tile, int16_t s, int16_t t,
                    int16_t dsdx, int16_t dtdy) const override {
        return rdp::texRect(halfOpcode1(), halfOpcode2(), ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy);
    }

protected:
    virtual uint32_t halfOpcode1() const { return f3d::HalfOpcode1; }
    virtual uint32_t halfOpcode2() const { return f3d::HalfOpcode2; }
};

class F3DDialect : public F3DFamily {
public:
    const char* name() const override { return "F3D"; }
    Command tri1(uint32_t a, uint32_t b, uint32_t c) const override { return f3d::tri1(a, b, c); }
    Command twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const override {
        return f3d::quad(a, b, c, d);
    }
};

class F3DEXDialect : public F3DFamily {
public:
    const char* name() const override { return "F3DEX"; }
    Command vertices(uint32_t address, uint32_t count, uint32_t first) const override {
        return f3dex::vertices(address, count, first);
    }
    Command tri1(uint32_t a, uint32_t b, uint32_t c) const override { return f3dex::tri1(a, b, c); }
    Command twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const override {
        return f3dex::tri2(a, b, c, a, c, d);
    }
};

class F3DEX2Dialect : public Dialect {
public:
    const char* name() const override { return "F3DEX2"; }
    Command segment(uint32_t s, uint32_t base) const override { return f3dex2::segment(s, base); }
    Command projection(uint32_t address) const override {
        return f3dex2::matrix(address, f3dex2::MtxProjection | f3dex2::MtxLoad);
    }
    Command modelView(uint32_t address) const override { return f3dex2::matrix(address, f3dex2::MtxLoad); }
    Command viewport(uint32_t address) const override { return f3dex2::viewport(address); }
    Command vertices(uint32_t address, uint32_t count, uint32_t first) const override {
        return f3dex2::vertices(address, count, first);
    }
    Command tri1(uint32_t a, uint32_t b, uint32_t c) const override { return f3dex2::tri1(a, b, c); }
    Command twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const override {
        return f3dex2::quad(a, b, c, d);
    }
    Command call(uint32_t address) const override { return f3dex2::call(address); }
    Command end() const override { return f3dex2::end(); }
    Command texRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tile, int16_t s, int16_t t,
                    int16_t dsdx, int16_t dtdy) const override {
        return rdp::texRect(f3dex2::HalfOpcode1, f3dex2::HalfOpcode2, ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy);
    }
};

class VOTMIRDialect : public F3DFamily {
public:
    const char* name() const override { return "F3DVOTMIR"; }
    Command tri1(uint32_t a, uint32_t b, uint32_t c) const override { return votmir::triX({{a, b, c}}); }
    Command twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const override {
        return votmir::triX({{a, b, c}, {a, c, d}});
    }
};

// The colour table lies behind the vertex records: entry i is vertex i's colour.
class QZDialect : public VOTMIRDialect {
public:
    const char* name() const override { return "F3DQZ"; }
    Command vertices(uint32_t address, uint32_t count, uint32_t first) const override {
        return join({qz::vertexColor(colorTable(address, count)), qz::vertices(address, count, first)});
    }
    void storeVertices(uint32_t address, const std::vector<Vertex>& vertices) const override {
        GuestImage& image = sharedImage();
        const uint32_t table = colorTable(address, uint32_t(vertices.size()));
        for (size_t i = 0; i < vertices.size(); ++i) {
            const uint32_t r = address + uint32_t(12 * i);
            const Vertex& v = vertices[i];
            image.storeHalf(r + 0, uint16_t(v.x));
            image.storeHalf(r + 2, uint16_t(v.y));
            image.storeHalf(r + 4, uint16_t(v.z));
            image.storeByte(r + 6, 0);
            image.storeByte(r + 7, uint8_t(4 * i));
            image.storeHalf(r + 8, uint16_t(v.s));
            image.storeHalf(r + 10, uint16_t(v.t));
            image.storeWord(table + uint32_t(4 * i), v.color);
        }
    }

private:
    static uint32_t colorTable(uint32_t address, uint32_t count) { return (address + 12 * count + 7) & ~7u; }
};

class WaveDialect : public F3DFamily {
public:
    const char* name() const override { return "F3DWAVE"; }
    Command vertices(uint32_t address, uint32_t count, uint32_t first) const override {
        return wave::vertices(address, count, first);
    }
    Command tri1(uint32_t a, uint32_t b, uint32_t c) const override { return wave::tri1(a, b, c); }
    Command twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const override {
        return wave::tri2(a, b, c, a, c, d);
    }

protected:
    uint32_t halfOpcode1() const override { return wave::HalfOpcode1; }
    uint32_t halfOpcode2() const override { return wave::HalfOpcode2; }
};

} // namespace

const Dialect& f3dDialect() {
    static const F3DDialect d;
    return d;
}
const Dialect& f3dexDialect() {
    static const F3DEXDialect d;
    return d;
}
const Dialect& f3dex2Dialect() {
    static const F3DEX2Dialect d;
    return d;
}
const Dialect& votmirDialect() {
    static const VOTMIRDialect d;
    return d;
}
const Dialect& qzDialect() {
    static const QZDialect d;
    return d;
}
const Dialect& waveDialect() {
    static const WaveDialect d;
    return d;
}

} // namespace re64_test::dl

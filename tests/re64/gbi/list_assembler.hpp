#pragma once

// A small display-list assembler for tests: command words of each microcode family, built from
// plain arguments (slot numbers, addresses, flags) the way a game's list macros build them, and a
// list that collects commands and writes them into the shared guest image in console order.
//
// Every encoder returns a Command, the records of one command (most span one; a forced F3D matrix
// spans four, a microcode texture rectangle three, a branch or microcode load two, as the list
// macros put the half word first). Families share the RDP commands at 0xC0 + id (namespace rdp).
// The Dialect interface gives the commands every F3D-family list has, so one scene can be written
// once for every family.

#include "re64/gbi/display_list.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace re64_test::dl {

using Command = std::vector<RE64::DisplayList>;

RE64::DisplayList word(uint32_t w0, uint32_t w1 = 0);
inline uint32_t op(uint32_t opcode, uint32_t low = 0) { return opcode << 24 | (low & 0xFFFFFFu); }
// A segmented address: segment in bits 27..24, offset below.
inline uint32_t segmented(uint32_t segment, uint32_t offset) { return segment << 24 | (offset & 0xFFFFFFu); }

// Collects commands and writes them, in order, from an RDRAM address on.
class ListAssembler {
public:
    explicit ListAssembler(uint32_t address) : address_(address) {}

    ListAssembler& add(const Command& command);
    ListAssembler& add(std::initializer_list<Command> commands);
    // The RDRAM address the next command will have.
    uint32_t here() const { return address_ + uint32_t(8 * records_.size()); }
    uint32_t address() const { return address_; }
    const Command& records() const { return records_; }

    // Writes the records into the shared image; returns the first one in place.
    RE64::DisplayList* plant() const;
    // The record behind the last one, in the image (the end of a root).
    RE64::DisplayList* end() const;

private:
    uint32_t address_;
    Command records_;
};

// The host record at an RDRAM address of the shared image.
RE64::DisplayList* recordAt(uint32_t address);

// RDP commands as a microcode list carries them (opcode 0xC0 + id).
namespace rdp {
Command noOp();
Command pipeSync();
Command fullSync();
// Corners in quarter pixels.
Command setScissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t mode = 0);
Command setFillColor(uint32_t color);
// Corners in pixels.
Command fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry);
// Corners in quarter pixels, s and t in s10.5, steps in s5.10; the two records behind the
// rectangle carry the parameters in their second words under the family's half-word opcodes.
Command texRect(uint32_t halfOpcode1, uint32_t halfOpcode2, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry,
                uint32_t tile, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy);
// The image commands (the F3D families give the same words to the RSP).
Command setColorImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address);
Command setTextureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address);
Command setDepthImage(uint32_t address);
} // namespace rdp

// F3D, and the variants built on it.
namespace f3d {
constexpr uint32_t MtxProjection = 1, MtxLoad = 2, MtxPush = 4;
Command matrix(uint32_t address, uint32_t params);
Command moveMem(uint32_t index, uint32_t address, uint32_t size = 16);
Command viewport(uint32_t address);
Command light(uint32_t n, uint32_t address);
Command lookAt(uint32_t axis, uint32_t address);
// Four records, as the list macro writes it: the matrix in 16-byte quarters at indices 0x9E,
// 0xA0, 0xA2 and 0xA4.
Command forceMatrix(uint32_t address);
Command vertices(uint32_t address, uint32_t count, uint32_t first);
Command call(uint32_t address);
Command jump(uint32_t address);
Command end();
Command tri1(uint32_t a, uint32_t b, uint32_t c);
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
Command moveWord(uint32_t index, uint32_t offset, uint32_t value);
Command segment(uint32_t segment, uint32_t base);
Command numLights(uint32_t count);
Command fog(int16_t mul, int16_t offset);
Command popMatrix(uint32_t which = 0);
Command setGeometryMode(uint32_t bits);
Command clearGeometryMode(uint32_t bits);
Command setOtherModeL(uint32_t shift, uint32_t length, uint32_t data);
Command setOtherModeH(uint32_t shift, uint32_t length, uint32_t data);
Command texture(uint16_t s, uint16_t t, uint32_t level, uint32_t tile, uint32_t on);
Command rdpHalf1(uint32_t value);
Command rdpHalf2(uint32_t value);
constexpr uint32_t HalfOpcode1 = 0xB4, HalfOpcode2 = 0xB3;
} // namespace f3d

// F3DEX: F3D with vertices named by twice their index and more triangles per command.
namespace f3dex {
Command vertices(uint32_t address, uint32_t count, uint32_t first);
Command tri1(uint32_t a, uint32_t b, uint32_t c);
Command tri2(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1);
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
Command modifyVertex(uint32_t slot, uint32_t what, uint32_t value);
// The half word with the target, then the branch.
Command branchZ(uint32_t target, uint32_t slot, uint32_t z);
// The half word with the data segment, then the load.
Command loadUCode(uint32_t text, uint32_t data);
} // namespace f3dex

// F3DEX2 and the builds over it.
namespace f3dex2 {
constexpr uint32_t MtxProjection = 4, MtxLoad = 2, MtxPush = 1;
// Parameters in the F3DEX2 values; the list carries the push bit inverted, as the macro does.
Command matrix(uint32_t address, uint32_t params);
Command popMatrix(uint32_t count);
Command moveMem(uint32_t index, uint32_t offset, uint32_t address, uint32_t size = 16);
Command viewport(uint32_t address);
Command light(uint32_t n, uint32_t address);
Command lookAt(uint32_t axis, uint32_t address);
Command forceMatrix(uint32_t address);
Command moveWord(uint32_t index, uint32_t offset, uint32_t value);
Command segment(uint32_t segment, uint32_t base);
Command numLights(uint32_t count);
Command vertices(uint32_t address, uint32_t count, uint32_t first);
Command tri1(uint32_t a, uint32_t b, uint32_t c);
Command tri2(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1);
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
Command modifyVertex(uint32_t slot, uint32_t what, uint32_t value);
Command branchZ(uint32_t target, uint32_t slot, uint32_t z);
// F3DZEX2's branch on w at the same opcode.
Command branchW(uint32_t target, uint32_t slot, uint32_t w);
Command loadUCode(uint32_t text, uint32_t data);
Command call(uint32_t address);
Command jump(uint32_t address);
Command end();
Command geometryMode(uint32_t andMask, uint32_t orBits);
Command setOtherModeL(uint32_t shift, uint32_t length, uint32_t data);
Command setOtherModeH(uint32_t shift, uint32_t length, uint32_t data);
// The raw fields, for lists no macro would write.
Command otherModeFields(uint32_t opcode, uint32_t shiftField, uint32_t lengthField, uint32_t data);
Command setOtherMode(uint32_t high, uint32_t low);
Command texture(uint16_t s, uint16_t t, uint32_t level, uint32_t tile, uint32_t on);
Command special1(uint32_t mode);
Command rdpHalf1(uint32_t value);
Command rdpHalf2(uint32_t value);
constexpr uint32_t HalfOpcode1 = 0xE1, HalfOpcode2 = 0xF1;
} // namespace f3dex2

// F3DVOTMIR and F3DQZ: up to four triangles of four-bit slots in one command.
namespace votmir {
struct Triangle {
    uint32_t a, b, c;
};
Command triX(std::initializer_list<Triangle> triangles);
} // namespace votmir

namespace qz {
// Records of 12 bytes: x, y, z, the colour's offset in the table vertexColor names, s, t.
Command vertices(uint32_t address, uint32_t count, uint32_t first);
Command vertexColor(uint32_t address);
} // namespace qz

// F3DWAVE: five bytes per vertex number, half words at 0xB3 and 0xB2.
namespace wave {
Command vertices(uint32_t address, uint32_t count, uint32_t first);
Command tri1(uint32_t a, uint32_t b, uint32_t c);
Command tri2(uint32_t a0, uint32_t b0, uint32_t c0, uint32_t a1, uint32_t b1, uint32_t c1);
Command quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
Command rdpHalf1(uint32_t value);
Command rdpHalf2(uint32_t value);
constexpr uint32_t HalfOpcode1 = 0xB3, HalfOpcode2 = 0xB2;
} // namespace wave

// The commands every F3D-family list has, in one family's words.
class Dialect {
public:
    virtual ~Dialect() = default;
    virtual const char* name() const = 0;
    virtual Command segment(uint32_t segment, uint32_t base) const = 0;
    virtual Command projection(uint32_t address) const = 0; // loads the projection
    virtual Command modelView(uint32_t address) const = 0;  // loads the modelview
    virtual Command viewport(uint32_t address) const = 0;
    virtual Command vertices(uint32_t address, uint32_t count, uint32_t first) const = 0;
    virtual Command tri1(uint32_t a, uint32_t b, uint32_t c) const = 0;
    // Triangles (a, b, c) then (a, c, d), with the family's densest command.
    virtual Command twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const = 0;
    virtual Command call(uint32_t address) const = 0;
    virtual Command end() const = 0;
    virtual Command texRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tile, int16_t s,
                            int16_t t, int16_t dsdx, int16_t dtdy) const = 0;
    // Writes vertex records (x, y, z, s, t, colour) at an RDRAM address in the family's layout.
    struct Vertex {
        int16_t x, y, z, s, t;
        uint32_t color;
    };
    virtual void storeVertices(uint32_t address, const std::vector<Vertex>& vertices) const;
};

const Dialect& f3dDialect();
const Dialect& f3dexDialect();
const Dialect& f3dex2Dialect();
const Dialect& votmirDialect();
const Dialect& qzDialect();
const Dialect& waveDialect();

} // namespace re64_test::dl

#pragma once

// The F3DQRN table walked as a game task walks it: the frame state of the F3D walk tests with an
// interpreter of its own, whose microcode database holds one injected F3DQRN row over synthetic
// segments in the image. The table is found by those bytes and set up by the renderer's own setups.
//
// The encoders give F3DQRN's own command words; the records (10-byte vertices, 16-byte triangle
// records, texture-offset tables) are written in the console's byte order.

#include "f3d_fixture.hpp"

#include "re64/gbi/gbi_f3dqrn.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

namespace dl::qrn {
// Slot from bits 19..16 (with multiply at bit 23) or bits 23..22; the tag bits ride in the same
// words, so the encoder takes the raw low 24 bits of w0.
Command matrix(uint32_t w0Low, uint32_t address);
// Bits 23..19 count, 16 append, 13..9 first slot.
Command vertices(uint32_t address, uint32_t count, uint32_t first, bool append = false);
Command tracer(uint32_t address);
Command sky(uint32_t address);
Command triangles(uint32_t address, uint32_t count, uint32_t textureOn = 1);
Command textureOffsets(uint32_t address);
Command dmaList(uint32_t address, uint32_t records);
Command billboard(bool on);
Command selectMatrix(uint32_t slot);
Command dmaOffsets(uint32_t w0Low, uint32_t w1);
// The RDP's load block (0xF3) and set tile (0xF5) as a microcode list carries them.
Command loadBlock(uint32_t tile, uint32_t texels, uint32_t dxt);
Command setTile(uint32_t tile, uint32_t fmt, uint32_t siz, uint32_t cms, uint32_t masks, uint32_t shifts, uint32_t cmt,
                uint32_t maskt, uint32_t shiftt);
Command setGeometryMode(uint32_t bits);
} // namespace dl::qrn

struct QRNVertex {
    int16_t x, y, z;
    uint32_t rgba;
};

struct QRNTriangle {
    uint8_t flags;
    uint8_t a, b, c;
    uint32_t stA, stB, stC; // s in the upper half, t in the lower
};

void storeQRNVertices(uint32_t address, const std::vector<QRNVertex>& vertices);
void storeQRNTriangles(uint32_t address, const std::vector<QRNTriangle>& triangles);
void storeHalves(uint32_t address, const std::vector<uint16_t>& halves);

// Where the F3DQRN microcode of the injected row lies.
constexpr uint32_t QRNText = 0x740000;
constexpr uint32_t QRNData = 0x740800;
RE64::GBIDatabase& qrnDatabase();

class QRNWalkTest : public F3DWalkTest {
protected:
    // Identifies the F3DQRN microcode (its reset hook runs) and loads a camera, a viewport (a
    // horizontal scale of viewportScaleX) and a colour image into which triangles draw.
    QRNWalkTest();
    ~QRNWalkTest() override;

    // The camera in slot 0 and an object multiplied by it in slot 1, from matrices in the data area.
    dl::Command cameraAndObject() const;
    // Writes the list into the image and walks it with [first, end) as the task's root.
    void run(const dl::ListAssembler& list);
    // Plants and walks the commands as a root at RootAddress.
    void run(std::initializer_list<dl::Command> commands);
    // Sets the top viewport's horizontal scale without a command.
    void setViewportScaleX(float scale);

    RE64::Interpreter qrn;
    RE64::GBI* table = nullptr;
};

// F3D's cull bits in the geometry mode, which F3DQRN keeps.
constexpr uint32_t CullFront = 0x1000;
constexpr uint32_t CullBack = 0x2000;
constexpr uint32_t CullBoth = 0x3000;

constexpr uint32_t QRNVertexArea = 0x420000;
constexpr uint32_t QRNTriangleArea = 0x430000;
constexpr uint32_t QRNBlockArea = 0x440000;
constexpr uint32_t QRNOffsetTable = 0x450000;
constexpr uint32_t QRNPayloadArea = 0x460000;
constexpr uint32_t QRNMatrixArea = 0x470000;

} // namespace re64_test

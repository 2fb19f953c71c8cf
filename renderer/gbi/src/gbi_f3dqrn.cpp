#include "re64/gbi/gbi_f3dqrn.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_rdp.hpp"

#include <stdexcept>

namespace RE64 {

using f3d::rspOf;

namespace {

// moveWord indices F3DQRN gives a meaning of its own.
constexpr uint32_t MoveWordBillboard = 2;
constexpr uint32_t MoveWordSelectMatrix = 10;

// The camera's identity when a matrix command carries no tag of its own.
constexpr uint32_t CameraTag = 0x80000001u;

void endTextureOffsets(RSP& rsp) {
    rsp.textureOffsetTable = 0;
    rsp.textureOffset = 0;
    rsp.textureOffsetIndex = 0;
}

} // namespace

void GBI_F3DQRN::setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->resetHook = &reset;
    gbi->loadHook = nullptr;
    auto& m = gbi->map;
    m[0x01] = &matrix;
    m[0x02] = &textureOffset;
    m[0x04] = &vertex;
    m[0x05] = &triangles;
    m[0x07] = &dmaDisplayList;
    m[0xBC] = &moveWord;
    m[0xBF] = &dmaOffsets;
    m[0xF3] = &loadBlock;
    m[0xFD] = &setTextureImage;
}

void GBI_F3DQRN::reset(DisplayListSink* sink) {
    GBI_F3D::reset(sink);
    rspOf(sink).resetQRN();
}

GBI_F3DQRN::MatrixWords GBI_F3DQRN::decodeMatrix(uint32_t w0, uint32_t w1) {
    MatrixWords words{};
    const uint32_t numbered = (w0 >> 16) & 0xF;
    if (numbered != 0) {
        words.slot = numbered;
        words.multiply = (w0 & (1u << 23)) != 0;
    } else {
        words.slot = (w0 >> 22) & 3;
        words.multiply = false;
    }
    if ((w0 & (1u << 22)) != 0) {
        // A tag the game's renderer hooks packed into the spare bits of both words.
        words.tag = (w0 & 0xFFFFu) | (w1 & (1u << 28)) | (((w0 >> 20) & 3u) << 16) | ((w1 & 7u) << 18);
        if ((w0 & 0x8F0000u) == 0x020000u) {
            words.tag |= 1u << 29;
        }
    } else if ((w0 & 0xCF0000u) != 0) {
        words.tag = 0;
    } else {
        words.tag = (w1 & 7u) == 1 ? CameraTag : 0;
    }
    return words;
}

void GBI_F3DQRN::matrix(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    const MatrixWords words = decodeMatrix(c.w0, c.w1);
    rspOf(sink).setMatrixQRN(c.w1, words.slot, words.multiply, words.tag);
}

void GBI_F3DQRN::textureOffset(DisplayListSink* sink, DisplayList** dl) {
    RSP& rsp = rspOf(sink);
    rsp.textureOffsetTable = rsp.fromSegmentedMasked((*dl)->w1);
    rsp.textureOffset = 0;
    rsp.textureOffsetIndex = 0;
}

void GBI_F3DQRN::setTextureImage(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    RSP& rsp = rspOf(sink);
    const f3d::ImageCommand image = f3d::imageCommand(c);
    uint32_t address = rsp.fromSegmented(image.address);
    if (rsp.textureOffsetTable != 0) {
        if (image.fmt != 0) {
            // Only RGBA images are animated: the first other image ends the table.
            endTextureOffsets(rsp);
        } else {
            const uint64_t entry = uint64_t(rsp.textureOffsetTable) + 2 * uint64_t(rsp.textureOffsetIndex);
            if ((rsp.textureOffsetTable & 1) != 0 || entry + 1 >= RDRAMLimit) {
                throw std::runtime_error("F3DQRN texture-offset table is outside RDRAM");
            }
            rsp.textureOffset = sink->checkedRDRAM().readHalf(entry);
            address += rsp.textureOffset;
        }
    }
    sink->rdp->setTextureImage(image.fmt, image.siz, image.width, address);
}

void GBI_F3DQRN::loadBlock(DisplayListSink* sink, DisplayList** dl) {
    RSP& rsp = rspOf(sink);
    if (rsp.textureOffsetTable != 0) {
        const uint32_t block = (((*dl)->p1(12, 12)) >> 2) * 8 + 8;
        if (rsp.textureOffset % block != 0) {
            // An offset the block cannot step by belongs to another texture: undo it and stop.
            RDP& rdp = *sink->rdp;
            rdp.texture.address = rdp.maskAddress(rdp.texture.address - rsp.textureOffset);
            endTextureOffsets(rsp);
        } else {
            ++rsp.textureOffsetIndex;
        }
    }
    GBI_RDP::loadBlock(sink, dl);
}

void GBI_F3DQRN::dmaOffsets(DisplayListSink* sink, DisplayList** dl) {
    rspOf(sink).setDMAOffsetsQRN((*dl)->w0, (*dl)->w1);
}

void GBI_F3DQRN::moveWord(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    switch (c.p0(0, 8)) {
    case MoveWordBillboard:
        rspOf(sink).billboard = uint8_t(c.w1 & 1);
        break;
    case MoveWordSelectMatrix:
        rspOf(sink).selectMatrixQRN(c.p1(6, 2));
        break;
    default:
        GBI_F3D::moveWord(sink, dl);
        break;
    }
}

} // namespace RE64

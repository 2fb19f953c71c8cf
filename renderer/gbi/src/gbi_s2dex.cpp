#include "re64/gbi/gbi_s2dex.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/rdp.hpp"

#include <cstring>

namespace RE64 {

using f3d::rspOf;

namespace {

// The moveWord index both microcodes skip.
constexpr uint32_t SkippedMoveWordIndex = 8;
constexpr uint32_t TxtrRecordBytes = 24;

// Console-order reads of a record copied as the image holds it (native words).
uint32_t wordAt(const uint8_t* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, sizeof(v));
    return v;
}
uint16_t halfAt(const uint8_t* record, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, record + (offset ^ 2), sizeof(v));
    return v;
}

// The four object loads share one body: copy the record (unless the count wraps to 0), then load.
void objectLoad(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    const uint32_t n = (c.p0(0, 8) + 1) & 0xFFu;
    RSP& rsp = rspOf(sink);
    const uint32_t address = rsp.fromSegmentedMasked(c.w1) & 0xFFFFF8u;
    const uint8_t* record = n != 0 ? GBI_S2DEX::readS2DStruct(sink, address, n) : rsp.objStaging.data();
    GBI_S2DEX::doLoadTxtr(sink, record);
}

void resetObjects(DisplayListSink* sink) {
    RSP& rsp = rspOf(sink);
    rsp.setObjRenderMode(0);
    rsp.objStaging.fill(0);
    rsp.objTextureStatus.fill(0);
}

} // namespace

void GBI_S2DEX::setup(GBI* gbi) {
    setF3DConstants(*gbi);
    gbi->resetHook = &reset;
    gbi->loadHook = nullptr;
    auto& m = gbi->map;
    m[0x00] = &GBI_EXTENDED::noOpHook;
    m[0x01] = &bg1Cyc;
    m[0x02] = &bgCopy;
    m[0x06] = &GBI_F3D::runDl;
    m[0xAF] = &GBI_F3DEX::loadUCode;
    m[0xB1] = &objRenderMode;
    m[0xB3] = &GBI_F3D::rdpHalf2;
    m[0xB4] = &GBI_F3D::rdpHalf1;
    m[0xB8] = &GBI_F3D::endDl;
    m[0xB9] = &GBI_F3D::setOtherModeL;
    m[0xBA] = &GBI_F3D::setOtherModeH;
    m[0xBC] = &moveWord;
    m[0xC1] = &objLoadTxtr;
    m[0xC2] = &objLoadTxSprite;
    m[0xC3] = &objLoadTxRect;
    m[0xC4] = &objLoadTxRectR;
    m[0xE4] = &rdpHalf0;
    m[0xFD] = &GBI_F3D::setTextureImage;
    m[0xFE] = &GBI_F3D::setDepthImage;
    m[0xFF] = &GBI_F3D::setColorImage;
}

// The render mode goes through its setter, so draws after it see the change.
void GBI_S2DEX::reset(DisplayListSink* sink) { rspOf(sink).setObjRenderMode(0); }

void GBI_S2DEX::objRenderMode(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).setObjRenderMode((*dl)->w1); }

void GBI_S2DEX::moveWord(DisplayListSink* sink, DisplayList** dl) {
    if ((*dl)->p0(0, 8) != SkippedMoveWordIndex) {
        GBI_F3D::moveWord(sink, dl);
    }
}

void GBI_S2DEX::rdpHalf0(DisplayListSink* sink, DisplayList** dl) {
    // The walk guarantees the three records (see the record counts in the header).
    if ((*dl)[1].opcode() == HalfOpcode1) {
        GBI_RDP::texrect(sink, dl);
    }
}

void GBI_S2DEX::objLoadTxtr(DisplayListSink* sink, DisplayList** dl) { objectLoad(sink, dl); }
void GBI_S2DEX::objLoadTxSprite(DisplayListSink* sink, DisplayList** dl) { objectLoad(sink, dl); }
void GBI_S2DEX::objLoadTxRect(DisplayListSink* sink, DisplayList** dl) { objectLoad(sink, dl); }
void GBI_S2DEX::objLoadTxRectR(DisplayListSink* sink, DisplayList** dl) { objectLoad(sink, dl); }

const uint8_t* GBI_S2DEX::readS2DStruct(DisplayListSink* sink, uint32_t address, uint32_t n) {
    RSP& rsp = rspOf(sink);
    const uint32_t bytes = n < StagingBytes ? n : StagingBytes;
    // The image's word layout is kept: records start on 8-byte boundaries.
    const uint8_t* source = sink->checkedRDRAM().checked(address, bytes);
    std::memcpy(rsp.objStaging.data(), source, bytes);
    return rsp.objStaging.data();
}

uint32_t GBI_S2DEX::extractBits(uint32_t value, uint8_t shift, uint8_t width) {
    const uint32_t shifted = shift >= 32 ? 0u : value >> shift;
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    return shifted & mask;
}

GBI_S2DEX::uObjTxtr GBI_S2DEX::decodeTxtr(const uint8_t* record) {
    uObjTxtr t;
    t.type = wordAt(record, 0);
    t.image = wordAt(record, 4);
    t.tmem = halfAt(record, 8);
    t.tsize = halfAt(record, 10);
    t.tline = halfAt(record, 12);
    t.sid = halfAt(record, 14);
    t.flag = wordAt(record, 16);
    t.mask = wordAt(record, 20);
    static_assert(TxtrRecordBytes <= StagingBytes);
    return t;
}

void GBI_S2DEX::doLoadTxtr(DisplayListSink* sink, const uint8_t* record) {
    const uObjTxtr t = decodeTxtr(record);
    RSP& rsp = rspOf(sink);
    // Only four status words exist; any other index names nothing to load into.
    const uint32_t index = (t.sid & 0xFFu) >> 2;
    if (index >= rsp.objTextureStatus.size()) {
        return;
    }
    uint32_t& status = rsp.objTextureStatus[index];
    if ((t.mask & status) == t.flag) {
        return;
    }
    status = (t.flag & t.mask) | (status & ~t.mask);

    RDP& rdp = *sink->rdp;
    const uint32_t width = uint32_t(t.tsize) + 1;
    rdp.setTextureImage(0, 2, uint16_t(width), rsp.fromSegmented(t.image));
    const int32_t signedHigh = int8_t(uint8_t(t.type >> 16));
    const uint32_t tileWord = ((t.type << 8) & 0xFF0000u) | t.tmem | (uint32_t(signedHigh & int32_t(width)) << 7);
    rdp.setTile(7, uint8_t(extractBits(tileWord, 21, 11)), uint8_t(extractBits(tileWord, 19, 2)),
                uint16_t(extractBits(tileWord, 9, 9)), uint16_t(extractBits(tileWord, 0, 9)), 0, 0, 0, 0, 0, 0, 0);

    const uint16_t h = uint16_t(((uint32_t(t.tsize) << 2) | (t.tline >> 12)) & 0xFFFu);
    const uint16_t l = uint16_t(t.tline & 0xFFFu);
    switch (t.type & 0x3Fu) {
    case LoadTLUT:
        rdp.loadTLUT(7, 0, 0, h, 0);
        break;
    case LoadBlock:
        rdp.loadBlock(7, 0, 0, h, l);
        break;
    case LoadTile:
        rdp.loadTile(7, 0, 0, h, l);
        break;
    default:
        break;
    }
}

void GBI_S2DEX2::setup(GBI* gbi) {
    setF3DEX2Constants(*gbi);
    gbi->resetHook = &reset;
    gbi->loadHook = &resetFromLoad;
    auto& m = gbi->map;
    m[0x05] = &GBI_S2DEX::objLoadTxtr;
    m[0x06] = &GBI_S2DEX::objLoadTxSprite;
    m[0x07] = &GBI_S2DEX::objLoadTxRect;
    m[0x08] = &GBI_S2DEX::objLoadTxRectR;
    m[0x09] = &GBI_S2DEX::bg1Cyc;
    m[0x0A] = &GBI_S2DEX::bgCopy;
    m[0x0B] = &GBI_S2DEX::objRenderMode;
    m[0xDB] = &moveWord;
    m[0xDD] = &GBI_F3DEX::loadUCode;
    m[0xDE] = &GBI_F3D::runDl;
    m[0xDF] = &GBI_F3D::endDl;
    m[0xE0] = &GBI_EXTENDED::noOpHook;
    m[0xE1] = &GBI_F3D::rdpHalf1;
    m[0xE2] = &GBI_F3DEX2::setOtherModeL;
    m[0xE3] = &GBI_F3DEX2::setOtherModeH;
    m[0xE4] = &rdpHalf0;
    m[0xEF] = &GBI_F3DEX2::setOtherMode;
    m[0xF1] = &GBI_F3D::rdpHalf2;
    m[0xFD] = &GBI_F3D::setTextureImage;
    m[0xFE] = &GBI_F3D::setDepthImage;
    m[0xFF] = &GBI_F3D::setColorImage;
}

void GBI_S2DEX2::reset(DisplayListSink* sink) { resetObjects(sink); }
void GBI_S2DEX2::resetFromLoad(DisplayListSink* sink) { resetObjects(sink); }

void GBI_S2DEX2::moveWord(DisplayListSink* sink, DisplayList** dl) {
    if ((*dl)->p0(16, 8) != 8) {
        GBI_F3DEX2::moveWord(sink, dl);
    }
}

void GBI_S2DEX2::rdpHalf0(DisplayListSink* sink, DisplayList** dl) {
    if ((*dl)[1].opcode() == HalfOpcode1) {
        GBI_RDP::texrect(sink, dl);
    }
}

} // namespace RE64

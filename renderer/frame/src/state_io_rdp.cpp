// The RDP section: TMEM, the texture image, tiles, images, alignments, extended flags, the TMEM load
// records, the stacks, the colour key and conversion, and a partial command.

#include "re64/frame/state_io.hpp"
#include "re64/frame/state_io_records.hpp"

#include <cmath>

namespace RE64::StateIO {

namespace {

constexpr uint32_t RDPAddressLimit = 0xFFFFFF;

bool finite(float value) { return std::isfinite(value); }

template <typename IO>
void vector3Codec(IO& io, float3& record) {
    io.field(record.x);
    io.field(record.y);
    io.field(record.z);
    check(finite(record.x) && finite(record.y) && finite(record.z), "Non-finite saved renderer vector");
}

template <typename IO>
void vector4Codec(IO& io, float4& record) {
    io.field(record.x);
    io.field(record.y);
    io.field(record.z);
    io.field(record.w);
    check(finite(record.x) && finite(record.y) && finite(record.z) && finite(record.w),
          "Non-finite saved renderer color");
}

// Two floats of a four-float entry (the LOD and depth stacks keep x and y only).
template <typename IO>
void pairCodec(IO& io, float4& record) {
    io.field(record.x);
    io.field(record.y);
    check(finite(record.x) && finite(record.y), "Non-finite saved renderer vector");
}

template <typename IO>
void tileCodec(IO& io, LoadTile& record) {
    io.field(record.fmt);
    io.field(record.siz);
    io.field(record.line);
    io.field(record.tmem);
    io.field(record.palette);
    io.field(record.cms);
    io.field(record.cmt);
    io.field(record.masks);
    io.field(record.maskt);
    io.field(record.shifts);
    io.field(record.shiftt);
    io.field(record.uls);
    io.field(record.ult);
    io.field(record.lrs);
    io.field(record.lrt);
    check(record.fmt <= 4 && record.siz <= 3 && record.line <= 511 && record.tmem <= 511 && record.palette <= 15 &&
              record.cms <= 3 && record.cmt <= 3 && record.masks <= 15 && record.maskt <= 15 && record.shifts <= 15 &&
              record.shiftt <= 15,
          "Invalid saved RDP tile");
}

template <typename IO>
void textureCodec(IO& io, LoadTexture& record) {
    io.field(record.address);
    io.field(record.fmt);
    io.field(record.siz);
    io.field(record.width);
    check(record.address <= RDPAddressLimit && record.fmt <= 4 && record.siz <= 3, "Invalid saved RDP texture image");
}

template <typename IO>
void alignmentCodec(IO& io, ExtendedAlignment& record) {
    io.field(record.leftOrigin);
    io.field(record.rightOrigin);
    io.field(record.leftOffset);
    io.field(record.topOffset);
    io.field(record.rightOffset);
    io.field(record.bottomOffset);
    io.field(record.leftBound);
    io.field(record.topBound);
    io.field(record.rightBound);
    io.field(record.bottomBound);
}

template <typename IO>
void loadOperationCodec(IO& io, LoadOperation& record) {
    io.enumeration(record.type);
    const int32_t type = static_cast<int32_t>(record.type);
    check(type >= 0 && type <= 2, "Invalid saved RDP load operation");
    tileCodec(io, record.tile);
    textureCodec(io, record.texture);
    io.field(record.tileIndex);
    io.field(record.uls);
    io.field(record.ult);
    io.field(record.lrs);
    io.field(record.lrt);
    if (record.tileIndex > 7) {
        check(false, record.type == LoadOperation::Type::Tile    ? "Invalid saved RDP load tile index"
                     : record.type == LoadOperation::Type::Block ? "Invalid saved RDP load block index"
                                                                 : "Invalid saved RDP palette index");
    }
}

// A stack's depth, 1..16; only that many entries follow.
template <typename IO>
int32_t stackDepth(IO& io, int32_t& depth) {
    io.field(depth);
    check(depth >= 1 && depth <= RDPRecord::StackCapacity, "Invalid saved RDP stack size");
    return depth;
}

template <typename IO>
void rdpCodec(IO& io, RDPRecord& record) {
    for (uint32_t word = 0; word < RDPRecord::TMEMBytes / 8; ++word) {
        uint64_t value = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            value |= uint64_t{record.tmem[word * 8 + i]} << (8 * i);
        }
        io.field(value);
        for (uint32_t i = 0; i < 8; ++i) {
            record.tmem[word * 8 + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    textureCodec(io, record.texture);
    for (LoadTile& tile : record.tiles) {
        tileCodec(io, tile);
    }
    for (uint64_t& hash : record.tileReplacementHashes) {
        io.field(hash);
    }
    io.field(record.colorImage.address);
    io.field(record.colorImage.fmt);
    io.field(record.colorImage.siz);
    io.field(record.colorImage.width);
    io.field(record.colorImageChanged);
    io.field(record.depthImageAddress);
    io.field(record.depthImageChanged);
    check(record.colorImage.address <= RDPAddressLimit && record.depthImageAddress <= RDPAddressLimit &&
              record.colorImage.fmt <= 4 && record.colorImage.siz <= 3,
          "Invalid saved RDP framebuffer image");
    alignmentCodec(io, record.rectAlign);
    alignmentCodec(io, record.scissorAlign);
    io.field(record.rectAspect);
    RDPRecord::ExtendedFlags& flags = record.extendedFlags;
    io.field(flags.upscale2D);
    io.field(flags.trueBilerp);
    io.field(flags.scaleLOD);
    io.field(flags.drawScale);
    io.field(flags.drawScaleOrigin);
    io.field(flags.drawScaleMode);
    check(flags.upscale2D <= 1 && flags.scaleLOD <= 1 && flags.trueBilerp <= 3 && flags.drawScaleMode <= 3 &&
              flags.drawScale <= 511 && flags.drawScaleOrigin <= 4095,
          "Invalid saved RDP extended flags");
    for (LoadOperation& operation : record.tmemLoadOperations) {
        loadOperationCodec(io, operation);
    }
    io.field(record.otherModeL);
    io.field(record.otherModeH);
    for (int32_t i = 0, n = stackDepth(io, record.combineStackSize); i < n; ++i) {
        io.field(record.combineL[i]);
        io.field(record.combineH[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.envColorStackSize); i < n; ++i) {
        vector4Codec(io, record.envColorStack[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.primColorStackSize); i < n; ++i) {
        vector4Codec(io, record.primColorStack[i]);
        pairCodec(io, record.primLODStack[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.primDepthStackSize); i < n; ++i) {
        pairCodec(io, record.primDepthStack[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.blendColorStackSize); i < n; ++i) {
        vector4Codec(io, record.blendColorStack[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.fogColorStackSize); i < n; ++i) {
        vector4Codec(io, record.fogColorStack[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.fillColorStackSize); i < n; ++i) {
        io.field(record.fillColorStack[i]);
    }
    for (int32_t i = 0, n = stackDepth(io, record.scissorStackSize); i < n; ++i) {
        FixedRect& rect = record.scissorStack[i];
        io.field(rect.ulx);
        io.field(rect.uly);
        io.field(rect.lrx);
        io.field(rect.lry);
        io.field(record.scissorModeStack[i]);
        check(record.scissorModeStack[i] <= 3, "Invalid saved RDP scissor mode");
        io.field(record.scissorLeftOrigins[i]);
        io.field(record.scissorRightOrigins[i]);
    }
    for (int32_t& k : record.convertK) {
        io.field(k);
    }
    vector3Codec(io, record.keyCenter);
    vector3Codec(io, record.keyScale);
    io.field(record.pendingCommandSize);
    io.field(record.pendingCommandMissing);
    check(record.pendingCommandSize <= RDPRecord::PendingCommandCapacity &&
              record.pendingCommandMissing <= RDPRecord::PendingCommandCapacity - record.pendingCommandSize,
          "Invalid saved partial RDP command");
    for (uint32_t i = 0; i < record.pendingCommandSize; ++i) {
        io.field(record.pendingCommandBytes[i]);
    }
    io.field(record.rectBatch);
    io.field(record.drawSuppressed);
    io.field(record.modernLightingScene);
    io.field(record.crashed);
    io.enumeration(record.crashReason);
    check(!record.crashed && record.crashReason == RDPRecord::CrashReason::None, "Cannot restore crashed RDP state");
}

} // namespace

uint32_t packExtendedFlags(const RDPRecord::ExtendedFlags& flags, uint32_t high) {
    return (high & 0xF8000000u) | flags.upscale2D | (flags.trueBilerp << 1) | (flags.scaleLOD << 3) |
           (flags.drawScale << 4) | (flags.drawScaleOrigin << 13) | (flags.drawScaleMode << 25);
}

RDPRecord::ExtendedFlags unpackExtendedFlags(uint32_t word) {
    return RDPRecord::ExtendedFlags{word & 1u,           (word >> 1) & 3u,      (word >> 3) & 1u,
                                    (word >> 4) & 0x1FFu, (word >> 13) & 0xFFFu, (word >> 25) & 3u};
}

void tile(Writer& io, LoadTile& record) { tileCodec(io, record); }
void tile(Reader& io, LoadTile& record) { tileCodec(io, record); }
void vector3(Writer& io, float3& record) { vector3Codec(io, record); }
void vector3(Reader& io, float3& record) { vector3Codec(io, record); }
void vector4(Writer& io, float4& record) { vector4Codec(io, record); }
void vector4(Reader& io, float4& record) { vector4Codec(io, record); }
void rdp(Writer& io, RDPRecord& record) { rdpCodec(io, record); }
void rdp(Reader& io, RDPRecord& record) { rdpCodec(io, record); }

} // namespace RE64::StateIO

// The three TMEM load commands as the display list meets them, and the two checks the sprite
// microcode makes before it draws a background as one texture rectangle.

#include "rdp_load_span.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/common/user_configuration.hpp"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace RE64 {

namespace {

using LoadSpan::Span;

LoadTile& setSizeFields(RDP& rdp, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile& t = rdp.tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    return t;
}

// A load that writes nothing or reads past the end of RDRAM is not recorded, so the full sync never
// replays a read outside the image.
bool readsInsideRDRAM(const DisplayListSink& state, const Span& span) {
    return !span.isEmpty() && span.start >= 0 &&
           state.checkedRDRAM().contains(uint64_t(span.start), uint64_t(span.end - span.start));
}

bool developerMode(const DisplayListSink& state) {
    const UserConfiguration* user = state.userConfig();
    return user != nullptr && user->developerMode;
}

uint32_t nextLoadIndex(DisplayListSink& state) {
    return uint32_t(state.drawData().loadOperations.size());
}

template <typename... Args> void warn(DisplayListSink& state, const char* format, Args... args) {
    CommandWarning warning = CommandWarning::format(format, nextLoadIndex(state), args...);
    warning.kind = CommandWarning::LoadOperation;
    warning.indices[0] = nextLoadIndex(state);
    state.addCommandWarning(std::move(warning));
}

// Tile and block loads read texels of the texture image's size into a tile of its own size.
void warnSizeMismatch(DisplayListSink& state, const char* command, uint8_t tile, const LoadTile& t, const LoadTexture& texture) {
    if (developerMode(state) && t.siz != texture.siz) {
        warn(state,
             "Load Operation #%u: RDP::%s called with texture image siz %u and tile descriptor #%u with siz %u. Pixel "
             "size mismatch might not work correctly.",
             command, unsigned(texture.siz), unsigned(tile & 7), unsigned(t.siz));
    }
}

void record(RDP& rdp, LoadOperation::Type type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs,
            uint16_t lrt) {
    LoadOperation operation;
    operation.type = type;
    operation.tile = rdp.tiles[tile & 7];
    operation.texture = rdp.texture;
    operation.tileIndex = tile & 7;
    operation.uls = uls;
    operation.ult = ult;
    operation.lrs = lrs;
    operation.lrt = lrt;
    rdp.state->drawData().loadOperations.push_back(operation);
}

// What an accepted load does after its warnings: its checks, its record, the changed texture.
void accept(RDP& rdp, LoadOperation::Type type, void (RDP::*operation)(const LoadTile&, const LoadTexture&, bool),
            uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    (rdp.*operation)(rdp.tiles[tile & 7], rdp.texture, true);
    record(rdp, type, tile, uls, ult, lrs, lrt);
    rdp.state->updateDrawStatusAttribute(DrawAttribute::Texture);
}

// The bytes a tile load from the texture image would read, for the sprite checks. Reversed in
// either direction gives an empty span.
Span tileCheckSpan(const LoadTile& tile, const LoadTexture& texture, uint16_t uls, uint16_t ult, uint16_t lrs,
                   uint16_t lrt) {
    LoadTile sized = tile;
    sized.uls = uls;
    sized.ult = ult;
    sized.lrs = lrs;
    sized.lrt = lrt;
    if (lrs < uls || lrt < ult) {
        return Span{};
    }
    return LoadSpan::tile(sized, texture);
}

} // namespace

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const LoadTile& t = setSizeFields(*this, tile, uls, ult, lrs, lrt);
    if (lrs < uls || !readsInsideRDRAM(*state, LoadSpan::tile(t, texture))) {
        return;
    }
    warnSizeMismatch(*state, "loadTile", tile, t, texture);
    accept(*this, LoadOperation::Type::Tile, &RDP::loadTileOperation, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    const LoadTile& t = setSizeFields(*this, tile, uls, ult, lrs, dxt);
    if (lrs > 0x7FF || lrs < uls || !readsInsideRDRAM(*state, LoadSpan::block(t, texture))) {
        return;
    }
    warnSizeMismatch(*state, "loadBlock", tile, t, texture);
    accept(*this, LoadOperation::Type::Block, &RDP::loadBlockOperation, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const LoadTile& t = setSizeFields(*this, tile, uls, ult, lrs, lrt);
    if (!readsInsideRDRAM(*state, LoadSpan::tlut(t, texture))) {
        return;
    }
    if (developerMode(*state)) {
        if (texture.siz != 2) {
            warn(*state,
                 "Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs that "
                 "don't use 16-bit formats might not work correctly.",
                 unsigned(texture.siz));
        }
        if (t.siz != 0) {
            warn(*state,
                 "Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. Loading "
                 "TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                 unsigned(tile & 7), unsigned(t.siz));
        }
    }
    accept(*this, LoadOperation::Type::TLUT, &RDP::loadTLUTOperation, tile, uls, ult, lrs, lrt);
}

bool RDP::loadTileCopyCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const EmulatorConfiguration* emulator = state->emulatorConfig();
    const bool copyWithGPU = emulator == nullptr || emulator->copyWithGPU;
    const LoadTile& t = tiles[tile & 7];
    const Span span = tileCheckSpan(t, texture, uls, ult, lrs, lrt);
    if (!copyWithGPU || !readsInsideRDRAM(*state, span)) {
        return false;
    }
    const uint32_t start = uint32_t(span.start);
    const uint32_t end = uint32_t(span.end);
    checkImageOverlap(start, end);
    return state->readsFramebufferTile(start, end, LoadSpan::texelsPerLine(t, span.is32), uint32_t(span.rows),
                                       span.is32);
}

bool RDP::loadTileReplacementCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                                   uint8_t fmt, uint16_t a, uint16_t b, uint64_t& hash) {
    const Span span = tileCheckSpan(tiles[tile & 7], texture, uls, ult, lrs, lrt);
    if (!readsInsideRDRAM(*state, span)) {
        return false;
    }
    // The bytes as they lie in host memory, then the parameters in a fixed little-endian layout.
    const uint64_t length = uint64_t(span.end - span.start);
    const uint8_t* bytes = state->checkedRDRAM().checked(uint64_t(span.start), length);
    const uint8_t parameters[6] = {siz, fmt, uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
    XXH3_state_t hasher;
    XXH3_INITSTATE(&hasher);
    XXH3_64bits_reset(&hasher);
    XXH3_64bits_update(&hasher, bytes, size_t(length));
    XXH3_64bits_update(&hasher, parameters, sizeof(parameters));
    hash = XXH3_64bits_digest(&hasher);
    return replacementLookup != nullptr && replacementLookup->hasReplacement(hash);
}

} // namespace RE64

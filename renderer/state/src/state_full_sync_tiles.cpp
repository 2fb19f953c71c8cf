// The full sync's tile preparation: TMEM is brought back to what each draw call saw by replaying
// the recorded loads in order, then every tile the call samples is uploaded from it or, for a
// framebuffer read in another format, reinterpreted on the GPU.

#include "re64/state/state.hpp"

#include "re64/frame/draw_state_tiles.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/frame/texture_uploads.hpp"
#include "re64/frame/workload.hpp"

#include <bit>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint32_t TMEMSize = 4096;
constexpr uint32_t PaletteStart = 0x800;
constexpr uint32_t PaletteBytes = 128;      // one 4-bit palette's share of the upper half
constexpr uint32_t Palette4BitSize = 256;   // what a 4-bit tile's palette upload takes
constexpr uint32_t PaletteFullSize = 2048;  // the whole upper half
constexpr uint32_t PaletteEntryBytes = 8;   // each entry fills a 64-bit word
constexpr uint16_t UnitScale = 1024;        // rectangle scale of 1.0

TextureUploads& requireTextureManager(TextureUploads* manager) {
    if (manager == nullptr) {
        throw std::logic_error("The full sync needs the texture manager to prepare tiles");
    }
    return *manager;
}

} // namespace

void State::fullSyncFramebufferPairTiles(Workload& workload, FramebufferPair& pair, uint32_t& loadOperationCursor,
                                         uint32_t& tileCursor) {
    DrawData& data = workload.drawData;
    for (uint32_t j = 0; j < pair.projectionCount; ++j) {
        Projection& projection = pair.projections[j];
        for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
            const DrawCall& call = projection.gameCalls[c].callDesc;
            // TMEM as it was when the call was made.
            const uint64_t loadsEnd = uint64_t(call.loadOperations.first) + call.loadOperations.count;
            for (; loadOperationCursor < loadsEnd && loadOperationCursor < data.loadOperations.size();
                 ++loadOperationCursor) {
                rdp->replayLoadOperation(data.loadOperations[loadOperationCursor]);
            }
            // A call that samples no tile keeps the tile index of whatever call last loaded tiles,
            // perhaps one of an earlier workload: it must not move the cursor over tiles whose loads
            // have not been replayed yet.
            if (call.tileCount == 0) {
                continue;
            }
            const uint64_t tilesEnd = uint64_t(call.tileIndex) + call.tileCount;
            for (; tileCursor < tilesEnd && tileCursor < data.callTiles.size(); ++tileCursor) {
                prepareTile(workload, pair, call, data.callTiles[tileCursor]);
            }
        }
    }
}

void State::prepareTile(Workload& workload, FramebufferPair& pair, const DrawCall& call, DrawCallTile& tile) {
    if (!tile.valid) {
        return;
    }
    if (tile.fromFramebuffer) {
        if (tile.reinterpret) {
            reinterpretTile(pair, call, tile, workload.submissionCounter);
        }
        return;
    }
    TextureUploads& manager = requireTextureManager(textureManager);
    const uint64_t submission = workload.submissionCounter;
    if (tile.textureHash != 0) {
        manager.uploadEmpty(*this, external.textureCache, submission, tile.width, tile.height, tile.textureHash);
    } else if (tile.exceedsTMEM) {
        // The shaders sample raw TMEM for a tile that does not fit it.
        tile.textureHash = manager.uploadTMEM(*this, tile.tile, external.textureCache, submission, 0, TMEMSize,
                                              tile.width, tile.height, tile.tlutMode);
    } else {
        tile.textureHash = manager.uploadTexture(*this, tile.tile, external.textureCache, submission, tile.width,
                                                 tile.height, tile.tlutMode);
    }
}

void State::reinterpretTile(FramebufferPair& pair, const DrawCall& call, DrawCallTile& tile, uint64_t submission) {
    const uint8_t tileSiz = tile.tile.siz;
    const uint8_t fbSiz = tile.framebufferSiz;
    ReinterpretTileKey key;
    key.hash = tile.textureHash;
    key.formats = ReinterpretTileKey::packFormats(tile.tile.fmt, tileSiz, tile.framebufferFmt, fbSiz);
    // The two-bit field, as a saved state stores the key.
    key.tlutMode = DrawStateTiles::tlutModeField(tile.tlutMode);

    // A rectangle drawn at a whole power-of-two scale over a tile of narrower texels than the
    // framebuffer's: texel columns repeat q times, so the shift and mask pick the column a pixel
    // started from.
    const uint16_t scale = uint16_t(call.rectScale[0]);
    const uint32_t q = scale / UnitScale;
    const uint32_t uls = tile.tile.uls;
    if (tileSiz < fbSiz && scale % UnitScale == 0 && q > 1 && std::has_single_bit(q) && (uls & 3) == 0) {
        key.texelMask[0] = uint32_t(-int32_t(q));
        key.texelShift[0] = (uls / 4) % q;
        const EnhancementConfiguration* enhancements = external.enhancementConfig;
        if (enhancements != nullptr && enhancements->reinterpretFixULS &&
            uls / 4 <= (uint32_t(1) << (fbSiz - tileSiz))) {
            key.ulScale[0] = false;
        }
    }

    if (tile.tlutMode != 0) {
        // The palette decides what the reinterpreted texels are, so it is part of the key.
        const bool fourBit = tileSiz == 0;
        const uint32_t start = fourBit ? PaletteStart + uint32_t(tile.tile.palette) * PaletteBytes : PaletteStart;
        const uint32_t size = fourBit ? Palette4BitSize : PaletteFullSize;
        key.tlutHash = requireTextureManager(textureManager)
                           .uploadTMEM(*this, LoadTile{}, external.textureCache, submission, start, size,
                                       size / PaletteEntryBytes, 1, tile.tlutMode);
    }

    const auto found = reinterpretTileMap.find(key);
    if (found != reinterpretTileMap.end()) {
        tile.textureHash = found->second;
        return;
    }
    const uint64_t copyId = framebufferManager.findTileCopyId(tile.width, tile.height);
    // The copy holds framebuffer pixels; the new texture holds them read as the tile's texels.
    pair.startOperations.push_back(FramebufferManager::makeTileReintepretation(
        key.hash, fbSiz, tile.framebufferFmt, copyId, tileSiz, tile.tile.fmt, key.ulScale[0], key.ulScale[1],
        key.texelShift, key.texelMask, key.tlutHash, DrawStateTiles::paletteFormat(key.tlutMode), tile.tile.palette));
    reinterpretTileMap.emplace(key, copyId);
    tile.textureHash = copyId;
}

} // namespace RE64

#include "re64/frame/framebuffer_manager.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

uint64_t roundUp32(uint32_t value) { return (uint64_t(value) + 31) & ~uint64_t(31); }

} // namespace

bool FramebufferManager::makeFramebufferTile(const Framebuffer* fb, uint32_t start, uint32_t end, uint32_t lineWidth,
                                             uint32_t rowCount, FramebufferTile& out, bool is32) const {
    (void)is32;
    const uint32_t rowBytes = fb->imageRowBytes(fb->width);
    const uint32_t pixelBytes = (1u << fb->siz) >> 1;
    // 4-bit framebuffers never become tiles.
    if (pixelBytes == 0 || rowBytes == 0) {
        return false;
    }

    // A load that starts before the image begins at the same column of its first row.
    uint64_t first = start;
    if (first < fb->addressStart) {
        const uint64_t rowsBefore = (fb->addressStart - first + rowBytes - 1) / rowBytes;
        first += rowsBefore * rowBytes;
    }
    if (first >= fb->addressEnd) {
        return false;
    }
    const uint64_t limit = std::min(fb->addressEnd, end);
    if (first >= limit) {
        return false;
    }

    const uint64_t offset = first - fb->addressStart;
    if (offset % pixelBytes != 0) {
        return false;
    }
    const uint64_t column = offset % rowBytes;
    const uint64_t top = offset / rowBytes;
    const uint64_t left = column / pixelBytes;
    uint64_t right = lineWidth != 0 ? left + lineWidth : left + (rowBytes - column) / pixelBytes;
    uint64_t bottom;
    if (rowCount != 0) {
        bottom = top + rowCount;
    } else if (end - first < rowBytes) {
        bottom = top + 1;
    } else {
        // A block load spanning several rows only maps onto whole rows.
        const uint64_t rows = (end - first) / rowBytes;
        if (rows > 1 && column != 0) {
            return false;
        }
        bottom = top + rows;
    }

    right = std::min<uint64_t>(right, fb->width);
    const uint64_t rowsInLimit = (limit - fb->addressStart + rowBytes - 1) / rowBytes;
    bottom = std::min({bottom, uint64_t(fb->height), rowsInLimit});
    if (top >= bottom || left >= right) {
        return false;
    }

    out.address = fb->addressStart;
    out.siz = fb->siz;
    out.fmt = fb->lastWriteFmt;
    out.left = static_cast<uint32_t>(left);
    out.top = static_cast<uint32_t>(top);
    out.right = static_cast<uint32_t>(right);
    out.bottom = static_cast<uint32_t>(bottom);
    out.lineWidth = lineWidth != 0 ? lineWidth : static_cast<uint32_t>(right - left);
    out.ditherPattern = fb->bestDitherPattern();
    return true;
}

FramebufferOperation FramebufferManager::makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile) {
    FramebufferOperation op;
    op.type = FramebufferOperation::Type::CreateTileCopy;
    op.createTileCopy.address = tile.address;
    op.createTileCopy.id = id;
    op.createTileCopy.tile = tile;
    return op;
}

FramebufferOperation FramebufferManager::makeTileReintepretation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt,
                                                                 uint64_t dstId, uint8_t dstSiz, uint8_t dstFmt,
                                                                 bool ulScaleS, bool ulScaleT,
                                                                 std::array<uint32_t, 2> texelShift,
                                                                 std::array<uint32_t, 2> texelMask, uint64_t tlutHash,
                                                                 uint32_t tlutFormat, uint8_t palette) {
    FramebufferOperation op;
    op.type = FramebufferOperation::Type::ReinterpretTile;
    auto& r = op.reinterpretTile;
    r.srcId = srcId;
    r.srcSiz = srcSiz;
    r.srcFmt = srcFmt;
    r.dstId = dstId;
    r.dstSiz = dstSiz;
    r.dstFmt = dstFmt;
    r.ulScaleS = ulScaleS;
    r.ulScaleT = ulScaleT;
    r.texelShift = texelShift;
    r.texelMask = texelMask;
    r.tlutHash = tlutHash;
    r.tlutFormat = tlutFormat;
    r.palette = palette;
    return op;
}

uint64_t FramebufferManager::findTileCopyId(uint32_t width, uint32_t height) {
    // A copy is handed out at most once per generation; one whose texture already has the rounded
    // size is reused before a new one is made.
    const uint64_t textureWidth = roundUp32(width);
    const uint64_t textureHeight = roundUp32(height);
    for (auto& [id, copy] : tileCopies) {
        if (copy.usedTimestamp != usedTimestamp && copy.textureWidth == textureWidth &&
            copy.textureHeight == textureHeight) {
            copy.width = width;
            copy.height = height;
            copy.usedTimestamp = usedTimestamp;
            return id;
        }
    }
    const uint64_t id = tileCopies.empty() ? 1 : tileCopies.rbegin()->first + 1;
    TileCopy& copy = tileCopies[id];
    copy.id = id;
    copy.width = width;
    copy.height = height;
    copy.usedTimestamp = usedTimestamp;
    return id;
}

void FramebufferManager::clearUsedTileCopies() {
    changePool.reset();
    ++usedTimestamp;
}

void FramebufferManager::destroyAllTileCopies() { tileCopies.clear(); }

void FramebufferManager::resetOperations(uint32_t slot) {
    if (slot >= OperationSlots) {
        throw std::invalid_argument("Framebuffer operation slot out of range: " + std::to_string(slot));
    }
    operationSlot = slot;
    reinterpretPoolUsed[slot] = 0;
}

} // namespace RE64

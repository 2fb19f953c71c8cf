#include "re64/hle/rdp.hpp"

#include "re64/common/emulation_switches.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>

namespace RE64 {

using FlushReason = FramebufferPair::FlushReason;

void RDP::checkFramebufferPair() {
    if (!colorImageChanged && !depthImageChanged) {
        return;
    }
    state->flush();
    state->submitFramebufferPair(colorImageChanged ? FlushReason::ColorImageChanged : FlushReason::DepthImageChanged);
    state->currentWorkload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                                depthImageAddress);
    colorImageChanged = false;
    depthImageChanged = false;
    mark(DrawAttribute::NewFramebufferPair);
}

void RDP::checkImageOverlap(uint32_t start, uint32_t end) {
    Workload& workload = state->currentWorkload();
    const int32_t index = workload.currentFramebufferPairIndex();
    if (index < 0 || static_cast<size_t>(index) >= workload.fbPairs.size()) {
        return;
    }
    const FramebufferPair& pair = workload.fbPairs[static_cast<size_t>(index)];
    const FixedRect& colorArea = pair.drawColorRect;
    if (colorArea.isEmpty()) {
        return;
    }

    // In 64 bits: a drawn area far below the image must not wrap round into the loaded range.
    const int64_t loadStart = start;
    const int64_t loadEnd = end;
    const int64_t rowBytes = (static_cast<int64_t>(pair.colorWidth) << (pair.colorSiz & 3)) >> 1;
    const int64_t top = colorArea.top(false);
    const int64_t bottom = colorArea.bottom(true);
    const int64_t colorStart = pair.colorAddress + top * rowBytes;
    const int64_t colorEnd = colorStart + (bottom - top) * rowBytes;
    if (loadStart < colorEnd && colorStart < loadEnd) {
        colorImageChanged = true;
        state->flush();
        state->submitFramebufferPair(FlushReason::SamplingColorImage);
        return;
    }

    const FixedRect& depthArea = pair.drawDepthRect;
    if (!pair.depthWrite || depthArea.isEmpty()) {
        return;
    }
    const int64_t depthRowBytes = static_cast<int64_t>(pair.colorWidth) * 2;
    const int64_t depthTop = depthArea.top(false);
    const int64_t depthBottom = depthArea.bottom(true);
    const int64_t depthStart = pair.depthAddress + depthTop * depthRowBytes;
    const int64_t depthEnd = depthStart + (depthBottom - depthTop) * depthRowBytes;
    if (loadStart < depthEnd && depthStart < loadEnd) {
        const FlushReason reason = colorImageChanged ? FlushReason::SamplingColorImage : FlushReason::SamplingDepthImage;
        depthImageChanged = true;
        state->flush();
        state->submitFramebufferPair(reason);
    }
}

void RDP::checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                  uint32_t addressEnd, uint32_t lineWidth, uint32_t rowCount, bool is32,
                                  bool isTileLoad) {
    FramebufferManager& manager = state->framebufferManager;
    Framebuffer* fb = manager.findMostRecentContaining(addressStart, addressEnd);
    const bool copyWithGPU = state->external.emulatorConfig == nullptr || state->external.emulatorConfig->copyWithGPU;
    if (fb == nullptr || !copyWithGPU) {
        return;
    }
    const uint32_t size = std::min<uint32_t>(tmemWords, 512);
    // Whether the load reads rows the framebuffer drew since its tracking was reset.
    const uint64_t trackedEnd = uint64_t(fb->addressStart) + uint64_t(fb->imageRowBytes(fb->width)) * fb->maxHeight;
    const bool inside = addressStart < trackedEnd && fb->addressStart < addressEnd;

    FramebufferTile tile;
    if (isTileLoad && manager.makeFramebufferTile(fb, addressStart, addressEnd, lineWidth, rowCount, tile, is32)) {
        std::vector<FramebufferManager::RegionList::iterator>& regions = state->tmemRegionScratch;
        manager.insertRegionsTMEM(fb->addressStart, tmemStart, size, tmemMask, is32, inside, &regions);
        // A tile copy made before the framebuffer was written again, or in an older generation of
        // copies, no longer holds the pixels.
        if (fb->tileCopiesUsedTimestamp != manager.getUsedTimestamp() ||
            fb->tileCopiesWriteTimestamp != fb->lastWriteTimestamp) {
            fb->tileCopies.clear();
            fb->tileCopiesUsedTimestamp = manager.getUsedTimestamp();
            fb->tileCopiesWriteTimestamp = fb->lastWriteTimestamp;
        }
        uint64_t id = 0;
        if (const auto known = fb->tileCopies.find(tile); known != fb->tileCopies.end()) {
            id = known->second;
        } else {
            id = manager.findTileCopyId(tile.right - tile.left, tile.bottom - tile.top);
            state->framebufferOperations.push_back(FramebufferManager::makeTileCopyTMEM(id, tile));
            fb->tileCopies[tile] = id;
        }
        for (const FramebufferManager::RegionList::iterator& region : regions) {
            region->tile = tile;
            region->tileCopyId = id;
        }
        return;
    }
    manager.insertRegionsTMEM(fb->addressStart, tmemStart, size, tmemMask, is32, inside, nullptr);
}

} // namespace RE64

// The frame state's side of the decoders' coarse operations on the current framebuffer pair, the
// framebuffer manager and the traces.

#include "re64/state/state.hpp"

#include "re64/common/emulation_switches.hpp"
#include "re64/state/generated_frame_traces.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>

namespace RE64 {

namespace {

FramebufferPair& currentPair(Workload& workload) {
    return workload.fbPairs[uint32_t(workload.currentFramebufferPairIndex())];
}

} // namespace

DisplayListSink::PairProjection State::currentPairProjection(uint32_t transformIndex, ProjectionType type) {
    Workload& workload = currentWorkload();
    if (workload.fbPairCount == 0) {
        return PairProjection::NoPair;
    }
    return currentPair(workload).inProjection(transformIndex, type) ? PairProjection::Current : PairProjection::Other;
}

uint32_t State::changePairProjection(uint32_t transformIndex, ProjectionType type) {
    return currentPair(currentWorkload()).changeProjection(transformIndex, type);
}

void State::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                               uint32_t depthAddress) {
    currentWorkload().addFramebufferPair(colorAddress, colorFmt, colorSiz, colorWidth, depthAddress);
}

void State::mergeDrawnArea(const DrawnArea& area) {
    FramebufferPair& pair = currentPair(currentWorkload());
    pair.scissorRect.merge(area.scissor);
    if (!area.viewport.isNull()) {
        pair.viewportRect.merge(area.viewport);
    }
    if (area.drawn.isNull()) {
        return;
    }
    pair.drawColorRect.merge(area.drawn);
    if (area.depth) {
        pair.drawDepthRect.merge(area.drawn);
    }
}

DisplayListSink::ImageOverlap State::currentPairOverlap(uint32_t start, uint32_t end) {
    Workload& workload = currentWorkload();
    const int32_t index = workload.currentFramebufferPairIndex();
    if (index < 0 || static_cast<size_t>(index) >= workload.fbPairs.size()) {
        return ImageOverlap::None;
    }
    const FramebufferPair& pair = workload.fbPairs[static_cast<size_t>(index)];
    const FixedRect& colorArea = pair.drawColorRect;
    if (colorArea.isEmpty()) {
        return ImageOverlap::None;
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
        return ImageOverlap::Color;
    }

    const FixedRect& depthArea = pair.drawDepthRect;
    if (!pair.depthWrite || depthArea.isEmpty()) {
        return ImageOverlap::None;
    }
    const int64_t depthRowBytes = static_cast<int64_t>(pair.colorWidth) * 2;
    const int64_t depthTop = depthArea.top(false);
    const int64_t depthBottom = depthArea.bottom(true);
    const int64_t depthStart = pair.depthAddress + depthTop * depthRowBytes;
    const int64_t depthEnd = depthStart + (depthBottom - depthTop) * depthRowBytes;
    if (loadStart < depthEnd && depthStart < loadEnd) {
        return ImageOverlap::Depth;
    }
    return ImageOverlap::None;
}

void State::discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask) {
    framebufferManager.discardRegionsTMEM(tmemStart, tmemWords, tmemMask);
}

void State::trackFramebufferLoad(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                 uint32_t addressEnd, uint32_t lineWidth, uint32_t rowCount, bool is32,
                                 bool isTileLoad) {
    FramebufferManager& manager = framebufferManager;
    Framebuffer* fb = manager.findMostRecentContaining(addressStart, addressEnd);
    const bool copyWithGPU = external.emulatorConfig == nullptr || external.emulatorConfig->copyWithGPU;
    if (fb == nullptr || !copyWithGPU) {
        return;
    }
    const uint32_t size = std::min<uint32_t>(tmemWords, 512);
    // Whether the load reads rows the framebuffer drew since its tracking was reset.
    const uint64_t trackedEnd = uint64_t(fb->addressStart) + uint64_t(fb->imageRowBytes(fb->width)) * fb->maxHeight;
    const bool inside = addressStart < trackedEnd && fb->addressStart < addressEnd;

    FramebufferTile tile;
    if (isTileLoad && manager.makeFramebufferTile(fb, addressStart, addressEnd, lineWidth, rowCount, tile, is32)) {
        std::vector<FramebufferManager::RegionList::iterator>& regions = tmemRegionScratch;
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
            framebufferOperations.push_back(FramebufferManager::makeTileCopyTMEM(id, tile));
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

bool State::readsFramebufferTile(uint32_t start, uint32_t end, uint32_t lineWidth, uint32_t rowCount, bool is32) {
    const Framebuffer* fb = framebufferManager.findMostRecentContaining(start, end);
    if (fb == nullptr) {
        return false;
    }
    FramebufferTile scratch;
    return framebufferManager.makeFramebufferTile(fb, start, end, lineWidth, rowCount, scratch, is32);
}

// The same switches as the frame traces, read once for both.
bool State::traceOn(Trace trace) const {
    const GeneratedFrameTraceSwitches& switches = GeneratedFrameTraceSwitches::process();
    return trace == Trace::UntaggedCamera ? switches.untaggedCamera : switches.ownedSprite;
}

} // namespace RE64

#include "re64/frame/draw_call_rules.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>

namespace RE64 {

namespace {

constexpr uint32_t DepthPixelSize = 2; // 16-bit

bool takeChanged(Framebuffer& framebuffer) {
    const bool changed = framebuffer.widthChanged || framebuffer.sizChanged || framebuffer.otherChange;
    framebuffer.clearChanged();
    return changed;
}

// The GPU drew bytes of the image from its start. Only the draw's own format byte is recorded; the
// last-write type (colour or depth) is the business of the GPU writes themselves.
uint32_t recordWrite(State& state, Framebuffer& framebuffer, uint32_t usedWidth, uint8_t fmt, uint64_t timestamp) {
    const uint32_t bytes = boundedImageBytes(framebuffer.addressStart,
                                             framebuffer.imageRowBytes(usedWidth) * framebuffer.height, state.rdramSize);
    framebuffer.largestImageBytes = std::max(framebuffer.largestImageBytes, bytes);
    framebuffer.uploadedBytes = framebuffer.uploadedBytes > bytes ? framebuffer.uploadedBytes - bytes : 0;
    framebuffer.lastWriteTimestamp = timestamp;
    framebuffer.lastWriteFmt = fmt;
    state.framebufferManager.changeRAM(&framebuffer, framebuffer.addressStart, framebuffer.addressStart + bytes);
    return bytes;
}

} // namespace

void State::submitFramebufferPair(FramebufferPair::FlushReason reason) {
    Workload& workload = currentWorkload();
    if (workload.fbPairSubmitted >= workload.fbPairCount) {
        return;
    }
    const uint32_t index = uint32_t(workload.currentFramebufferPairIndex());
    FramebufferPair& pair = workload.fbPairs[index];
    pair.flushReason = reason;
    flushFramebufferOperations(pair);

    if (!pair.drawColorRect.isEmpty()) {
        const uint32_t rows = uint32_t(std::max(pair.drawColorRect.bottom(true), 0));
        const uint32_t colorUsedWidth = usedImageWidth(pair.drawColorRect, pair.colorWidth);
        // Tracked as wide as the pair's images are rendered to RAM, so that rendering them there
        // sees the same layout and reloads no rows.
        Framebuffer& color = framebufferManager.get(pair.colorAddress, pair.colorSiz, colorUsedWidth, rows);
        pair.colorRead = takeChanged(color);
        color.addDitherPatterns(pair.ditherCounts);

        Framebuffer* depth = nullptr;
        uint32_t depthUsedWidth = 0;
        if (pair.depthRead || pair.depthWrite) {
            depthUsedWidth = pair.drawDepthRect.isNull() ? 0 : usedImageWidth(pair.drawDepthRect, pair.colorWidth);
            const uint32_t depthTrackedWidth =
                pair.drawDepthRect.isEmpty() ? pair.colorWidth : usedImageWidth(pair.drawDepthRect, pair.colorWidth);
            depth = &framebufferManager.get(pair.depthAddress, DepthPixelSize, depthTrackedWidth, rows);
            pair.depthImageRead = takeChanged(*depth);
            if (index > 0) {
                FramebufferPair& previous = workload.fbPairs[index - 1];
                if (previous.lastCallRect && previous.colorAddress == pair.depthAddress &&
                    previous.colorSiz == DepthPixelSize) {
                    previous.depthAsColor |= 1u;
                }
            }
        }
        const bool syncTMEM = pair.colorRead || pair.depthImageRead;
        pair.syncRegionsTMEM = pair.syncRegionsTMEM || syncTMEM;

        const uint64_t timestamp = framebufferManager.nextWriteTimestamp();
        recordWrite(*this, color, colorUsedWidth, pair.colorFmt, timestamp);
        if (depth != nullptr && pair.depthWrite && depthUsedWidth != 0) {
            recordWrite(*this, *depth, depthUsedWidth, Framebuffer::DepthFormat, timestamp);
        }
        if (syncTMEM) {
            framebufferManager.synchronizeRegionsTMEM();
        }
    }

    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    ++workload.fbPairSubmitted;
}

void State::flushFramebufferOperations(FramebufferPair& pair) {
    // Operations found while the pair was open take effect once its draws are done.
    pair.endOperations.insert(pair.endOperations.end(), framebufferOperations.begin(), framebufferOperations.end());
    framebufferOperations.clear();
    pair.startDiscards.insert(pair.startDiscards.end(), framebufferChangeAddresses.begin(),
                              framebufferChangeAddresses.end());
    framebufferChangeAddresses.clear();
}

bool State::hasFramebufferOperationsPending() const {
    return !framebufferOperations.empty() || !framebufferChangeAddresses.empty();
}

} // namespace RE64

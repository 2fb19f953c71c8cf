#include "re64/rdp.hpp"

#include "re64/state.hpp"
#include "re64/workload.hpp"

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

} // namespace RE64

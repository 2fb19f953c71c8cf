#include "re64/hle/rdp.hpp"

#include "re64/hle/display_list_sink.hpp"

namespace RE64 {

using FlushReason = FramebufferFlushReason;

void RDP::checkFramebufferPair() {
    if (!colorImageChanged && !depthImageChanged) {
        return;
    }
    state->flush();
    state->submitFramebufferPair(colorImageChanged ? FlushReason::ColorImageChanged : FlushReason::DepthImageChanged);
    state->addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width, depthImageAddress);
    colorImageChanged = false;
    depthImageChanged = false;
    mark(DrawAttribute::NewFramebufferPair);
}

void RDP::checkImageOverlap(uint32_t start, uint32_t end) {
    using ImageOverlap = DisplayListSink::ImageOverlap;
    const ImageOverlap overlap = state->currentPairOverlap(start, end);
    if (overlap == ImageOverlap::Color) {
        colorImageChanged = true;
        state->flush();
        state->submitFramebufferPair(FlushReason::SamplingColorImage);
        return;
    }
    if (overlap == ImageOverlap::Depth) {
        const FlushReason reason = colorImageChanged ? FlushReason::SamplingColorImage : FlushReason::SamplingDepthImage;
        depthImageChanged = true;
        state->flush();
        state->submitFramebufferPair(reason);
    }
}

void RDP::checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                  uint32_t addressEnd, uint32_t lineWidth, uint32_t rowCount, bool is32,
                                  bool isTileLoad) {
    state->trackFramebufferLoad(tmemStart, tmemWords, tmemMask, addressStart, addressEnd, lineWidth, rowCount, is32,
                                isTileLoad);
}

} // namespace RE64

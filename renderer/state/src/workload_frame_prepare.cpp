// The preparation step of frame rendering: which framebuffers and render targets a pair draws
// into and at what size. It runs for sizing, adding and recording, and must give the same answer
// each time, so it only reads the pair and looks up (or creates) tracked objects.
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <algorithm>
#include <cmath>

namespace RE64 {

namespace {

// Pair flag: the colour image is the depth image.
constexpr uint8_t ColorIsDepth = 1u << 0;
// Pixel-size code of a depth image.
constexpr uint8_t DepthSiz = 2;
// The high-resolution threshold without a VI height.
constexpr uint32_t DefaultHighResolutionRows = 360;

uint32_t roundedBottom(const FixedRect& rect) {
    return rect.isEmpty() ? 0 : uint32_t(std::max(rect.bottom(true), 0));
}

} // namespace

FixedRect pairExtent(const FramebufferPair& pair) {
    FixedRect extent = pair.drawColorRect;
    if (!pair.viewportRect.isNull()) {
        extent.merge(pair.viewportRect);
    }
    return extent;
}

bool preparePair(const Workload& workload, const FramebufferPair& pair, const FrameRenderConfiguration& configuration,
                 FramebufferManager& framebufferManager, RenderTargetManager& renderTargetManager,
                 const RenderTarget* outputTarget, uint32_t targetModifier, PairPreparation& out) {
    out = PairPreparation();
    glm::vec2 scale{configuration.resolutionScale[0], configuration.resolutionScale[1]};
    uint32_t downsample = configuration.downsampleMultiplier;
    const FixedRect extent = pairExtent(pair);
    if (extent.isEmpty()) {
        return false;
    }
    out.nativeWidth = pair.colorWidth;
    out.drawBottom = roundedBottom(pair.drawColorRect);
    out.extentHeight = roundedBottom(extent);

    // Tall images at a doubled scale are drawn at half the scale, which the downsample makes up.
    const uint32_t viHeight = workload.fbSize.height;
    const uint32_t threshold = viHeight != 0 ? viHeight * 3 / 2 : DefaultHighResolutionRows;
    if (out.extentHeight >= threshold && scale.y >= 2.0f) {
        scale.x = std::max(scale.x / 2.0f, 1.0f);
        scale.y = std::max(scale.y / 2.0f, 1.0f);
        downsample = std::max(downsample / 2, 1u);
    }

    const bool colorIsDepth = (pair.flags & ColorIsDepth) != 0;
    if (pair.depthRead || pair.depthWrite || colorIsDepth) {
        const uint32_t address = colorIsDepth ? pair.colorAddress : pair.depthAddress;
        out.depthFramebuffer = &framebufferManager.get(address, DepthSiz, out.nativeWidth, out.drawBottom);
        out.depthFramebuffer->usedAsDepth = true;
    }
    if (!colorIsDepth) {
        out.colorFramebuffer = &framebufferManager.get(pair.colorAddress, pair.colorSiz, out.nativeWidth, out.drawBottom);
        const Framebuffer& fb = *out.colorFramebuffer;
        out.key.colorTargetKey = RenderTargetKey(fb.addressStart, fb.width, fb.siz, Framebuffer::Type::Color);
        out.colorTarget = renderTargetManager.get(out.key.colorTargetKey);
        if (outputTarget != nullptr && out.colorTarget == outputTarget) {
            // Each output target gets GPU framebuffers of its own.
            out.key.modifier = targetModifier;
        }
    }

    scale = RenderTarget::computeFixedResolutionScale(out.nativeWidth, scale);
    RenderTarget::computeScaledSize(out.nativeWidth, out.extentHeight, scale, out.scaledWidth, out.scaledHeight,
                                    out.misalignment);
    out.targetWidth = out.scaledWidth;
    out.targetHeight = out.scaledHeight;
    if (out.depthFramebuffer != nullptr) {
        const Framebuffer& fb = *out.depthFramebuffer;
        out.key.depthTargetKey = RenderTargetKey(fb.addressStart, fb.width, fb.siz, Framebuffer::Type::Depth);
        out.depthTarget = renderTargetManager.get(out.key.depthTargetKey);
        out.depthTarget->resolutionScale = scale;
        out.targetWidth = std::max(out.targetWidth, out.depthTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.depthTarget->height);
    }
    if (out.colorTarget != nullptr) {
        out.targetWidth = std::max(out.targetWidth, out.colorTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.colorTarget->height);
    }

    RenderTarget* main = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    if (main != nullptr) {
        main->downsampleMultiplier = downsample;
        main->resolutionScale = scale;
        main->misalignX = out.misalignment;
        main->invMisalignX =
            out.misalignment != 0 ? uint32_t(std::lround(scale.y - float(out.misalignment))) : 0;
    }
    out.resolutionScale = scale;
    out.downsampleMultiplier = downsample;
    return true;
}

} // namespace RE64

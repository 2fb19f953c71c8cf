// Bringing a pair's RAM contents and differently typed contents into its targets before it is drawn,
// and noting afterwards what the drawing wrote.
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/native_target.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <algorithm>

namespace RE64 {

PairContents loadPairContents(RenderWorker* worker, const PairPreparation& prep, const FramebufferPair& pair,
                              uint32_t k, const FramebufferStorage& storage, NativeTarget& native,
                              FramebufferChangePool& pool, RenderTargetManager& targetManager,
                              const ShaderLibrary& shaderLibrary) {
    // Loads rows first..height-1 of fb from the workload's RAM snapshot into target.
    const auto loadRows = [&](Framebuffer& fb, RenderTarget& target, Framebuffer::Type type, uint8_t fmt,
                              uint32_t firstRow) {
        bool loaded = false;
        if (firstRow < fb.height) {
            const uint32_t rows = fb.height - firstRow;
            FramebufferChange* change = fb.readChangeFromStorage(
                worker, native, storage, pool, type, fmt, k, firstRow, rows,
                shaderLibrary);
            if (change != nullptr) {
                target.copyFromChanges(worker, *change, fb.width, rows, firstRow, shaderLibrary);
                loaded = true;
            }
        }
        fb.loadedRows = fb.height;
        return loaded;
    };
    // A last write of the other kind is converted into this target before RAM rows load.
    const auto copyOtherKind = [&](Framebuffer& fb, RenderTarget& target, Framebuffer::Type type) {
        if (!fb.isLastWriteDifferent(type)) {
            return;
        }
        RenderTarget* source =
            targetManager.get(RenderTargetKey(fb.addressStart, fb.width, fb.siz, fb.lastWriteType));
        if (!source->isEmpty()) {
            const FixedRect& r = fb.lastWriteRect;
            target.copyFromTarget(worker, *source, uint32_t(std::max(r.left(false), 0)),
                                  uint32_t(std::max(r.top(false), 0)),
                                  uint32_t(std::max(r.width(false, true), 0)),
                                  uint32_t(std::max(r.height(false, true), 0)), shaderLibrary);
        }
        fb.discardLastWrite();
    };

    // Step 2: colour contents.
    if (prep.colorFramebuffer != nullptr) {
        Framebuffer& fb = *prep.colorFramebuffer;
        if (pair.colorChanged) {
            fb.discardLastWrite();
            prep.colorTarget->clearColorTarget(worker);
            fb.loadedRows = 0;
        } else {
            copyOtherKind(fb, *prep.colorTarget, Framebuffer::Type::Color);
        }
        loadRows(fb, *prep.colorTarget, Framebuffer::Type::Color, pair.colorFmt, fb.loadedRows);
    }
    // Step 3: depth contents.
    PairContents result;
    if (prep.depthFramebuffer != nullptr && prep.depthTarget != nullptr) {
        Framebuffer& fb = *prep.depthFramebuffer;
        result.depthLastWasColor = fb.lastWriteType == Framebuffer::Type::Color;
        const bool reset = prep.colorFramebuffer != nullptr ? pair.depthChanged : pair.colorChanged;
        if (reset) {
            fb.discardLastWrite();
            prep.depthTarget->clearDepthTarget(worker);
            fb.loadedRows = 0;
        } else {
            copyOtherKind(fb, *prep.depthTarget, Framebuffer::Type::Depth);
        }
        result.depthRowsLoaded = loadRows(fb, *prep.depthTarget, Framebuffer::Type::Depth,
                                   Framebuffer::DepthFormat, fb.loadedRows);
    }
    return result;
}

void trackPairWrites(const PairPreparation& prep, const FramebufferPair& pair, const PairContents& contents,
                     uint64_t writeTimestamp) {
    const glm::vec2 scale = prep.resolutionScale;
    if (prep.colorFramebuffer != nullptr) {
        Framebuffer& fb = *prep.colorFramebuffer;
        fb.lastWriteRect.merge(pairExtent(pair).scaled(scale.x, scale.y));
        fb.lastWriteType = Framebuffer::Type::Color;
        fb.lastWriteTimestamp = writeTimestamp;
        fb.lastWriteFmt = pair.colorFmt;
    }
    FixedRect depthArea = pair.drawColorRect;
    if (prep.colorFramebuffer != nullptr) {
        depthArea = pair.drawDepthRect;
        if (pair.depthWrite && !pair.viewportRect.isNull()) {
            depthArea.merge(pair.viewportRect);
        }
    }
    if (prep.depthFramebuffer != nullptr && !depthArea.isNull() &&
        (prep.colorFramebuffer == nullptr || contents.depthRowsLoaded || contents.depthLastWasColor || pair.depthWrite)) {
        Framebuffer& fb = *prep.depthFramebuffer;
        fb.lastWriteRect.merge(depthArea.scaled(scale.x, scale.y));
        fb.lastWriteType = Framebuffer::Type::Depth;
        fb.lastWriteFmt = Framebuffer::DepthFormat;
        fb.lastWriteTimestamp = writeTimestamp;
    }
}

} // namespace RE64

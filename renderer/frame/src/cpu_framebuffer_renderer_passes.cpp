#include "re64/frame/cpu_framebuffer_renderer.hpp"

#include "re64/gpu/framebuffer_change.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace RE64 {

namespace {

using Layout = rhi::RenderTextureLayout;
namespace Stage = rhi::RenderBarrierStage;
constexpr PerformanceCategory Cpu = PerformanceCategory::Cpu;

// A native-pixel rectangle, possibly fractional after the cursor moved; empty while min >= max.
struct Area {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool any = false;

    void add(double left, double top, double right, double bottom) {
        if (!(left < right && top < bottom)) {
            return;
        }
        if (!any) {
            *this = {left, top, right, bottom, true};
            return;
        }
        minX = std::min(minX, left);
        minY = std::min(minY, top);
        maxX = std::max(maxX, right);
        maxY = std::max(maxY, bottom);
    }
};

const rhi::RenderPipeline* effectsPipeline(const ShaderLibrary& library, const RenderTarget& target) {
    const uint32_t samples = target.multisampling.sampleCount;
    if (samples <= 1) {
        if (library.cpuFramebufferEffectsSingleSample != nullptr) {
            return library.cpuFramebufferEffectsSingleSample.get();
        }
        // Without a twin the main pipeline is the single-sample one, unless it was built for more.
        if (library.cpuFramebufferEffects.pipeline != nullptr && library.sampleCount > 1) {
            throw std::runtime_error("CPU framebuffer effect pipeline sample ownership mismatch");
        }
        return library.cpuFramebufferEffects.pipeline.get();
    }
    if (library.sampleCount != samples) {
        throw std::runtime_error("CPU framebuffer effect pipeline sample ownership mismatch");
    }
    return library.cpuFramebufferEffects.pipeline.get();
}

rhi::RenderBox wholeBox(uint32_t width, uint32_t height) {
    return {0, 0, 0, int32_t(width), int32_t(height), 1};
}

} // namespace

void CpuFramebufferRenderer::capture(RenderWorker* worker, RenderTarget& target, uint64_t presentId,
                                     const ShaderLibrary& shaderLibrary) {
    PerformanceScope scope(Cpu, "Present.CpuEffects.Capture", presentId, 0, 0);
    if (presentId == NoPresent || presentId != preparedPresentId || target.width != preparedWidth ||
        target.height != preparedHeight || target.format != backgroundFormat || background == nullptr ||
        target.isEmpty()) {
        throw std::logic_error("CPU framebuffer replay was not prepared for this target");
    }
    rhi::RenderCommandList& list = *worker->commandList;
    if (presentId != uploadedPresentId) {
        const rhi::RenderBufferBarrier toCopy{operationsBuffer.get(), rhi::RenderBufferAccess::WRITE};
        list.barriers(Stage::COPY, &toCopy, 1, nullptr, 0);
        list.copyBufferRegion({operationsBuffer.get(), 0}, {uploadBuffer.get(), 0}, preparedBytes);
        const rhi::RenderBufferBarrier toRead{operationsBuffer.get(), rhi::RenderBufferAccess::READ};
        list.barriers(Stage::GRAPHICS, &toRead, 1, nullptr, 0);
        uploadedPresentId = presentId;
    }

    PerformanceScope copyScope(Cpu, "Present.CpuEffects.CopyBackground", presentId, 0, 0);
    target.resolveTarget(worker, shaderLibrary);
    target.noteRecordingWorker(worker);
    rhi::RenderTexture* resolved = target.getResolvedTexture();
    const rhi::RenderTextureBarrier toCopy[] = {{resolved, Layout::COPY_SOURCE}, {background.get(), Layout::COPY_DEST}};
    list.barriers(Stage::COPY, nullptr, 0, toCopy, 2);
    const rhi::RenderBox box = wholeBox(target.width, target.height);
    list.copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(background.get()),
                           rhi::RenderTextureCopyLocation::Subresource(resolved), 0, 0, 0, &box);
    const rhi::RenderTextureBarrier toRead{background.get(), Layout::SHADER_READ};
    list.barriers(Stage::GRAPHICS, nullptr, 0, &toRead, 1);
    capturedWidth = target.width;
    capturedHeight = target.height;
}

void CpuFramebufferRenderer::draw(RenderWorker* worker, RenderTarget& target, uint32_t width, uint32_t height,
                                  const ShaderLibrary& shaderLibrary, float weight) {
    drawPass(worker, target, width, height, shaderLibrary, weight, false);
}

void CpuFramebufferRenderer::drawPass(RenderWorker* worker, RenderTarget& target, uint32_t width, uint32_t height,
                                      const ShaderLibrary& shaderLibrary, float weight, bool changePass) {
    const uint32_t expectedWidth = changePass ? canvasWidth : packetWidth;
    const uint32_t expectedHeight = changePass ? canvasHeight : packetHeight;
    if (capturedWidth == 0 || capturedHeight == 0 || capturedWidth != target.width ||
        capturedHeight != target.height || target.format != backgroundFormat || width == 0 || height == 0 ||
        width != expectedWidth || height != expectedHeight || (changePass ? changeSet : mainSet) == nullptr) {
        throw std::logic_error("CPU framebuffer replay has no matching captured image");
    }
    if (!std::isfinite(weight) || weight < 0.0f || weight > 1.0f) {
        throw std::invalid_argument("Invalid CPU framebuffer interpolation weight");
    }
    const rhi::RenderPipeline* pipeline = effectsPipeline(shaderLibrary, target);
    const rhi::RenderPipelineLayout* layout = shaderLibrary.cpuFramebufferEffects.pipelineLayout.get();
    if (pipeline == nullptr || layout == nullptr) {
        throw std::runtime_error("User-local CPU framebuffer shader was not prepared");
    }
    const float sx = target.resolutionScale.x;
    const float sy = target.resolutionScale.y;
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0.0f || sy <= 0.0f) {
        throw std::invalid_argument("Invalid CPU framebuffer replay resolution scale");
    }
    // The smaller scale on both axes, the picture centred along the other.
    const float s = std::min(sx, sy);
    const float w = float(width);
    const float h = float(height);
    const float offsetX = (w * sx - w * s) / 2.0f;
    const float offsetY = (h * sy - h * s) / 2.0f;
    const float right = w * s + offsetX;
    const float bottom = h * s + offsetY;
    if (!std::isfinite(offsetX) || !std::isfinite(offsetY) || !std::isfinite(right) || !std::isfinite(bottom)) {
        throw std::invalid_argument("Unrepresentable CPU framebuffer replay viewport");
    }

    rhi::RenderViewport viewport;
    viewport.x = offsetX;
    viewport.y = offsetY;
    viewport.width = w * s;
    viewport.height = h * s;
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    double left = std::floor(double(offsetX));
    double top = std::floor(double(offsetY));
    double scissorRight = std::ceil(double(right));
    double scissorBottom = std::ceil(double(bottom));

    const float moved = 1.0f - weight;
    const float deltaX = float(cursorDelta[0]) * moved;
    const float deltaY = float(cursorDelta[1]) * moved;
    if (!changePass) {
        // Only the pixels the packet can change, with one target pixel of margin on each side.
        Area area;
        area.add(effectBounds[0], effectBounds[1], effectBounds[2], effectBounds[3]);
        for (uint32_t k = 0; k < 4; ++k) {
            const int32_t* b = cursorLayerBounds[k];
            const bool follows = k == 0 || k == 2; // the layers drawn at the cursor's moving position
            const double dx = follows ? double(deltaX) : 0.0;
            const double dy = follows ? double(deltaY) : 0.0;
            area.add(b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy);
        }
        if (!area.any) {
            return;
        }
        const double ds = s;
        left = std::max(std::floor(area.minX * ds + offsetX) - 1.0, left);
        top = std::max(std::floor(area.minY * ds + offsetY) - 1.0, top);
        scissorRight = std::min(std::ceil(area.maxX * ds + offsetX) + 1.0, scissorRight);
        scissorBottom = std::min(std::ceil(area.maxY * ds + offsetY) + 1.0, scissorBottom);
    }
    const auto clampTo = [](double value, uint32_t limit) { return int32_t(std::clamp(value, 0.0, double(limit))); };
    const rhi::RenderRect scissor{clampTo(left, target.width), clampTo(top, target.height),
                                  clampTo(scissorRight, target.width), clampTo(scissorBottom, target.height)};
    if (scissor.left >= scissor.right || scissor.top >= scissor.bottom) {
        return;
    }

    const Constants constants{{width, height},
                              {s, s},
                              {offsetX, offsetY},
                              target.usesHDR ? 1u : 0u,
                              0,
                              {capturedWidth, capturedHeight},
                              {deltaX, deltaY},
                              cursorHeaderOffset,
                              conversionOffset,
                              changePass ? changeMaskOffset : 0u,
                              changePass ? changeMaskRowBytes : 0u};
    target.noteRecordingWorker(worker);
    target.setupColorFramebuffer(worker);
    rhi::RenderCommandList& list = *worker->commandList;
    const rhi::RenderTextureBarrier toColor{target.texture.get(), Layout::COLOR_WRITE};
    list.barriers(Stage::GRAPHICS, nullptr, 0, &toColor, 1);
    list.setFramebuffer(target.textureFramebuffer.get());
    list.setViewports(&viewport, 1);
    list.setScissors(&scissor, 1);
    list.setPipeline(pipeline);
    list.setGraphicsPipelineLayout(layout);
    list.setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list.setGraphicsDescriptorSet((changePass ? changeSet : mainSet)->descriptorSet.get(), 0);
    list.setVertexBuffers(0, nullptr, 0, nullptr);
    list.drawInstanced(3, 1, 0, 0);
    target.markForResolve();
}

void CpuFramebufferRenderer::copyChanges(RenderWorker* worker, RenderTarget& target, FramebufferChange& change,
                                         uint32_t width, uint32_t height, const ShaderLibrary& shaderLibrary) {
    if (cursorHeaderOffset == 0) {
        target.copyFromChanges(worker, change, width, height, 0, shaderLibrary);
        return;
    }
    if (capturedWidth == 0 || capturedHeight == 0 || capturedWidth != target.width ||
        capturedHeight != target.height || width != canvasWidth || height != canvasHeight ||
        change.type != FramebufferChange::Color || !change.inUse || change.format != target.format ||
        change.width < width || change.height < height || change.pixelTexture == nullptr ||
        change.maskTexture == nullptr || changeReplay == nullptr || changeSet == nullptr) {
        throw std::logic_error("Native CPU cursor changes have no matching replay owner");
    }
    rhi::RenderCommandList& list = *worker->commandList;
    const rhi::RenderTextureBarrier toCopy[] = {{change.pixelTexture.get(), Layout::COPY_SOURCE},
                                                {change.maskTexture.get(), Layout::COPY_SOURCE},
                                                {changeReplay.get(), Layout::COPY_DEST}};
    const rhi::RenderBufferBarrier bufferToCopy{operationsBuffer.get(), rhi::RenderBufferAccess::WRITE};
    list.barriers(Stage::COPY, &bufferToCopy, 1, toCopy, 3);
    const rhi::RenderBox box = wholeBox(width, height);
    list.copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(changeReplay.get()),
                           rhi::RenderTextureCopyLocation::Subresource(change.pixelTexture.get()), 0, 0, 0, &box);
    list.copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(
                               operationsBuffer.get(), rhi::RenderFormat::R8_UINT, width, height, 1, changeMaskRowBytes,
                               uint64_t(changeMaskOffset) * sizeof(uint32_t)),
                           rhi::RenderTextureCopyLocation::Subresource(change.maskTexture.get()), 0, 0, 0, &box);
    const rhi::RenderTextureBarrier toRead{changeReplay.get(), Layout::SHADER_READ};
    const rhi::RenderBufferBarrier bufferToRead{operationsBuffer.get(), rhi::RenderBufferAccess::READ};
    list.barriers(Stage::GRAPHICS, &bufferToRead, 1, &toRead, 1);
    drawPass(worker, target, width, height, shaderLibrary, 1.0f, true);
}

} // namespace RE64

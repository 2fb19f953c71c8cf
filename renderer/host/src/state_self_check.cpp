// The save-state self-check that DWG_STATE_RENDEZVOUS_VI switches on: run at the renderer barrier
// before the state operation's function, to tell whether every GPU image the renderer retains
// survives the save-state encoding exactly, without restoring anything into the live renderer.

#include "state_barrier.hpp"

#include "re64/host/re64_context.hpp"

#include "re64/app/application.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/state_texture.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace RE64 {

namespace {

// One retained image as the save-state encoding reads it.
struct RetainedImage {
    rhi::RenderTexture* texture = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    rhi::RenderMultisampling multisampling;
    rhi::RenderTextureFlags extraFlags = rhi::RenderTextureFlag::NONE;
};

// Tile copies are sampled and drawn into, as the state reader rebuilds them.
constexpr rhi::RenderTextureFlags TileCopyTextureFlags = 12;

void add_targets(std::vector<RetainedImage>& images, const RE64::RenderTargetManager* targets) {
    if (targets == nullptr) {
        return;
    }
    for (const auto& [key, target] : targets->targets) {
        if (target != nullptr && target->texture != nullptr) {
            images.push_back({target->texture.get(), target->width, target->height, target->format,
                              target->multisampling, rhi::RenderTextureFlag::NONE});
        }
    }
}

// Framebuffer images are single-sample, in the colour-buffer format of the high-precision switch.
void add_framebuffer_images(std::vector<RetainedImage>& images, const RE64::FramebufferManager* framebuffers,
                            bool usesHDR) {
    if (framebuffers == nullptr) {
        return;
    }
    const rhi::RenderFormat format = RE64::RenderTarget::colorBufferFormat(usesHDR);
    for (const auto& [id, copy] : framebuffers->tileCopies) {
        if (copy.texture != nullptr) {
            images.push_back({copy.texture.get(), copy.textureWidth, copy.textureHeight, format,
                              rhi::RenderMultisampling{}, TileCopyTextureFlags});
        }
    }
}

bool same_blocks(const RE64::StateTexture& first, const RE64::StateTexture& second) {
    return first.blocks == second.blocks;
}

} // namespace

void run_state_self_check(RE64::Application& app, RE64Context& context) {
    RE64::State& state = *state_barrier_parts(app).state;
    RE64::RenderWorker* worker = state.external.framebufferGraphicsWorker;
    if (worker == nullptr || app.renderInterface == nullptr) {
        throw std::runtime_error("Invalid renderer state operation");
    }
    const rhi::RenderShaderFormat format = app.renderInterface->getCapabilities().shaderFormat;
    const bool usesHDR = app.shaderLibrary->usesHDR();

    // The render and present threads are held at the barrier, so the managers (the shared ones
    // too) stand still and are read without further locking, as the state capture reads them.
    std::vector<RetainedImage> images;
    add_targets(images, state.renderTargetManager.get());
    add_framebuffer_images(images, &state.framebufferManager, usesHDR);
    if (RE64::SharedQueueResources* shared = app.sharedQueueResources.get()) {
        add_targets(images, shared->renderTargetManager);
        add_framebuffer_images(images, shared->framebufferManager.get(), usesHDR);
    }

    uint32_t checked = 0;
    for (const RetainedImage& image : images) {
        const RE64::StateTexture captured = RE64::captureStateTexture(worker, format, image.texture, image.width,
                                                                      image.height, image.format, image.multisampling);
        const std::unique_ptr<rhi::RenderTexture> rebuilt =
            RE64::prepareStateTexture(worker, format, captured, image.extraFlags);
        const RE64::StateTexture again = RE64::captureStateTexture(worker, format, rebuilt.get(), image.width,
                                                                   image.height, image.format, image.multisampling);
        if (!same_blocks(captured, again)) {
            throw std::runtime_error("Save-state GPU samples differ after prepared restore");
        }
        ++checked;
        std::fprintf(stderr, "DWG_STATE_GPU texture=%u width=%u height=%u samples=%u exact=1 no_live_restore=1\n",
                     checked, image.width, image.height, image.multisampling.sampleCount);
        std::fflush(stderr);
    }
    std::fprintf(stderr, "DWG_STATE_GPU retained_textures=%u no_live_restore=1\n", checked);

    std::vector<uint8_t> bytes = context.capture_state();
    const std::unique_ptr<dazaredovir::renderer::PreparedRendererState> prepared = context.prepare_state(bytes);
    std::fprintf(stderr, "DWG_STATE_GPU renderer_bytes=%zu complete_owner_prepared=1 no_live_restore=1\n",
                 bytes.size());
    std::fflush(stderr);
}

} // namespace RE64

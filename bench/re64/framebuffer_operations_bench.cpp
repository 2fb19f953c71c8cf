// The framebuffer manager's recordOperations for 256 tile copies and 256 reinterpretations on the
// recording driver, next to recording the same barriers, draws and dispatches directly with the
// same objects. Both sides open the list afresh each round; medians and their ratio are printed.
//
//   bench_re64_framebuffer_operations [rounds]

#include "bench_support/median.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "recording/recording_interface.hpp"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t Address = 0x100000;
constexpr uint32_t Count = 256;

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    rhi::RecordingInterface renderInterface{rhi::RecordingInterfaceReport{}};
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface, *device);
    library.setupMultisamplingShaders(renderInterface, *device, {});
    RE64::RenderWorker worker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    RE64::RenderTargetManager targets;
    RE64::FramebufferManager manager;
    RE64::FramebufferChangePool pool;
    RE64::Framebuffer& fb = manager.get(Address, 2, 320, 240);
    fb.largestImageBytes = fb.addressEnd - fb.addressStart;
    fb.lastWriteType = RE64::Framebuffer::Type::Color;

    // 16 x 16 tiles over the framebuffer, each read back as 8-bit intensity.
    std::vector<RE64::FramebufferOperation> ops;
    for (uint32_t i = 0; i < Count; i++) {
        RE64::FramebufferTile tile;
        tile.address = Address;
        tile.siz = 2;
        tile.left = (i % 20) * 16;
        tile.top = (i / 20) * 16;
        tile.right = tile.left + 16;
        tile.bottom = tile.top + 16;
        tile.lineWidth = 16;
        ops.push_back(RE64::FramebufferManager::makeTileCopyTMEM(1 + i, tile));
    }
    for (uint32_t i = 0; i < Count; i++) {
        ops.push_back(RE64::FramebufferManager::makeTileReintepretation(1 + i, 2, 0, 1 + Count + i, 1, 4, true, true,
                                                                      {0, 0}, {~0u, ~0u}, 0, 0, 0));
    }
    std::unordered_set<RE64::RenderTarget*> resized;
    worker.commandList->begin();
    manager.performOperations(&worker, &pool, nullptr, library, nullptr, ops, targets, {2.0f, 2.0f}, 0, 1, resized);
    worker.commandList->end();

    const auto managed = [&] {
        worker.commandList->begin();
        manager.resetOperations(0);
        manager.recordOperations(&worker, &pool, nullptr, library, nullptr, ops, targets, {2.0f, 2.0f}, 0, 1, nullptr);
        worker.commandList->end();
        return true;
    };

    // The same calls made directly, over the objects the manager made.
    RE64::RenderTarget* source = targets.get(RE64::RenderTargetKey(Address, 320, 2, RE64::Framebuffer::Type::Color));
    rhi::RenderDescriptorSet* copySet = source->tileCopySet->descriptorSet.get();
    std::vector<rhi::RenderTextureBarrier> toDraw, toSample, toWrite, afterWrite;
    std::vector<RE64::TextureCopyCB> copyConstants;
    std::vector<RE64::FbReinterpretCB> reinterpretConstants;
    for (uint32_t i = 0; i < Count; i++) {
        const auto& copy = manager.tileCopies.at(1 + i);
        const auto& dst = manager.tileCopies.at(1 + Count + i);
        toDraw.push_back({copy.texture.get(), rhi::RenderTextureLayout::COLOR_WRITE});
        toSample.push_back({copy.texture.get(), rhi::RenderTextureLayout::SHADER_READ});
        toWrite.push_back({dst.texture.get(), rhi::RenderTextureLayout::GENERAL});
        afterWrite.push_back({dst.texture.get(), rhi::RenderTextureLayout::SHADER_READ});
        copyConstants.push_back(RE64::FramebufferManager::copyConstants(copy, source->width, source->height));
        reinterpretConstants.push_back(
            RE64::FramebufferManager::reinterpretConstants(dst, ops[Count + i], manager.writeTimestamp, false));
    }
    toDraw.push_back({source->getResolvedTexture(), rhi::RenderTextureLayout::SHADER_READ});
    toWrite.insert(toWrite.end(), toSample.begin(), toSample.end());
    toWrite.push_back({manager.dummyTexture.get(), rhi::RenderTextureLayout::SHADER_READ});
    const auto& sets = manager.reinterpretPools[0];
    const auto direct = [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        list.begin();
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw.data(), uint32_t(toDraw.size()));
        list.setPipeline(library.textureCopy.pipeline.get());
        list.setGraphicsPipelineLayout(library.textureCopy.pipelineLayout.get());
        list.setVertexBuffers(0, nullptr, 0, nullptr);
        list.setGraphicsDescriptorSet(copySet, 0);
        for (uint32_t i = 0; i < Count; i++) {
            const auto& copy = manager.tileCopies.at(1 + i);
            list.setFramebuffer(copy.framebuffer.get());
            const rhi::RenderViewport viewport{0, 0, float(copy.width), float(copy.height), 0, 1};
            const rhi::RenderRect scissor{0, 0, int32_t(copy.width), int32_t(copy.height)};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.setGraphicsPushConstants(0, &copyConstants[i]);
            list.drawInstanced(3, 1, 0, 0);
        }
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toSample.data(), uint32_t(toSample.size()));
        list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, toWrite.data(), uint32_t(toWrite.size()));
        list.setPipeline(library.fbReinterpret.pipeline.get());
        list.setComputePipelineLayout(library.fbReinterpret.pipelineLayout.get());
        for (uint32_t i = 0; i < Count; i++) {
            list.setComputeDescriptorSet(sets[i]->descriptorSet.get(), 0);
            list.setComputePushConstants(0, &reinterpretConstants[i]);
            list.dispatch((reinterpretConstants[i].resolution[0] + 7) / 8,
                          (reinterpretConstants[i].resolution[1] + 7) / 8, 1);
        }
        list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, afterWrite.data(), uint32_t(afterWrite.size()));
        list.end();
        return true;
    };

    managed();
    direct();
    const double managedMs = dwg::bench::median_ms(rounds, managed);
    const double directMs = dwg::bench::median_ms(rounds, direct);
    std::printf("recordOperations, %u copies + %u reinterpretations: %.3f ms (median of %d)\n", Count, Count,
                managedMs, rounds);
    std::printf("the same calls recorded directly: %.3f ms\n", directMs);
    std::printf("ratio recordOperations / direct: %.2f\n", managedMs / directMs);
    return 0;
}

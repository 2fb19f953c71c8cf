#pragma once

// What the present-composition tests share: a present queue without its thread on the recording
// driver (the test calls the composition itself, as the present thread would), its transaction
// slots made as the thread makes them, the shared resources with their managers, and a render
// thread stand-in that fills an interpolation output slot with frames of its own.

#include "picture_vi.hpp"
#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/inspector_drawing.hpp"
#include "re64/frame/present_compositor.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/passes/vi_renderer.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_swap_chain.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace present_compose_test {

// Counts its draws; records nothing.
class InspectorDouble final : public RE64::InspectorDrawing {
public:
    void draw(rhi::RenderCommandList*) override { draws++; }
    uint32_t draws = 0;
};

// The render thread's part: frames of one output slot, each with its own target and semaphores.
struct FakeProducer {
    std::vector<std::unique_ptr<RE64::RenderTarget>> targets;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> ready;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> successors;
};

// The transaction slots and present semaphores as the present thread makes them before its loop.
inline void makeTransactionSlots(RE64::PresentQueue& queue, rhi::RenderDevice* device,
                                 RE64::RenderWorker* presentWorker) {
    for (uint32_t i = 0; i < 2; i++) {
        RE64::PresentQueue::PresentTransactionSlot& slot = queue.transactionSlots[i];
        slot.worker = presentWorker;
        slot.acquireSemaphore = device->createCommandSemaphore();
        slot.viRenderer = std::make_unique<RE64::VIRenderer>();
        slot.cpuFramebufferRenderer = std::make_unique<RE64::CpuFramebufferRenderer>();
        if (i == 1) {
            slot.ownedWorker = std::make_unique<RE64::RenderWorker>(device, "Present Graphics Adjacent 1",
                                                                    rhi::RenderCommandListType::DIRECT, presentWorker);
            slot.worker = slot.ownedWorker.get();
        }
    }
    for (uint32_t i = 0; i < queue.ext.swapChain->getTextureCount(); i++) {
        queue.presentSemaphores.push_back(device->createCommandSemaphore());
    }
}

// A queue without its thread whose presents the test composes itself, as the present thread would.
inline void setupComposedQueue(RE64::PresentQueue& queue, RE64::PresentCompositor& compositor,
                               rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain,
                               RE64::RenderWorker* presentWorker, RE64::SharedQueueResources& shared,
                               RE64::ShaderLibrary& library) {
    RE64::PresentQueue::External ext;
    ext.device = device;
    ext.swapChain = swapChain;
    ext.presentGraphicsWorker = presentWorker;
    ext.sharedResources = &shared;
    ext.shaderLibrary = &library;
    queue.setupRing(ext);
    queue.composition = &compositor;
    makeTransactionSlots(queue, device, presentWorker);
}

class Composer {
public:
    static constexpr uint32_t AddressA = 0x100000;
    static constexpr uint32_t AddressB = 0x200000;

    explicit Composer(uint32_t windowWidth = 1280, uint32_t windowHeight = 720) {
        rhi::RecordingInterfaceReport report;
        report.devices[0].window.width = windowWidth;
        report.devices[0].window.height = windowHeight;
        renderInterface = std::make_unique<rhi::RecordingInterface>(report);
        device = renderInterface->createDevice("");
        library.setupCommonShaders(*renderInterface, *device);
        library.setupMultisamplingShaders(*renderInterface, *device, {});
        presentWorker = std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics",
                                                             rhi::RenderCommandListType::DIRECT);
        rhi::RenderSwapChainDesc desc;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 3;
        swapChain = presentWorker->commandQueue->createSwapChain(desc);
        swapChain->resize();

        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        shared.targetRate = 60;
        shared.viNominalRate = 60;
        shared.displayRate = 60;

        setupComposedQueue(queue, compositor, device.get(), swapChain.get(), presentWorker.get(), shared, library);
    }

    ~Composer() {
        queue.requestShutdown();
        for (auto& slot : queue.transactionSlots) {
            slot.worker->waitIfPending();
        }
    }

    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }
    rhi::RecordingSwapChain& chain() { return static_cast<rhi::RecordingSwapChain&>(*swapChain); }

    // A tracked 320 x 240 16-bit framebuffer with a render target of that size.
    RE64::RenderTarget* addFramebuffer(uint32_t address) {
        shared.framebufferManager->get(address, 2, 320, 240);
        RE64::RenderTarget* target =
            targets.get(RE64::RenderTargetKey(address, 320, 2, RE64::Framebuffer::Type::Color));
        target->resize(presentWorker.get(), 320, 240);
        return target;
    }
    // The same, listed as the newest workload's only colour image.
    RE64::RenderTarget* addShownFramebuffer(uint32_t address) {
        RE64::RenderTarget* target = addFramebuffer(address);
        setColorImages({address});
        return target;
    }
    RE64::Framebuffer& framebuffer(uint32_t address) { return *shared.framebufferManager->find(address); }
    void setColorImages(const std::vector<uint32_t>& addresses) {
        std::lock_guard lock(shared.framebufferMutex);
        shared.colorImageAddresses = addresses;
    }

    // Announces `frameCount` frames for the present in output slot `slotIndex`, `available` of them
    // rendered already.
    FakeProducer& produce(uint32_t slotIndex, uint64_t presentId, uint32_t frameCount, uint32_t available,
                          bool complete, bool generated = true) {
        FakeProducer& producer = producers[slotIndex];
        std::lock_guard lock(shared.outputMutex);
        for (uint32_t i = 0; i < frameCount; i++) {
            producer.targets.push_back(std::make_unique<RE64::RenderTarget>(
                0, RE64::Framebuffer::Type::Color, targets.multisampling, false));
            producer.targets.back()->resize(presentWorker.get(), 320, 240);
            producer.ready.push_back(device->createCommandSemaphore());
            producer.successors.push_back(device->createCommandSemaphore());
            shared.outputTargets[slotIndex].push_back(producer.targets.back().get());
            shared.outputReadySemaphores[slotIndex].push_back(producer.ready.back().get());
            shared.outputSuccessorSemaphores[slotIndex].push_back(producer.successors.back().get());
            shared.outputSources[slotIndex].push_back({nullptr, 0, float(i + 1) / float(frameCount)});
        }
        RE64::SharedQueueResources::OutputSlot& slot = shared.outputSlots[slotIndex];
        slot = {};
        slot.frameCount = frameCount;
        slot.availableCount = available;
        slot.complete = complete;
        slot.generated = generated;
        slot.waitForSuccessor = true;
        slot.presentId = presentId;
        slot.active = true;
        return producer;
    }

    RE64::Present& present(uint64_t presentId, const RE64::VI& vi) {
        RE64::Present& p = queue.presents[0];
        p.vi = vi;
        p.presentId = presentId;
        p.workloadId = presentId;
        return p;
    }

    // Composes `p` as the present thread would, under presentMutex.
    void compose(const RE64::Present& p) {
        std::lock_guard lock(queue.presentMutex);
        compositor.threadPresent(queue, p, swapChainValid);
    }

    // The present worker's and the adjacent worker's submissions made so far.
    std::vector<rhi::RecordedSubmission> presentSubmissions() {
        std::vector<rhi::RecordedSubmission> found;
        for (rhi::RecordedSubmission& submission : recording().submissions()) {
            if (submission.queue == presentWorker->commandQueue) {
                found.push_back(std::move(submission));
            }
        }
        return found;
    }
    bool signalsPresent(const rhi::RecordedSubmission& submission) const {
        for (const auto& semaphore : queue.presentSemaphores) {
            if (!submission.signalSemaphores.empty() && submission.signalSemaphores[0] == semaphore.get()) {
                return true;
            }
        }
        return false;
    }
    // The textures made shader-readable in the submissions that presented (those that signal a
    // present semaphore): the images the VI pass showed, in order.
    std::vector<const rhi::RenderTexture*> shownTextures() {
        std::vector<const rhi::RenderTexture*> shown;
        for (const rhi::RecordedSubmission& submission : presentSubmissions()) {
            if (!signalsPresent(submission)) {
                continue;
            }
            for (const auto& list : submission.commandLists) {
                for (const rhi::RecordedBarriers& barriers : rhi::recordedOfType<rhi::RecordedBarriers>(list)) {
                    for (const rhi::RecordedTextureBarrier& barrier : barriers.textureBarriers) {
                        if (barrier.layout == rhi::RenderTextureLayout::SHADER_READ) {
                            shown.push_back(barrier.texture);
                        }
                    }
                }
            }
        }
        return shown;
    }

    std::unique_ptr<rhi::RecordingInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    std::unique_ptr<RE64::RenderWorker> presentWorker;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    RE64::RenderTargetManager targets;
    FakeProducer producers[2];
    RE64::SharedQueueResources shared;
    RE64::PresentCompositor compositor;
    RE64::PresentQueue queue; // before the producers' objects go, its slots wait for their work
    bool swapChainValid = true;
};

} // namespace present_compose_test

// The present composition's CPU cost on the recording test driver (whose queue completes at once, so
// only the CPU side is measured), each next to a reference from the same run:
// - one real output (a framebuffer's target through the VI pass) against recording the same commands
//   directly: acquire, one list with the barriers, the clear and the VI draw, submit, present, wait;
// - a four-frame interpolated batch against the same four frames recorded directly.
// Thread CPU time per present, median of the rounds; ratios are printed.
//
//   bench_re64_present_compose [rounds]

#include "present_compose_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using present_compose_test::Composer;

constexpr int PresentsPerRound = 50;

double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Median CPU microseconds of one call of `body`.
double medianMicroseconds(int rounds, const std::function<void()>& body) {
    std::vector<double> times;
    for (int r = 0; r < rounds; r++) {
        const double start = threadMicroseconds();
        for (int i = 0; i < PresentsPerRound; i++) {
            body();
        }
        times.push_back((threadMicroseconds() - start) / PresentsPerRound);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Shows `texture` as the composition would, without it.
void recordDirectly(Composer& composer, RE64::RenderTarget& target, const RE64::VI& vi) {
    RE64::PresentQueue& queue = composer.queue;
    RE64::PresentQueue::PresentTransactionSlot& slot = queue.transactionSlots[0];
    rhi::RenderSwapChain& swapChain = *composer.swapChain;
    uint32_t index = 0;
    swapChain.acquireTexture(slot.acquireSemaphore.get(), &index);
    rhi::RenderTexture* image = swapChain.getTexture(index);
    rhi::RenderCommandList* list = slot.worker->commandList.get();
    list->begin();
    const rhi::RenderTextureBarrier toDraw[] = {{image, rhi::RenderTextureLayout::COLOR_WRITE},
                                                {target.getResolvedTexture(), rhi::RenderTextureLayout::SHADER_READ}};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 2);
    list->setFramebuffer(queue.swapChainFramebuffers[index].get());
    list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    RE64::VIRenderer::RenderParams params;
    params.device = composer.device.get();
    params.commandList = list;
    params.texture = target.getResolvedTexture();
    params.swapChain = &swapChain;
    params.shaderLibrary = &composer.library;
    params.textureWidth = target.width;
    params.textureHeight = target.height;
    params.vi = &vi;
    slot.viRenderer->render(params);
    list->setFramebuffer(nullptr);
    const rhi::RenderTextureBarrier toPresent{image, rhi::RenderTextureLayout::PRESENT};
    list->barriers(rhi::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list->end();
    const rhi::RenderCommandSemaphore* waits[] = {slot.acquireSemaphore.get()};
    const rhi::RenderBarrierStages stages[] = {rhi::RenderBarrierStage::GRAPHICS};
    rhi::RenderCommandSemaphore* rendered = queue.presentSemaphores[index].get();
    const rhi::RenderCommandSemaphore* signals[] = {rendered};
    slot.worker->execute(waits, stages, 1, signals, 1);
    swapChain.present(index, &rendered, 1);
    slot.worker->wait();
}

// Announces four rendered frames for present `id` again, reusing the slot's targets.
void rearm(Composer& composer, uint64_t id) {
    std::lock_guard lock(composer.shared.outputMutex);
    RE64::SharedQueueResources::OutputSlot& slot = composer.shared.outputSlots[0];
    slot.consumedCount = 0;
    slot.queuedCount = 0;
    slot.presentId = id;
    slot.active = true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    Composer composer;
    RE64::RenderTarget* real = composer.addShownFramebuffer(Composer::AddressA);
    const RE64::VI vi = re64_test::pictureVI(Composer::AddressA);
    RE64::Present& present = composer.present(1, vi);

    uint64_t id = 1;
    const double composedReal = medianMicroseconds(rounds, [&] {
        present.presentId = ++id;
        composer.compose(present);
    });
    const double directReal = medianMicroseconds(rounds, [&] { recordDirectly(composer, *real, vi); });

    present_compose_test::FakeProducer& producer = composer.produce(0, id, 4, 4, true);
    const double composedBatch = medianMicroseconds(rounds, [&] {
        present.presentId = ++id;
        rearm(composer, id);
        composer.compose(present);
    });
    const double directBatch = medianMicroseconds(rounds, [&] {
        for (auto& target : producer.targets) {
            recordDirectly(composer, *target, vi);
        }
    });

    std::printf("one real output: composed %.2f us, recorded directly %.2f us, ratio %.2f\n", composedReal, directReal,
                composedReal / directReal);
    std::printf("four-frame batch: composed %.2f us, recorded directly %.2f us, ratio %.2f\n", composedBatch,
                directBatch, composedBatch / directBatch);
    return 0;
}

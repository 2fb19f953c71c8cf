// Submits one empty command list 20,000 times through the render interface's queue, then the same
// command buffer with a bare vkQueueSubmit under a mutex, in the same run, and prints both times per
// submission, their ratio, and the operator-new calls per interface submission after a warm-up
// (expected 0: the submission scratch is reused). Run it without the validation layer (unset
// VK_INSTANCE_LAYERS) and with VK_ICD_FILENAMES naming the driver to measure.
#include "new_counter.hpp"
#include "bench_device.hpp"
#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_queue.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr int submissions = 20000;
constexpr int batch = 500; // the queue is drained after each batch so it never grows unbounded
constexpr int repeats = 5;

using Clock = std::chrono::steady_clock;

double throughInterface(rhi::RenderCommandQueue& queue, rhi::RenderCommandList& list, VkQueue native,
                        double* newsPerSubmission) {
    const rhi::RenderCommandList* lists[] = {&list};
    const uint64_t newsBefore = dwg_bench::operatorNewCalls();
    const auto start = Clock::now();
    for (int done = 0; done < submissions; done += batch) {
        for (int i = 0; i < batch; i++) {
            queue.executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, nullptr);
        }
        vkQueueWaitIdle(native);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    *newsPerSubmission = double(dwg_bench::operatorNewCalls() - newsBefore) / submissions;
    return ms;
}

double bareSubmit(VkQueue native, VkCommandBuffer buffer) {
    std::mutex mutex;
    const auto start = Clock::now();
    for (int done = 0; done < submissions; done += batch) {
        for (int i = 0; i < batch; i++) {
            VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &buffer;
            std::lock_guard lock(mutex);
            vkQueueSubmit(native, 1, &submit, VK_NULL_HANDLE);
        }
        vkQueueWaitIdle(native);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        return 1;
    }
    rhi::RenderDevice* device = opened.device.get();
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    const VkCommandBuffer buffer = static_cast<rhi::VulkanCommandList&>(*list).vk;
    const VkQueue native = static_cast<rhi::VulkanCommandQueue&>(*queue).queue->vk;
    // Empty, and submittable again while an earlier submission is still pending.
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT;
    if (vkBeginCommandBuffer(buffer, &begin) != VK_SUCCESS || vkEndCommandBuffer(buffer) != VK_SUCCESS) {
        return 1;
    }

    double news = 0;
    throughInterface(*queue, *list, native, &news); // warm-up: the scratch vectors grow here once
    double best[2] = {1e300, 1e300};
    double worstNews = 0;
    for (int r = 0; r < repeats; r++) {
        best[0] = std::min(best[0], throughInterface(*queue, *list, native, &news));
        worstNews = std::max(worstNews, news);
        best[1] = std::min(best[1], bareSubmit(native, buffer));
    }
    std::printf("device: %s\n", device->getDescription().name.c_str());
    std::printf("%d submissions of one empty list, drained every %d, best of %d\n", submissions, batch, repeats);
    std::printf("executeCommandLists:        %.3f us per submission\n", best[0] * 1000.0 / submissions);
    std::printf("vkQueueSubmit under a mutex: %.3f us per submission\n", best[1] * 1000.0 / submissions);
    std::printf("ratio (interface / bare): %.2f\n", best[0] / best[1]);
    std::printf("operator new calls per submission after warm-up: %.4f\n", worstNews);
    return 0;
}

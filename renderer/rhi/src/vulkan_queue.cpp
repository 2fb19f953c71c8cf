#include "rhi/vulkan_queue.hpp"

#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_submission_trace.hpp"
#include "rhi/vulkan_swap_chain.hpp"

#include <re64/performance_profiler.hpp>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

namespace rhi {

VulkanQueue::VulkanQueue(VulkanQueue&& other) noexcept
    : vk(other.vk), mutex(std::move(other.mutex)), submissionSequence(other.submissionSequence),
      failedSubmissions(other.failedSubmissions), virtualQueues(std::move(other.virtualQueues)),
      virtualQueueCount(other.virtualQueueCount.load()) {}

void VulkanQueueFamily::add(VulkanCommandQueue* queue) {
    std::lock_guard lock(*bindMutex);
    if (queues.empty()) {
        throw std::runtime_error("Vulkan queue family " + std::to_string(queue->familyIndex) + " has no native queue");
    }
    uint32_t chosen = 0;
    uint32_t lowest = UINT32_MAX;
    for (uint32_t i = 0; i < queues.size(); i++) {
        const auto load = static_cast<uint32_t>(queues[i].virtualQueues.size());
        if (load < lowest) {
            chosen = i;
            lowest = load;
        }
    }
    VulkanQueue& native = queues[chosen];
    if (!native.mutex) {
        native.mutex = std::make_unique<std::mutex>();
    }
    queue->queue = &native;
    queue->queueIndex = chosen;
    if (native.virtualQueues.insert(queue).second) {
        native.virtualQueueCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void VulkanQueueFamily::remove(VulkanCommandQueue* queue) {
    std::lock_guard lock(*bindMutex);
    if (queue->queueIndex >= queues.size()) {
        return;
    }
    VulkanQueue& native = queues[queue->queueIndex];
    if (native.virtualQueues.erase(queue) != 0) {
        native.virtualQueueCount.fetch_sub(1, std::memory_order_relaxed);
    }
}

VkPipelineStageFlags toVkWaitStages(RenderBarrierStages stages, const RenderDeviceCapabilities& capabilities) {
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        if (capabilities.geometryShader) {
            flags |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
        }
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        if (capabilities.raytracing) {
            flags |= VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    if (stages & RenderBarrierStage::COPY) {
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    }
    return flags;
}

namespace {

uint32_t familyIndexFor(const VulkanDevice& device, RenderCommandListType type) {
    switch (type) {
    case RenderCommandListType::COMPUTE:
        return device.computeFamilyIndex;
    case RenderCommandListType::COPY:
        return device.copyFamilyIndex;
    default:
        return device.graphicsFamilyIndex;
    }
}

uint64_t handleValue(VkQueue queue) {
    return reinterpret_cast<uint64_t>(queue);
}

// Whole microseconds, as milliseconds.
double milliseconds(uint64_t nanoseconds) {
    return double(nanoseconds / 1000) / 1000.0;
}

bool isPowerOfTwo(uint64_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

VulkanCommandFence& vulkanFence(RenderCommandFence* fence) {
    if (fence == nullptr) {
        throw std::invalid_argument("Vulkan fence operation on a null fence");
    }
    return static_cast<VulkanCommandFence&>(*fence);
}

// Reused by every submission of a thread, so a steady frame loop allocates nothing.
thread_local std::vector<VkSemaphore> waitSemaphoreVector;
thread_local std::vector<VkSemaphore> signalSemaphoreVector;
thread_local std::vector<VkCommandBuffer> commandBuffers;
thread_local std::vector<VkPipelineStageFlags> waitStageVector;

} // namespace

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type)
    : device(device), familyIndex(familyIndexFor(*device, type)), type(type) {
    if (familyIndex >= device->queueFamilies.size()) {
        throw std::runtime_error("Vulkan queue family " + std::to_string(familyIndex) + " has no native queue");
    }
    device->queueFamilies[familyIndex].add(this);
}

VulkanCommandQueue::~VulkanCommandQueue() {
    device->queueFamilies[familyIndex].remove(this);
}

bool VulkanCommandQueue::sharesNativeQueue(const RenderCommandQueue* other) const {
    const auto* vulkanOther = dynamic_cast<const VulkanCommandQueue*>(other);
    return vulkanOther != nullptr && vulkanOther->queue == queue;
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

uint64_t VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                                 const RenderCommandSemaphore* const* waitSemaphores,
                                                 const RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                                                 const RenderCommandSemaphore* const* signalSemaphores,
                                                 uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    waitSemaphoreVector.clear();
    signalSemaphoreVector.clear();
    commandBuffers.clear();
    waitStageVector.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waitSemaphoreVector.push_back(static_cast<const VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        waitStageVector.push_back(toVkWaitStages(waitStages[i], device->capabilities));
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signalSemaphoreVector.push_back(static_cast<const VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        commandBuffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }

    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    if (waitSemaphoreCount > 0) {
        submit.waitSemaphoreCount = waitSemaphoreCount;
        submit.pWaitSemaphores = waitSemaphoreVector.data();
        submit.pWaitDstStageMask = waitStageVector.data();
    }
    submit.commandBufferCount = commandListCount;
    submit.pCommandBuffers = commandBuffers.data();
    if (signalSemaphoreCount > 0) {
        submit.signalSemaphoreCount = signalSemaphoreCount;
        submit.pSignalSemaphores = signalSemaphoreVector.data();
    }
    auto* fence = static_cast<VulkanCommandFence*>(signalFence);
    const VkFence fenceHandle = fence != nullptr ? fence->vk : VK_NULL_HANDLE;

    const bool profiling = re64ProfileIntervalInstrumentationEnabled();
    const uint64_t t0 = profiling ? steadyNanoseconds() : 0;
    RE64::PerformanceScope mutexWait(RE64::PerformanceCategory::Wait, "Backend.Vulkan.QueueMutexWait",
                                     handleValue(queue->vk), 0, 0);
    if (!queue->mutex) {
        throw std::system_error(EPERM, std::generic_category(), "Vulkan native queue without a mutex");
    }
    std::unique_lock lock(*queue->mutex);
    mutexWait.end();

    const uint64_t t1 = profiling ? steadyNanoseconds() : 0;
    VkResult result;
    {
        RE64::PerformanceScope driverSubmit(RE64::PerformanceCategory::Cpu, "Backend.Vulkan.DriverSubmit",
                                            handleValue(queue->vk), commandListCount,
                                            (uint64_t(waitSemaphoreCount) << 32) | signalSemaphoreCount);
        result = vkQueueSubmit(queue->vk, 1, &submit, fenceHandle);
    }

    uint64_t sequence = 0;
    uint64_t failures = 0;
    uint64_t lastSequence = 0;
    if (result == VK_SUCCESS) {
        sequence = ++queue->submissionSequence;
        if (fence != nullptr) {
            fence->submitted.store(true, std::memory_order_release);
        }
        if (vulkanSubmissionPhaseEnabled()) {
            SubmissionPhaseRecord record;
            record.timestamp = steadyNanoseconds();
            record.sequence = sequence;
            record.family = familyIndex;
            record.queue = queueIndex;
            record.type = static_cast<uint32_t>(type);
            record.commandLists = commandListCount;
            record.waits = waitSemaphoreCount;
            record.signals = signalSemaphoreCount;
            record.fence = fence != nullptr ? 1 : 0;
            recordSubmissionPhase(record);
        }
    } else {
        failures = ++queue->failedSubmissions;
        lastSequence = queue->submissionSequence;
    }
    const uint32_t virtualQueues = queue->virtualQueueCount.load(std::memory_order_relaxed);
    const uint64_t t2 = profiling ? steadyNanoseconds() : 0;
    lock.unlock();

    if (profiling && (t1 - t0 > 999999 || t2 - t1 > 999999)) {
        std::fprintf(stderr, "RE64_PROFILE vulkan_submit type=%u family=%u queue=%u virtual=%zu mutex_ms=%.3f driver_ms=%.3f\n",
                     static_cast<uint32_t>(type), familyIndex, queueIndex, size_t(virtualQueues), milliseconds(t1 - t0),
                     milliseconds(t2 - t1));
    }
    if (result != VK_SUCCESS && isPowerOfTwo(failures)) {
        VkPipelineStageFlags stageOr = 0;
        for (VkPipelineStageFlags stage : waitStageVector) {
            stageOr |= stage;
        }
        std::fprintf(stderr,
                     "RE64_VULKAN_SUBMIT_FAILURE result=0x%X occurrence=%llu type=%u family=%u queue=%u virtual=%u "
                     "last_native_sequence=%llu command_lists=%u waits=%u signals=%u fence=%u wait_stage_first=0x%X "
                     "wait_stage_last=0x%X wait_stage_or=0x%X\n",
                     static_cast<unsigned>(result), static_cast<unsigned long long>(failures), static_cast<uint32_t>(type),
                     familyIndex, queueIndex, virtualQueues, static_cast<unsigned long long>(lastSequence),
                     commandListCount, waitSemaphoreCount, signalSemaphoreCount, fence != nullptr ? 1u : 0u,
                     waitStageVector.empty() ? 0u : waitStageVector.front(),
                     waitStageVector.empty() ? 0u : waitStageVector.back(), stageOr);
    }
    return sequence;
}

uint32_t VulkanCommandQueue::queryCommandFenceStatus(RenderCommandFence* fence) {
    const VkResult result = vkGetFenceStatus(device->vk, vulkanFence(fence).vk);
    if (result == VK_NOT_READY) {
        return 1;
    }
    checkVulkanResult(result, "vkGetFenceStatus");
    return 2;
}

void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    VulkanCommandFence& waited = vulkanFence(fence);
    if (!waited.submitted.load(std::memory_order_acquire)) {
        throw std::logic_error("Vulkan fence wait refused: no successful submission signals the fence since it was last reset");
    }
    checkVulkanResult(vkWaitForFences(device->vk, 1, &waited.vk, VK_TRUE, UINT64_MAX), "vkWaitForFences");
    checkVulkanResult(vkResetFences(device->vk, 1, &waited.vk), "vkResetFences");
    waited.submitted.store(false, std::memory_order_release);
}

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    checkVulkanResult(vkCreateFence(device->vk, &info, nullptr, &vk), "vkCreateFence");
}

VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFence(device->vk, vk, nullptr);
    }
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    checkVulkanResult(vkCreateSemaphore(device->vk, &info, nullptr, &vk), "vkCreateSemaphore");
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

} // namespace rhi

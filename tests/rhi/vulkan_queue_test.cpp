// Command queues, submission, fences, semaphores, clock calibration and timestamp query pools on
// the machine's software rasteriser with validation on. What reaches the driver is recorded by
// swapping its entry points, and driver failures are injected the same way.
#include "gpu_fixture.hpp"
#include "recorder_double.hpp"
#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_query_pool.hpp"
#include "rhi/vulkan_queue.hpp"
#include "seams/device_seams.hpp"
#include "seams/entry_point_swap.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using rhi::RenderCommandListType;
using rhi_test::linesOf;
using rhi_test::thrownText;
namespace Stage = rhi::RenderBarrierStage;

using VulkanQueueTest = rhi_test::GpuTest;
using SubmitSwap = rhi_test::EntryPointSwap<vkQueueSubmit>;

rhi::VulkanDevice& vulkan(rhi::RenderDevice& device) {
    return static_cast<rhi::VulkanDevice&>(device);
}

rhi::VulkanCommandQueue& vulkan(rhi::RenderCommandQueue& queue) {
    return static_cast<rhi::VulkanCommandQueue&>(queue);
}

VkFence vulkanHandle(rhi::RenderCommandFence& fence) {
    return static_cast<rhi::VulkanCommandFence&>(fence).vk;
}

VkSemaphore vulkanHandle(rhi::RenderCommandSemaphore& semaphore) {
    return static_cast<rhi::VulkanCommandSemaphore&>(semaphore).vk;
}

VkCommandBuffer vulkanHandle(rhi::RenderCommandList& list) {
    return static_cast<rhi::VulkanCommandList&>(list).vk;
}

// The lists record nothing of their own yet: tests record through Vulkan directly.
void record(rhi::RenderCommandList& list, const std::function<void(VkCommandBuffer)>& commands = {}) {
    const VkCommandBuffer buffer = vulkanHandle(list);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(vkBeginCommandBuffer(buffer, &begin), VK_SUCCESS);
    if (commands) {
        commands(buffer);
    }
    ASSERT_EQ(vkEndCommandBuffer(buffer), VK_SUCCESS);
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIX64, value);
    return text;
}

// A queue of another implementation, to show what the interface's own operations answer.
class OtherQueue : public rhi::RenderCommandQueue {
public:
    std::unique_ptr<rhi::RenderCommandList> createCommandList() override { return nullptr; }
    std::unique_ptr<rhi::RenderSwapChain> createSwapChain(const rhi::RenderSwapChainDesc&) override { return nullptr; }
    uint64_t executeCommandLists(const rhi::RenderCommandList* const*, uint32_t, const rhi::RenderCommandSemaphore* const*,
                                 const rhi::RenderBarrierStages*, uint32_t, const rhi::RenderCommandSemaphore* const*, uint32_t,
                                 rhi::RenderCommandFence*) override {
        return 0;
    }
    void waitForCommandFence(rhi::RenderCommandFence*) override {}
};

TEST_F(VulkanQueueTest, QueuesBindToTheLeastLoadedNativeQueue) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = vulkan(*device);
    auto& family = vk.queueFamilies[vk.graphicsFamilyIndex];
    ASSERT_EQ(family.queues.size(), 1u) << "lavapipe offers one queue";

    // One native queue: every type binds to it and every pair shares it.
    {
        std::vector<std::unique_ptr<rhi::RenderCommandQueue>> queues;
        const RenderCommandListType types[] = {RenderCommandListType::DIRECT, RenderCommandListType::COMPUTE,
                                               RenderCommandListType::COPY};
        for (RenderCommandListType type : types) {
            queues.push_back(device->createCommandQueue(type));
            auto& queue = vulkan(*queues.back());
            EXPECT_EQ(queue.type, type);
            EXPECT_EQ(queue.familyIndex, 0u);
            EXPECT_EQ(queue.queueIndex, 0u);
            EXPECT_EQ(queue.queue, &family.queues[0]);
            EXPECT_EQ(queue.device, &vk);
        }
        for (size_t i = 0; i < queues.size(); i++) {
            for (size_t j = 0; j < queues.size(); j++) {
                EXPECT_TRUE(queues[i]->sharesNativeQueue(queues[j].get())) << i << " " << j;
            }
        }
        EXPECT_FALSE(queues[0]->sharesNativeQueue(nullptr));
        OtherQueue other;
        EXPECT_FALSE(queues[0]->sharesNativeQueue(&other));
        EXPECT_FALSE(other.sharesNativeQueue(queues[0].get()));
        EXPECT_TRUE(other.sharesNativeQueue(&other));
        EXPECT_EQ(other.queryCommandFenceStatus(nullptr), 0u);
        rhi::ProfileClockCalibration calibration;
        calibration.gpuTimestamp = 5;
        calibration.hostFrequency = 7;
        calibration.periodError = 1.5;
        EXPECT_FALSE(other.getProfileClockCalibration(calibration));
        EXPECT_EQ(calibration.gpuTimestamp, 0u);
        EXPECT_EQ(calibration.hostFrequency, 0u);
        EXPECT_EQ(calibration.periodError, 0.0);

        EXPECT_EQ(family.queues[0].virtualQueues.size(), 3u);
        EXPECT_EQ(family.queues[0].virtualQueueCount.load(), 3u);
        EXPECT_NE(family.queues[0].mutex, nullptr);
    }
    EXPECT_TRUE(family.queues[0].virtualQueues.empty());
    EXPECT_EQ(family.queues[0].virtualQueueCount.load(), 0u);
    EXPECT_NE(family.queues[0].mutex, nullptr) << "a native queue keeps its mutex";

    // The same family reported with two native queues (both records naming lavapipe's one queue):
    // each new queue takes the least-loaded record, the lower index on a tie.
    family.queues.resize(2);
    family.queues[1].vk = family.queues[0].vk;
    {
        std::vector<std::unique_ptr<rhi::RenderCommandQueue>> queues;
        for (int i = 0; i < 3; i++) {
            queues.push_back(device->createCommandQueue(RenderCommandListType::DIRECT));
        }
        EXPECT_EQ(vulkan(*queues[0]).queueIndex, 0u);
        EXPECT_EQ(vulkan(*queues[1]).queueIndex, 1u);
        EXPECT_EQ(vulkan(*queues[2]).queueIndex, 0u);
        EXPECT_EQ(vulkan(*queues[1]).queue, &family.queues[1]);
        EXPECT_NE(family.queues[1].mutex, nullptr);
        EXPECT_NE(family.queues[1].mutex, family.queues[0].mutex);
        EXPECT_TRUE(queues[0]->sharesNativeQueue(queues[2].get()));
        EXPECT_FALSE(queues[0]->sharesNativeQueue(queues[1].get()));
        EXPECT_FALSE(queues[1]->sharesNativeQueue(queues[2].get()));

        // Unbinding frees a place: the next queue takes the emptied record.
        queues[1].reset();
        EXPECT_EQ(family.queues[1].virtualQueueCount.load(), 0u);
        queues.push_back(device->createCommandQueue(RenderCommandListType::COMPUTE));
        EXPECT_EQ(vulkan(*queues.back()).queueIndex, 1u);
        queues.push_back(device->createCommandQueue(RenderCommandListType::COPY));
        EXPECT_EQ(vulkan(*queues.back()).queueIndex, 1u) << "loads 2 and 1";
        EXPECT_EQ(family.queues[0].virtualQueues.size(), 2u);
        EXPECT_EQ(family.queues[1].virtualQueues.size(), 2u);

        // Removing a queue twice changes nothing the second time; binding it again picks the
        // record it left, now the lighter one.
        rhi::VulkanCommandQueue& stray = vulkan(*queues[2]);
        ASSERT_EQ(stray.queueIndex, 0u);
        family.remove(&stray);
        family.remove(&stray);
        EXPECT_EQ(family.queues[0].virtualQueues.size(), 1u);
        EXPECT_EQ(family.queues[0].virtualQueueCount.load(), 1u);
        family.add(&stray);
        family.add(&stray); // already bound: the set keeps one entry
        EXPECT_EQ(stray.queueIndex, 0u);
        EXPECT_EQ(family.queues[0].virtualQueues.size(), 2u);
        EXPECT_EQ(family.queues[0].virtualQueueCount.load(), 2u);
    }
    family.queues.resize(1);
}

TEST_F(VulkanQueueTest, SubmissionsSignalTheirFenceAndCountPerNativeQueue) {
    struct Seen {
        VkQueue queue;
        uint32_t submitCount;
        std::vector<VkSemaphore> waits;
        std::vector<VkPipelineStageFlags> stages;
        bool waitArraysAttached;
        std::vector<VkCommandBuffer> commandBuffers;
        std::vector<VkSemaphore> signals;
        bool signalArrayAttached;
        VkFence fence;
    };
    std::vector<Seen> seen;
    SubmitSwap watch([&seen](VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
        const VkSubmitInfo& s = submits[0];
        seen.push_back({queue, count, {s.pWaitSemaphores, s.pWaitSemaphores + s.waitSemaphoreCount},
                        {s.pWaitDstStageMask, s.pWaitDstStageMask + s.waitSemaphoreCount},
                        s.pWaitSemaphores != nullptr || s.pWaitDstStageMask != nullptr,
                        {s.pCommandBuffers, s.pCommandBuffers + s.commandBufferCount},
                        {s.pSignalSemaphores, s.pSignalSemaphores + s.signalSemaphoreCount},
                        s.pSignalSemaphores != nullptr, fence});
        return SubmitSwap::original()(queue, count, submits, fence);
    });
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->getCapabilities().geometryShader) << "lavapipe has geometry shaders";
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto copyQueue = device->createCommandQueue(RenderCommandListType::COPY); // the same native queue
    const VkQueue native = vulkan(*queue).queue->vk;
    auto fence = device->createCommandFence();
    auto semaphore = device->createCommandSemaphore();
    EXPECT_NE(vulkanHandle(*fence), VK_NULL_HANDLE);
    EXPECT_NE(vulkanHandle(*semaphore), VK_NULL_HANDLE);

    // A fence no submission signals would keep a wait blocked for ever: the wait is refused.
    const std::string neverSubmitted =
        "Vulkan fence wait refused: no successful submission signals the fence since it was last reset";
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u);
    EXPECT_EQ(thrownText<std::logic_error>([&] { queue->waitForCommandFence(fence.get()); }, {}), neverSubmitted);

    // A submission of nothing but a fence still submits and signals it.
    EXPECT_EQ(queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 1u);
    const VkFence fenceHandle = vulkanHandle(*fence);
    ASSERT_EQ(vkWaitForFences(vulkan(*device).vk, 1, &fenceHandle, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 2u);
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 2u) << "a status query does not reset the fence";
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u);
    EXPECT_EQ(thrownText<std::logic_error>([&] { queue->waitForCommandFence(fence.get()); }, {}), neverSubmitted);

    // A list submitted on one queue signals a semaphore that a submission on another queue of the
    // same native queue waits for; the sequence counts both.
    auto list = queue->createCommandList();
    auto& vulkanList = static_cast<rhi::VulkanCommandList&>(*list);
    EXPECT_NE(vulkanList.vk, VK_NULL_HANDLE);
    EXPECT_NE(vulkanList.commandPool, VK_NULL_HANDLE);
    EXPECT_EQ(vulkanList.commandQueue, &vulkan(*queue));
    record(*list);
    const rhi::RenderCommandList* lists[] = {list.get()};
    const rhi::RenderCommandSemaphore* semaphores[] = {semaphore.get()};
    const rhi::RenderBarrierStages graphics[] = {Stage::GRAPHICS};
    EXPECT_EQ(copyQueue->executeCommandLists(lists, 1, nullptr, nullptr, 0, semaphores, 1, nullptr), 2u);
    EXPECT_EQ(queue->executeCommandLists(nullptr, 0, semaphores, graphics, 1, nullptr, 0, fence.get()), 3u);
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(vulkan(*queue).queue->submissionSequence, 3u);
    EXPECT_EQ(vulkan(*queue).queue->failedSubmissions, 0u);

    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.queue, native);
        EXPECT_EQ(s.submitCount, 1u);
    }
    EXPECT_FALSE(seen[0].waitArraysAttached);
    EXPECT_TRUE(seen[0].commandBuffers.empty());
    EXPECT_FALSE(seen[0].signalArrayAttached);
    EXPECT_EQ(seen[0].fence, fenceHandle);
    EXPECT_FALSE(seen[1].waitArraysAttached);
    EXPECT_EQ(seen[1].commandBuffers, std::vector<VkCommandBuffer>{vulkanList.vk});
    EXPECT_EQ(seen[1].signals, std::vector<VkSemaphore>{vulkanHandle(*semaphore)});
    EXPECT_EQ(seen[1].fence, VK_NULL_HANDLE);
    EXPECT_EQ(seen[2].waits, std::vector<VkSemaphore>{vulkanHandle(*semaphore)});
    EXPECT_EQ(seen[2].stages, std::vector<VkPipelineStageFlags>{0x7CE});
    EXPECT_TRUE(seen[2].commandBuffers.empty());
    EXPECT_FALSE(seen[2].signalArrayAttached);

    // A native queue without its mutex cannot serialise anything: the submission is refused
    // before it reaches the driver.
    auto mutex = std::move(vulkan(*queue).queue->mutex);
    try {
        queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr);
        ADD_FAILURE() << "submitted without a mutex";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
    }
    vulkan(*queue).queue->mutex = std::move(mutex);
    EXPECT_EQ(seen.size(), 3u);

    // With the profiler recording, the wait for the native queue and the driver call are scopes of
    // their own: the queue's handle, the list count and the wait and signal counts travel along.
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    record(*list);
    copyQueue->executeCommandLists(lists, 1, nullptr, nullptr, 0, semaphores, 1, nullptr);
    queue->executeCommandLists(nullptr, 0, semaphores, graphics, 1, nullptr, 0, fence.get());
    RE64::PerformanceProfiler::installRecorder(nullptr);
    queue->waitForCommandFence(fence.get());
    const std::string handle = hex(reinterpret_cast<uint64_t>(native));
    EXPECT_EQ(recorder.lines(), (std::vector<std::string>{
                                    "duration 3 Backend.Vulkan.QueueMutexWait 1000..2000 " + handle + " 0 0",
                                    "duration 1 Backend.Vulkan.DriverSubmit 3000..4000 " + handle + " 1 1",
                                    "duration 3 Backend.Vulkan.QueueMutexWait 5000..6000 " + handle + " 0 0",
                                    "duration 1 Backend.Vulkan.DriverSubmit 7000..8000 " + handle + " 0 100000000",
                                }));
}

TEST_F(VulkanQueueTest, RefusedSubmissionsAreCountedReportedAtPowersOfTwoAndReturnZero) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(RenderCommandListType::COMPUTE);
    auto direct = device->createCommandQueue(RenderCommandListType::DIRECT); // a second rhi queue on it
    auto fence = device->createCommandFence();
    ASSERT_EQ(queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 1u);
    queue->waitForCommandFence(fence.get());

    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> owned;
    std::vector<const rhi::RenderCommandSemaphore*> semaphores;
    for (int i = 0; i < 3; i++) {
        owned.push_back(device->createCommandSemaphore());
        semaphores.push_back(owned.back().get());
    }
    auto list = queue->createCommandList();
    const rhi::RenderCommandList* lists[] = {list.get()};

    struct Case {
        uint32_t lists;
        std::vector<rhi::RenderBarrierStages> waits;
        uint32_t signals;
        bool fence;
        std::string line; // empty: nothing printed
    };
    const std::string common = "RE64_VULKAN_SUBMIT_FAILURE result=0xFFFFFFFC occurrence=";
    const std::string where = " type=2 family=0 queue=0 virtual=2 last_native_sequence=1";
    const Case cases[] = {
        {0, {}, 0, false,
         common + "1" + where + " command_lists=0 waits=0 signals=0 fence=0 wait_stage_first=0x0 wait_stage_last=0x0 wait_stage_or=0x0"},
        {1, {Stage::GRAPHICS}, 1, true,
         common + "2" + where +
             " command_lists=1 waits=1 signals=1 fence=1 wait_stage_first=0x7CE wait_stage_last=0x7CE wait_stage_or=0x7CE"},
        {1, {}, 0, false, ""},
        {0, {Stage::COPY, Stage::GRAPHICS, Stage::COMPUTE}, 2, false,
         common + "4" + where +
             " command_lists=0 waits=3 signals=2 fence=0 wait_stage_first=0x1000 wait_stage_last=0x800 wait_stage_or=0x1FCE"},
        {1, {Stage::COMPUTE}, 0, true, ""}, // the fifth
        {0, {}, 1, false, ""},
        {1, {Stage::COPY}, 1, true, ""},
        {1, {Stage::NONE, Stage::COPY}, 1, true,
         common + "8" + where +
             " command_lists=1 waits=2 signals=1 fence=1 wait_stage_first=0x0 wait_stage_last=0x1000 wait_stage_or=0x1000"},
    };
    {
        SubmitSwap refuse([](VkQueue, uint32_t, const VkSubmitInfo*, VkFence) { return VK_ERROR_DEVICE_LOST; });
        int occurrence = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE("occurrence " + std::to_string(++occurrence));
            uint64_t sequence = 99;
            const auto lines = linesOf([&] {
                sequence = queue->executeCommandLists(lists, c.lists, semaphores.data(), c.waits.data(),
                                                      static_cast<uint32_t>(c.waits.size()), semaphores.data(), c.signals,
                                                      c.fence ? fence.get() : nullptr);
            });
            EXPECT_EQ(sequence, 0u);
            EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        }
        EXPECT_EQ(SubmitSwap::calls(), 8u) << "a refused submission is never retried";
    }
    EXPECT_EQ(vulkan(*queue).queue->failedSubmissions, 8u);
    EXPECT_EQ(vulkan(*queue).queue->submissionSequence, 1u);

    // The fence of a refused submission is never signalled: waiting for it is refused, not endless.
    EXPECT_EQ(thrownText<std::logic_error>([&] { queue->waitForCommandFence(fence.get()); }, {}),
              "Vulkan fence wait refused: no successful submission signals the fence since it was last reset");
    // The driver accepts again: the sequence goes on from the last success.
    EXPECT_EQ(direct->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 2u);
    direct->waitForCommandFence(fence.get());
}

TEST_F(VulkanQueueTest, DriverFailuresOfFencesSemaphoresListsAndPoolsThrowAndLeaveNothing) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();

    struct Case {
        const char* name;
        std::function<void()> inject; // swaps one entry point and calls the operation under test
        std::string text;
    };
    const Case cases[] = {
        {"fence creation",
         [&] {
             rhi_test::EntryPointSwap<vkCreateFence> fail([](auto...) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
             device->createCommandFence();
         },
         "Vulkan vkCreateFence failed (VkResult -1)"},
        {"semaphore creation",
         [&] {
             rhi_test::EntryPointSwap<vkCreateSemaphore> fail([](auto...) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
             device->createCommandSemaphore();
         },
         "Vulkan vkCreateSemaphore failed (VkResult -2)"},
        {"fence status",
         [&] {
             rhi_test::EntryPointSwap<vkGetFenceStatus> fail([](auto...) { return VK_ERROR_DEVICE_LOST; });
             queue->queryCommandFenceStatus(fence.get());
         },
         "Vulkan vkGetFenceStatus failed (VkResult -4)"},
        {"fence wait",
         [&] {
             queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get());
             rhi_test::EntryPointSwap<vkWaitForFences> fail([](auto...) { return VK_ERROR_DEVICE_LOST; });
             queue->waitForCommandFence(fence.get());
         },
         "Vulkan vkWaitForFences failed (VkResult -4)"},
        {"fence reset",
         [&] {
             // The earlier failed wait left the fence's submission in place: this wait finds it.
             rhi_test::EntryPointSwap<vkResetFences> fail([](auto...) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
             queue->waitForCommandFence(fence.get());
         },
         "Vulkan vkResetFences failed (VkResult -2)"},
        {"command pool",
         [&] {
             rhi_test::EntryPointSwap<vkCreateCommandPool> fail([](auto...) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
             queue->createCommandList();
         },
         "Vulkan vkCreateCommandPool failed (VkResult -1)"},
        {"command buffer",
         [&] {
             rhi_test::EntryPointSwap<vkAllocateCommandBuffers> fail([](auto...) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
             queue->createCommandList();
         },
         "Vulkan vkAllocateCommandBuffers failed (VkResult -2)"},
        {"query pool",
         [&] {
             rhi_test::EntryPointSwap<vkCreateQueryPool> fail([](auto...) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
             device->createQueryPool(4);
         },
         "Vulkan vkCreateQueryPool failed (VkResult -1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownText<std::runtime_error>(c.inject, {c.text}), c.text);
    }
    // A wait whose reset failed keeps its submission: the fence is still signalled and waitable.
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 2u);
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u);
    // The validation layer reports any object the failures left behind when the device goes.
}

// Stubs the calibration entry points resolve to, so a test can make the driver's answer fail.
struct CalibrationFault {
    VkResult domainsResult = VK_SUCCESS;
    bool onlyDeviceDomain = false;
    VkResult timestampsResult = VK_SUCCESS;
    bool zeroDeviation = false;
};
CalibrationFault calibrationFault;
PFN_vkGetPhysicalDeviceCalibrateableTimeDomainsEXT realTimeDomains = nullptr;
PFN_vkGetCalibratedTimestampsEXT realTimestamps = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL faultyTimeDomains(VkPhysicalDevice device, uint32_t* count, VkTimeDomainEXT* domains) {
    if (calibrationFault.domainsResult != VK_SUCCESS) {
        return calibrationFault.domainsResult;
    }
    if (calibrationFault.onlyDeviceDomain) {
        *count = 1;
        domains[0] = VK_TIME_DOMAIN_DEVICE_EXT;
        return VK_SUCCESS;
    }
    return realTimeDomains(device, count, domains);
}

VKAPI_ATTR VkResult VKAPI_CALL faultyTimestamps(VkDevice device, uint32_t count, const VkCalibratedTimestampInfoEXT* infos,
                                                uint64_t* timestamps, uint64_t* maxDeviation) {
    if (calibrationFault.timestampsResult != VK_SUCCESS) {
        return calibrationFault.timestampsResult;
    }
    const VkResult result = realTimestamps(device, count, infos, timestamps, maxDeviation);
    if (calibrationFault.zeroDeviation) {
        *maxDeviation = 0;
    }
    return result;
}

uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

TEST_F(VulkanQueueTest, CalibrationPairsTheDeviceClockWithTheMonotonicClock) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = vulkan(*device);
    ASSERT_EQ(vk.calibratedTimestamps, 1u) << "lavapipe offers the EXT extension only";
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);

    rhi::ProfileClockCalibration calibration;
    calibration.periodError = -1.0;
    const uint64_t before = monotonicNanoseconds();
    ASSERT_TRUE(queue->getProfileClockCalibration(calibration));
    const uint64_t after = monotonicNanoseconds();
    EXPECT_EQ(calibration.timestampValidBits, 64u);
    EXPECT_EQ(calibration.wrapPeriod, 0u);
    EXPECT_EQ(calibration.hostTimeDomain, 2u);
    EXPECT_EQ(calibration.hostFrequency, 1000000000u);
    EXPECT_TRUE(calibration.maxDeviationValid);
    EXPECT_EQ(calibration.maxDeviation, 1u);
    EXPECT_EQ(calibration.periodError, 0.0) << "lavapipe ticks in whole nanoseconds";
    EXPECT_GE(calibration.hostTimestamp, before);
    EXPECT_LE(calibration.hostTimestamp, after);
    const uint64_t apart = calibration.gpuTimestamp > calibration.hostTimestamp
                               ? calibration.gpuTimestamp - calibration.hostTimestamp
                               : calibration.hostTimestamp - calibration.gpuTimestamp;
    EXPECT_LE(apart, calibration.maxDeviation);

    // The driver's answers made to fail one at a time, through the entry points the queue resolves.
    using InstanceSwap = rhi_test::EntryPointSwap<vkGetInstanceProcAddr>;
    using DeviceSwap = rhi_test::EntryPointSwap<vkGetDeviceProcAddr>;
    bool hideTimestamps = false;
    InstanceSwap instanceLookup([](VkInstance instance, const char* name) -> PFN_vkVoidFunction {
        PFN_vkVoidFunction found = InstanceSwap::original()(instance, name);
        if (std::strcmp(name, "vkGetPhysicalDeviceCalibrateableTimeDomainsEXT") == 0 && found != nullptr) {
            realTimeDomains = reinterpret_cast<PFN_vkGetPhysicalDeviceCalibrateableTimeDomainsEXT>(found);
            return reinterpret_cast<PFN_vkVoidFunction>(&faultyTimeDomains);
        }
        return found;
    });
    DeviceSwap deviceLookup([&hideTimestamps](VkDevice device, const char* name) -> PFN_vkVoidFunction {
        PFN_vkVoidFunction found = DeviceSwap::original()(device, name);
        if (std::strcmp(name, "vkGetCalibratedTimestampsEXT") == 0 && found != nullptr) {
            if (hideTimestamps) {
                return nullptr;
            }
            realTimestamps = reinterpret_cast<PFN_vkGetCalibratedTimestampsEXT>(found);
            return reinterpret_cast<PFN_vkVoidFunction>(&faultyTimestamps);
        }
        return found;
    });
    struct Case {
        const char* name;
        CalibrationFault fault;
        bool hideTimestamps;
        float period;
        bool calibrated;
        bool hostFieldsSet; // the domains were listed before the failure
    };
    const Case cases[] = {
        {"through the stubs", {}, false, 1.0f, true, true},
        {"timestamps entry point missing", {}, true, 1.0f, false, false},
        {"domains refused", {VK_ERROR_OUT_OF_HOST_MEMORY}, false, 1.0f, false, false},
        {"no monotonic domain", {VK_SUCCESS, true}, false, 1.0f, false, true},
        {"timestamps refused", {VK_SUCCESS, false, VK_ERROR_DEVICE_LOST}, false, 1.0f, false, true},
        {"no deviation bound", {VK_SUCCESS, false, VK_SUCCESS, true}, false, 1.0f, false, true},
        {"period 0", {}, false, 0.0f, false, true},
        {"period of 52.08333 ns", {}, false, 52.08333f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calibrationFault = c.fault;
        hideTimestamps = c.hideTimestamps;
        vk.physicalDeviceProperties.limits.timestampPeriod = c.period;
        calibration = {};
        calibration.gpuTimestamp = 12345;
        EXPECT_EQ(queue->getProfileClockCalibration(calibration), c.calibrated);
        EXPECT_EQ(calibration.maxDeviationValid, c.calibrated);
        EXPECT_EQ(calibration.hostFrequency, c.hostFieldsSet ? 1000000000u : 0u);
        EXPECT_EQ(calibration.hostTimeDomain, c.hostFieldsSet ? 2u : 0u);
        if (!c.calibrated) {
            EXPECT_EQ(calibration.gpuTimestamp, 0u);
            EXPECT_EQ(calibration.hostTimestamp, 0u);
        }
    }
    vk.physicalDeviceProperties.limits.timestampPeriod = 1.0f;
    calibrationFault = {};

    // Without the extension there is nothing to calibrate with.
    queue.reset();
    device.reset();
    auto withheld = rhi_test::createDeviceWithout(*renderInterface, {"VK_EXT_calibrated_timestamps", "VK_KHR_calibrated_timestamps"});
    ASSERT_NE(withheld, nullptr);
    EXPECT_EQ(vulkan(*withheld).calibratedTimestamps, 0u);
    auto withheldQueue = withheld->createCommandQueue(RenderCommandListType::COMPUTE);
    calibration.hostFrequency = 3;
    EXPECT_FALSE(withheldQueue->getProfileClockCalibration(calibration));
    EXPECT_EQ(calibration.hostFrequency, 0u);
    EXPECT_EQ(calibration.timestampValidBits, 0u);
}

TEST_F(VulkanQueueTest, QueryPoolsReadConvertedRangesWithoutWaiting) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = vulkan(*device);
    ASSERT_EQ(vk.physicalDeviceProperties.limits.timestampPeriod, 1.0f);
    auto pool = device->createQueryPool(16);
    EXPECT_EQ(pool->getCount(), 16u);
    EXPECT_EQ(pool->queryResultsIndex, 0u);
    EXPECT_EQ(pool->queryResultsCount, 0u);
    EXPECT_EQ(std::vector<uint64_t>(pool->getResults(), pool->getResults() + 16), std::vector<uint64_t>(16, 0));
    EXPECT_EQ(device->createQueryPool(32)->getCount(), 32u);
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createQueryPool(0); }, {}), "Vulkan query pool of 0 queries");

    // Timestamps the GPU itself wrote at the end of two submitted commands.
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    auto list = queue->createCommandList();
    const VkQueryPool queryPool = static_cast<rhi::VulkanQueryPool&>(*pool).vk;
    record(*list, [queryPool](VkCommandBuffer buffer) {
        vkCmdResetQueryPool(buffer, queryPool, 0, 16);
        vkCmdWriteTimestamp(buffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queryPool, 3);
        vkCmdWriteTimestamp(buffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queryPool, 4);
    });
    const rhi::RenderCommandList* lists[] = {list.get()};
    ASSERT_EQ(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 1u);
    queue->waitForCommandFence(fence.get());
    pool->queryResults(3, 2);
    EXPECT_EQ(pool->queryResultsIndex, 3u);
    EXPECT_EQ(pool->queryResultsCount, 2u);
    EXPECT_GT(pool->getResults()[3], 0u);
    EXPECT_GE(pool->getResults()[4], pool->getResults()[3]);
    EXPECT_EQ(pool->getResults()[2], 0u);

    // Reads through a stub: each query reads as (query + 1) times the row's ticks.
    struct Read {
        uint32_t first;
        uint32_t count;
        size_t dataSize;
        VkDeviceSize stride;
        VkQueryResultFlags flags;
    };
    std::vector<Read> reads;
    VkResult injected = VK_SUCCESS;
    uint64_t ticks = 0;
    using ResultsSwap = rhi_test::EntryPointSwap<vkGetQueryPoolResults>;
    ResultsSwap stub([&](VkDevice, VkQueryPool, uint32_t first, uint32_t count, size_t dataSize, void* data,
                         VkDeviceSize stride, VkQueryResultFlags flags) {
        reads.push_back({first, count, dataSize, stride, flags});
        auto* values = static_cast<uint64_t*>(data);
        for (uint32_t i = 0; i < count; i++) {
            values[i] = (first + i + 1) * ticks;
        }
        return injected;
    });
    struct Case {
        const char* name;
        uint32_t first;
        uint32_t count;
        float period;
        uint64_t ticks;
        VkResult result;
        bool read;
        bool converted;
        uint64_t firstValue; // results[first] afterwards, when read
    };
    const Case cases[] = {
        {"6 from 10", 10, 6, 1.0f, 1000, VK_SUCCESS, true, true, 11000},
        {"the whole pool", 0, 16, 1.0f, 1000, VK_SUCCESS, true, true, 1000},
        {"7 from 10", 10, 7, 1.0f, 1000, VK_SUCCESS, false, false, 0},
        {"1 from 17", 17, 1, 1.0f, 1000, VK_SUCCESS, false, false, 0},
        {"1 from 16", 16, 1, 1.0f, 1000, VK_SUCCESS, false, false, 0},
        {"0 queries", 0, 0, 1.0f, 1000, VK_SUCCESS, false, false, 0},
        {"not ready", 2, 3, 1.0f, 1000, VK_NOT_READY, true, false, 3000},
        {"52.08333 ns", 0, 1, 52.08333f, 1000000, VK_SUCCESS, true, true, 52083328},
        {"period 0 leaves ticks", 5, 2, 0.0f, 1000, VK_SUCCESS, true, false, 6000},
        {"beyond 64 bits", 0, 1, 2.0f, uint64_t(1) << 63, VK_SUCCESS, true, false, uint64_t(1) << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reads.clear();
        injected = c.result;
        ticks = c.ticks;
        vk.physicalDeviceProperties.limits.timestampPeriod = c.period;
        pool->queryResultsIndex = 9;
        pool->queryResultsCount = 9;
        pool->queryResults(c.first, c.count);
        EXPECT_EQ(pool->queryResultsIndex, c.converted ? c.first : 0u);
        EXPECT_EQ(pool->queryResultsCount, c.converted ? c.count : 0u);
        if (!c.read) {
            EXPECT_TRUE(reads.empty());
            continue;
        }
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].first, c.first);
        EXPECT_EQ(reads[0].count, c.count);
        EXPECT_EQ(reads[0].dataSize, c.count * 8u);
        EXPECT_EQ(reads[0].stride, 8u);
        EXPECT_EQ(reads[0].flags, VkQueryResultFlags(VK_QUERY_RESULT_64_BIT)) << "never waits";
        EXPECT_EQ(pool->getResults()[c.first], c.firstValue);
    }
    // Values of a read stay at their queries' positions.
    vk.physicalDeviceProperties.limits.timestampPeriod = 1.0f;
    injected = VK_SUCCESS;
    ticks = 1000;
    pool->queryResults(10, 6);
    EXPECT_EQ(std::vector<uint64_t>(pool->getResults() + 10, pool->getResults() + 16),
              (std::vector<uint64_t>{11000, 12000, 13000, 14000, 15000, 16000}));

    injected = VK_ERROR_DEVICE_LOST;
    EXPECT_EQ(thrownText<std::runtime_error>([&] { pool->queryResults(0, 4); }, {"Vulkan vkGetQueryPoolResults failed (VkResult -4)"}),
              "Vulkan vkGetQueryPoolResults failed (VkResult -4)");
    EXPECT_EQ(pool->queryResultsCount, 0u);
}

// The diagnostic switches are read once per process, so each scenario runs in a fresh process of
// this test program: the test runs itself again with only its own case selected and the scenario
// and the switch in the environment, and the outer run checks what that process printed. The inner
// run is an ordinary test, so a failed check or a validation error fails it.
constexpr const char* scenarioVariable = "RHI_TEST_SUBMISSION_SCENARIO";

std::string scenario() {
    const char* name = std::getenv(scenarioVariable);
    return name != nullptr ? name : "";
}

dwg::test::ProgramResult runScenario(const char* name, const char* switchName, const char* switchValue) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    setenv(scenarioVariable, name, 1);
    setenv(switchName, switchValue, 1);
    auto result = dwg::test::run_program(
        {"/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    unsetenv(scenarioVariable);
    unsetenv(switchName);
    return result;
}

std::unique_ptr<rhi::RenderInterface> scenarioInterface(VkDebugUtilsMessengerCreateInfoEXT& messenger) {
    setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
    messenger = dwg::test::validation_messenger_info();
    return rhi::CreateVulkanInterface(nullptr, &messenger);
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : rhi_test::stderrLines(text)) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

void slowSubmission() {
    VkDebugUtilsMessengerCreateInfoEXT messenger;
    auto renderInterface = scenarioInterface(messenger);
    ASSERT_NE(renderInterface, nullptr);
    auto device = renderInterface->createDevice("");
    auto queue = device->createCommandQueue(RenderCommandListType::COPY);
    auto other = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    {
        SubmitSwap slow([](VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return SubmitSwap::original()(queue, count, submits, fence);
        });
        queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get());
    }
    queue->waitForCommandFence(fence.get());
}

TEST(VulkanSubmissionDiagnostics, ASlowSubmitPrintsOneTimingLineWhenProfiling) {
    if (scenario() == "slow") {
        slowSubmission();
        return;
    }
    const auto child = runScenario("slow", "RE64_PROFILE_INTERVAL", "30");
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    const auto lines = linesStartingWith(child.err, "RE64_PROFILE");
    ASSERT_EQ(lines.size(), 1u) << child.err;
    unsigned type = 0, family = 9, queue = 9;
    size_t virtualQueues = 0;
    char mutexText[32] = {}, driverText[32] = {};
    ASSERT_EQ(std::sscanf(lines[0].c_str(),
                          "RE64_PROFILE vulkan_submit type=%u family=%u queue=%u virtual=%zu mutex_ms=%31s driver_ms=%31s",
                          &type, &family, &queue, &virtualQueues, mutexText, driverText),
              6)
        << lines[0];
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(family, 0u);
    EXPECT_EQ(queue, 0u);
    EXPECT_EQ(virtualQueues, 2u);
    for (const char* text : {mutexText, driverText}) {
        const char* point = std::strchr(text, '.');
        ASSERT_NE(point, nullptr) << text;
        EXPECT_EQ(std::strlen(point), 4u) << "three decimals: " << text;
    }
    EXPECT_GE(std::atof(mutexText), 0.0);
    EXPECT_GE(std::atof(driverText), 2.0) << "the slowed driver call takes at least 2 ms";
}

void tracedSubmissions(uint32_t count) {
    VkDebugUtilsMessengerCreateInfoEXT messenger;
    auto renderInterface = scenarioInterface(messenger);
    ASSERT_NE(renderInterface, nullptr);
    auto device = renderInterface->createDevice("");
    auto queue = device->createCommandQueue(RenderCommandListType::COPY);
    auto fence = device->createCommandFence();
    auto semaphore = device->createCommandSemaphore();
    const rhi::RenderCommandSemaphore* signals[] = {semaphore.get()};
    {
        // Nothing reaches the driver: the submissions cost only the queue's own work.
        SubmitSwap accept([](VkQueue, uint32_t, const VkSubmitInfo*, VkFence) { return VK_SUCCESS; });
        for (uint32_t i = 0; i < count; i++) {
            queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, signals, i % 2, i % 4 == 0 ? fence.get() : nullptr);
        }
    }
    queue.reset();
    fence.reset();
    semaphore.reset();
    device.reset(); // prints the dump
}

TEST(VulkanSubmissionDiagnostics, TheDeviceDumpsTheLatestSubmissionsInOrder) {
    if (scenario() == "traced") {
        tracedSubmissions(40000);
        return;
    }
    if (scenario() == "none") {
        tracedSubmissions(0);
        return;
    }
    const auto traced = runScenario("traced", "DWG_VULKAN_SUBMIT_PHASE_TRACE", "");
    ASSERT_TRUE(traced.exited);
    ASSERT_EQ(traced.status, 0) << traced.out << traced.err.substr(0, 2000);
    const auto lines = linesStartingWith(traced.err, "DWG_VULKAN_SUBMIT_PHASE");
    ASSERT_EQ(lines.size(), 32768u + 2);
    EXPECT_EQ(lines.front(), "DWG_VULKAN_SUBMIT_PHASE_BEGIN total=40000 retained=32768 overflow=1");
    EXPECT_EQ(lines.back(), "DWG_VULKAN_SUBMIT_PHASE_END");
    uint64_t previousTimestamp = 0;
    int mismatches = 0;
    for (uint64_t k = 0; k < 32768; k++) {
        const uint64_t ordinal = 7232 + k;
        unsigned long long timestamp = 0;
        char expectedTail[200];
        std::snprintf(expectedTail, sizeof(expectedTail),
                      " sequence=%llu family=0 queue=0 type=3 command_lists=0 waits=0 signals=%u fence=%u",
                      static_cast<unsigned long long>(ordinal + 1), unsigned(ordinal % 2), ordinal % 4 == 0 ? 1u : 0u);
        const std::string head = "DWG_VULKAN_SUBMIT_PHASE_RECORD ordinal=" + std::to_string(ordinal) + " timestamp_ns=";
        const std::string& line = lines[1 + k];
        const bool matches = line.rfind(head, 0) == 0 && std::sscanf(line.c_str() + head.size(), "%llu", &timestamp) == 1 &&
                             line.substr(line.find(" sequence=")) == expectedTail && timestamp >= previousTimestamp;
        if (!matches && ++mismatches <= 3) {
            ADD_FAILURE() << "record " << k << ": " << line << " (expected ordinal " << ordinal << "," << expectedTail << ")";
        }
        previousTimestamp = timestamp;
    }
    EXPECT_EQ(mismatches, 0);

    const auto none = runScenario("none", "DWG_VULKAN_SUBMIT_PHASE_TRACE", "1");
    ASSERT_TRUE(none.exited);
    ASSERT_EQ(none.status, 0) << none.out << none.err;
    EXPECT_EQ(linesStartingWith(none.err, "DWG_VULKAN_SUBMIT_PHASE"),
              (std::vector<std::string>{"DWG_VULKAN_SUBMIT_PHASE_BEGIN total=0 retained=0 overflow=0",
                                        "DWG_VULKAN_SUBMIT_PHASE_END"}));
}

} // namespace

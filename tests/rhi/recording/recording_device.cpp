#include "recording/recording_device.hpp"

#include "recording/recording_command_list.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_queue.hpp"
#include "recording/recording_resources.hpp"

#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_selection.hpp"
#include "test_support/bounded_wait.hpp"

#include <algorithm>

namespace rhi {

namespace {

// The driver call whose failure the Vulkan driver reports for each kind, by kind.
constexpr const char* creationOperations[] = {
    "vmaCreateBuffer",       "vkCreateBufferView",       "vmaCreateImage",          "vkCreateImageView",
    "vkCreateSampler",       "vmaCreatePool",            nullptr,                   "vkCreateCommandPool",
    "vkCreateFence",         "vkCreateSemaphore",        "vkCreateQueryPool",       "vkCreatePipelineLayout",
    "vkAllocateDescriptorSets", "vkCreateShaderModule",  "vkCreateComputePipelines", "vkCreateGraphicsPipelines",
    "vkCreateFramebuffer",   "vkCreateSwapchainKHR",
};
static_assert(std::size(creationOperations) == size_t(RecordingObjectKind::Count));

std::vector<VkQueueFamilyProperties> familyProperties(const std::vector<RecordingQueueFamily>& families) {
    std::vector<VkQueueFamilyProperties> properties;
    for (const RecordingQueueFamily& family : families) {
        VkQueueFamilyProperties p{};
        p.queueFlags = (family.graphics ? VK_QUEUE_GRAPHICS_BIT : 0) | (family.compute ? VK_QUEUE_COMPUTE_BIT : 0) |
                       (family.copy ? VK_QUEUE_TRANSFER_BIT : 0);
        p.queueCount = family.queueCount;
        properties.push_back(p);
    }
    return properties;
}

} // namespace

RecordingDevice::RecordingDevice(const RecordingDeviceReport& report, RecordingInterface* renderInterface)
    : report(report), renderInterface(renderInterface), windowWidth(report.window.width),
      windowHeight(report.window.height) {
    const std::vector<VkQueueFamilyProperties> families = familyProperties(report.queueFamilies);
    const auto choice = pickQueueFamilies(families);
    if (!choice.has_value()) {
        throw std::runtime_error("Unable to find a queue family that can do graphics and compute.");
    }
    graphicsFamilyIndex = choice->graphics;
    computeFamilyIndex = choice->compute;
    copyFamilyIndex = choice->copy;
    nativeQueues.resize(families.size());
    for (const QueueRequest& request : planQueueRequests(*choice, families)) {
        for (uint32_t i = 0; i < request.count; i++) {
            nativeQueues[request.family].push_back({request.family, i, 0, 0});
        }
    }
    raytracingPipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
    raytracingPipelineProperties.shaderGroupHandleSize = report.raytracing.shaderGroupHandleSize;
    raytracingPipelineProperties.shaderGroupHandleAlignment = report.raytracing.shaderGroupHandleAlignment;
    raytracingPipelineProperties.shaderGroupBaseAlignment = report.raytracing.shaderGroupBaseAlignment;
    raytracingPipelineProperties.maxRayRecursionDepth = report.raytracing.maxRayRecursionDepth;
}

RecordingDevice::~RecordingDevice() {
    if (renderInterface != nullptr) {
        renderInterface->forget(this);
    }
}

std::unique_ptr<RenderSampler> RecordingDevice::createSampler(const RenderSamplerDesc& desc) {
    countCreation(RecordingObjectKind::Sampler);
    return std::make_unique<RecordingSampler>(this, desc);
}

std::unique_ptr<RenderBuffer> RecordingDevice::createBuffer(const RenderBufferDesc& desc) {
    countCreation(RecordingObjectKind::Buffer);
    return std::make_unique<RecordingBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> RecordingDevice::createTexture(const RenderTextureDesc& desc) {
    countCreation(RecordingObjectKind::Texture);
    return std::make_unique<RecordingTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderPool> RecordingDevice::createPool(const RenderPoolDesc& desc) {
    countCreation(RecordingObjectKind::Pool);
    return std::make_unique<RecordingPool>(this, desc);
}

std::unique_ptr<RenderCommandQueue> RecordingDevice::createCommandQueue(RenderCommandListType type) {
    countCreation(RecordingObjectKind::CommandQueue);
    return std::make_unique<RecordingCommandQueue>(this, type);
}

std::unique_ptr<RenderCommandFence> RecordingDevice::createCommandFence() {
    countCreation(RecordingObjectKind::CommandFence);
    return std::make_unique<RecordingCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> RecordingDevice::createCommandSemaphore() {
    countCreation(RecordingObjectKind::CommandSemaphore);
    return std::make_unique<RecordingCommandSemaphore>(this);
}

std::unique_ptr<RenderQueryPool> RecordingDevice::createQueryPool(uint32_t queryCount) {
    countCreation(RecordingObjectKind::QueryPool);
    return std::make_unique<RecordingQueryPool>(this, queryCount);
}

std::unique_ptr<RenderPipelineLayout> RecordingDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    countCreation(RecordingObjectKind::PipelineLayout);
    return std::make_unique<RecordingPipelineLayout>(this, desc);
}

std::unique_ptr<RenderDescriptorSet> RecordingDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    countCreation(RecordingObjectKind::DescriptorSet);
    return std::make_unique<RecordingDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> RecordingDevice::createShader(const void* code, uint64_t size, const char* entryPointName,
                                                            RenderShaderFormat format) {
    countCreation(RecordingObjectKind::Shader);
    checkShaderCapabilities(code, size, report.capabilities);
    return std::make_unique<RecordingShader>(this, code, size, entryPointName, format);
}

std::unique_ptr<RenderPipeline> RecordingDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    countCreation(RecordingObjectKind::ComputePipeline);
    return std::make_unique<RecordingPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> RecordingDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    countCreation(RecordingObjectKind::GraphicsPipeline);
    return std::make_unique<RecordingPipeline>(this, desc);
}

std::unique_ptr<RenderFramebuffer> RecordingDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    countCreation(RecordingObjectKind::Framebuffer);
    return std::make_unique<RecordingFramebuffer>(this, desc);
}

const RenderDeviceCapabilities& RecordingDevice::getCapabilities() const {
    return report.capabilities;
}

const RenderDeviceDescription& RecordingDevice::getDescription() const {
    return report.description;
}

RenderSampleCounts RecordingDevice::getSampleCountsSupported(RenderFormat format) const {
    const auto listed = report.sampleCounts.find(format);
    if (listed != report.sampleCounts.end()) {
        return listed->second;
    }
    return toVk(format) == VK_FORMAT_UNDEFINED ? 0 : report.otherFormatsSampleCounts;
}

bool RecordingDevice::beginCapture() {
    return false;
}

bool RecordingDevice::endCapture() {
    return false;
}

void RecordingDevice::failCreation(RecordingObjectKind kind, uint32_t nth, int32_t vkResult) {
    std::lock_guard lock(mutex);
    creations.at(size_t(kind)).failures.emplace_back(nth, vkResult);
}

uint32_t RecordingDevice::creationCount(RecordingObjectKind kind) const {
    std::lock_guard lock(mutex);
    return creations.at(size_t(kind)).count;
}

void RecordingDevice::countCreation(RecordingObjectKind kind) {
    int32_t failure = 0;
    {
        std::lock_guard lock(mutex);
        CreationScript& script = creations.at(size_t(kind));
        script.count++;
        for (const auto& [nth, result] : script.failures) {
            if (nth == script.count) {
                failure = result;
            }
        }
    }
    if (failure == 0) {
        return;
    }
    if (kind == RecordingObjectKind::CommandQueue) {
        throw std::runtime_error("Vulkan queue family " + std::to_string(graphicsFamilyIndex) + " has no native queue");
    }
    checkVulkanResult(static_cast<VkResult>(failure), creationOperations[size_t(kind)]);
}

void RecordingDevice::failMap(uint32_t nth, int32_t vkResult) {
    std::lock_guard lock(mutex);
    maps.failures.emplace_back(nth, vkResult);
}

uint32_t RecordingDevice::mapCount() const {
    std::lock_guard lock(mutex);
    return maps.count;
}

void RecordingDevice::countMap() {
    int32_t failure = 0;
    {
        std::lock_guard lock(mutex);
        maps.count++;
        for (const auto& [nth, result] : maps.failures) {
            if (nth == maps.count) {
                failure = result;
            }
        }
    }
    if (failure != 0) {
        checkVulkanResult(static_cast<VkResult>(failure), "vmaMapMemory");
    }
}

void RecordingDevice::refuseSubmissions(uint32_t count) {
    std::lock_guard lock(mutex);
    refusalsLeft = count;
}

void RecordingDevice::acquireOutOfDate(uint32_t count) {
    std::lock_guard lock(mutex);
    acquireFaultsLeft = count;
}

void RecordingDevice::presentOutOfDate(uint32_t count) {
    std::lock_guard lock(mutex);
    presentFaultsLeft = count;
}

namespace {

bool take(uint32_t& left) {
    if (left == 0) {
        return false;
    }
    left--;
    return true;
}

} // namespace

bool RecordingDevice::takeRefusal() {
    std::lock_guard lock(mutex);
    return take(refusalsLeft);
}

bool RecordingDevice::takeAcquireOutOfDate() {
    std::lock_guard lock(mutex);
    return take(acquireFaultsLeft);
}

bool RecordingDevice::takePresentOutOfDate() {
    std::lock_guard lock(mutex);
    return take(presentFaultsLeft);
}

void RecordingDevice::failShaderGroupHandles(uint32_t count, VkResult result) {
    std::lock_guard lock(mutex);
    handleFailuresLeft = count;
    handleFailure = result;
}

bool RecordingDevice::takeHandleFailure(VkResult& result) {
    std::lock_guard lock(mutex);
    if (!take(handleFailuresLeft)) {
        return false;
    }
    result = handleFailure;
    return true;
}

void RecordingDevice::setWindowSize(uint32_t width, uint32_t height) {
    std::lock_guard lock(mutex);
    windowWidth = width;
    windowHeight = height;
}

void RecordingDevice::windowSize(uint32_t& width, uint32_t& height) const {
    std::lock_guard lock(mutex);
    width = windowWidth;
    height = windowHeight;
}

void RecordingDevice::holdFences() {
    std::lock_guard lock(fenceMutex);
    fencesHeld = true;
}

void RecordingDevice::releaseFences() {
    {
        std::lock_guard lock(fenceMutex);
        fencesHeld = false;
    }
    fenceChanged.notify_all();
}

void RecordingDevice::waitForFenceWaiters(uint32_t count) {
    std::unique_lock lock(fenceMutex);
    dwg::test::wait_on(fenceChanged, lock, [&] { return fenceWaiters >= count; },
                       std::to_string(count) + " recording fence waiter(s)");
}

std::vector<RecordedSubmission> RecordingDevice::submissions() const {
    std::lock_guard lock(mutex);
    return submissionLog;
}

void RecordingDevice::recordSubmission(RecordedSubmission submission) {
    std::lock_guard lock(mutex);
    submissionLog.push_back(std::move(submission));
}

void RecordingDevice::refuseForeign(const char* what) const {
    throw std::invalid_argument(std::string("Recording device was given a ") + what +
                                " that it did not create (another driver's or another device's object)");
}

uint32_t RecordingDevice::familyIndexFor(RenderCommandListType type) const {
    switch (type) {
    case RenderCommandListType::COMPUTE:
        return computeFamilyIndex;
    case RenderCommandListType::COPY:
        return copyFamilyIndex;
    default:
        return graphicsFamilyIndex;
    }
}

RecordingNativeQueue& RecordingDevice::bindNativeQueue(RenderCommandListType type) {
    const uint32_t family = familyIndexFor(type);
    std::lock_guard lock(mutex);
    std::vector<RecordingNativeQueue>& queues = nativeQueues.at(family);
    if (queues.empty()) {
        throw std::runtime_error("Vulkan queue family " + std::to_string(family) + " has no native queue");
    }
    // The fewest bound queues, the lowest index on a tie, as the Vulkan driver binds.
    RecordingNativeQueue* chosen = &queues.front();
    for (RecordingNativeQueue& queue : queues) {
        if (queue.boundQueues < chosen->boundQueues) {
            chosen = &queue;
        }
    }
    chosen->boundQueues++;
    return *chosen;
}

void RecordingDevice::unbindNativeQueue(RecordingNativeQueue& queue) {
    std::lock_guard lock(mutex);
    queue.boundQueues--;
}

uint64_t RecordingDevice::nextDeviceAddress(uint64_t size) {
    std::lock_guard lock(mutex);
    if (deviceAddressTop == 0) {
        deviceAddressTop = 0x10000;
    }
    const uint64_t address = deviceAddressTop;
    deviceAddressTop += (std::max<uint64_t>(size, 1) + 255) / 256 * 256;
    return address;
}

} // namespace rhi

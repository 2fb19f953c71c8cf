#pragma once

// A render device that records instead of drawing: a second driver beside the Vulkan one, for
// tests. Resources are plain records keeping their descriptions (buffers keep their bytes in host
// memory), command lists log every call, queues complete each submission at once (buffer copies
// are carried out on the CPU then) and the swap chain needs no window. It refuses what the Vulkan
// driver refuses, with the same exception types and texts, through the same rule functions.
//
// The test steers it through this class: the nth creation of a kind can fail as a driver call
// fails, submissions can be refused, acquire and present can answer out of date, the window can
// lose its area, and fences can be held unsignalled until the test releases them. Every object
// checks that what it is given was made by this device and refuses anything else.

#include "recording/recording_commands.hpp"
#include "recording/recording_report.hpp"

#include "rhi/vulkan_raytracing_records.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace rhi {

class RecordingInterface;

// Every byte of shader group i's handle, as the device's handle reads answer.
uint8_t recordingHandleByte(uint32_t groupIndex);

// What the device creates, for scripted creation failures and creation counts.
enum class RecordingObjectKind : uint32_t {
    Buffer,
    BufferFormattedView,
    Texture,
    TextureView,
    Sampler,
    Pool,
    CommandQueue,
    CommandList,
    CommandFence,
    CommandSemaphore,
    QueryPool,
    PipelineLayout,
    DescriptorSet,
    Shader,
    ComputePipeline,
    GraphicsPipeline,
    Framebuffer,
    SwapChain,
    Count,
};

// One executeCommandLists call as the queue took it; `commandLists` holds each list's log as it
// was when submitted. A refused submission has sequence 0 and ran nothing.
struct RecordedSubmission {
    const RenderCommandQueue* queue = nullptr;
    uint64_t sequence = 0;
    std::vector<std::vector<RecordedCommand>> commandLists;
    std::vector<const RenderCommandSemaphore*> waitSemaphores;
    std::vector<RenderBarrierStages> waitStages;
    std::vector<const RenderCommandSemaphore*> signalSemaphores;
    const RenderCommandFence* signalFence = nullptr;
};

// One native queue of the device: several rhi queues may be bound to it and share its sequence.
struct RecordingNativeQueue {
    uint32_t family = 0;
    uint32_t index = 0;               // within its family
    uint64_t submissionSequence = 0;  // guarded by RecordingDevice::mutex
    uint32_t boundQueues = 0;         // guarded by RecordingDevice::mutex
};

class RecordingDevice : public RenderDevice {
public:
    const RecordingDeviceReport report;
    RecordingInterface* const renderInterface; // null for a device made directly
    uint32_t graphicsFamilyIndex = 0;
    uint32_t computeFamilyIndex = 0;
    uint32_t copyFamilyIndex = 0;
    // Per family, its native queues; fixed after construction (the counters inside are guarded).
    std::vector<std::vector<RecordingNativeQueue>> nativeQueues;
    // From the report's ray-tracing answers; fixed after construction.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR raytracingPipelineProperties{};

    // Throws std::runtime_error when no family can do graphics and compute, as a Vulkan device
    // cannot be made then. The interface reports that case as no device instead.
    explicit RecordingDevice(const RecordingDeviceReport& report = {}, RecordingInterface* renderInterface = nullptr);
    ~RecordingDevice() override;
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* code, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    // Ray tracing, refused without the raytracing capability. Build infos and binding tables are
    // filled by the Vulkan driver's own record functions, fed with this device's answers: buffer
    // addresses as its buffers have them, build sizes by the report's rule, handles of known bytes.
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // Refuses a pipeline that is not a ray-tracing one of this device with std::invalid_argument.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;
    bool beginCapture() override;
    bool endCapture() override;

    // Scripted faults. The `nth` creation of `kind`, counted from the device's creation (1 is the
    // first), throws as the Vulkan driver does when its driver call fails with `vkResult`.
    void failCreation(RecordingObjectKind kind, uint32_t nth, int32_t vkResult = -2);
    uint32_t creationCount(RecordingObjectKind kind) const; // attempts so far, failed ones included
    // The `nth` buffer map, counted over every buffer of the device from its creation (1 is the
    // first), throws as the Vulkan driver does when mapping the memory fails with `vkResult`.
    void failMap(uint32_t nth, int32_t vkResult = -5);
    uint32_t mapCount() const; // attempts so far, failed ones included
    // The next `count` submissions on any queue are refused: they return 0 and run nothing.
    void refuseSubmissions(uint32_t count);
    // The next `count` acquires (presents) of any swap chain answer out of date.
    void acquireOutOfDate(uint32_t count);
    void presentOutOfDate(uint32_t count);
    // The window's size in pixels as swap chains read it; 0 x 0 has no area.
    void setWindowSize(uint32_t width, uint32_t height);
    // The next `count` shader-group handle reads fail with `result`, as a driver's handle query can.
    void failShaderGroupHandles(uint32_t count, VkResult result);

    // Held fences. While the device holds fences, every fence reads unsignalled and every wait
    // blocks; releasing lets the submitted ones signal. A single fence can also be held (see
    // RecordingCommandFence).
    void holdFences();
    void releaseFences();
    // Blocks until at least `count` threads are blocked in waits on held fences.
    void waitForFenceWaiters(uint32_t count);

    // Every submission so far, in the order the queues took them.
    std::vector<RecordedSubmission> submissions() const;

    // Throws std::invalid_argument unless `object` is null or a `Recording` object of this device,
    // naming `what` ("texture", "buffer", ...). Used by every object before it touches another.
    template <typename Recording, typename Base>
    Recording* own(Base* object, const char* what) const {
        if (object == nullptr) {
            return nullptr;
        }
        auto* recording = dynamic_cast<Recording*>(object);
        if (recording == nullptr || recording->device != this) {
            refuseForeign(what);
        }
        return recording;
    }
    [[noreturn]] void refuseForeign(const char* what) const;

    // Counts a creation of `kind` and throws when it was scripted to fail.
    void countCreation(RecordingObjectKind kind);
    // Counts a buffer map and throws when it was scripted to fail.
    void countMap();
    // The native queue the least-loaded rule binds a new queue of `type` to; guarded by mutex.
    RecordingNativeQueue& bindNativeQueue(RenderCommandListType type);
    void unbindNativeQueue(RecordingNativeQueue& queue);
    uint32_t familyIndexFor(RenderCommandListType type) const;
    // Takes one scripted refusal, acquire or present fault if any is left.
    bool takeRefusal();
    bool takeAcquireOutOfDate();
    bool takePresentOutOfDate();
    bool takeHandleFailure(VkResult& result);
    void windowSize(uint32_t& width, uint32_t& height) const;
    void recordSubmission(RecordedSubmission submission);
    uint64_t nextDeviceAddress(uint64_t size);

    // Guards the counters, scripts, window, native-queue counters and the submission log.
    mutable std::mutex mutex;
    // Guards every fence's state and the device's hold; waits sleep on fenceChanged.
    mutable std::mutex fenceMutex;
    std::condition_variable fenceChanged;
    bool fencesHeld = false;     // guarded by fenceMutex
    uint32_t fenceWaiters = 0;   // guarded by fenceMutex

private:
    struct CreationScript {
        uint32_t count = 0;
        std::vector<std::pair<uint32_t, int32_t>> failures; // (nth, result)
    };
    std::array<CreationScript, size_t(RecordingObjectKind::Count)> creations; // guarded by mutex
    CreationScript maps;              // guarded by mutex
    uint32_t refusalsLeft = 0;        // guarded by mutex
    uint32_t acquireFaultsLeft = 0;   // guarded by mutex
    uint32_t presentFaultsLeft = 0;   // guarded by mutex
    uint32_t handleFailuresLeft = 0;  // guarded by mutex
    VkResult handleFailure = VK_SUCCESS; // guarded by mutex
    uint32_t windowWidth = 0;         // guarded by mutex
    uint32_t windowHeight = 0;        // guarded by mutex
    uint64_t deviceAddressTop = 0;    // guarded by mutex
    std::vector<RecordedSubmission> submissionLog; // guarded by mutex
};

} // namespace rhi

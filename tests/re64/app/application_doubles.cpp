#include "application_doubles.hpp"

#include "headless_components.hpp"

#include "re64/textures/texture_cache.hpp"
#include "recording/recording_interface.hpp"

#include <SDL2/SDL.h>

#include <stdexcept>

namespace re64_test {

using namespace RE64;

void CallLog::add(const std::string& line) {
    std::string message;
    {
        std::lock_guard lock(mutex);
        entries.push_back(line);
        if (!failing.has_value() || *failing != line) {
            return;
        }
        failing.reset();
        message = failureMessage;
    }
    throw std::runtime_error(message);
}

std::vector<std::string> CallLog::lines() const {
    std::lock_guard lock(mutex);
    return entries;
}

std::vector<std::string> CallLog::linesFrom(size_t from) const {
    std::lock_guard lock(mutex);
    return {entries.begin() + std::min(from, entries.size()), entries.end()};
}

size_t CallLog::size() const {
    std::lock_guard lock(mutex);
    return entries.size();
}

void CallLog::throwAt(const std::string& line, const std::string& message) {
    std::lock_guard lock(mutex);
    failing = line;
    failureMessage = message;
}

const char* listTypeName(rhi::RenderCommandListType type) {
    switch (type) {
    case rhi::RenderCommandListType::DIRECT:
        return "DIRECT";
    case rhi::RenderCommandListType::COMPUTE:
        return "COMPUTE";
    case rhi::RenderCommandListType::COPY:
        return "COPY";
    default:
        return "UNKNOWN";
    }
}

namespace {

// Forwards everything to the driver's device; logs the calls the application's order is about.
class LoggedDevice final : public rhi::RenderDevice {
public:
    LoggedDevice(std::unique_ptr<rhi::RenderDevice> inner, std::shared_ptr<CallLog> log)
        : inner(std::move(inner)), log(std::move(log)) {}
    ~LoggedDevice() override {
        inner.reset();
        log->add("device.destroy");
    }

    std::unique_ptr<rhi::RenderSampler> createSampler(const rhi::RenderSamplerDesc& desc) override {
        return inner->createSampler(desc);
    }
    std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc& desc) override {
        return inner->createBuffer(desc);
    }
    std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc& desc) override {
        return inner->createTexture(desc);
    }
    std::unique_ptr<rhi::RenderPool> createPool(const rhi::RenderPoolDesc& desc) override {
        return inner->createPool(desc);
    }
    std::unique_ptr<rhi::RenderCommandQueue> createCommandQueue(rhi::RenderCommandListType type) override {
        return inner->createCommandQueue(type);
    }
    std::unique_ptr<rhi::RenderCommandFence> createCommandFence() override { return inner->createCommandFence(); }
    std::unique_ptr<rhi::RenderCommandSemaphore> createCommandSemaphore() override {
        return inner->createCommandSemaphore();
    }
    std::unique_ptr<rhi::RenderQueryPool> createQueryPool(uint32_t queryCount) override {
        return inner->createQueryPool(queryCount);
    }
    std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc& desc) override {
        return inner->createPipelineLayout(desc);
    }
    std::unique_ptr<rhi::RenderDescriptorSet> createDescriptorSet(const rhi::RenderDescriptorSetDesc& desc) override {
        return inner->createDescriptorSet(desc);
    }
    std::unique_ptr<rhi::RenderShader> createShader(const void* code, uint64_t size, const char* entryPointName,
                                                    rhi::RenderShaderFormat format) override {
        return inner->createShader(code, size, entryPointName, format);
    }
    std::unique_ptr<rhi::RenderPipeline> createComputePipeline(const rhi::RenderComputePipelineDesc& desc) override {
        return inner->createComputePipeline(desc);
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) override {
        return inner->createGraphicsPipeline(desc);
    }
    std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc& desc) override {
        return inner->createFramebuffer(desc);
    }
    const rhi::RenderDeviceCapabilities& getCapabilities() const override { return inner->getCapabilities(); }
    const rhi::RenderDeviceDescription& getDescription() const override { return inner->getDescription(); }
    rhi::RenderSampleCounts getSampleCountsSupported(rhi::RenderFormat format) const override {
        return inner->getSampleCountsSupported(format);
    }
    void setPipelineCachePath(const std::filesystem::path& path) override {
        log->add("device.setPipelineCachePath " + path.string());
        inner->setPipelineCachePath(path);
    }
    bool beginCapture() override { return inner->beginCapture(); }
    bool endCapture() override { return inner->endCapture(); }

    std::unique_ptr<rhi::RenderDevice> inner;

private:
    std::shared_ptr<CallLog> log;
};

class LoggedInterface final : public rhi::RenderInterface {
public:
    LoggedInterface(std::unique_ptr<rhi::RenderInterface> inner, std::shared_ptr<CallLog> log)
        : inner(std::move(inner)), log(std::move(log)) {}
    ~LoggedInterface() override {
        inner.reset();
        log->add("interface.destroy");
    }
    std::unique_ptr<rhi::RenderDevice> createDevice(const std::string& preferredDeviceName) override {
        std::unique_ptr<rhi::RenderDevice> device = inner->createDevice(preferredDeviceName);
        if (device == nullptr) {
            log->add("device.none");
            return nullptr;
        }
        log->add("device.create \"" + preferredDeviceName + "\"");
        return std::make_unique<LoggedDevice>(std::move(device), log);
    }
    const std::vector<std::string>& getDeviceNames() const override { return inner->getDeviceNames(); }
    const rhi::RenderInterfaceCapabilities& getCapabilities() const override { return inner->getCapabilities(); }

private:
    std::unique_ptr<rhi::RenderInterface> inner;
    std::shared_ptr<CallLog> log;
};

// Logs its destruction under its name.
class Logged {
public:
    Logged(std::shared_ptr<CallLog> log, std::string name) : log(std::move(log)), name(std::move(name)) {}
    ~Logged() { log->add(name + ".destroy"); }

protected:
    void add(const std::string& call) const { log->add(name + "." + call); }

    std::shared_ptr<CallLog> log;
    std::string name;
};

std::string samples(const rhi::RenderMultisampling& multisampling) {
    return std::to_string(multisampling.sampleCount) + (multisampling.sampleLocationsEnabled ? " locations" : "");
}

class FrameStateDouble final : public FrameStateComponent, Logged {
public:
    FrameStateDouble(std::shared_ptr<CallLog> log, std::shared_ptr<RecordingComponents::Seen> seen)
        : Logged(std::move(log), "state"), seen(std::move(seen)) {}
    State* state() override { return seen->walkState; }
    void setup(const FrameStateWiring& wiring) override {
        seen->stateWiring = wiring;
        add("setup");
    }
    void setRDPGBI() override { add("setRDPGBI"); }
    void updateMultisampling() override { add("updateMultisampling"); }
    uint64_t lastWorkloadId() const override { return seen->lastWorkloadId; }
    uint64_t lastPresentId() const override { return seen->lastPresentId; }
    bool prepareNextWorkload(bool allowPendingCpuFramebuffer) override {
        add("prepareNextWorkload allow=" + std::to_string(int(allowPendingCpuFramebuffer)));
        return seen->workloadQueueRunning;
    }
    void beginTask(bool cpuFramebufferStrict) override {
        add("beginTask strict=" + std::to_string(int(cpuFramebufferStrict)));
    }
    bool paused() const override { return seen->paused; }
    void dpInterrupt() override { add("dpInterrupt"); }
    void spInterrupt() override { add("spInterrupt"); }
    bool pendingConfigurationSave() const override { return seen->pendingConfigurationSave; }
    void clearPendingConfigurationSave() override {
        add("clearPendingConfigurationSave");
        seen->pendingConfigurationSave = false;
    }
    void redrawScreen() override { add("redrawScreen"); }
    void updateScreen(const VI& vi, bool cpuFramebuffer, const uint32_t* effectWords,
                      uint64_t effectWordCount) override {
        seen->screenUpdates.push_back(vi);
        add("updateScreen cpu=" + std::to_string(int(cpuFramebuffer)) +
            " effects=" + std::to_string(effectWordCount) + (effectWords == nullptr ? " none" : " some"));
    }

    void completeCpuFramebuffer(uint32_t address, const uint32_t*, uint64_t effectWordCount) override {
        add("completeCpuFramebuffer " + std::to_string(address) + " effects=" + std::to_string(effectWordCount));
    }
    bool cpuFramebufferPending() const override { return seen->cpuFramebufferPending; }

private:
    std::shared_ptr<RecordingComponents::Seen> seen;
};

class UploaderDouble final : public BufferUploaderComponent, Logged {
public:
    UploaderDouble(std::shared_ptr<CallLog> log, const std::string& name, std::unique_ptr<BufferUploaderComponent> real)
        : Logged(std::move(log), name), real(std::move(real)) {}
    BufferUploader* bufferUploader() override { return real != nullptr ? real->bufferUploader() : nullptr; }

private:
    std::unique_ptr<BufferUploaderComponent> real;
};

// Forwards to the driver's swap chain; logs its destruction.
class LoggedSwapChain final : public rhi::RenderSwapChain {
public:
    LoggedSwapChain(std::unique_ptr<rhi::RenderSwapChain> inner, std::shared_ptr<CallLog> log)
        : inner(std::move(inner)), log(std::move(log)) {}
    ~LoggedSwapChain() override {
        inner.reset();
        log->add("swapChain.destroy");
    }
    bool present(uint32_t textureIndex, rhi::RenderCommandSemaphore* const* waitSemaphores,
                 uint32_t waitSemaphoreCount) override {
        return inner->present(textureIndex, waitSemaphores, waitSemaphoreCount);
    }
    void wait() override { inner->wait(); }
    bool resize() override { return inner->resize(); }
    bool needsResize() const override { return inner->needsResize(); }
    void setVsyncEnabled(bool vsyncEnabled) override { inner->setVsyncEnabled(vsyncEnabled); }
    bool isVsyncEnabled() const override { return inner->isVsyncEnabled(); }
    bool isPresentationRateLimited() const override { return inner->isPresentationRateLimited(); }
    uint32_t getWidth() const override { return inner->getWidth(); }
    uint32_t getHeight() const override { return inner->getHeight(); }
    bool supportsTextureCopySource() const override { return inner->supportsTextureCopySource(); }
    rhi::RenderTexture* getTexture(uint32_t textureIndex) override { return inner->getTexture(textureIndex); }
    uint32_t getTextureCount() const override { return inner->getTextureCount(); }
    bool acquireTexture(rhi::RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override {
        return inner->acquireTexture(signalSemaphore, textureIndex);
    }
    SDL_Window* getWindow() const override { return inner->getWindow(); }
    bool isEmpty() const override { return inner->isEmpty(); }
    uint32_t getRefreshRate() const override { return inner->getRefreshRate(); }

private:
    std::unique_ptr<rhi::RenderSwapChain> inner;
    std::shared_ptr<CallLog> log;
};

// Forwards to the driver's queue; logs swap-chain creation and keeps the description.
class LoggedQueue final : public rhi::RenderCommandQueue {
public:
    LoggedQueue(std::unique_ptr<rhi::RenderCommandQueue> inner, std::shared_ptr<CallLog> log,
                std::shared_ptr<RecordingComponents::Seen> seen)
        : inner(std::move(inner)), log(std::move(log)), seen(std::move(seen)) {}
    bool getProfileClockCalibration(rhi::ProfileClockCalibration& calibration) override {
        return inner->getProfileClockCalibration(calibration);
    }
    bool sharesNativeQueue(const rhi::RenderCommandQueue* other) const override {
        return other == this || inner->sharesNativeQueue(other);
    }
    std::unique_ptr<rhi::RenderCommandList> createCommandList() override { return inner->createCommandList(); }
    std::unique_ptr<rhi::RenderSwapChain> createSwapChain(const rhi::RenderSwapChainDesc& desc) override {
        seen->swapChainDesc = desc;
        std::unique_ptr<rhi::RenderSwapChain> swapChain = inner->createSwapChain(desc);
        log->add("swapChain.create");
        return std::make_unique<LoggedSwapChain>(std::move(swapChain), log);
    }
    uint64_t executeCommandLists(const rhi::RenderCommandList* const* commandLists, uint32_t commandListCount,
                                 const rhi::RenderCommandSemaphore* const* waitSemaphores,
                                 const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                                 const rhi::RenderCommandSemaphore* const* signalSemaphores,
                                 uint32_t signalSemaphoreCount, rhi::RenderCommandFence* signalFence) override {
        return inner->executeCommandLists(commandLists, commandListCount, waitSemaphores, waitStages,
                                          waitSemaphoreCount, signalSemaphores, signalSemaphoreCount, signalFence);
    }
    uint32_t queryCommandFenceStatus(rhi::RenderCommandFence* fence) override {
        return inner->queryCommandFenceStatus(fence);
    }
    void waitForCommandFence(rhi::RenderCommandFence* fence) override { inner->waitForCommandFence(fence); }

private:
    std::unique_ptr<rhi::RenderCommandQueue> inner;
    std::shared_ptr<CallLog> log;
    std::shared_ptr<RecordingComponents::Seen> seen;
};

// A worker with a real queue of the device, so the swap chain is made as the renderer makes it:
// the renderer's own worker when one is given, else a logged queue of the device.
class WorkerDouble final : public RenderWorkerComponent, Logged {
public:
    WorkerDouble(std::shared_ptr<CallLog> log, const std::string& name, rhi::RenderDevice* device,
                 rhi::RenderCommandListType type, std::unique_ptr<RenderWorkerComponent> real,
                 std::shared_ptr<RecordingComponents::Seen> seen)
        : Logged(log, "worker " + name), real(std::move(real)) {
        if (this->real == nullptr) {
            queue = std::make_unique<LoggedQueue>(device->createCommandQueue(type), std::move(log), std::move(seen));
        }
    }
    rhi::RenderCommandQueue* commandQueue() override { return real != nullptr ? real->commandQueue() : queue.get(); }
    RenderWorker* renderWorker() override { return real != nullptr ? real->renderWorker() : nullptr; }

private:
    std::unique_ptr<RenderWorkerComponent> real;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
};

class ShaderLibraryDouble final : public ShaderLibraryComponent, Logged {
public:
    ShaderLibraryDouble(std::shared_ptr<CallLog> log, bool hdr) : Logged(std::move(log), "shaderLibrary"), hdr(hdr) {}
    void setupCommonShaders(rhi::RenderInterface*, rhi::RenderDevice*) override { add("setupCommonShaders"); }
    void setupMultisamplingShaders(rhi::RenderInterface*, rhi::RenderDevice*,
                                   const rhi::RenderMultisampling& multisampling) override {
        add("setupMultisamplingShaders " + samples(multisampling));
    }
    bool usesHDR() const override { return hdr; }

private:
    bool hdr;
};

class RasterShaderCacheDouble final : public RasterShaderCacheComponent, Logged {
public:
    RasterShaderCacheDouble(std::shared_ptr<CallLog> log, std::shared_ptr<RecordingComponents::Seen> seen)
        : Logged(std::move(log), "rasterShaderCache"), seen(std::move(seen)) {}
    void setup(rhi::RenderDevice*, rhi::RenderShaderFormat shaderFormat, const ShaderLibraryComponent* shaderLibrary,
               const rhi::RenderMultisampling& multisampling) override {
        seen->rasterShaderFormat = shaderFormat;
        seen->rasterShaderLibrary = shaderLibrary;
        add("setup " + samples(multisampling));
    }
    void waitForAll() override { add("waitForAll"); }
    void destroyAll() override { add("destroyAll"); }
    void waitForUberPipelineCreation() override { add("waitForUberPipelineCreation"); }

private:
    std::shared_ptr<RecordingComponents::Seen> seen;
};

// Records the events it is fed and answers them as scripted.
class InspectorDouble final : public InspectorComponent, Logged {
public:
    InspectorDouble(std::shared_ptr<CallLog> log, std::shared_ptr<RecordingComponents::Seen> seen)
        : Logged(std::move(log), "inspector"), seen(std::move(seen)) {}
    void setIniPath(const std::filesystem::path& path) override { add("setIniPath " + path.string()); }
    bool handleSdlEvent(SDL_Event* event) override {
        {
            std::lock_guard lock(seen->inspectorMutex);
            seen->inspectorEvents.push_back({this, event->type});
        }
        return seen->inspectorWantsInput.load();
    }
    void draw(rhi::RenderCommandList*) override { add("draw"); }

private:
    std::shared_ptr<RecordingComponents::Seen> seen;
};

// The calls both queues share, logged under the queue's name.
template <typename Component>
class QueueDouble : public Component, protected Logged {
public:
    QueueDouble(std::shared_ptr<CallLog> log, const char* name, std::shared_ptr<RecordingComponents::Seen> seen)
        : Logged(std::move(log), name), seen(std::move(seen)) {}
    void requestShutdown() override { add("requestShutdown"); }
    void waitForShutdown() override { add("waitForShutdown"); }
    void waitForIdle() override { add("waitForIdle"); }

protected:
    std::shared_ptr<RecordingComponents::Seen> seen;
};

class WorkloadQueueDouble final : public QueueDouble<WorkloadQueueComponent> {
public:
    WorkloadQueueDouble(std::shared_ptr<CallLog> log, std::shared_ptr<RecordingComponents::Seen> seen)
        : QueueDouble(std::move(log), "workloadQueue", std::move(seen)) {}
    void setup(const WorkloadQueueWiring& wiring) override {
        seen->workloadWiring = wiring;
        add("setup");
    }
    void waitForWorkloadId(uint64_t workloadId) override { add("waitForWorkloadId " + std::to_string(workloadId)); }
    void updateMultisampling() override { add("updateMultisampling"); }
    bool sourceTraceEnabled() const override { return seen->sourceTrace; }
    uint64_t diagnosticSourceTimestampNanoseconds() const override { return seen->sourceTrace ? seen->sourceClock : 0; }
    void recordWorkloadSource(const WorkloadSourceRecord& record) override {
        seen->workloadSources.push_back(record);
        add("recordWorkloadSource");
    }
    std::atomic<bool>& developerFlag() override { return flag; }

private:
    std::atomic<bool> flag{false};
};

class PresentQueueDouble final : public QueueDouble<PresentQueueComponent> {
public:
    PresentQueueDouble(std::shared_ptr<CallLog> log, std::shared_ptr<RecordingComponents::Seen> seen)
        : QueueDouble(std::move(log), "presentQueue", std::move(seen)) {}
    void setup(const PresentQueueWiring& wiring) override {
        seen->presentWiring = wiring;
        add("setup");
    }
    void waitForPresentId(uint64_t presentId) override { add("waitForPresentId " + std::to_string(presentId)); }
    std::mutex& inspectorMutex() override { return mutex; }
    InspectorComponent* inspector() override { return owned.get(); }
    void setInspector(std::unique_ptr<InspectorComponent> inspector) override { owned = std::move(inspector); }
    std::atomic<bool>& presentFromRAM() override { return flag; }

private:
    std::mutex mutex;
    std::unique_ptr<InspectorComponent> owned; // guarded by mutex
    std::atomic<bool> flag{false};
};

class RenderTargetManagerDouble final : public RenderTargetManagerComponent, Logged {
public:
    using Logged::Logged;
    void setMultisampling(const rhi::RenderMultisampling& multisampling) override {
        add("setMultisampling " + samples(multisampling));
    }
    void setUsesHDR(bool usesHDR) override { add("setUsesHDR " + std::to_string(int(usesHDR))); }
    void destroyAll() override { add("destroyAll"); }
};

} // namespace

RecordingTextureCache::RecordingTextureCache(std::shared_ptr<CallLog> log) : log(std::move(log)) {}

RecordingTextureCache::~RecordingTextureCache() { log->add("textureCache.destroy"); }

void RecordingTextureCache::setReplacementPoolMaxSize(uint64_t bytes) {
    log->add("textureCache.setReplacementPoolMaxSize " + std::to_string(bytes));
}

bool RecordingTextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::string line = "textureCache.loadReplacementDirectories";
    for (const ReplacementDirectory& directory : directories) {
        line += " " + directory.path.string();
        if (!directory.zipBasePath.empty()) {
            line += "!" + directory.zipBasePath;
        }
        line += directory.active ? ":on" : ":off";
    }
    log->add(line);
    return packs().loadReplacementDirectories(directories);
}

std::string RecordingTextureCache::replacementLoadError() const {
    return packCache != nullptr ? packCache->component->replacementLoadError() : std::string();
}

void RecordingTextureCache::clearReplacementDirectories() {
    log->add("textureCache.clearReplacementDirectories");
    packs().clearReplacementDirectories();
}

bool RecordingTextureCache::queueReplacementDirectoryEnabled(const std::filesystem::path& path, bool enabled) {
    log->add("textureCache.queueReplacementDirectoryEnabled " + path.string() + (enabled ? " on" : " off"));
    return packs().queueReplacementDirectoryEnabled(path, enabled);
}

std::vector<ReplacementDirectory> RecordingTextureCache::loadedReplacementDirectories() const {
    return packCache != nullptr ? packCache->component->textureCache()->loadedReplacementDirectories()
                                : std::vector<ReplacementDirectory>{};
}

TextureCacheComponent& RecordingTextureCache::packs() {
    if (packCache == nullptr) {
        packCache = std::make_unique<RecordingDriverTextureCache>();
    }
    return *packCache->component;
}

RecordingDriverTextureCache::RecordingDriverTextureCache()
    : renderInterface(std::make_unique<rhi::RecordingInterface>()),
      device(renderInterface->createDevice("")),
      library(makeShaderLibrary(false, false)) {
    library->setupCommonShaders(renderInterface.get(), device.get());
    direct = makeRenderWorker(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    copy = makeRenderWorker(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    workload = makeRenderWorker(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    framebuffer = makeRenderWorker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    component = makeTextureCache(direct.get(), copy.get(), workload.get(), framebuffer.get(), 1, library.get());
}

// Members go in reverse: the cache first, then what it records on.
RecordingDriverTextureCache::~RecordingDriverTextureCache() = default;

RecordingComponents::RecordingComponents(std::shared_ptr<CallLog> log_, InterfaceMaker makeInterface_)
    : log(std::move(log_)), makeInterface(std::move(makeInterface_)) {}

std::unique_ptr<rhi::RenderInterface> RecordingComponents::createRenderInterface(SDL_Window* window) {
    log->add("interface.create");
    std::unique_ptr<rhi::RenderInterface> made = makeInterface ? makeInterface(window) : nullptr;
    if (made == nullptr) {
        return nullptr;
    }
    return std::make_unique<LoggedInterface>(std::move(made), log);
}

void RecordingComponents::initializeFileDialogs() {
    log->add("fileDialogs.initialize");
}

void RecordingComponents::finishFileDialogs() {
    log->add("fileDialogs.finish");
}

bool RecordingComponents::fileDialogOpen() {
    return seen->fileDialogOpen.load();
}

std::unique_ptr<InspectorComponent> RecordingComponents::createInspector(rhi::RenderDevice* device,
                                                                         const rhi::RenderSwapChain* swapChain,
                                                                         UserConfiguration::GraphicsAPI graphicsAPI,
                                                                         SDL_Window* window) {
    {
        std::lock_guard lock(seen->inspectorMutex);
        seen->inspectorCreations.push_back({device, swapChain, graphicsAPI, window});
    }
    log->add("inspector.create");
    return std::make_unique<InspectorDouble>(log, seen);
}

std::unique_ptr<FrameStateComponent> RecordingComponents::createFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                                           CheckInterruptsFunction checkInterrupts) {
    seen->rdram = rdram;
    seen->miInterruptRegister = miInterruptRegister;
    seen->checkInterrupts = checkInterrupts;
    log->add("state.create");
    if (rendererComponents) {
        return makeFrameState(rdram, miInterruptRegister, checkInterrupts);
    }
    return std::make_unique<FrameStateDouble>(log, seen);
}

std::unique_ptr<BufferUploaderComponent> RecordingComponents::createBufferUploader(rhi::RenderDevice* device) {
    size_t index = 0;
    for (const std::string& line : log->lines()) {
        index += line.rfind("uploader", 0) == 0 && line.find(".create") != std::string::npos;
    }
    const std::string name = "uploader" + std::to_string(index);
    log->add(name + ".create");
    return std::make_unique<UploaderDouble>(log, name, rendererComponents ? makeBufferUploader(device) : nullptr);
}

std::unique_ptr<RenderWorkerComponent> RecordingComponents::createRenderWorker(rhi::RenderDevice* device,
                                                                               const std::string& name,
                                                                               rhi::RenderCommandListType type) {
    log->add("worker " + name + ".create " + listTypeName(type));
    return std::make_unique<WorkerDouble>(log, name, device, type,
                                          rendererComponents ? makeRenderWorker(device, name, type) : nullptr, seen);
}

rhi::RenderMultisampling RecordingComponents::generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocations) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = sampleCount;
    multisampling.sampleLocationsEnabled = sampleLocations && sampleCount > 1;
    seen->multisamplingPatterns++;
    log->add("pattern " + samples(multisampling));
    return multisampling;
}

std::unique_ptr<ShaderLibraryComponent> RecordingComponents::createShaderLibrary(bool usesHDR,
                                                                                 bool hardwareResolveAllowed) {
    log->add("shaderLibrary.create hdr=" + std::to_string(int(usesHDR)) +
             " resolve=" + std::to_string(int(hardwareResolveAllowed)));
    if (rendererComponents) {
        return makeShaderLibrary(usesHDR, hardwareResolveAllowed);
    }
    return std::make_unique<ShaderLibraryDouble>(log, usesHDR);
}

std::unique_ptr<RasterShaderCacheComponent> RecordingComponents::createRasterShaderCache(uint32_t shaderThreads,
                                                                                         uint32_t uberPipelineThreads) {
    log->add("rasterShaderCache.create " + std::to_string(shaderThreads) + " " + std::to_string(uberPipelineThreads));
    if (rendererComponents) {
        return makeRasterShaderCache(shaderThreads, uberPipelineThreads);
    }
    return std::make_unique<RasterShaderCacheDouble>(log, seen);
}

std::unique_ptr<TextureCacheComponent> RecordingComponents::createTextureCache(
    RenderWorkerComponent* directWorker, RenderWorkerComponent* copyWorker, RenderWorkerComponent* workloadWorker,
    RenderWorkerComponent* framebufferWorker, uint32_t streamThreads, const ShaderLibraryComponent* shaderLibrary) {
    seen->textureCacheWorkers = {directWorker, copyWorker, workloadWorker, framebufferWorker};
    seen->textureCacheShaderLibrary = shaderLibrary;
    log->add("textureCache.create " + std::to_string(streamThreads));
    return std::make_unique<RecordingTextureCache>(log);
}

std::unique_ptr<WorkloadQueueComponent> RecordingComponents::createWorkloadQueue() {
    log->add("workloadQueue.create");
    if (rendererComponents) {
        return makeWorkloadQueue();
    }
    return std::make_unique<WorkloadQueueDouble>(log, seen);
}

std::unique_ptr<PresentQueueComponent> RecordingComponents::createPresentQueue() {
    log->add("presentQueue.create");
    if (rendererComponents) {
        return makePresentRing();
    }
    return std::make_unique<PresentQueueDouble>(log, seen);
}

std::unique_ptr<RenderTargetManagerComponent> RecordingComponents::createRenderTargetManager() {
    log->add("renderTargetManager.create");
    if (rendererComponents) {
        return makeRenderTargetManager();
    }
    return std::make_unique<RenderTargetManagerDouble>(log, "renderTargetManager");
}

} // namespace re64_test

#pragma once

// Recording doubles of the renderer application's components and a factory that makes them. Every
// creation, call and destruction appends one line to a shared log, so a test reads the application's
// order from it; the wirings handed to the queues and the frame state are kept for identity checks.
// A render interface given by the test is wrapped so that device creation, the pipeline-cache path
// and the destruction of device and interface reach the log too.
//
// Any logged call can be scripted to throw std::runtime_error: `throwAt` names the log line.

#include "re64/app/application_components.hpp"
#include "re64/frame/vi.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace re64_test {

class CallLog {
public:
    // Appends the line, then throws when it is the scripted one.
    void add(const std::string& line);
    std::vector<std::string> lines() const;
    // The lines from index `from` on.
    std::vector<std::string> linesFrom(size_t from) const;
    size_t size() const;
    // The first call whose line equals this one throws std::runtime_error with `message`.
    void throwAt(const std::string& line, const std::string& message);

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;   // guarded by mutex
    std::optional<std::string> failing; // guarded by mutex
    std::string failureMessage;         // guarded by mutex
};

// The renderer's own texture cache component on the recording driver, as the application makes it
// (its shader library, its four workers on one recording device), for tests that give the pack
// operations a real cache without a renderer.
struct RecordingDriverTextureCache {
    RecordingDriverTextureCache();
    ~RecordingDriverTextureCache();
    RecordingDriverTextureCache(const RecordingDriverTextureCache&) = delete;
    RecordingDriverTextureCache& operator=(const RecordingDriverTextureCache&) = delete;

    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RE64::ShaderLibraryComponent> library;
    std::unique_ptr<RE64::RenderWorkerComponent> direct, copy, workload, framebuffer;
    std::unique_ptr<RE64::TextureCacheComponent> component;
};

// The texture cache double: every call logged under "textureCache.". It holds no textures, but its
// pack operations are the real cache's: they go to a cache of its own on the recording driver, made
// on the first of them, over the packs on disk. Graphics thread only.
class RecordingTextureCache final : public RE64::TextureCacheComponent {
public:
    explicit RecordingTextureCache(std::shared_ptr<CallLog> log);
    ~RecordingTextureCache() override;

    void setReplacementPoolMaxSize(uint64_t bytes) override;
    std::atomic<bool>& replacementMapEnabled() override { return replacementSwitch; }
    // Logged as "loadReplacementDirectories" followed by " <path>:on" or " <path>:off" per entry
    // (an archive base path as "<path>!<base>").
    bool loadReplacementDirectories(const std::vector<RE64::ReplacementDirectory>& directories) override;
    std::string replacementLoadError() const override;
    void clearReplacementDirectories() override;
    // Logged as "queueReplacementDirectoryEnabled <path> on|off".
    bool queueReplacementDirectoryEnabled(const std::filesystem::path& path, bool enabled) override;

    // The set the pack operations loaded, read from the cache behind them.
    std::vector<RE64::ReplacementDirectory> loadedReplacementDirectories() const;

private:
    RE64::TextureCacheComponent& packs();

    std::shared_ptr<CallLog> log;
    std::atomic<bool> replacementSwitch{true};
    std::unique_ptr<RecordingDriverTextureCache> packCache; // made by the first pack operation
};

class RecordingComponents final : public RE64::ApplicationComponents {
public:
    using InterfaceMaker = std::function<std::unique_ptr<rhi::RenderInterface>(SDL_Window*)>;

    // `makeInterface` makes the interface the application gets (wrapped for the log); null gives
    // the application no interface.
    RecordingComponents(std::shared_ptr<CallLog> log, InterfaceMaker makeInterface);

    std::unique_ptr<rhi::RenderInterface> createRenderInterface(SDL_Window* window) override;
    void initializeFileDialogs() override;
    void finishFileDialogs() override;
    std::unique_ptr<RE64::FrameStateComponent> createFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                                RE64::CheckInterruptsFunction checkInterrupts) override;
    std::unique_ptr<RE64::BufferUploaderComponent> createBufferUploader(rhi::RenderDevice* device) override;
    std::unique_ptr<RE64::RenderWorkerComponent> createRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                                                    rhi::RenderCommandListType type) override;
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocations) override;
    std::unique_ptr<RE64::ShaderLibraryComponent> createShaderLibrary(bool usesHDR, bool hardwareResolveAllowed) override;
    std::unique_ptr<RE64::RasterShaderCacheComponent> createRasterShaderCache(uint32_t shaderThreads,
                                                                              uint32_t uberPipelineThreads) override;
    std::unique_ptr<RE64::TextureCacheComponent> createTextureCache(RE64::RenderWorkerComponent* directWorker,
                                                                    RE64::RenderWorkerComponent* copyWorker,
                                                                    RE64::RenderWorkerComponent* workloadWorker,
                                                                    RE64::RenderWorkerComponent* framebufferWorker,
                                                                    uint32_t streamThreads,
                                                                    const RE64::ShaderLibraryComponent* shaderLibrary) override;
    std::unique_ptr<RE64::WorkloadQueueComponent> createWorkloadQueue() override;
    std::unique_ptr<RE64::PresentQueueComponent> createPresentQueue() override;
    std::unique_ptr<RE64::RenderTargetManagerComponent> createRenderTargetManager() override;
    bool fileDialogOpen() override;
    std::unique_ptr<RE64::InspectorComponent> createInspector(rhi::RenderDevice* device,
                                                              const rhi::RenderSwapChain* swapChain,
                                                              RE64::UserConfiguration::GraphicsAPI graphicsAPI,
                                                              SDL_Window* window) override;

    // What the doubles were given, kept after they are destroyed.
    struct Seen {
        RE64::WorkloadQueueWiring workloadWiring;
        RE64::PresentQueueWiring presentWiring;
        RE64::FrameStateWiring stateWiring;
        uint8_t* rdram = nullptr;
        uint32_t* miInterruptRegister = nullptr;
        RE64::CheckInterruptsFunction checkInterrupts = nullptr;
        std::vector<RE64::RenderWorkerComponent*> textureCacheWorkers;
        const RE64::ShaderLibraryComponent* textureCacheShaderLibrary = nullptr;
        const RE64::ShaderLibraryComponent* rasterShaderLibrary = nullptr;
        rhi::RenderShaderFormat rasterShaderFormat = rhi::RenderShaderFormat::UNKNOWN;
        uint32_t multisamplingPatterns = 0;
        rhi::RenderSwapChainDesc swapChainDesc; // the last one a worker double's queue was given
        uint64_t lastWorkloadId = 0; // what the frame state double reports
        uint64_t lastPresentId = 0;

        // Display-list entry: what the frame state and workload queue doubles answer, and what
        // they were given (graphics thread only).
        RE64::State* walkState = nullptr;    // what the frame state double's state() returns
        bool workloadQueueRunning = true;    // prepareNextWorkload's answer
        bool paused = false;
        bool pendingConfigurationSave = false;
        bool cpuFramebufferPending = false;
        bool sourceTrace = false;
        uint64_t sourceClock = 0;            // the trace clock while the source trace is on
        std::vector<RE64::WorkloadSourceRecord> workloadSources;
        std::vector<RE64::VI> screenUpdates;

        // Developer input, reached from the thread that pushes events.
        std::atomic<bool> fileDialogOpen{false};
        std::atomic<bool> inspectorWantsInput{false}; // the inspector doubles' handleSdlEvent answer
        struct InspectorCall {
            const void* inspector;
            uint32_t eventType;
        };
        std::vector<InspectorCall> inspectorEvents; // guarded by inspectorMutex
        std::mutex inspectorMutex;
        struct InspectorCreation {
            rhi::RenderDevice* device;
            const rhi::RenderSwapChain* swapChain;
            RE64::UserConfiguration::GraphicsAPI graphicsAPI;
            SDL_Window* window;
        };
        std::vector<InspectorCreation> inspectorCreations; // guarded by inspectorMutex
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    // The renderer's own components where they exist (their creation logged; workers and uploaders
    // also their destruction), with the present ring and its test consumer for the present queue;
    // otherwise doubles (the workers' queues are the device's own). The texture cache and the
    // inspector are always doubles.
    bool rendererComponents = false;

private:
    std::shared_ptr<CallLog> log;
    InterfaceMaker makeInterface;
};

// "DIRECT", "COMPUTE", "COPY".
const char* listTypeName(rhi::RenderCommandListType type);

} // namespace re64_test

#pragma once

// The renderer application's view of the components it creates and wires together, and the factory
// that makes them. Each interface holds exactly the calls the application makes on its component;
// the component's own class implements it (or an adapter over it does). Tests hand the application a
// factory of recording doubles, so the order of every creation, set-up call and destruction can be
// checked without the components themselves.
//
// Every creation either returns a working component or throws; a null result is treated as a fault
// of the factory and refused by the application.

#include "re64/frame/inspector_drawing.hpp"
#include "re64/textures/replacement_directory.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/workload_waiter.hpp"
#include "rhi/render_interface.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace RE64 {

class ApplicationWindow;
class Interpreter;
struct SharedQueueResources;
struct State;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
class ProfilingTimer;
class Application;
struct VI;
class PresentComposition;
class RenderWorker;
class BufferUploader;
class ShaderLibrary;
class RasterShaderCache;
class WorkloadQueue;
class PresentQueue;
class RenderTargetManager;
class TextureCache;
class TextureCacheAccess;

// A named command list and fence on a queue of its own.
class RenderWorkerComponent {
public:
    virtual ~RenderWorkerComponent() = default;
    virtual rhi::RenderCommandQueue* commandQueue() = 0;
    // The renderer's worker behind the component, for the components that record on it; null when
    // there is none (a double).
    virtual RenderWorker* renderWorker() { return nullptr; }
};

// Starts its upload thread when created; stops and joins it when destroyed.
class BufferUploaderComponent {
public:
    virtual ~BufferUploaderComponent() = default;
    // The renderer's own uploader behind the component; null for one that is not.
    virtual BufferUploader* bufferUploader() { return nullptr; }
};

class ShaderLibraryComponent {
public:
    virtual ~ShaderLibraryComponent() = default;
    // The renderer's own shader library behind the component, read only; null for one that is not.
    virtual const ShaderLibrary* shaderLibrary() const { return nullptr; }
    virtual void setupCommonShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device) = 0;
    virtual void setupMultisamplingShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device,
                                           const rhi::RenderMultisampling& multisampling) = 0;
    // The colour format chosen at creation: the high-precision one when true.
    virtual bool usesHDR() const = 0;
    // The renderer's own shader library behind the component; null for one that is not.
    virtual ShaderLibrary* shaderLibrary() { return nullptr; }
};

class RasterShaderCacheComponent {
public:
    virtual ~RasterShaderCacheComponent() = default;
    // Creates the ubershader for this pattern.
    virtual void setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                       const ShaderLibraryComponent* shaderLibrary, const rhi::RenderMultisampling& multisampling) = 0;
    // Returns once no shader is queued or compiling; rethrows a stored compilation error.
    virtual void waitForAll() = 0;
    // Destroys every specialised shader.
    virtual void destroyAll() = 0;
    // The ubershader's pipeline creation.
    virtual void waitForUberPipelineCreation() = 0;
    // The renderer's own cache behind the component; null for one that is not.
    virtual RasterShaderCache* rasterShaderCache() { return nullptr; }
};

class TextureCacheComponent {
public:
    virtual ~TextureCacheComponent() = default;
    virtual void setReplacementPoolMaxSize(uint64_t bytes) = 0;
    // The texture map's replacement switch (initially true): while false, lookups answer with the
    // original textures. Texture threads read it while the developer shortcut flips it.
    virtual std::atomic<bool>& replacementMapEnabled() = 0;
    // Texture packs, changed on the graphics thread only. Loads the packs, highest priority last,
    // and makes them the active set; false on failure, and the previous set stays active.
    virtual bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) = 0;
    // Why the last load failed, naming the pack where it knows it; empty when it gave no reason.
    virtual std::string replacementLoadError() const = 0;
    // Unloads every pack.
    virtual void clearReplacementDirectories() = 0;
    // Queues enabling or disabling a loaded pack; false when no loaded pack has this path.
    virtual bool queueReplacementDirectoryEnabled(const std::filesystem::path& path, bool enabled) = 0;
    // What the frame state and the render thread read of the cache behind the component; null for
    // one that has none.
    virtual TextureCacheAccess* textureCacheAccess() { return nullptr; }
    // The renderer's own cache behind the component, which the frame state uploads through; null
    // for a stand-in.
    virtual TextureCache* textureCache() { return nullptr; }
};

// The developer overlay drawn over the presented picture; the present queue keeps and draws it.
class InspectorComponent : public InspectorDrawing {
public:
    // Where the overlay keeps its window layout.
    virtual void setIniPath(const std::filesystem::path& path) = 0;
    // Feeds one event to the overlay; true when the overlay wants the keyboard or the mouse.
    virtual bool handleSdlEvent(SDL_Event* event) = 0;
};

// What the host knows about the graphics task that fed the workload being filled: when the message
// that triggered it was queued and delivered, when the game thread woke, asked to resume and
// resumed, the trigger message's queue and value, the task's submission time, and when the walk of
// its display list began.
struct WorkloadSourceRecord {
    uint64_t wakeEnqueuedAt = 0;
    uint64_t wakeDeliveredAt = 0;
    uint64_t wokenAt = 0;
    uint64_t resumeRequestedAt = 0;
    uint64_t resumedAt = 0;
    uint32_t wakeQueue = 0;
    uint32_t wakeMessage = 0;
    uint64_t submitTime = 0;
    uint64_t displayListStartNanoseconds = 0;

    bool operator==(const WorkloadSourceRecord&) const = default;
};

// The enhanced (render-side) render-target manager of the shared queue resources.
class RenderTargetManagerComponent {
public:
    virtual ~RenderTargetManagerComponent() = default;
    // Both apply to targets created later.
    virtual void setMultisampling(const rhi::RenderMultisampling& multisampling) = 0;
    virtual void setUsesHDR(bool usesHDR) = 0;
    virtual void destroyAll() = 0;
    // The renderer's own manager behind the component, which the shared queue resources point at;
    // null for one that is not.
    virtual RenderTargetManager* renderTargetManager() { return nullptr; }
};

class PresentQueueComponent;

// A queue whose threads start in its set-up: stopping is asked of both queues before either is
// joined, since each may wait on the other.
class QueueThreadsComponent {
public:
    virtual ~QueueThreadsComponent() = default;
    // Clears the run flag and wakes every waiter.
    virtual void requestShutdown() = 0;
    // Joins the queue's threads.
    virtual void waitForShutdown() = 0;
    // Returns once the queue's thread is between two pieces of work.
    virtual void waitForIdle() = 0;
};

// What the workload queue's set-up is given; none of it is owned.
struct WorkloadQueueWiring {
    rhi::RenderDevice* device = nullptr;
    RenderWorkerComponent* workloadGraphicsWorker = nullptr;
    RenderWorkerComponent* presentGraphicsWorker = nullptr;
    std::array<BufferUploaderComponent*, 3> bufferUploaders{};
    PresentQueueComponent* presentQueue = nullptr;
    SharedQueueResources* sharedQueueResources = nullptr;
    RasterShaderCacheComponent* rasterShaderCache = nullptr;
    TextureCacheComponent* textureCache = nullptr;
    ShaderLibraryComponent* shaderLibrary = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
};

// Its render and idle threads start in setup.
class WorkloadQueueComponent : public QueueThreadsComponent, public WorkloadWaiter {
public:
    virtual void setup(const WorkloadQueueWiring& wiring) = 0;
    virtual void updateMultisampling() = 0;
    // Whether the workload-source phase trace is switched on.
    virtual bool sourceTraceEnabled() const = 0;
    // The trace clock in nanoseconds; 0 while the source trace is off.
    virtual uint64_t diagnosticSourceTimestampNanoseconds() const = 0;
    // Files the record into the workload being filled.
    virtual void recordWorkloadSource(const WorkloadSourceRecord& record) = 0;
    // The developer switch (initially false); nothing reads it yet.
    virtual std::atomic<bool>& developerFlag() = 0;
    // The renderer's own workload queue behind the component; null for one that is not.
    virtual WorkloadQueue* workloadQueue() { return nullptr; }
};

struct PresentQueueWiring {
    ApplicationWindow* appWindow = nullptr;
    rhi::RenderDevice* device = nullptr;
    rhi::RenderSwapChain* swapChain = nullptr;
    RenderWorkerComponent* presentGraphicsWorker = nullptr;
    WorkloadQueueComponent* workloadQueue = nullptr;
    SharedQueueResources* sharedQueueResources = nullptr;
    ShaderLibraryComponent* shaderLibrary = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
};

// Its present thread starts in setup.
class PresentQueueComponent : public QueueThreadsComponent {
public:
    virtual void setup(const PresentQueueWiring& wiring) = 0;
    // Returns once the present with this id (or a later one) was shown, or the queue stopped.
    virtual void waitForPresentId(uint64_t presentId) = 0;
    // Guards the inspector; the present thread holds it while it draws the overlay.
    virtual std::mutex& inspectorMutex() = 0;
    // The open inspector, null while closed; only under inspectorMutex.
    virtual InspectorComponent* inspector() = 0;
    // Replaces the open inspector (null closes it) once the GPU no longer draws the old one; only
    // under inspectorMutex.
    virtual void setInspector(std::unique_ptr<InspectorComponent> inspector) = 0;
    // The developer switch (initially false): show the RDRAM copy of the VI framebuffer, and keep
    // presents from being shown early.
    virtual std::atomic<bool>& presentFromRAM() = 0;
    // The renderer's own present queue behind the component; null for one that is not.
    virtual PresentQueue* presentQueue() { return nullptr; }
};

struct FrameStateWiring {
    Application* application = nullptr;
    ApplicationWindow* appWindow = nullptr;
    Interpreter* interpreter = nullptr;
    rhi::RenderDevice* device = nullptr;
    rhi::RenderSwapChain* swapChain = nullptr;
    RenderWorkerComponent* framebufferGraphicsWorker = nullptr;
    ShaderLibraryComponent* shaderLibrary = nullptr;
    // Two for draw data, one for tiles.
    std::array<BufferUploaderComponent*, 3> bufferUploaders{};
    WorkloadQueueComponent* workloadQueue = nullptr;
    PresentQueueComponent* presentQueue = nullptr;
    SharedQueueResources* sharedQueueResources = nullptr;
    RasterShaderCacheComponent* rasterShaderCache = nullptr;
    TextureCacheComponent* textureCache = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    UserConfiguration* userConfig = nullptr;
    ProfilingTimer* displayListApiTimer = nullptr;
    ProfilingTimer* updateScreenApiTimer = nullptr;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
};

// The frame state over guest memory and the MI interrupt register.
class FrameStateComponent {
public:
    virtual ~FrameStateComponent() = default;
    // The state the display-list interpreter drives.
    virtual State* state() = 0;
    virtual void setup(const FrameStateWiring& wiring) = 0;
    // Installs the RDP-only command table as the RDP's command decoder.
    virtual void setRDPGBI() = 0;
    // Rebuilds the sample pattern and render targets for the user configuration's antialiasing.
    virtual void updateMultisampling() = 0;
    virtual uint64_t lastWorkloadId() const = 0;
    virtual uint64_t lastPresentId() const = 0;

    // Opens the next workload unless the current one is still open; false when the workload queue
    // stops. With `allowPendingCpuFramebuffer` false, a native CPU-framebuffer completion still
    // pending is refused with std::runtime_error.
    virtual bool prepareNextWorkload(bool allowPendingCpuFramebuffer) = 0;
    // A new task begins: keeps its strict CPU-framebuffer flag and forgets the refresh rate the
    // previous task asked for.
    virtual void beginTask(bool cpuFramebufferStrict) = 0;
    // Display lists are not walked while paused.
    virtual bool paused() const = 0;
    // Raise the DP (SP) bit in the MI interrupt register and let the host check its interrupts.
    virtual void dpInterrupt() = 0;
    virtual void spInterrupt() = 0;
    // The in-game developer editor changed the configuration and it waits to be saved.
    virtual bool pendingConfigurationSave() const = 0;
    virtual void clearPendingConfigurationSave() = 0;
    // Fills and queues the next present from this VI snapshot; `cpuFramebuffer` only for an image
    // the CPU drew, with its effect words.
    virtual void updateScreen(const VI& vi, bool cpuFramebuffer, const uint32_t* effectWords,
                              uint64_t effectWordCount) = 0;
    // Completes the picture held back for the game's CPU with its effect packet; the address is
    // physical. Nothing happens when none is held; a wrong address or packet throws and keeps it.
    virtual void completeCpuFramebuffer(uint32_t address, const uint32_t* effectWords, uint64_t effectWordCount) = 0;
    // A picture waits for its CPU completion.
    virtual bool cpuFramebufferPending() const = 0;
    // Queues the last picture again once the render and present sides caught up with it; nothing
    // before the first present.
    virtual void redrawScreen() = 0;
};

using CheckInterruptsFunction = void (*)();

// Makes every component the application owns. One factory per application; it outlives them all.
class ApplicationComponents {
public:
    virtual ~ApplicationComponents() = default;

    // The GPU interface for this window (null when the window has none). Null when the interface
    // cannot be made; the reason is printed by the interface.
    virtual std::unique_ptr<rhi::RenderInterface> createRenderInterface(SDL_Window* window) = 0;
    // The native file-dialog library; initialising it never fails for want of a desktop session.
    virtual void initializeFileDialogs() = 0;
    virtual void finishFileDialogs() = 0;
    // True while a native file dialog is open; read on the thread that pumps events.
    virtual bool fileDialogOpen() = 0;

    virtual std::unique_ptr<FrameStateComponent> createFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                                  CheckInterruptsFunction checkInterrupts) = 0;
    virtual std::unique_ptr<BufferUploaderComponent> createBufferUploader(rhi::RenderDevice* device) = 0;
    virtual std::unique_ptr<RenderWorkerComponent> createRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                                                      rhi::RenderCommandListType type) = 0;
    // The raster shaders' sample pattern for a count of 1 to 8 samples.
    virtual rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocations) = 0;
    virtual std::unique_ptr<ShaderLibraryComponent> createShaderLibrary(bool usesHDR, bool hardwareResolveAllowed) = 0;
    virtual std::unique_ptr<RasterShaderCacheComponent> createRasterShaderCache(uint32_t shaderThreads,
                                                                                uint32_t uberPipelineThreads) = 0;
    virtual std::unique_ptr<TextureCacheComponent> createTextureCache(RenderWorkerComponent* directWorker,
                                                                      RenderWorkerComponent* copyWorker,
                                                                      RenderWorkerComponent* workloadWorker,
                                                                      RenderWorkerComponent* framebufferWorker,
                                                                      uint32_t streamThreads,
                                                                      const ShaderLibraryComponent* shaderLibrary) = 0;
    virtual std::unique_ptr<WorkloadQueueComponent> createWorkloadQueue() = 0;
    virtual std::unique_ptr<PresentQueueComponent> createPresentQueue() = 0;
    virtual std::unique_ptr<RenderTargetManagerComponent> createRenderTargetManager() = 0;
    // The developer overlay for this device, swap chain and window.
    virtual std::unique_ptr<InspectorComponent> createInspector(rhi::RenderDevice* device,
                                                                const rhi::RenderSwapChain* swapChain,
                                                                UserConfiguration::GraphicsAPI graphicsAPI,
                                                                SDL_Window* window) = 0;
};

// The renderer's own components where they exist: a render worker (RE64::RenderWorker) on a queue
// of its own, and a buffer uploader (RE64::BufferUploader) with its copy thread.
std::unique_ptr<RenderWorkerComponent> makeRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                                        rhi::RenderCommandListType type);
std::unique_ptr<BufferUploaderComponent> makeBufferUploader(rhi::RenderDevice* device);
// The renderer's shader library (RE64::ShaderLibrary) and raster shader cache
// (RE64::RasterShaderCache, whose compilation threads start here). The cache's set-up refuses a
// library component that is not the renderer's own with std::runtime_error.
std::unique_ptr<ShaderLibraryComponent> makeShaderLibrary(bool usesHDR, bool hardwareResolveAllowed);
std::unique_ptr<RasterShaderCacheComponent> makeRasterShaderCache(uint32_t shaderThreads, uint32_t uberPipelineThreads);

// The renderer's texture cache (RE64::TextureCache), whose upload and stream threads start here,
// over the renderer's own "Texture Direct", "Texture Copy", "Workload Graphics" and "Framebuffer
// Graphics" workers and shader library; it refuses stand-ins of them with std::runtime_error naming
// the first. It has no texture-pack loader yet: a non-empty pack set is refused with that reason.
std::unique_ptr<TextureCacheComponent> makeTextureCache(RenderWorkerComponent* directWorker,
                                                        RenderWorkerComponent* copyWorker,
                                                        RenderWorkerComponent* workloadWorker,
                                                        RenderWorkerComponent* framebufferWorker,
                                                        uint32_t streamThreads,
                                                        const ShaderLibraryComponent* shaderLibrary);

// The renderer's present queue (RE64::PresentQueue) with its present thread, showing each present
// through `composition` (not owned; it outlives the queue), or through the renderer's own
// composition (RE64::PresentCompositor) when it is null. Its set-up refuses the latter without the
// renderer's own shader library, and a "Present Graphics" worker that is not the renderer's own,
// with std::runtime_error.
std::unique_ptr<PresentQueueComponent> makePresentQueue(PresentComposition* composition);

// The renderer's workload queue (RE64::WorkloadQueue): its set-up hands the queue the renderer's own
// objects behind the wiring and starts the render and idle threads. It refuses, with
// std::runtime_error, workers, uploaders, a shader library or a raster shader cache that are not
// the renderer's own; the texture cache and the present queue may be stand-ins without one.
std::unique_ptr<WorkloadQueueComponent> makeWorkloadQueue();
// The enhanced render-target manager (RE64::RenderTargetManager) of the shared queue resources.
std::unique_ptr<RenderTargetManagerComponent> makeRenderTargetManager();

// The renderer's frame state (RE64::State) over guest memory and the MI interrupt register, with the
// renderer's GPU objects for rendering to RAM (render targets, framebuffer renderer, framebuffer
// manager). Its set-up hands the state the renderer's own objects behind the wiring.
std::unique_ptr<FrameStateComponent> makeFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                    CheckInterruptsFunction checkInterrupts);

// The factory the host gets by default: the Vulkan interface, the renderer's frame state, render
// workers, buffer uploaders, shader library, raster shader cache, texture cache, workload and present
// queues, render-target manager and the developer overlay (RE64::Inspector).
std::unique_ptr<ApplicationComponents> makeProductionComponents();

} // namespace RE64

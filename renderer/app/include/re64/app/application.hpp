#pragma once

// The root object of the renderer. Its host (the renderer context, on the console OS layer's
// graphics thread) constructs one with pointers into guest memory and the console's registers,
// writes its user and enhancement configuration, and calls setup once; setup builds every component
// in a fixed order. The host then feeds work through it and finally calls end, which tears the
// components down in a fixed order. Everything runs on that one thread, except the window's event
// filter.
//
// Components are made by an ApplicationComponents factory (re64/application_components.hpp);
// the production factory is used unless the host passes another one.

#include "re64/app/application_components.hpp"
#include "re64/app/application_window.hpp"
#include "re64/frame/console_capture_source.hpp"
#include "re64/gbi/display_list.hpp"
#include "re64/frame/editor_host.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/app/setup_result.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/common/user_paths.hpp"
#include "re64/frame/vi.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace RE64 {

struct ApplicationConfiguration {
    std::filesystem::path appId = "re64";
    // The user data folder.
    std::filesystem::path appPath;
    // Replace appPath by the folder derived from appId and the user's home.
    bool detectDataPath = true;
    // Whether "re64.json" is read and written at all.
    bool useConfigurationFile = true;
};

class Application : public ApplicationWindow::Listener, public ConsoleCaptureSource, public EditorHost {
public:
    // Pointers into the host's images of the console; the application only reads and writes
    // through them.
    struct Core {
        SDL_Window* window = nullptr; // null: the renderer opens a window of its own
        uint8_t* HEADER = nullptr;    // 64-byte ROM header
        uint8_t* RDRAM = nullptr;     // the renderer addresses its first 8 MiB
        uint8_t* DMEM = nullptr;
        uint8_t* IMEM = nullptr;
        uint32_t* MI_INTR_REG = nullptr;
        uint32_t* DPC_START_REG = nullptr;
        uint32_t* DPC_END_REG = nullptr;
        uint32_t* DPC_CURRENT_REG = nullptr;
        uint32_t* DPC_STATUS_REG = nullptr;
        uint32_t* DPC_CLOCK_REG = nullptr;
        uint32_t* DPC_BUFBUSY_REG = nullptr;
        uint32_t* DPC_PIPEBUSY_REG = nullptr;
        uint32_t* DPC_TMEM_REG = nullptr;
        uint32_t* VI_STATUS_REG = nullptr;
        uint32_t* VI_ORIGIN_REG = nullptr;
        uint32_t* VI_WIDTH_REG = nullptr;
        uint32_t* VI_INTR_REG = nullptr;
        uint32_t* VI_CURRENT_REG = nullptr;
        uint32_t* VI_BURST_REG = nullptr;
        uint32_t* VI_V_SYNC_REG = nullptr;
        uint32_t* VI_H_SYNC_REG = nullptr;
        uint32_t* VI_LEAP_REG = nullptr;
        uint32_t* VI_H_START_REG = nullptr;
        uint32_t* VI_V_START_REG = nullptr;
        uint32_t* VI_V_BURST_REG = nullptr;
        uint32_t* VI_X_SCALE_REG = nullptr;
        uint32_t* VI_Y_SCALE_REG = nullptr;
        // Called after an interrupt bit was raised in MI_INTR_REG.
        void (*checkInterrupts)() = nullptr;

        // The fourteen VI registers as the scan-out reads them now, masked to their widths.
        // std::logic_error when a register pointer is missing.
        VI decodeVI() const;
    };

    using SetupResult = RE64::SetupResult;

    enum class DeveloperShortcut : uint32_t { Inspector = 0, WorkloadFlag = 1, PresentFlag = 2, TextureFlag = 3 };

    static constexpr uint32_t BufferUploaderCount = 6;
    static constexpr uint32_t ApiTimerSamples = 120;
    static constexpr const char* WindowTitle = "RE64";
    static constexpr const char* PipelineCacheFile = "vulkan_pipeline_cache_v1.bin";

    // Filesystem errors of checkDirectoryCreated propagate.
    Application(const Core& core, const ApplicationConfiguration& appConfig);
    Application(const Core& core, const ApplicationConfiguration& appConfig,
                std::unique_ptr<ApplicationComponents> components);
    // Runs end unless it ran, then releases the window and the interpreter.
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Builds the renderer; called once. `hookParameter` goes to the adopted window, which ignores it.
    SetupResult setup(uint32_t hookParameter);
    // Shuts the renderer down once; later calls do nothing.
    void end();

    // True when the path is a directory; otherwise whether creating it and its missing parents
    // worked. A path that exists as a file, or cannot be created, throws filesystem_error.
    static bool checkDirectoryCreated(const std::filesystem::path& path);

    // Publishes userConfig to the render side; discardFramebuffers makes it rebuild its framebuffers.
    void updateUserConfig(bool discardFramebuffers);
    void updateEnhancementConfig();
    void updateEmulatorConfig();
    void setFullScreen(bool fullScreen);

    // The sample counts the renderer's colour and depth targets both support; only one sample
    // without the device's sample locations.
    rhi::RenderSampleCounts getSupportedSampleCounts(bool usesHDR) const;
    // Lowers userConfig's antialiasing to what the device offers; throws when not even one sample is.
    void validateMultisampling(bool usesHDR);
    // Applies a changed antialiasing level once the render and present sides are idle.
    void updateMultisampling() override;
    // The state editor takes the flag the F1 shortcut raised.
    bool takeInspectorOpened() override { return inspectorOpened.exchange(false); }
    // Waits for both queues and every shader compilation, then destroys the specialised shaders.
    void destroyShaderCache();

    bool usesWindowMessageFilter() override;
    // Runs on the thread that hands the event to SDL. In developer mode the inspector sees the
    // event first; F1 to F4 act as developer shortcuts and are consumed. Never throws.
    bool sdlEventFilter(SDL_Event* event) override;
    // The core's RDP registers and RSP memories, for the renderer state capture.
    Console captureConsole() const override;
    // F1 opens or closes the inspector; F2 to F4 flip the workload queue's, the present queue's and
    // the texture map's developer switches. Does nothing before set-up and after end.
    void processDeveloperShortcut(DeveloperShortcut shortcut);

    // One VI update: installs the developer event filter when wanted, and hands the frame state a
    // snapshot of the VI registers to present.
    void updateScreen();
    // The host asks for the last picture again while nothing new was drawn (the VI is parked).
    void redrawScreen();
    // The game's CPU finished the held-back picture at this physical address; the operands are its
    // effect packet. Failures are exceptions whose text the host prints; the picture stays held.
    void completeCpuFramebuffer(uint32_t address, std::span<const uint32_t> operands);
    // A picture waits for its CPU completion; the host asks after every action, so this only reads
    // (false without a frame state).
    bool cpuFramebufferPending() const;
    // One graphics task (isHLE: a microcode display list) or raw RDP command list from guest byte
    // offset dlStartAddress up to dlEndAddress, read from hostDisplayList when given, else in place
    // in memory. The diagnostic values go to the workload-source trace while it is on. A walked
    // microcode list raises the SP interrupt (an RDP list raises what its commands raise); while the
    // frame state is paused nothing is walked and DP (and, for a microcode list, SP) is raised. An
    // exception of the walk or of opening the workload reaches the caller unchanged, with no
    // interrupt raised.
    void processDisplayLists(uint8_t* memory, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE,
                             DisplayList* hostDisplayList, uint64_t wakeEnqueuedAt, uint64_t wakeDeliveredAt,
                             uint64_t wokenAt, uint64_t resumeRequestedAt, uint64_t resumedAt, uint32_t wakeQueue,
                             uint32_t wakeMessage, uint64_t submitTime, bool cpuFramebufferStrict);

    // "re64.json" in the data folder, when appConfig asks for it.
    bool loadConfiguration();
    bool saveConfiguration();

    // Pure rules of the set-up, apart so they can be checked on their own.
    struct ShaderThreadCounts {
        uint32_t shaderThreads;
        uint32_t uberPipelineThreads;
    };
    // What the machine reports, 0 (unknown) counting as one thread.
    static uint32_t threadsAvailableFor(uint32_t hardwareConcurrency);
    static ShaderThreadCounts shaderThreadCounts(uint32_t threadsAvailable);
    static uint32_t textureStreamThreadCount(uint32_t threadsAvailable);
    // Two thirds of the dedicated video memory, never less than 512 MiB.
    static uint64_t replacementPoolMaxSize(uint64_t dedicatedVideoMemory);
    static rhi::RenderSwapChainDesc swapChainDesc(SDL_Window* window, const UserConfiguration& userConfig,
                                                  const rhi::RenderDeviceCapabilities& capabilities,
                                                  UserConfiguration::GraphicsAPI graphicsAPI);
    static bool selectHDR(const UserConfiguration& userConfig, const rhi::RenderDeviceCapabilities& capabilities);
    // The render workers the set-up creates, in its order, each on a queue of its own.
    struct RenderWorkerRole {
        std::unique_ptr<RenderWorkerComponent> Application::*member;
        const char* name;
        rhi::RenderCommandListType type;
    };
    static std::span<const RenderWorkerRole> renderWorkerRoles();

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    UserConfiguration::GraphicsAPI chosenGraphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    // The init render hook ran and the deinit hook is owed.
    bool initHookCalled = false;
    bool ended = false;
    // Set when a developer shortcut opened an inspector; read and cleared by the inspector window.
    // Written on the event thread, so atomic.
    std::atomic<bool> inspectorOpened{false};
    // userConfig's developer mode as the event thread sees it: published by the graphics thread at
    // set-up, with every configuration update and at every VI update.
    std::atomic<bool> developerInput{false};
    UserPaths userPaths;

    // Declared first so that it outlives every component it made.
    std::unique_ptr<ApplicationComponents> components;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<FrameStateComponent> state;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorkerComponent> framebufferGraphicsWorker;
    std::array<std::unique_ptr<BufferUploaderComponent>, BufferUploaderCount> bufferUploaders;
    std::unique_ptr<RenderWorkerComponent> textureDirectWorker;
    std::unique_ptr<RenderWorkerComponent> textureCopyWorker;
    std::unique_ptr<RenderWorkerComponent> workloadGraphicsWorker;
    std::unique_ptr<RenderWorkerComponent> presentGraphicsWorker;
    std::unique_ptr<RasterShaderCacheComponent> rasterShaderCache;
    std::unique_ptr<TextureCacheComponent> textureCache;
    std::unique_ptr<ShaderLibraryComponent> shaderLibrary;
    std::unique_ptr<WorkloadQueueComponent> workloadQueue;
    std::unique_ptr<PresentQueueComponent> presentQueue;
    std::unique_ptr<SharedQueueResources> sharedQueueResources;
    // The shared queue resources' enhanced render-target manager; made and destroyed with them.
    std::unique_ptr<RenderTargetManagerComponent> renderTargetManager;
    std::unique_ptr<rhi::RenderInterface> renderInterface;

    uint32_t threadsAvailable = 1;
    ProfilingTimer displayListApiTimer{ApiTimerSamples};
    ProfilingTimer updateScreenApiTimer{ApiTimerSamples};

private:
    SetupResult runSetup(uint32_t hookParameter);
    // Throws std::logic_error unless a set-up succeeded and end has not run.
    void requireRunning() const;
    void createSharedQueueResources(bool usesHDR, const rhi::RenderMultisampling& multisampling);
    // The render interface and its device for the chosen graphics API; the failure's result when
    // either cannot be made.
    SetupResult createDevice();
    // The workload queue, the present queue and the frame state set up with the components made.
    void connectComponents();
    bool filterDeveloperInput(SDL_Event* event);
};

} // namespace RE64

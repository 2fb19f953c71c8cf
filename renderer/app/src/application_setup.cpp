#include "re64/app/application.hpp"

#include "re64/app/configuration_file.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/common/render_hooks.hpp"
#include "re64/common/runtime_health.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

using GraphicsAPI = UserConfiguration::GraphicsAPI;

// A factory must make what it is asked for or throw; a silent null would only fail later, far away.
template <typename T>
std::unique_ptr<T> made(std::unique_ptr<T> component, const char* what) {
    if (component == nullptr) {
        throw std::runtime_error(std::string("The component factory made no ") + what);
    }
    return component;
}

// The message for an interface this platform cannot create; null for Vulkan.
const char* unsupportedApiMessage(GraphicsAPI api) {
    switch (api) {
    case GraphicsAPI::Vulkan:
        return nullptr;
    case GraphicsAPI::D3D12:
        return "D3D12 is not supported on this platform. Please select a different Graphics API.\n";
    case GraphicsAPI::Metal:
        return "Metal is not supported on this platform. Please select a different Graphics API.\n";
    default:
        return "Unknown Graphics API specified in configuration.\n";
    }
}

const char* backendName(GraphicsAPI api) {
    switch (api) {
    case GraphicsAPI::D3D12:
        return "D3D12";
    case GraphicsAPI::Vulkan:
        return "Vulkan";
    default:
        return "Metal";
    }
}

// The chosen device on standard output, and the backend with it on the error stream.
void printDeviceDescription(const rhi::RenderDeviceDescription& description, GraphicsAPI api) {
    std::printf("Device Name: %s\n", description.name.c_str());
    std::printf("Device Vendor: 0x%X\n", description.vendor);
    std::printf("Driver Version: 0x%" PRIx64 "\n", description.driverVersion);
    std::fflush(stdout);
    std::fprintf(stderr, "RE64_GRAPHICS backend=%s device=\"%s\" driver=0x%" PRIX64 "\n", backendName(api),
                 description.name.c_str(), description.driverVersion);
    std::fflush(stderr);
}

} // namespace

std::span<const Application::RenderWorkerRole> Application::renderWorkerRoles() {
    static constexpr RenderWorkerRole Roles[] = {
        {&Application::framebufferGraphicsWorker, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT},
        {&Application::textureDirectWorker, "Texture Direct", rhi::RenderCommandListType::DIRECT},
        {&Application::textureCopyWorker, "Texture Copy", rhi::RenderCommandListType::COPY},
        {&Application::workloadGraphicsWorker, "Workload Graphics", rhi::RenderCommandListType::DIRECT},
        {&Application::presentGraphicsWorker, "Present Graphics", rhi::RenderCommandListType::DIRECT},
    };
    return Roles;
}

Application::SetupResult Application::setup(uint32_t hookParameter) {
    try {
        return runSetup(hookParameter);
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "Renderer initialization failed: %s\n", exception.what());
        std::fflush(stderr);
        if (!ended) {
            end();
        }
        return SetupResult::RendererInitFailure;
    }
}

Application::SetupResult Application::runSetup(uint32_t hookParameter) {
    RuntimeHealth::start();
    if (!loadConfiguration()) {
        // Writes the defaults, or the file's readable members, over a missing or damaged file; the
        // user's bytes are copied aside first, and without that copy the file stays as it is.
        if (keepConfigurationFileCopy(appConfig.useConfigurationFile, userPaths.dataPath)) {
            saveConfiguration();
        }
    }

    state.reset();
    interpreter.reset();
    interpreter = std::make_unique<Interpreter>();
    state = made(components->createFrameState(core.RDRAM, core.MI_INTR_REG, core.checkInterrupts), "frame state");
    interpreter->setup(state->state());

    appWindow.reset();
    appWindow = std::make_unique<ApplicationWindow>();
    if (core.window != nullptr) {
        appWindow->setup(core.window, this, hookParameter);
    } else {
        appWindow->setup(WindowTitle, this);
    }
    appWindow->detectRefreshRate();

    chosenGraphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);
    if (device == nullptr) {
        const SetupResult deviceResult = createDevice();
        if (deviceResult != SetupResult::Success) {
            return deviceResult;
        }
    }

    const rhi::RenderDeviceDescription& description = device->getDescription();
    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    printDeviceDescription(description, chosenGraphicsAPI);

    if (!userPaths.isEmpty() && checkDirectoryCreated(userPaths.dataPath)) {
        device->setPipelineCachePath(userPaths.dataPath / PipelineCacheFile);
    }

    const bool hdr = selectHDR(userConfig, capabilities);

    if (RenderHookInit initHook = GetRenderHookInit()) {
        initHook(renderInterface.get(), device.get());
        initHookCalled = true;
    }

    for (std::unique_ptr<BufferUploaderComponent>& uploader : bufferUploaders) {
        uploader.reset();
        uploader = made(components->createBufferUploader(device.get()), "buffer uploader");
    }
    for (const RenderWorkerRole& role : renderWorkerRoles()) {
        std::unique_ptr<RenderWorkerComponent>& worker = this->*role.member;
        worker.reset();
        worker = made(components->createRenderWorker(device.get(), role.name, role.type), "render worker");
    }

    swapChain.reset();
    swapChain = presentGraphicsWorker->commandQueue()->createSwapChain(
        swapChainDesc(appWindow->window, userConfig, capabilities, chosenGraphicsAPI));
    if (swapChain == nullptr) {
        throw std::runtime_error("The swap chain was not created");
    }

    validateMultisampling(hdr);
    const rhi::RenderMultisampling multisampling =
        components->generateMultisamplingPattern(userConfig.msaaSampleCount(), capabilities.sampleLocations);

    shaderLibrary.reset();
    shaderLibrary = made(components->createShaderLibrary(
                             hdr, userConfig.hardwareResolve != UserConfiguration::HardwareResolve::Disabled),
                         "shader library");
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    const ShaderThreadCounts threads = shaderThreadCounts(threadsAvailable);
    rasterShaderCache.reset();
    rasterShaderCache = made(components->createRasterShaderCache(threads.shaderThreads, threads.uberPipelineThreads),
                             "raster shader cache");
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                             multisampling);

    textureCache.reset();
    textureCache = made(components->createTextureCache(textureDirectWorker.get(), textureCopyWorker.get(),
                                                       workloadGraphicsWorker.get(), framebufferGraphicsWorker.get(),
                                                       textureStreamThreadCount(threadsAvailable), shaderLibrary.get()),
                        "texture cache");
    textureCache->setReplacementPoolMaxSize(replacementPoolMaxSize(description.dedicatedVideoMemory));

    workloadQueue.reset();
    workloadQueue = made(components->createWorkloadQueue(), "workload queue");
    presentQueue.reset();
    presentQueue = made(components->createPresentQueue(), "present queue");

    createSharedQueueResources(hdr, multisampling);

    connectComponents();
    state->setRDPGBI();
    developerInput = userConfig.developerMode;
    return SetupResult::Success;
}

Application::SetupResult Application::createDevice() {
    if (const char* message = unsupportedApiMessage(chosenGraphicsAPI)) {
        std::fputs(message, stderr);
        return SetupResult::InvalidGraphicsAPI;
    }
    renderInterface.reset();
    renderInterface = components->createRenderInterface(appWindow->window);
    if (renderInterface == nullptr) {
        std::fputs("Unable to initialize graphics API.\n", stderr);
        return SetupResult::GraphicsAPIFailure;
    }
    device = renderInterface->createDevice("");
    if (device == nullptr) {
        std::fputs("Unable to find compatible graphics device.\n", stderr);
        return SetupResult::GraphicsDeviceNotFound;
    }
    return SetupResult::Success;
}

void Application::connectComponents() {
    workloadQueue->setup({
        .device = device.get(),
        .workloadGraphicsWorker = workloadGraphicsWorker.get(),
        .presentGraphicsWorker = presentGraphicsWorker.get(),
        .bufferUploaders = {bufferUploaders[3].get(), bufferUploaders[4].get(), bufferUploaders[5].get()},
        .presentQueue = presentQueue.get(),
        .sharedQueueResources = sharedQueueResources.get(),
        .rasterShaderCache = rasterShaderCache.get(),
        .textureCache = textureCache.get(),
        .shaderLibrary = shaderLibrary.get(),
        .graphicsAPI = chosenGraphicsAPI,
    });
    presentQueue->setup({
        .appWindow = appWindow.get(),
        .device = device.get(),
        .swapChain = swapChain.get(),
        .presentGraphicsWorker = presentGraphicsWorker.get(),
        .workloadQueue = workloadQueue.get(),
        .sharedQueueResources = sharedQueueResources.get(),
        .shaderLibrary = shaderLibrary.get(),
        .graphicsAPI = chosenGraphicsAPI,
    });
    state->setup({
        .application = this,
        .appWindow = appWindow.get(),
        .interpreter = interpreter.get(),
        .device = device.get(),
        .swapChain = swapChain.get(),
        .framebufferGraphicsWorker = framebufferGraphicsWorker.get(),
        .shaderLibrary = shaderLibrary.get(),
        .bufferUploaders = {bufferUploaders[0].get(), bufferUploaders[1].get(), bufferUploaders[2].get()},
        .workloadQueue = workloadQueue.get(),
        .presentQueue = presentQueue.get(),
        .sharedQueueResources = sharedQueueResources.get(),
        .rasterShaderCache = rasterShaderCache.get(),
        .textureCache = textureCache.get(),
        .emulatorConfig = &emulatorConfig,
        .enhancementConfig = &enhancementConfig,
        .userConfig = &userConfig,
        .displayListApiTimer = &displayListApiTimer,
        .updateScreenApiTimer = &updateScreenApiTimer,
        .graphicsAPI = chosenGraphicsAPI,
    });
}

void Application::createSharedQueueResources(bool hdr, const rhi::RenderMultisampling& multisampling) {
    renderTargetManager.reset();
    sharedQueueResources.reset();
    sharedQueueResources = std::make_unique<SharedQueueResources>();
    sharedQueueResources->framebufferManager = std::make_unique<FramebufferManager>();
    renderTargetManager = made(components->createRenderTargetManager(), "render target manager");

    SharedQueueResources& shared = *sharedQueueResources;
    // One lock scope per record: the render and present threads read each on its own.
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfig = userConfig;
        shared.userConfigChanged = true;
        shared.discardFramebuffers = false;
        shared.configurationApplied = false;
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.enhancementConfig = enhancementConfig;
    }

    const uint32_t width = swapChain->getWidth();
    const uint32_t height = swapChain->getHeight();
    {
        std::lock_guard lock(shared.configurationMutex);
        if (width != shared.swapChainWidth || height != shared.swapChainHeight) {
            shared.swapChainWidth = width;
            shared.swapChainHeight = height;
            shared.swapChainSizeChanged = true;
        }
    }
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.displayRate = appWindow->getRefreshRate();
    }

    renderTargetManager->setMultisampling(multisampling);
    renderTargetManager->setUsesHDR(hdr);
    {
        std::lock_guard lock(shared.managerMutex);
        shared.renderTargetManager = renderTargetManager->renderTargetManager();
    }
}

} // namespace RE64

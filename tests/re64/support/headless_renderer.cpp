#include "headless_renderer.hpp"

#include "headless_components.hpp"

#include "re64/gbi/display_list.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"
#include "test_support/vulkan_validation.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace re64_test {

namespace {

using namespace RE64;

template <typename T>
std::unique_ptr<T> made(std::unique_ptr<T> component, const char* what) {
    if (component == nullptr) {
        throw std::runtime_error(std::string("The headless renderer could not make its ") + what);
    }
    return component;
}

} // namespace

HeadlessRenderer::HeadlessRenderer(GBIDatabase& microcodes) {
    setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
    // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);

    Application::Core core;
    core.RDRAM = memory.data();
    core.MI_INTR_REG = &miInterruptRegister;
    ApplicationConfiguration configuration;
    configuration.detectDataPath = false;
    configuration.useConfigurationFile = false;
    app = std::make_unique<Application>(core, configuration, makeHeadlessComponents());
    try {
        build(microcodes);
    } catch (...) {
        app.reset();
        throw;
    }
}

HeadlessRenderer::~HeadlessRenderer() { app.reset(); }

void HeadlessRenderer::build(GBIDatabase& microcodes) {
    // Pictures at the console's own size, one sample, the game's own rate.
    UserConfiguration& user = app->userConfig;
    user.resolution = UserConfiguration::Resolution::Original;
    user.downsampleMultiplier = 1;
    user.antialiasing = UserConfiguration::Antialiasing::None;
    user.aspectRatio = UserConfiguration::AspectRatio::Original;
    user.extAspectRatio = UserConfiguration::AspectRatio::Original;
    user.refreshRate = UserConfiguration::RefreshRate::Original;

    ApplicationComponents& components = *app->components;
    app->interpreter = std::make_unique<Interpreter>(microcodes);
    app->state = made(components.createFrameState(memory.data(), &miInterruptRegister, nullptr), "frame state");
    app->interpreter->setup(app->state->state());

    app->chosenGraphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    app->renderInterface = made(components.createRenderInterface(nullptr), "render interface");
    app->device = made(app->renderInterface->createDevice(""), "device");
    const bool hdr = false;

    for (std::unique_ptr<BufferUploaderComponent>& uploader : app->bufferUploaders) {
        uploader = made(components.createBufferUploader(app->device.get()), "buffer uploader");
    }
    for (const Application::RenderWorkerRole& role : Application::renderWorkerRoles()) {
        (*app).*role.member = made(components.createRenderWorker(app->device.get(), role.name, role.type), "worker");
    }

    app->validateMultisampling(hdr);
    const rhi::RenderMultisampling multisampling = components.generateMultisamplingPattern(
        user.msaaSampleCount(), app->device->getCapabilities().sampleLocations);
    app->shaderLibrary = made(
        components.createShaderLibrary(hdr, user.hardwareResolve != UserConfiguration::HardwareResolve::Disabled),
        "shader library");
    app->shaderLibrary->setupCommonShaders(app->renderInterface.get(), app->device.get());
    app->shaderLibrary->setupMultisamplingShaders(app->renderInterface.get(), app->device.get(), multisampling);

    const Application::ShaderThreadCounts threads = Application::shaderThreadCounts(app->threadsAvailable);
    app->rasterShaderCache = made(components.createRasterShaderCache(threads.shaderThreads, threads.uberPipelineThreads),
                                  "raster shader cache");
    app->rasterShaderCache->setup(app->device.get(), app->renderInterface->getCapabilities().shaderFormat,
                                  app->shaderLibrary.get(), multisampling);
    app->textureCache = made(components.createTextureCache(app->textureDirectWorker.get(), app->textureCopyWorker.get(),
                                                           app->workloadGraphicsWorker.get(),
                                                           app->framebufferGraphicsWorker.get(), 1,
                                                           app->shaderLibrary.get()),
                             "texture cache");
    app->workloadQueue = made(components.createWorkloadQueue(), "workload queue");
    app->presentQueue = made(components.createPresentQueue(), "present queue");

    // The shared queue resources as the application makes them; without a swap chain the window
    // size and the display rate stay unknown (0).
    app->sharedQueueResources = std::make_unique<SharedQueueResources>();
    SharedQueueResources& shared = *app->sharedQueueResources;
    shared.framebufferManager = std::make_unique<FramebufferManager>();
    app->renderTargetManager = made(components.createRenderTargetManager(), "render target manager");
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfig = user;
        shared.userConfigChanged = true;
        shared.discardFramebuffers = false;
        shared.configurationApplied = false;
        shared.emulatorConfig = app->emulatorConfig;
        shared.enhancementConfig = app->enhancementConfig;
    }
    app->renderTargetManager->setMultisampling(multisampling);
    app->renderTargetManager->setUsesHDR(hdr);
    {
        std::lock_guard lock(shared.managerMutex);
        shared.renderTargetManager = app->renderTargetManager->renderTargetManager();
    }

    app->workloadQueue->setup({
        .device = app->device.get(),
        .workloadGraphicsWorker = app->workloadGraphicsWorker.get(),
        .presentGraphicsWorker = app->presentGraphicsWorker.get(),
        .bufferUploaders = {app->bufferUploaders[3].get(), app->bufferUploaders[4].get(),
                            app->bufferUploaders[5].get()},
        .presentQueue = app->presentQueue.get(),
        .sharedQueueResources = &shared,
        .rasterShaderCache = app->rasterShaderCache.get(),
        .textureCache = app->textureCache.get(),
        .shaderLibrary = app->shaderLibrary.get(),
        .graphicsAPI = app->chosenGraphicsAPI,
    });
    app->presentQueue->setup({
        .appWindow = nullptr,
        .device = app->device.get(),
        .swapChain = nullptr,
        .presentGraphicsWorker = app->presentGraphicsWorker.get(),
        .workloadQueue = app->workloadQueue.get(),
        .sharedQueueResources = &shared,
        .shaderLibrary = app->shaderLibrary.get(),
        .graphicsAPI = app->chosenGraphicsAPI,
    });
    app->state->setup({
        .application = app.get(),
        .appWindow = nullptr,
        .interpreter = app->interpreter.get(),
        .device = app->device.get(),
        .swapChain = nullptr,
        .framebufferGraphicsWorker = app->framebufferGraphicsWorker.get(),
        .shaderLibrary = app->shaderLibrary.get(),
        .bufferUploaders = {app->bufferUploaders[0].get(), app->bufferUploaders[1].get(),
                            app->bufferUploaders[2].get()},
        .workloadQueue = app->workloadQueue.get(),
        .presentQueue = app->presentQueue.get(),
        .sharedQueueResources = &shared,
        .rasterShaderCache = app->rasterShaderCache.get(),
        .textureCache = app->textureCache.get(),
        .emulatorConfig = &app->emulatorConfig,
        .enhancementConfig = &app->enhancementConfig,
        .userConfig = &app->userConfig,
        .displayListApiTimer = &app->displayListApiTimer,
        .updateScreenApiTimer = &app->updateScreenApiTimer,
        .graphicsAPI = app->chosenGraphicsAPI,
    });
    app->state->setRDPGBI();
}

void HeadlessRenderer::runTask(const GraphicsTask& task) {
    if (task.rdram.size() > memory.size()) {
        throw std::invalid_argument("A guest memory image larger than 8 MiB");
    }
    if (task.displayList.size() % sizeof(DisplayList) != 0) {
        throw std::invalid_argument("A display list of whole 8-byte commands");
    }
    if (!task.rdram.empty()) {
        std::memcpy(memory.data(), task.rdram.data(), task.rdram.size());
    }
    std::vector<DisplayList> list(task.displayList.size() / sizeof(DisplayList));
    if (!list.empty()) {
        std::memcpy(list.data(), task.displayList.data(), task.displayList.size());
    }

    // The host's part of a task: the RSP starts afresh, the microcode words (26 bits) pick the
    // command table, the data pointer (26 bits) and size give the root, and the host's own copy of
    // the list is walked.
    const uint32_t start = task.dataAddress & 0x3FFFFFF;
    const uint32_t end = start + uint32_t(task.displayList.size());
    // Whatever the walk did, the render side catches up with every workload closed so far.
    const auto settle = [this] { app->workloadQueue->waitForWorkloadId(app->state->lastWorkloadId()); };
    try {
        app->state->state()->rsp->reset();
        app->interpreter->loadUCodeGBI(task.ucodeTextAddress & 0x3FFFFFF, task.ucodeDataAddress & 0x3FFFFFF, true);
        app->processDisplayLists(memory.data(), start, end, true, list.empty() ? nullptr : list.data(), 0, 0, 0, 0, 0,
                                 0, 0, 0, true);
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

uint64_t HeadlessRenderer::closedWorkloads() { return app->state->lastWorkloadId(); }

TextureCache& HeadlessRenderer::textureCache() {
    TextureCache* cache = app->textureCache->textureCache();
    if (cache == nullptr) {
        throw std::logic_error("The headless renderer's texture cache is not the renderer's own");
    }
    return *cache;
}

namespace {

// The owned target of the key, or null; the manager is read under the mutex the render thread
// holds while it draws a frame.
RenderTarget* colorTargetOf(SharedQueueResources& shared, uint32_t address, uint32_t width, uint32_t siz) {
    const RenderTargetKey key(address, width, siz, Framebuffer::Type::Color);
    auto found = shared.renderTargetManager->targets.find(key);
    return found != shared.renderTargetManager->targets.end() ? found->second.get() : nullptr;
}

} // namespace

bool hasColorTarget(Application& app, uint32_t address, uint32_t width, uint32_t siz) {
    SharedQueueResources& shared = *app.sharedQueueResources;
    std::lock_guard lock(shared.managerMutex);
    const RenderTarget* target = colorTargetOf(shared, address, width, siz);
    return target != nullptr && !target->isEmpty();
}

dwg::test::Image readColorImage(Application& app, uint32_t address, uint32_t width, uint32_t height, uint32_t siz) {
    SharedQueueResources& shared = *app.sharedQueueResources;
    std::lock_guard lock(shared.managerMutex);
    RenderTarget* target = colorTargetOf(shared, address, width, siz);
    if (target == nullptr || target->isEmpty()) {
        throw std::runtime_error("No colour target was drawn for the framebuffer");
    }
    if (target->format != rhi::RenderFormat::R8G8B8A8_UNORM || target->width < width || target->height < height) {
        throw std::runtime_error("The colour target is not an 8-bit picture at scale 1");
    }
    // Read through the framebuffer worker's queue, the graphics thread's own; the render thread
    // finished with the target before the task returned.
    rhi::RenderTexture* texture = target->getResolvedTexture();
    const dwg::test::Image whole = dwg::test::read_back_image(*app.device, *app.framebufferGraphicsWorker->commandQueue(),
                                                             *texture, target->format, target->width, target->height);
    dwg::test::Image picture(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(picture.pixel(0, y), whole.pixel(0, y), size_t(width) * 4);
    }
    return picture;
}

} // namespace re64_test

#include "re64/app/application_components.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/app/inspector.hpp"
#include "re64/passes/raster_shader.hpp"
#include "re64/gpu/render_worker.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

class RenderWorkerAdapter final : public RenderWorkerComponent {
public:
    RenderWorkerAdapter(rhi::RenderDevice* device, const std::string& name, rhi::RenderCommandListType type)
        : worker(device, name, type) {}
    rhi::RenderCommandQueue* commandQueue() override { return worker.commandQueue; }
    RenderWorker* renderWorker() override { return &worker; }

private:
    RenderWorker worker;
};

class BufferUploaderAdapter final : public BufferUploaderComponent {
public:
    explicit BufferUploaderAdapter(rhi::RenderDevice* device) : uploader(device) {}
    BufferUploader* bufferUploader() override { return &uploader; }

private:
    BufferUploader uploader;
};

// The Vulkan interface and the renderer's own components.
class ProductionComponents final : public ApplicationComponents {
public:
    std::unique_ptr<rhi::RenderInterface> createRenderInterface(SDL_Window* window) override {
        return rhi::CreateVulkanInterface(window);
    }
    void initializeFileDialogs() override { FileDialog::initialize(); }
    void finishFileDialogs() override { FileDialog::finish(); }
    bool fileDialogOpen() override { return FileDialog::isOpen.load(); }

    std::unique_ptr<FrameStateComponent> createFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                          CheckInterruptsFunction checkInterrupts) override {
        return makeFrameState(rdram, miInterruptRegister, checkInterrupts);
    }
    std::unique_ptr<BufferUploaderComponent> createBufferUploader(rhi::RenderDevice* device) override {
        return makeBufferUploader(device);
    }
    std::unique_ptr<RenderWorkerComponent> createRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                                              rhi::RenderCommandListType type) override {
        return makeRenderWorker(device, name, type);
    }
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocations) override {
        return RasterShader::generateMultisamplingPattern(sampleCount, sampleLocations);
    }
    std::unique_ptr<ShaderLibraryComponent> createShaderLibrary(bool usesHDR, bool hardwareResolveAllowed) override {
        return makeShaderLibrary(usesHDR, hardwareResolveAllowed);
    }
    std::unique_ptr<RasterShaderCacheComponent> createRasterShaderCache(uint32_t shaderThreads,
                                                                        uint32_t uberPipelineThreads) override {
        return makeRasterShaderCache(shaderThreads, uberPipelineThreads);
    }
    std::unique_ptr<TextureCacheComponent> createTextureCache(RenderWorkerComponent* directWorker,
                                                              RenderWorkerComponent* copyWorker,
                                                              RenderWorkerComponent* workloadWorker,
                                                              RenderWorkerComponent* framebufferWorker,
                                                              uint32_t streamThreads,
                                                              const ShaderLibraryComponent* shaderLibrary) override {
        return makeTextureCache(directWorker, copyWorker, workloadWorker, framebufferWorker, streamThreads,
                                shaderLibrary);
    }
    std::unique_ptr<WorkloadQueueComponent> createWorkloadQueue() override { return makeWorkloadQueue(); }
    // The queue shows presents through the renderer's own composition.
    std::unique_ptr<PresentQueueComponent> createPresentQueue() override { return makePresentQueue(nullptr); }
    std::unique_ptr<RenderTargetManagerComponent> createRenderTargetManager() override {
        return makeRenderTargetManager();
    }
    std::unique_ptr<InspectorComponent> createInspector(rhi::RenderDevice* device, const rhi::RenderSwapChain* swapChain,
                                                        UserConfiguration::GraphicsAPI graphicsAPI,
                                                        SDL_Window* window) override {
        return std::make_unique<Inspector>(device, swapChain, graphicsAPI, window);
    }
};

} // namespace

std::unique_ptr<RenderWorkerComponent> makeRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                                        rhi::RenderCommandListType type) {
    return std::make_unique<RenderWorkerAdapter>(device, name, type);
}

std::unique_ptr<BufferUploaderComponent> makeBufferUploader(rhi::RenderDevice* device) {
    return std::make_unique<BufferUploaderAdapter>(device);
}

std::unique_ptr<ApplicationComponents> makeProductionComponents() {
    return std::make_unique<ProductionComponents>();
}

} // namespace RE64

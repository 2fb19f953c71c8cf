#include "re64/app/application_components.hpp"

#include "re64/passes/raster_shader_cache.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/shader_library.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

class ShaderLibraryAdapter final : public ShaderLibraryComponent {
public:
    ShaderLibraryAdapter(bool usesHDR, bool hardwareResolveAllowed) : library(usesHDR, hardwareResolveAllowed) {}
    const ShaderLibrary* shaderLibrary() const override { return &library; }
    ShaderLibrary* shaderLibrary() override { return &library; }
    void setupCommonShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device) override {
        library.setupCommonShaders(*renderInterface, *device);
    }
    void setupMultisamplingShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device,
                                   const rhi::RenderMultisampling& multisampling) override {
        library.setupMultisamplingShaders(*renderInterface, *device, multisampling);
    }
    bool usesHDR() const override { return library.usesHDR; }

private:
    ShaderLibrary library;
};

class RasterShaderCacheAdapter final : public RasterShaderCacheComponent {
public:
    RasterShaderCacheAdapter(uint32_t shaderThreads, uint32_t uberPipelineThreads)
        : cache(shaderThreads, uberPipelineThreads) {}
    void setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, const ShaderLibraryComponent* shaderLibrary,
               const rhi::RenderMultisampling& multisampling) override {
        const ShaderLibrary* library = shaderLibrary != nullptr ? shaderLibrary->shaderLibrary() : nullptr;
        if (library == nullptr) {
            throw std::runtime_error("The raster shader cache needs the renderer's shader library");
        }
        cache.setup(device, shaderFormat, *library, multisampling);
    }
    void waitForAll() override { cache.waitForAll(); }
    void destroyAll() override { cache.destroyAll(); }
    RasterShaderCache* rasterShaderCache() override { return &cache; }
    void waitForUberPipelineCreation() override {
        if (cache.getGPUShaderUber() != nullptr) {
            cache.getGPUShaderUber()->waitForPipelineCreation();
        }
    }

private:
    RasterShaderCache cache;
};

class RenderTargetManagerAdapter final : public RenderTargetManagerComponent {
public:
    void setMultisampling(const rhi::RenderMultisampling& multisampling) override {
        manager.setMultisampling(multisampling);
    }
    void setUsesHDR(bool usesHDR) override { manager.setUsesHDR(usesHDR); }
    void destroyAll() override { manager.destroyAll(); }
    RenderTargetManager* renderTargetManager() override { return &manager; }

private:
    RenderTargetManager manager;
};

} // namespace

std::unique_ptr<RenderTargetManagerComponent> makeRenderTargetManager() {
    return std::make_unique<RenderTargetManagerAdapter>();
}

std::unique_ptr<ShaderLibraryComponent> makeShaderLibrary(bool usesHDR, bool hardwareResolveAllowed) {
    return std::make_unique<ShaderLibraryAdapter>(usesHDR, hardwareResolveAllowed);
}

std::unique_ptr<RasterShaderCacheComponent> makeRasterShaderCache(uint32_t shaderThreads, uint32_t uberPipelineThreads) {
    return std::make_unique<RasterShaderCacheAdapter>(shaderThreads, uberPipelineThreads);
}

} // namespace RE64

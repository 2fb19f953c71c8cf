// The texture cache as the renderer application sees it.

#include "re64/app/application_components.hpp"

#include "re64/textures/texture_cache.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// The upload thread records on these, so a stand-in would only fail later on that thread.
RenderWorker* requireWorker(RenderWorkerComponent* component, const char* name) {
    RenderWorker* worker = component != nullptr ? component->renderWorker() : nullptr;
    if (worker == nullptr) {
        throw std::runtime_error(std::string("The texture cache needs the renderer's own \"") + name + "\" worker");
    }
    return worker;
}

class TextureCacheAdapter final : public TextureCacheComponent {
public:
    TextureCacheAdapter(RenderWorker* directWorker, RenderWorker* copyWorker, RenderWorker* workloadWorker,
                        RenderWorker* framebufferWorker, uint32_t streamThreads, const ShaderLibrary* shaderLibrary)
        : cache(directWorker, copyWorker, workloadWorker, framebufferWorker, streamThreads, shaderLibrary) {}

    void setReplacementPoolMaxSize(uint64_t bytes) override { cache.setReplacementPoolMaxSize(bytes); }
    std::atomic<bool>& replacementMapEnabled() override { return cache.replacementMapEnabled(); }
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) override {
        return cache.loadReplacementDirectories(directories);
    }
    std::string replacementLoadError() const override { return cache.replacementLoadError(); }
    void clearReplacementDirectories() override { cache.clearReplacementDirectories(); }
    bool queueReplacementDirectoryEnabled(const std::filesystem::path& path, bool enabled) override {
        return cache.queueReplacementDirectoryEnabled(path, enabled);
    }
    TextureCacheAccess* textureCacheAccess() override { return &cache; }
    TextureCache* textureCache() override { return &cache; }

private:
    TextureCache cache;
};

} // namespace

std::unique_ptr<TextureCacheComponent> makeTextureCache(RenderWorkerComponent* directWorker,
                                                        RenderWorkerComponent* copyWorker,
                                                        RenderWorkerComponent* workloadWorker,
                                                        RenderWorkerComponent* framebufferWorker,
                                                        uint32_t streamThreads,
                                                        const ShaderLibraryComponent* shaderLibrary) {
    RenderWorker* direct = requireWorker(directWorker, "Texture Direct");
    RenderWorker* copy = requireWorker(copyWorker, "Texture Copy");
    RenderWorker* workload = requireWorker(workloadWorker, "Workload Graphics");
    RenderWorker* framebuffer = requireWorker(framebufferWorker, "Framebuffer Graphics");
    const ShaderLibrary* library = shaderLibrary != nullptr ? shaderLibrary->shaderLibrary() : nullptr;
    if (library == nullptr) {
        throw std::runtime_error("The texture cache needs the renderer's own shader library");
    }
    return std::make_unique<TextureCacheAdapter>(direct, copy, workload, framebuffer, streamThreads, library);
}

} // namespace RE64

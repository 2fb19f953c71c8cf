// The texture cache as the renderer application sees it.

#include "re64/application_components.hpp"

#include "re64/texture_cache.hpp"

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
    std::atomic<bool>& replacementMapEnabled() override { return cache.textureMap.replacementMapEnabled; }
    // This build has no pack loader yet: a set of packs is refused with its reason and the set in
    // place (none) stays, so nothing is shown as loaded that is not; clearing unloads what the cache
    // holds all the same.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) override {
        if (directories.empty()) {
            return true;
        }
        loadError = "Texture packs cannot be loaded by this build yet (asked for " +
                    directories.front().path.string() + (directories.size() > 1 ? " and others)" : ")");
        return false;
    }
    std::string replacementLoadError() const override { return loadError; }
    void clearReplacementDirectories() override { cache.clearReplacementDirectories(); }
    bool queueReplacementDirectoryEnabled(const std::filesystem::path&, bool) override { return false; }
    TextureCacheAccess* textureCacheAccess() override { return &cache; }
    TextureCache* textureCache() override { return &cache; }

private:
    TextureCache cache;
    std::string loadError; // graphics thread only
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

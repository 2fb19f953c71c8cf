#include "re64/passes/raster_shader_cache.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/common/runtime_health.hpp"

#include <cinttypes>
#include <cstdio>
#include <exception>

namespace RE64 {

RasterShaderCache::CompilationThread::CompilationThread(RasterShaderCache* cache) : cache(cache) {
    thread = std::thread(&CompilationThread::loop, this);
}

RasterShaderCache::CompilationThread::~CompilationThread() {
    {
        std::lock_guard lock(cache->descriptionQueueMutex);
        threadRunning = false;
    }
    cache->descriptionQueueChanged.notify_all();
    thread.join();
}

void RasterShaderCache::CompilationThread::loop() {
    Thread::setCurrentThreadName("RE64 Shader");
    PerformanceProfiler::setThreadName("RE64 Shader");
    if (!cache->setPriority(Thread::Priority::Low)) {
        std::fputs("RE64: OS could not lower shader worker priority\n", stderr);
    }
    while (threadRunning) {
        ShaderDescription description;
        {
            std::unique_lock lock(cache->descriptionQueueMutex);
            cache->descriptionQueueChanged.wait(lock, [&] { return !threadRunning || !cache->descriptionQueue.empty(); });
            if (!threadRunning) {
                return;
            }
            description = cache->descriptionQueue.front();
            cache->descriptionQueue.pop_front();
            cache->descriptionQueueActiveCount++;
        }
        cache->compile(description);
        {
            std::lock_guard lock(cache->descriptionQueueMutex);
            cache->descriptionQueueActiveCount--;
            cache->publishPending();
        }
        cache->descriptionQueueChanged.notify_all();
    }
}

void RasterShaderCache::compile(const ShaderDescription& description) {
    PerformanceScope profile(PerformanceCategory::Compile, "Shader.Specialization", description.hash(), 0, 0);
    HealthScope health(HealthStage::ShaderCompile);
    try {
        auto shader = std::make_unique<RasterShader>(device, description, shaderUber->pipelineLayout.get(), shaderFormat,
                                                     multisampling, optimizerCacheSPIRV,
                                                     shaderUber->textureTableCapacity);
        std::lock_guard lock(shaderMapMutex);
        shaderMap[description] = std::move(shader);
        RuntimeHealth::value(HealthValue::ShaderReady, shaderMap.size());
    } catch (const std::exception& error) {
        // Reported here, once: the description's draws stay on the ubershader.
        {
            std::lock_guard lock(shaderMapMutex);
            failedSet.insert(description);
        }
        std::fprintf(stderr, "RE64: Raster shader %016" PRIx64 " was not built, its draws keep the ubershader: %s\n",
                     description.hash(), error.what());
    }
}

void RasterShaderCache::publishPending() {
    RuntimeHealth::value(HealthValue::ShaderPending, descriptionQueue.size() + descriptionQueueActiveCount);
}

RasterShaderCache::RasterShaderCache(uint32_t threadCount, uint32_t uberThreadCount, PriorityFunction setPriority)
    : threadCount(threadCount), uberThreadCount(uberThreadCount), setPriority(setPriority) {
    for (uint32_t i = 0; i < threadCount; i++) {
        compilationThreads.push_back(std::make_unique<CompilationThread>(this));
    }
}

RasterShaderCache::~RasterShaderCache() {
    compilationThreads.clear();
    std::lock_guard lock(shaderMapMutex);
    shaderMap.clear();
}

void RasterShaderCache::setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                              const ShaderLibrary& shaderLibrary, const rhi::RenderMultisampling& multisampling) {
    this->device = device;
    this->shaderFormat = shaderFormat;
    this->multisampling = multisampling;
    auto uber = std::make_unique<RasterShaderUber>(device, shaderFormat, multisampling, shaderLibrary, uberThreadCount);
    shaderUber = std::move(uber);
    if (shaderFormat == rhi::RenderShaderFormat::SPIRV) {
        optimizerCacheSPIRV.initialize();
    }
    // Last: a submission accepted from here on finds the ubershader's layout and the parsed modules.
    specializationEnabled = true;
}

void RasterShaderCache::submit(const ShaderDescription& description) {
    if (!specializationEnabled) {
        return;
    }
    {
        std::lock_guard lock(descriptionSetMutex);
        if (!descriptionSet.insert(description).second) {
            return;
        }
    }
    {
        std::lock_guard lock(descriptionQueueMutex);
        descriptionQueue.push_back(description);
        publishPending();
    }
    descriptionQueueChanged.notify_all();
}

RasterShader* RasterShaderCache::getGPUShader(const ShaderDescription& description) {
    if (!specializationEnabled) {
        return nullptr;
    }
    std::lock_guard lock(shaderMapMutex);
    auto found = shaderMap.find(description);
    return found != shaderMap.end() ? found->second.get() : nullptr;
}

uint32_t RasterShaderCache::shaderCount() {
    std::lock_guard lock(shaderMapMutex);
    return uint32_t(shaderMap.size());
}

uint32_t RasterShaderCache::failedCount() {
    std::lock_guard lock(shaderMapMutex);
    return uint32_t(failedSet.size());
}

void RasterShaderCache::waitForAll() {
    std::unique_lock lock(descriptionQueueMutex);
    descriptionQueueChanged.wait(lock, [&] { return descriptionQueue.empty() && descriptionQueueActiveCount == 0; });
}

void RasterShaderCache::destroyAll() {
    {
        std::lock_guard lock(shaderMapMutex);
        shaderMap.clear();
        failedSet.clear();
        RuntimeHealth::value(HealthValue::ShaderReady, 0);
    }
    std::lock_guard lock(descriptionSetMutex);
    descriptionSet.clear();
}

} // namespace RE64

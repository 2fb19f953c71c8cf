#pragma once

// Builds the specialised raster shader of every submitted description in the background, so draws
// start on the ubershader at once and move to their specialised shader as soon as it exists. It
// owns the ubershader, the parsed modules that specialisation starts from, the queue of waiting
// descriptions, the set of every description submitted since the last destroyAll (each is built at
// most once between two destroyAll), the built shaders, and a pool of compilation threads named
// "RE64 Shader" at lowered priority. Nothing is stored on disk.
//
// A description whose build fails is reported once on standard error and remembered as failed: it
// gets no shader (its draws keep the ubershader, which draws every description), and nothing is
// rethrown to the render thread that asks per draw. The other descriptions go on building.
//
// Locks: descriptionSetMutex, descriptionQueueMutex (with descriptionQueueChanged) and
// shaderMapMutex are never held together. setup runs only while no compilation is in progress
// (before the first submission, or after waitForAll).

#include "re64/passes/raster_shader.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/frame/shader_description.hpp"
#include "re64/common/thread.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace RE64 {

class ShaderLibrary;

class RasterShaderCache {
public:
    // How a compilation thread lowers its priority; true when the system accepted. A seam for tests.
    using PriorityFunction = bool (*)(Thread::Priority priority);

    // Starts `threadCount` compilation threads at once; each ubershader gets `uberThreadCount`
    // pipeline threads.
    RasterShaderCache(uint32_t threadCount, uint32_t uberThreadCount,
                      PriorityFunction setPriority = &Thread::setCurrentThreadPriority);
    // Stops and joins every compilation thread, then releases the shaders and the ubershader.
    ~RasterShaderCache();
    RasterShaderCache(const RasterShaderCache&) = delete;
    RasterShaderCache& operator=(const RasterShaderCache&) = delete;

    // Stores device, format and pattern, enables submissions and replaces the ubershader; for SPIR-V
    // parses the specialisation modules. Passes on the ubershader's and the modules' exceptions.
    void setup(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat, const ShaderLibrary& shaderLibrary,
               const rhi::RenderMultisampling& multisampling);
    // Queues the description unless it was submitted since the last destroyAll; ignored before
    // setup. Never waits for a compilation.
    void submit(const ShaderDescription& description);
    // The built shader, or null while it is not built, when its build failed, or before setup.
    RasterShader* getGPUShader(const ShaderDescription& description);
    RasterShaderUber* getGPUShaderUber() const { return shaderUber.get(); }
    bool usesRuntimeSpecialization() const { return specializationEnabled; }
    uint32_t shaderCount();
    // Descriptions whose build failed since the last destroyAll.
    uint32_t failedCount();
    // Returns once the queue is empty and no compilation is in progress.
    void waitForAll();
    // Drops every built shader and every failure, and forgets the submitted descriptions, so each can
    // be submitted again. Callers call waitForAll first.
    void destroyAll();

private:
    struct CompilationThread {
        RasterShaderCache* cache = nullptr;
        std::atomic<bool> threadRunning{true}; // written under descriptionQueueMutex
        std::thread thread;

        explicit CompilationThread(RasterShaderCache* cache);
        ~CompilationThread();
        void loop();
    };

    void compile(const ShaderDescription& description);
    void publishPending(); // under descriptionQueueMutex

    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<RasterShaderUber> shaderUber;
    OptimizerCacheSPIRV optimizerCacheSPIRV;
    std::mutex descriptionSetMutex;
    std::mutex descriptionQueueMutex;
    std::deque<ShaderDescription> descriptionQueue;   // guarded by descriptionQueueMutex
    uint32_t descriptionQueueActiveCount = 0;         // guarded by descriptionQueueMutex
    std::condition_variable descriptionQueueChanged;  // with descriptionQueueMutex
    std::unordered_set<ShaderDescription, ShaderDescriptionHash> descriptionSet; // guarded by descriptionSetMutex
    std::mutex shaderMapMutex;
    std::unordered_map<ShaderDescription, std::unique_ptr<RasterShader>, ShaderDescriptionHash>
        shaderMap; // guarded by shaderMapMutex
    std::unordered_set<ShaderDescription, ShaderDescriptionHash> failedSet; // guarded by shaderMapMutex
    uint32_t threadCount = 0;
    uint32_t uberThreadCount = 0;
    PriorityFunction setPriority;
    rhi::RenderShaderFormat shaderFormat = rhi::RenderShaderFormat::UNKNOWN;
    rhi::RenderMultisampling multisampling;
    // Written by setup only while no compilation runs and read by the threads after they were woken
    // by a submission made after it.
    std::atomic<bool> specializationEnabled{false};
    std::vector<std::unique_ptr<CompilationThread>> compilationThreads; // last: they stop first
};

} // namespace RE64

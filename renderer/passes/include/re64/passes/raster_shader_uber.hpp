#pragma once

// The ubershader: one vertex and one pixel module that read each draw's description from the
// per-draw parameters, so they draw anything while its specialised shader is not built. The
// fixed-function state a module cannot change (depth test, depth write, coverage add) makes eight
// variants, indexed by pipelineStateIndex; they are made on up to eight threads of their own while
// the constructor goes on with the three post-blend dither-noise pipelines. Variant 0 is always made
// first, on thread 0; the other threads wait for it, since drivers build the later variants faster
// once the first exists.
//
// Call waitForPipelineCreation before the first getPipeline: until the threads are joined the
// variants other than 0 are written without a lock.

#include "re64/passes/raster_shader.hpp"

#include "rhi/render_interface.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RE64 {

class ShaderLibrary;

class RasterShaderUber {
public:
    static constexpr uint32_t VariantCount = 8;

    std::array<std::unique_ptr<rhi::RenderPipeline>, VariantCount> pipelines;
    std::unique_ptr<rhi::RenderPipeline> postBlendDitherNoiseAddPipeline;
    std::unique_ptr<rhi::RenderPipeline> postBlendDitherNoiseSubPipeline;
    std::unique_ptr<rhi::RenderPipeline> postBlendDitherNoiseSubNegativePipeline;
    std::unique_ptr<rhi::RenderPipelineLayout> pipelineLayout;
    uint32_t textureTableCapacity = 0; // C, the constant every raster pipeline on the layout takes

    // Throws std::invalid_argument "Raster pipeline thread count must be positive" for a count of 0.
    // For a format other than SPIR-V nothing is built. Returns while the variants are still being
    // made, and the post-blend pipelines by a thread of their own; device failures of the shaders
    // and the layout pass through (after the pipeline threads were joined).
    RasterShaderUber(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                     const rhi::RenderMultisampling& multisampling, const ShaderLibrary& shaderLibrary,
                     uint32_t threadCount);
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    // Joins the pipeline threads (the variants' and the post-blend one) if not yet joined, then
    // rethrows the first error of a pipeline thread, if any (every later call rethrows it again).
    void waitForPipelineCreation();
    void joinPipelineThreads();
    static uint32_t pipelineStateIndex(bool zCmp, bool zUpd, bool cvgAdd) {
        return uint32_t(zCmp) + 2 * uint32_t(zUpd) + 4 * uint32_t(cvgAdd);
    }
    // Not owned by the caller; only after waitForPipelineCreation.
    rhi::RenderPipeline* getPipeline(bool zCmp, bool zUpd, bool cvgAdd) const {
        return pipelines[pipelineStateIndex(zCmp, zUpd, cvgAdd)].get();
    }
    // Threads started by the constructor (0 for a format without modules).
    size_t pipelineThreadCount() const { return startedThreads; }
    // Whether waitForPipelineCreation would return at once: every creation thread has ended, with
    // its pipelines or an error. Never waits; the owning thread only.
    bool pipelinesReady() const {
        return pipelineThreadsJoined || finishedThreads.load() == startedThreads + postBlendThreads;
    }

private:
    void threadCreatePipelines(size_t threadIndex);
    void threadCreatePostBlendPipelines(rhi::RenderDevice* device, rhi::RenderMultisampling multisampling,
                                        bool usesHDR);

    std::mutex pipelinesMutex;                  // guards pipelines[0] while threads run, and pipelineError
    std::condition_variable pipelinesCondition; // variant 0 exists or an error was recorded
    std::exception_ptr pipelineError;           // guarded by pipelinesMutex
    bool pipelineThreadsJoined = false;         // only the owning thread
    std::vector<std::vector<PipelineCreation>> pipelineCreations; // one list per thread; read-only while they run
    std::vector<std::thread> pipelineThreads;
    std::unique_ptr<rhi::RenderShader> vertexShader;
    std::unique_ptr<rhi::RenderShader> pixelShader;
    size_t startedThreads = 0;
    size_t postBlendThreads = 0;            // the post-blend pipelines' thread, once started
    std::atomic<size_t> finishedThreads{0}; // creation threads that have ended, on any way out
};

} // namespace RE64

#pragma once

// Shared by the texture cache's tests on the recording driver: a device with the shader library's
// common shaders (made once per program and per queue layout), the renderer's four workers the cache
// is built from, and bounded waits for what the upload thread brings about.

#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/textures/texture_cache.hpp"

#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "test_support/bounded_wait.hpp"

#include <dirent.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>

namespace texture_cache_test {

// One recording device and the library built on it. `queues` native queues in its one family:
// with 1 every worker shares it; with 4 the renderer's four root workers each get their own.
struct RecordingGPU {
    explicit RecordingGPU(uint32_t queues)
        : renderInterface(reportWithQueues(queues)), device(renderInterface.createDevice("")) {
        library.setupCommonShaders(renderInterface, *device);
    }
    static rhi::RecordingInterfaceReport reportWithQueues(uint32_t queues) {
        rhi::RecordingInterfaceReport report;
        report.devices.front().queueFamilies.front().queueCount = queues;
        return report;
    }
    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }

    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
};

inline RecordingGPU& sharedQueueGPU() {
    static RecordingGPU gpu(1);
    return gpu;
}

inline RecordingGPU& separateQueueGPU() {
    static RecordingGPU gpu(4);
    return gpu;
}

// The renderer's workers as the application makes them for the cache.
struct CacheWorkers {
    explicit CacheWorkers(rhi::RenderDevice* device)
        : direct(device, "Texture Direct", rhi::RenderCommandListType::DIRECT),
          copy(device, "Texture Copy", rhi::RenderCommandListType::COPY),
          workload(device, "Workload Graphics", rhi::RenderCommandListType::DIRECT),
          framebuffer(device, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT) {}

    std::unique_ptr<RE64::TextureCache> makeCache(const RE64::ShaderLibrary& library) {
        return std::make_unique<RE64::TextureCache>(&direct, &copy, &workload, &framebuffer, 1, &library);
    }

    RE64::RenderWorker direct;
    RE64::RenderWorker copy;
    RE64::RenderWorker workload;
    RE64::RenderWorker framebuffer;
};

// A cache over its own workers on `gpu`; the workers outlive it.
struct CacheRig {
    explicit CacheRig(RecordingGPU& gpu) : gpu(gpu), workers(gpu.device.get()), cache(workers.makeCache(gpu.library)) {}

    RecordingGPU& gpu;
    CacheWorkers workers;
    std::unique_ptr<RE64::TextureCache> cache;
};

// waitForGPUUploads, bounded: a cache that never publishes fails the test instead of hanging it.
inline void waitForUploads(RE64::TextureCache& cache) {
    auto done = std::async(std::launch::async, [&] { cache.waitForGPUUploads(); });
    dwg::test::wait_for_future(done, "the texture cache to publish its uploads");
    done.get();
}

inline void waitForIdle(RE64::TextureCache& cache) {
    auto done = std::async(std::launch::async, [&] { cache.waitForUploadThreadIdle(); });
    dwg::test::wait_for_future(done, "the texture cache's upload thread to go idle");
    done.get();
}

// The kernel id of this process's thread named `name` (as the system keeps it), 0 when none.
inline pid_t threadNamed(const std::string& name) {
    pid_t found = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string threadName;
            if (std::getline(comm, threadName) && threadName == name) {
                found = pid_t(std::stoi(entry->d_name));
            }
        }
        closedir(tasks);
    }
    return found;
}

// Runs `queueLoads` while the upload thread is stopped before the read epoch of a batch holding only
// `pause` (it waits for the texture map, which a read of the replacement map holds), so that what
// `queueLoads` queues is taken by its next intake as one batch. Works on any driver.
template <typename QueuePause, typename QueueLoads>
void queueAsOneBatch(RE64::TextureCache& cache, QueuePause queuePause, QueueLoads queueLoads) {
    cache.readReplacementMap([&](const RE64::ReplacementMap&) {
        queuePause();
        const pid_t uploadThread = threadNamed("RE64 Texture");
        if (uploadThread == 0) {
            throw std::runtime_error("no thread is named RE64 Texture");
        }
        dwg::test::wait_until([&] { return cache.uploadQueueState().passRunning; },
                              "the upload thread to take the pause upload");
        dwg::test::wait_until_blocked(uploadThread, [] { return false; }, "the upload thread to wait for the map");
        queueLoads();
    });
    waitForUploads(cache);
    waitForIdle(cache);
}

} // namespace texture_cache_test

#pragma once

// The tests' view of the texture cache's private state: one accessor per member, so that a test
// reads, or arranges, exactly the state it checks, under the locks the cache documents.

#include "re64/texture_cache.hpp"

namespace RE64 {

struct TextureCacheProbe {
    template <typename Cache>
    static auto& directWorker(Cache& cache) {
        return cache.directWorker;
    }
    template <typename Cache>
    static auto& copyWorker(Cache& cache) {
        return cache.copyWorker;
    }
    template <typename Cache>
    static auto& streamThreadCount(Cache& cache) {
        return cache.streamThreadCount;
    }
    template <typename Cache>
    static auto& uploadQueue(Cache& cache) {
        return cache.uploadQueue;
    }
    template <typename Cache>
    static auto& resolvedPathQueue(Cache& cache) {
        return cache.resolvedPathQueue;
    }
    template <typename Cache>
    static auto& streamResultQueue(Cache& cache) {
        return cache.streamResultQueue;
    }
    template <typename Cache>
    static auto& directoryEnableQueue(Cache& cache) {
        return cache.directoryEnableQueue;
    }
    template <typename Cache>
    static auto& packChangeHeld(Cache& cache) {
        return cache.packChangeHeld;
    }
    template <typename Cache>
    static auto& uploadQueueMutex(Cache& cache) {
        return cache.uploadQueueMutex;
    }
    template <typename Cache>
    static auto& uploadQueueChanged(Cache& cache) {
        return cache.uploadQueueChanged;
    }
    template <typename Cache>
    static auto& uploadThreadActive(Cache& cache) {
        return cache.uploadThreadActive;
    }
    template <typename Cache>
    static auto& workloadDependencySlots(Cache& cache) {
        return cache.workloadDependencySlots;
    }
    template <typename Cache>
    static auto& workloadDependencyCursor(Cache& cache) {
        return cache.workloadDependencyCursor;
    }
    template <typename Cache>
    static auto& recycleSemaphore(Cache& cache) {
        return cache.recycleSemaphore;
    }
    template <typename Cache>
    static auto& copySemaphore(Cache& cache) {
        return cache.copySemaphore;
    }
    template <typename Cache>
    static auto& streamDescStack(Cache& cache) {
        return cache.streamDescStack;
    }
    template <typename Cache>
    static auto& streamDescStackMutex(Cache& cache) {
        return cache.streamDescStackMutex;
    }
    template <typename Cache>
    static auto& streamDescStackChanged(Cache& cache) {
        return cache.streamDescStackChanged;
    }
    template <typename Cache>
    static auto& streamLoadTimeMutex(Cache& cache) {
        return cache.streamLoadTimeMutex;
    }
    template <typename Cache>
    static auto& streamLoadCount(Cache& cache) {
        return cache.streamLoadCount;
    }
    template <typename Cache>
    static auto& textureMap(Cache& cache) {
        return cache.textureMap;
    }
    template <typename Cache>
    static auto& textureMapMutex(Cache& cache) {
        return cache.textureMapMutex;
    }
    template <typename Cache>
    static auto& lastReadEpoch(Cache& cache) {
        return cache.lastReadEpoch;
    }
    template <typename Cache>
    static auto& activeReadEpochs(Cache& cache) {
        return cache.activeReadEpochs;
    }
    template <typename Cache>
    static auto& reclaimedTextureCount(Cache& cache) {
        return cache.reclaimedTextureCount;
    }
    template <typename Cache>
    static auto& recycledTextures(Cache& cache) {
        return cache.recycledTextures;
    }
    template <typename Cache>
    static auto& recycledBytes(Cache& cache) {
        return cache.recycledBytes;
    }
    template <typename Cache>
    static auto& reusedNativeTextureCount(Cache& cache) {
        return cache.reusedNativeTextureCount;
    }
};

} // namespace RE64

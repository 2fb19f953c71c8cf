// Pack sets: loading a set, unloading it, switching its packs on and off, and resolving the cached
// loads again. A set is replaced only while the upload thread waits at its intake and the streams
// rest, so that nothing reads a pack's files or tables while they go.

#include "re64/textures/texture_cache.hpp"

#include "re64/textures/pack_file_systems.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/textures/replacement_files.hpp"
#include "re64/textures/replacement_pack.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_set>

namespace RE64 {

// Brings the upload thread to rest at its intake (the pass in flight finishes first; it may still
// queue streams) and then the stream threads, and drops what they handed over for the old set.
// Until it is released, the upload thread takes no work and `waitForGPUUploads` waits.
class TextureCache::PackChangeHold {
public:
    explicit PackChangeHold(TextureCache& cache) : cache(cache) {
        {
            std::unique_lock lock(cache.uploadQueueMutex);
            cache.intakeHolds++;
            cache.uploadQueueFinished.wait(lock, [&] { return !cache.uploadThreadActive; });
        }
        cache.waitForAllStreamThreads(true);
        std::vector<StreamResult> left; // images of the old set: no slot shows them, no read holds them
        {
            std::lock_guard lock(cache.uploadQueueMutex);
            left.swap(cache.streamResultQueue);
        }
        left.clear();
        cache.resetStreamPerformanceCounters();
    }
    ~PackChangeHold() { cache.releaseUploadIntake(); }
    PackChangeHold(const PackChangeHold&) = delete;
    PackChangeHold& operator=(const PackChangeHold&) = delete;

private:
    TextureCache& cache;
};

namespace {

// Reads every pack of the set into `next`; the reason of the first pack that fails otherwise.
bool readPackSet(const std::vector<ReplacementDirectory>& directories, ReplacementMap& next, std::string& error) {
    std::vector<uint32_t> versions;
    for (size_t i = 0; i < directories.size(); i++) {
        ReplacementPack pack;
        try {
            pack = loadReplacementPack(directories[i], uint32_t(i));
        } catch (const std::runtime_error& failure) {
            error = failure.what(); // names the pack
            return false;
        } catch (const std::exception& failure) {
            error = "Texture pack " + directories[i].path.string() + ": " + failure.what();
            return false;
        }
        next.directories.push_back(directories[i]);
        next.directoryHashVersions.push_back(pack.database.configuration.hashVersion);
        versions.push_back(pack.database.configuration.hashVersion);
        next.fileSystems.push_back(std::move(pack.fileSystem));
        next.resolvedPaths.push_back(std::move(pack.resolvedPaths));
        next.database = std::move(pack.database);
    }
    std::sort(versions.begin(), versions.end());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    next.hashVersions = std::move(versions);
    next.lowMipTextures.resize(directories.size());
    next.streamedPaths.resize(directories.size());
    next.pendingPaths.resize(directories.size());
    next.singleDirectory = directories.size() == 1;
    return true;
}

// The preload images of every pack, each file once per pack.
std::vector<TextureCache::StreamDescription> preloadsOf(const ReplacementMap& map) {
    std::vector<TextureCache::StreamDescription> preloads;
    for (uint32_t i = 0; i < map.resolvedPaths.size(); i++) {
        std::unordered_set<std::string> queued;
        for (const auto& [hash, path] : map.resolvedPaths[i]) {
            if (path.operation == ReplacementOperation::Preload && queued.insert(path.relativePath).second) {
                preloads.push_back({i, path.relativePath, true});
            }
        }
    }
    return preloads;
}

} // namespace

bool TextureCache::loadReplacementDirectory(const ReplacementDirectory& directory) {
    return loadReplacementDirectories({directory});
}

bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::lock_guard change(packChangeMutex);
    ReplacementMap next;
    std::string error;
    if (!readPackSet(directories, next, error)) {
        setReplacementLoadError(std::move(error));
        return false;
    }

    // The packs' low-mip caches, uploaded on the loader worker; a pack whose cache is refused still
    // loads, its streamed images showing nothing until they arrive.
    RenderWorker& loader = *loaderWorker;
    const std::string lowMipFile(ReplacementLowMipCacheFilename);
    std::vector<std::unique_ptr<rhi::RenderBuffer>> uploadBuffers;
    uint64_t lowMipBytes = 0;
    try {
        loader.commandList->begin();
        for (size_t i = 0; i < next.fileSystems.size(); i++) {
            const FileSystem& files = *next.fileSystems[i];
            if (files.getSize(lowMipFile) == 0) {
                continue;
            }
            std::vector<uint8_t> bytes;
            uploadBuffers.emplace_back();
            if (!files.load(lowMipFile, bytes) ||
                !setLowMipCache(loader.device, loader.commandList.get(), bytes.data(), bytes.size(),
                                uploadBuffers.back(), next.lowMipTextures[i], lowMipBytes)) {
                std::fputs("Failed to load low mip cache.\n", stderr);
                uploadBuffers.pop_back();
            }
        }
        loader.commandList->end();
        if (!uploadBuffers.empty()) {
            loader.execute();
            loader.wait();
        }
    } catch (const std::exception& failure) {
        loader.waitIfPending();
        setReplacementLoadError(std::string("Texture pack set: low-mip caches could not be uploaded: ") +
                                failure.what());
        return false;
    }
    uploadBuffers.clear();

    std::vector<StreamDescription> preloads = preloadsOf(next);
    {
        PackChangeHold hold(*this);
        replacePackSet(&next);
    }
    // Queued only now, so that no stream thread reads a pack of the set that went.
    if (!preloads.empty()) {
        {
            std::lock_guard lock(streamDescStackMutex);
            for (StreamDescription& preload : preloads) {
                streamDescStack.push_back(std::move(preload));
            }
        }
        streamDescStackChanged.notify_all();
    }
    setReplacementLoadError("");
    return true;
}

void TextureCache::clearReplacementDirectories() {
    std::lock_guard change(packChangeMutex);
    PackChangeHold hold(*this);
    replacePackSet(nullptr);
}

void TextureCache::replacePackSet(ReplacementMap* next) {
    std::lock_guard lock(textureMapMutex);
    textureMap.clearReplacements();
    ReplacementMap& current = textureMap.replacementMap;
    current.clear(textureMap.evictedTextures);
    if (next != nullptr) {
        next->maxBytes = current.maxBytes;
        current.swap(*next);
    }
    {
        // Their pack indices name packs of the set that went; queued under `textureMapMutex`, so
        // nothing can be queued for the old set after this.
        std::lock_guard queueLock(uploadQueueMutex);
        directoryEnableQueue.clear();
        resolvedPathQueue.clear();
    }
    if (next != nullptr) {
        // The loads already cached take their replacements from the new set too, as after a pack
        // is switched on; otherwise a pack loaded during play would show only on textures loaded
        // after it.
        reloadReplacementsLocked(false);
    }
    collectEvictedTextures();
}

std::vector<ReplacementDirectory> TextureCache::loadedReplacementDirectories() const {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.directories;
}

std::string TextureCache::replacementLoadError() const {
    std::lock_guard lock(replacementLoadErrorMutex);
    return replacementLoadErrorText;
}

void TextureCache::setReplacementLoadError(std::string error) {
    std::lock_guard lock(replacementLoadErrorMutex);
    replacementLoadErrorText = std::move(error);
}

bool TextureCache::queueReplacementDirectoryEnabled(const std::filesystem::path& path, bool enabled) {
    {
        std::lock_guard lock(textureMapMutex);
        const std::vector<ReplacementDirectory>& directories = textureMap.replacementMap.directories;
        const auto found = std::find_if(directories.begin(), directories.end(),
                                        [&](const ReplacementDirectory& directory) { return directory.path == path; });
        if (found == directories.end()) {
            return false;
        }
        std::lock_guard queueLock(uploadQueueMutex);
        queueDirectoryChangeLocked(uint64_t(found - directories.begin()), enabled);
    }
    uploadQueueChanged.notify_all();
    return true;
}

void TextureCache::queueReplacementDirectoryEnabled(uint64_t index, bool enabled) {
    {
        std::lock_guard queueLock(uploadQueueMutex);
        queueDirectoryChangeLocked(index, enabled);
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::queueDirectoryChangeLocked(uint64_t index, bool enabled) {
    const auto queued = std::find_if(directoryEnableQueue.begin(), directoryEnableQueue.end(),
                                     [&](const auto& change) { return change.first == index; });
    if (queued != directoryEnableQueue.end()) {
        queued->second = enabled;
    } else {
        directoryEnableQueue.emplace_back(index, enabled);
    }
}

void TextureCache::addResolvedPaths(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                    const LoadTile& loadTile, const std::vector<uint8_t>& bytesTMEM, bool bytesPresent,
                                    std::vector<ReplacementResolvedPath>& out, uint64_t onlyHash) {
    const ReplacementResolvedPath* found = resolveReplacementPath(textureMap.replacementMap, hash, width, height, tlut,
                                                                  loadTile, bytesTMEM, bytesPresent, onlyHash);
    if (found != nullptr) {
        out.push_back(*found);
        out.back().hash = hash;
    }
}

void TextureCache::reloadReplacements(bool clearQueue, uint64_t onlyHash) {
    std::lock_guard lock(textureMapMutex);
    reloadReplacementsLocked(clearQueue, onlyHash);
}

void TextureCache::reloadReplacementsLocked(bool clearQueue, uint64_t onlyHash) {
    {
        std::lock_guard lock(uploadQueueMutex);
        if (clearQueue) {
            resolvedPathQueue.clear();
        }
        for (const auto& [hash, slot] : textureMap.hashMap) {
            const Texture* native = textureMap.textures[slot];
            if (native != nullptr) {
                addResolvedPaths(hash, native->width, native->height, native->tlut, native->loadTile,
                                 native->bytesTMEM, native->decodeTMEM, resolvedPathQueue, onlyHash);
            }
        }
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::applyDirectoryChanges(const std::vector<std::pair<uint64_t, bool>>& changes,
                                         std::vector<ReplacementResolvedPath>& resolvedPaths) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    std::vector<bool> active;
    for (const ReplacementDirectory& directory : map.directories) {
        active.push_back(directory.active);
    }
    for (const auto& [index, enabled] : changes) {
        // A change naming a pack outside the set belongs to a set replaced since; it is dropped.
        if (index < active.size()) {
            active[index] = enabled;
        }
    }
    // The vector is the set's own size, so this cannot throw.
    if (!textureMap.activateReplacementDirectories(active, resolvedPaths)) {
        return;
    }
    {
        // On-demand requests of packs now off go; preloads stay (they belong to the set).
        std::lock_guard stackLock(streamDescStackMutex);
        std::erase_if(streamDescStack, [&](const StreamDescription& request) {
            if (request.fromPreload || request.directoryIndex >= map.directories.size() ||
                map.directories[request.directoryIndex].active) {
                return false;
            }
            map.streamedPaths[request.directoryIndex].erase(request.relativePath);
            return true;
        });
    }
    map.evict(textureMap.evictedTextures);
    collectEvictedTextures();
}

} // namespace RE64

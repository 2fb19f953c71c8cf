// The upload thread's replacement stages. The stream bookkeeping of the replacement map
// (`lowMipTextures` flags, `streamedPaths`, `pendingPaths`) is the upload thread's own while it runs:
// pack management replaces it only once the upload thread and the streams rest, so it is used
// without `textureMapMutex`; what other threads touch is used under it.

#include "texture_replacement_pass.hpp"

#include "re64/gpu/render_worker.hpp"

#include <cstdio>
#include <exception>
#include <utility>

namespace RE64 {

void ReplacementStages::takeStreamResults(TextureCache& cache, ReplacementPass& pass) {
    ReplacementMap& map = cache.textureMap.replacementMap;
    std::vector<Texture*> added; // owned by the map from now on
    {
        std::lock_guard lock(cache.textureMapMutex);
        for (TextureCache::StreamResult& result : pass.streamResults) {
            Texture* texture = result.texture.release();
            if (result.directoryIndex >= map.directories.size()) {
                // Its pack set was replaced since the request: nothing can show it.
                cache.textureMap.evictedTextures.push_back(texture);
                continue;
            }
            // A preload enters resident (counted as used), a streamed image pooled.
            Texture* refused = map.addLoadedTexture(texture, result.directoryIndex, result.relativePath,
                                                    !result.fromPreload);
            if (refused != nullptr) {
                // The image was loaded meanwhile (a preload used before it arrived): that one stays.
                cache.textureMap.evictedTextures.push_back(refused);
            } else {
                added.push_back(texture);
            }
        }
    }
    pass.shaderReadTextures.insert(pass.shaderReadTextures.end(), added.begin(), added.end());
    for (const TextureCache::StreamResult& result : pass.streamResults) {
        if (result.directoryIndex >= map.pendingPaths.size()) {
            continue;
        }
        auto& pending = map.pendingPaths[result.directoryIndex];
        const auto [first, last] = pending.equal_range(result.relativePath);
        for (auto waiting = first; waiting != last; ++waiting) {
            pass.resolvedPaths.push_back(waiting->second);
        }
        pending.erase(first, last);
    }
    pass.streamResults.clear();
}

void ReplacementStages::collect(TextureCache& cache, const std::vector<TextureUpload>& uploads, ReplacementPass& pass) {
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    if (map.directories.empty()) {
        return;
    }
    for (const TextureUpload& upload : uploads) {
        const ReplacementResolvedPath* found =
            resolveReplacementPath(map, upload.hash, uint32_t(upload.width), uint32_t(upload.height), upload.tlut,
                                   upload.loadTile, upload.bytesTMEM, upload.decodeTMEM);
        if (found != nullptr) {
            pass.resolvedPaths.push_back(*found);
            pass.resolvedPaths.back().hash = upload.hash;
        }
    }
}

namespace {

// The pack's low-mip texture of `path`, moved to the shader-read layout in this pass the first time
// it is used; null when the pack has none.
Texture* lowMipPlaceholder(ReplacementMap& map, const ReplacementResolvedPath& path, ReplacementPass& pass) {
    if (path.directoryIndex >= map.lowMipTextures.size()) {
        return nullptr;
    }
    auto& lowMips = map.lowMipTextures[path.directoryIndex];
    const auto found = lowMips.find(path.relativePath);
    if (found == lowMips.end() || found->second.texture == nullptr) {
        return nullptr;
    }
    if (!found->second.transitioned) {
        pass.shaderReadTextures.push_back(found->second.texture.get());
        found->second.transitioned = true;
    }
    return found->second.texture.get();
}


} // namespace

// Loads the image of a preload or stall entry into the copy worker's open list; null when the file
// cannot be read or decoded, or the device refuses it.
Texture* ReplacementStages::loadOnTheSpot(TextureCache& cache, const ReplacementResolvedPath& path,
                                          ReplacementPass& pass) {
    ReplacementMap& map = cache.textureMap.replacementMap;
    const FileSystem* files =
        path.directoryIndex < map.fileSystems.size() ? map.fileSystems[path.directoryIndex].get() : nullptr;
    if (files == nullptr || !files->load(path.relativePath, pass.fileBytes)) {
        return nullptr;
    }
    RenderWorker* copy = cache.copyWorker;
    cache.replacementUploadBuffers.emplace_back();
    std::unique_ptr<Texture> loaded;
    try {
        loaded = TextureCache::loadTextureFromBytes(copy->device, copy->commandList.get(), pass.fileBytes,
                                                    cache.replacementUploadBuffers.back());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "RE64: replacement %s could not be loaded: %s\n", path.relativePath.c_str(),
                     error.what());
    }
    if (loaded == nullptr) {
        cache.replacementUploadBuffers.pop_back();
        return nullptr;
    }
    Texture* texture = loaded.release();
    {
        std::lock_guard lock(cache.textureMapMutex);
        // Loaded on demand, so pooled even for a preload entry whose preload has not arrived.
        Texture* refused = map.addLoadedTexture(texture, path.directoryIndex, path.relativePath, true);
        if (refused != nullptr) {
            // Not reachable while only this thread adds images; kept sound all the same.
            cache.textureMap.evictedTextures.push_back(refused);
            return map.getFromRelativePath(path.directoryIndex, path.relativePath);
        }
    }
    pass.shaderReadTextures.push_back(texture);
    return texture;
}

void ReplacementStages::resolve(TextureCache& cache, ReplacementPass& pass) {
    ReplacementMap& map = cache.textureMap.replacementMap;
    for (const ReplacementResolvedPath& path : pass.resolvedPaths) {
        if (path.directoryIndex >= map.directories.size() || path.directoryIndex >= map.streamedPaths.size() ||
            path.directoryIndex >= map.pendingPaths.size()) {
            continue; // queued for a pack set that has gone since
        }
        Texture* texture = nullptr;
        {
            std::lock_guard lock(cache.textureMapMutex);
            texture = map.getFromRelativePath(path.directoryIndex, path.relativePath);
        }
        bool referenced = path.operation != ReplacementOperation::Preload;
        if (texture == nullptr && path.operation == ReplacementOperation::Stream) {
            texture = lowMipPlaceholder(map, path, pass);
            if (map.streamedPaths[path.directoryIndex].insert(path.relativePath).second) {
                cache.queueStream({path.directoryIndex, path.relativePath, false});
            }
            map.pendingPaths[path.directoryIndex].emplace(path.relativePath, path);
            referenced = false;
        } else if (texture == nullptr) {
            texture = loadOnTheSpot(cache, path, pass);
        }
        if (texture == nullptr) {
            continue; // the slot keeps its native texture
        }
        pass.additions.push_back({path.hash, texture, path.shift, referenced, path.preserveOriginalAlpha,
                                  path.horizontalCellWidth, path.directoryIndex, path.relativePath});
    }
}

std::vector<std::string> ReplacementStages::publishLocked(TextureCache& cache, const ReplacementPass& pass) {
    std::vector<std::string> refusals;
    TextureMap& textureMap = cache.textureMap;
    for (const ReplacementMapAddition& addition : pass.additions) {
        if (!textureMap.fitsAtlas(addition.hash, *addition.replacement, addition.horizontalCellWidth)) {
            const auto& directories = textureMap.replacementMap.directories;
            const std::string pack =
                addition.directoryIndex < directories.size() ? directories[addition.directoryIndex].path.string() : "";
            refusals.push_back("RE64: replacement " + addition.relativePath + " of pack " + pack +
                               " does not fit its atlas cells; the native texture is kept\n");
            continue;
        }
        textureMap.replace(addition.hash, addition.replacement, addition.shift == ReplacementShift::Half,
                           addition.referenced, addition.preserveOriginalAlpha, addition.horizontalCellWidth);
    }
    textureMap.replacementMap.evict(textureMap.evictedTextures);
    return refusals;
}

} // namespace RE64

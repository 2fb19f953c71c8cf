// Editing the database of the one loaded pack while the game runs, and saving it. Every edit holds
// `textureMapMutex` for its run and queues the replacements it changed for the upload thread.

#include "re64/textures/texture_cache.hpp"

#include "re64/gpu/render_worker.hpp"
#include "re64/textures/pack_file_systems.hpp"
#include "re64/textures/replacement_files.hpp"

#include "filebytes/replace_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sstream>

namespace RE64 {

void TextureCache::storeReplacementTextureLocked(uint64_t hash, ReplacementTexture texture) {
    ReplacementMap& map = textureMap.replacementMap;
    map.database.addReplacement(texture);
    auto found = map.resolvedPaths[0].find(hash);
    if (found == map.resolvedPaths[0].end()) {
        return;
    }
    ReplacementResolvedPath& record = found->second;
    record.databaseOperation = texture.operation;
    record.databaseShift = texture.shift;
    record.preserveOriginalAlpha = texture.preserveOriginalAlpha;
    record.horizontalCellWidth = texture.horizontalCellWidth;
    const std::string path = ReplacementDatabase::removeKnownExtension(record.relativePath);
    record.operation = map.database.resolveOperation(path, texture.operation);
    record.shift = map.database.resolveShift(path, texture.shift);
    reloadReplacementsLocked(false, hash);
}

template <typename Change>
void TextureCache::changeReplacementEntry(uint64_t hash, Change change) {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return;
    }
    ReplacementTexture texture = map.database.getReplacement(hash);
    if (texture.hashes.re64.empty()) {
        return;
    }
    change(texture);
    storeReplacementTextureLocked(hash, std::move(texture));
}

void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    changeReplacementEntry(hash, [&](ReplacementTexture& texture) { texture.shift = shift; });
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    changeReplacementEntry(hash, [&](ReplacementTexture& texture) { texture.operation = operation; });
}

void TextureCache::setReplacementEntry(uint64_t hash, ReplacementTexture entry) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.singleDirectory) {
        return;
    }
    entry.hashes.re64 = ReplacementDatabase::hashToString(hash);
    storeReplacementTextureLocked(hash, std::move(entry));
}

void TextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return;
    }
    map.database.configuration.defaultShift = shift;
    map.database.resolveShifts(map.resolvedPaths[0]);
    reloadReplacementsLocked(false);
}

void TextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return;
    }
    map.database.configuration.defaultOperation = operation;
    map.database.resolveOperations(map.resolvedPaths[0]);
    reloadReplacementsLocked(false);
}

bool TextureCache::addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
    // A path ending in a separator names a folder, never an image.
    if (!relativePath.empty() && (relativePath.back() == '/' || relativePath.back() == '\\')) {
        return false;
    }
    const std::optional<std::string> clean = packRelativePath(relativePath);
    if (!clean) {
        return false;
    }
    const std::string& path = *clean;
    // A pack-set change uses the loader worker too and replaces the map this edit writes into.
    std::lock_guard change(packChangeMutex);
    {
        std::lock_guard lock(textureMapMutex);
        if (!textureMap.replacementMap.singleDirectory) {
            return false;
        }
    }
    // No stream result for the same path may cross this one's.
    waitForUploadThreadIdle();
    waitForAllStreamThreads(false);
    waitForUploadThreadIdle();

    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.singleDirectory) {
        return false; // the set changed while the threads came to rest
    }
    const FileSystem& files = *map.fileSystems[0];
    if (files.getSize(path) == 0) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!files.load(path, bytes) || bytes.empty()) {
        return false;
    }

    std::unique_ptr<Texture> created;
    if (map.getFromRelativePath(0, path) == nullptr) {
        RenderWorker& loader = *loaderWorker;
        std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
        try {
            loader.commandList->begin();
            created = loadTextureFromBytes(copyWorker->device, loader.commandList.get(), bytes, uploadBuffer);
            loader.commandList->end();
            if (created == nullptr) {
                return false;
            }
            loader.execute();
            loader.wait();
        } catch (const std::exception& failure) {
            loader.waitIfPending();
            std::fprintf(stderr, "Texture pack: %s could not be loaded: %s\n", path.c_str(), failure.what());
            return false;
        }
    }

    ReplacementTexture texture;
    texture.path = ReplacementDatabase::removeKnownExtension(path);
    texture.hashes.re64 = ReplacementDatabase::hashToString(hash);
    texture.operation = ReplacementOperation::Auto;
    texture.shift = shift;
    map.database.addReplacement(texture);

    ReplacementResolvedPath record;
    record.directoryIndex = 0;
    record.hash = hash;
    record.relativePath = path;
    record.databaseOperation = ReplacementOperation::Auto;
    record.operation = map.database.resolveOperation(texture.path, ReplacementOperation::Auto);
    record.databaseShift = shift;
    record.shift = map.database.resolveShift(texture.path, shift);
    map.resolvedPaths[0][hash] = record;

    {
        std::lock_guard queueLock(uploadQueueMutex);
        if (created != nullptr) {
            // The upload thread adds the image to the map and then installs the waiting record.
            streamResultQueue.push_back({std::move(created), 0, path, false});
            map.pendingPaths[0].emplace(path, record);
        } else {
            resolvedPathQueue.push_back(record);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

void TextureCache::removeUnusedEntriesFromDatabase() {
    std::lock_guard lock(textureMapMutex);
    if (textureMap.replacementMap.singleDirectory) {
        textureMap.replacementMap.removeUnusedEntriesFromDatabase();
    }
}

bool TextureCache::saveReplacementDatabase() {
    std::lock_guard saving(databaseSaveMutex);
    std::filesystem::path folder;
    std::ostringstream text;
    {
        std::lock_guard lock(textureMapMutex);
        const ReplacementMap& map = textureMap.replacementMap;
        if (!map.singleDirectory) {
            return false;
        }
        folder = map.directories[0].path;
        // Serialised whole before any file is touched: an error leaves every file as it was.
        if (!map.saveDatabase(text)) {
            return false;
        }
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "Texture pack %s is not a folder; its database cannot be saved.\n", folder.c_str());
        return false;
    }
    const std::string bytes = text.str();
    const filebytes::ReplaceResult result = filebytes::replace_file_keeping_previous(
        folder / std::string(ReplacementDatabaseFilename),
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    if (result != filebytes::ReplaceResult::durable) {
        // Also when only the folder's sync failed: the new file is in place, but a crash may still
        // bring back the old one, so the save is not reported as done.
        std::fprintf(stderr, "%s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace RE64

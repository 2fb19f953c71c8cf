#pragma once

// The replacement stages of one upload-thread pass: the stream results it took, the entries it
// resolves, the textures it moves to the shader-read layout and the replacements it publishes.

#include "re64/textures/replacement_map_addition.hpp"
#include "re64/textures/replacement_resolved_path.hpp"
#include "re64/textures/texture_cache.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace RE64 {

struct ReplacementPass {
    std::vector<ReplacementResolvedPath> resolvedPaths; // queued, re-queued by results, then collected
    std::vector<TextureCache::StreamResult> streamResults;
    std::vector<Texture*> shaderReadTextures; // replacements still in the copy-destination layout
    std::vector<ReplacementMapAddition> additions;
    std::vector<uint8_t> fileBytes; // the image loaded on the spot
    size_t streamResultCount = 0;   // taken by the pass's intake, for the profiler

    bool empty() const { return resolvedPaths.empty() && shaderReadTextures.empty(); }
};

// A friend of the cache: the stages work on its queues, map and upload buffers.
struct ReplacementStages {
    // Adds the stream results to the replacement map (a preload resident, the others pooled) and puts
    // the entries that waited for their images back into the pass's list.
    static void takeStreamResults(TextureCache& cache, ReplacementPass& pass);
    // Appends the replacement of each upload, keyed by the upload's hash.
    static void collect(TextureCache& cache, const std::vector<TextureUpload>& uploads, ReplacementPass& pass);
    // Turns each resolved entry into an addition: an image already loaded, the low-mip texture while
    // the image streams, or one loaded now into the copy worker's open command list.
    static void resolve(TextureCache& cache, ReplacementPass& pass);
    // Attaches the additions and evicts the pool down to its budget; the caller holds
    // `textureMapMutex`. Returns the lines to print once it is released, one per refused addition.
    static std::vector<std::string> publishLocked(TextureCache& cache, const ReplacementPass& pass);

private:
    static Texture* loadOnTheSpot(TextureCache& cache, const ReplacementResolvedPath& path, ReplacementPass& pass);
};

} // namespace RE64

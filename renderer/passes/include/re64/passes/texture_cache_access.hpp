#pragma once

// What the framebuffer renderer and frame rendering use of the texture cache: read snapshots that
// keep textures alive while a frame uses them, lookups by hash that mark a texture used by a
// submission, and a copy of the cache's texture map. The renderer depends on this interface only;
// the texture cache implements it.
//
// Every operation synchronises itself (the cache's own mutex); callers hold no lock of theirs.

#include "re64/passes/texture.hpp"
#include "re64/frame/texture_lookup.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace RE64 {

// The texture map as one frame sees it: one entry per texture slot in every per-slot list.
// Textures are the cache's; a read acquired before the copy keeps them alive.
struct TextureMapSnapshot {
    std::vector<uint32_t> versions;
    std::vector<const Texture*> textures;     // null: a free slot
    std::vector<const Texture*> replacements; // null: no replacement
    std::vector<bool> replacementFlags;       // the slot's replacement flag (GPU tile flag bit 5)
    std::vector<bool> preserveOriginalAlpha;  // the replacement keeps the native alpha
    std::vector<uint32_t> cellWidths;         // horizontal atlas cell width, low byte used
    uint32_t reservedDescriptors = 0;
    bool replacementsEnabled = false;

    uint32_t slotCount() const { return uint32_t(textures.size()); }
};

class TextureCacheAccess : public TextureLookup {
public:

    // Opens a read of the current snapshot epoch and returns its handle. Throws
    // std::overflow_error "Texture snapshot epoch exhausted" when the epoch cannot grow.
    virtual uint64_t acquireTextureRead() = 0;
    // Closes a read. Throws std::logic_error "Unknown or already retired texture snapshot" for a
    // handle that is not open.
    virtual void releaseTextureRead(uint64_t read) = 0;
    // Copies the texture map into `out` under the cache's mutex, reusing its storage.
    virtual void copyTextureMap(TextureMapSnapshot& out) = 0;
};

} // namespace RE64

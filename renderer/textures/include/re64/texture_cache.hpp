#pragma once

// The texture cache. Its static members turn image files and pixels into GPU textures: each fills a
// CPU-visible upload buffer, records into the caller's command list one barrier that moves the new
// texture to the copy-destination layout and one buffer-to-texture copy per mip level, and hands the
// upload buffer to the caller, who keeps it alive until the list has executed and then moves the
// texture to the layout it is read in.
//
// Upload layout: rows at a pitch rounded up to 256 bytes, levels at offsets rounded up to 512 bytes,
// padding zero (DDS) or unwritten (RGBA), so one buffer serves all levels with one copy each.
// A pool, when given, must come with the mutex that guards it; the lock is held only around the
// buffer's creation.

#include "re64/low_mip_cache_texture.hpp"
#include "re64/texture.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace RE64 {

class TextureCache {
public:
    // A new texture from the bytes of a DDS or PNG file (told apart by their first four bytes), or
    // null when the bytes are not a usable file of either kind.
    static std::unique_ptr<Texture> loadTextureFromBytes(rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                                                         const std::vector<uint8_t>& bytes,
                                                         std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                                         rhi::RenderPool* pool = nullptr,
                                                         std::mutex* poolMutex = nullptr);

    // Fills `texture` with every mip level of a DDS file, in the file's own GPU format. False when
    // the file is refused or the device cannot make the texture; the texture and the caller's upload
    // buffer are then exactly as before.
    static bool setDDS(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                       const uint8_t* bytes, uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                       rhi::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Fills `texture` with 8-bit RGBA pixels, `rowPitch` bytes apart. Throws std::invalid_argument
    // for invalid arguments and std::runtime_error when the device refuses the texture, the buffer or
    // its mapping; the texture and the caller's upload buffer are then as before.
    static void setRGBA32(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                          const uint8_t* pixels, uint64_t byteCount, uint32_t width, uint32_t height,
                          uint32_t rowPitch, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                          rhi::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Makes a texture for every image of a pack's low-mip cache file whose path `textures` does not
    // hold yet. The file's bytes are already laid out as the copies read them, so they become the
    // upload buffer unchanged; one barrier command and one copy per level are recorded. False when
    // the file is refused as a whole, the device lacks what it needs, or the device refuses a texture,
    // the buffer or its mapping (printing one line then); `uploadBuffer`, `textures` and
    // `memoryBytes` are then exactly as before and nothing is recorded.
    static bool setLowMipCache(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                               uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                               std::unordered_map<std::string, LowMipCacheTexture>& textures, uint64_t& memoryBytes);
};

} // namespace RE64

#pragma once

// The renderer's record of one framebuffer the game keeps in RDRAM: where its rows lie, what last
// wrote it, which dither pattern its draws used most, and the tile copies made from it. One record
// per address, owned by the framebuffer manager and used only by that manager's thread.

#include "re64/common/fixed_rect.hpp"
#include "re64/gpu/framebuffer_tile.hpp"
#include "re64/gpu/native_target.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace RE64 {

struct FramebufferStorage;
class FramebufferChangePool;
class RenderTarget;
class RenderWorker;
class ShaderLibrary;
struct FramebufferChange;

struct Framebuffer {
    enum class Type : int32_t {
        None = 0,
        Color = 1,
        Depth = 2,
    };

    // Depth images carry this value in their format byte.
    static constexpr uint8_t DepthFormat = 5;

    uint32_t addressStart = 0;
    uint32_t addressEnd = 0; // addressStart + imageRowBytes(width) * height
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Largest height seen while width and siz stayed the same (the tracked height).
    uint32_t maxHeight = 0;
    // Rows, counted from row 0, that the render target already holds as loaded from RDRAM.
    uint32_t loadedRows = 0;
    // Staging image and read buffers between the render target and RDRAM.
    NativeTarget nativeTarget;
    // Scratch copies of RAM rows (words byte-reversed) and of rows read from storage; reused.
    std::vector<uint8_t> nativeBytes;
    std::vector<uint8_t> storageBytes;
    FixedRect lastWriteRect;
    uint8_t lastWriteFmt = 0; // the format byte; 5 when last written as a depth image
    Type lastWriteType = Type::None;
    uint64_t lastWriteTimestamp = 0;
    // Bytes uploaded from RAM since the GPU last drew the image in full.
    uint32_t uploadedBytes = 0;
    // Largest byte size the image had at a draw: its RAM extent.
    uint32_t largestImageBytes = 0;
    uint64_t ramHash = 0;
    std::array<uint32_t, 4> ditherPatterns{};
    std::unordered_map<FramebufferTile, uint64_t, FramebufferTileHash> tileCopies;
    // tileCopies is valid only while both stamps still match the manager and the last write.
    uint64_t tileCopiesUsedTimestamp = 0;
    uint64_t tileCopiesWriteTimestamp = 0;
    bool widthChanged = false;
    bool sizChanged = false;
    bool otherChange = false; // set when another image's draw overwrote part of this one's bytes
    bool displayed = false;
    bool usedAsDepth = false;

    Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    uint32_t imageRowBytes(uint32_t rowWidth) const { return (rowWidth << siz) >> 1; }
    bool contains(uint32_t start, uint32_t end) const { return start >= addressStart && end <= addressEnd; }
    bool overlaps(uint32_t start, uint32_t end) const { return addressStart < end && start < addressEnd; }
    void discardLastWrite();
    bool isLastWriteDifferent(Type type) const { return lastWriteType != Type::None && lastWriteType != type; }
    void clearChanged();
    void addDitherPatterns(const std::array<uint32_t, 4>& counts);
    uint32_t bestDitherPattern() const;

    // Pixel movement, on the graphics thread, recorded into the worker's list. RDRAM holds every
    // 32-bit word in host byte order; these operations work on that word grid, so rows that start
    // or end inside a word touch only their own bytes of it. A pointer to RAM bytes is the host
    // address of the image's first byte (of row rowStart where rows are named) in a memory laid
    // out like RDRAM, whose words around the range must be readable. Ranges that leave the 8 MiB
    // RDRAM image throw std::out_of_range before anything is touched.
    static constexpr uint32_t RDRAMSize = 0x800000;

    void copyRenderTargetToNative(RenderWorker* worker, RenderTarget& renderTarget, uint32_t rowWidth,
                                  uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, uint32_t sequence,
                                  const ShaderLibrary& shaderLibrary);
    // rdram is the host address of addressStart; rows rowStart..rowEnd-1 of the last read-back.
    void copyNativeToRAM(uint8_t* rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd);
    uint32_t copyRAMToNativeAndChanges(RenderWorker* worker, NativeTarget& target, FramebufferChange& change,
                                       const uint8_t* ramBytes, uint32_t rowStart, uint32_t rowCount, uint8_t fmt,
                                       bool fullRead, const ShaderLibrary& shaderLibrary);
    // type 2 asks for a depth change, anything else for a colour one; null when the rows hold no pixel.
    FramebufferChange* readChangeFromStorage(RenderWorker* worker, NativeTarget& target,
                                             const FramebufferStorage& storage, FramebufferChangePool& pool,
                                             Type type, uint8_t fmt, uint32_t snapshot, uint32_t rowStart,
                                             uint32_t rowCount, const ShaderLibrary& shaderLibrary);
    FramebufferChange* readChangeFromBytes(RenderWorker* worker, NativeTarget& target, FramebufferChangePool& pool,
                                           Type type, uint8_t fmt, const uint8_t* bytes, uint32_t rowStart,
                                           uint32_t rowCount, const ShaderLibrary& shaderLibrary);

private:
    // Guest address of the first byte of row rowStart, checked with `size` bytes against RDRAM.
    uint32_t checkedRowAddress(uint32_t rowWidth, uint32_t rowStart, uint64_t size) const;
    FramebufferChange* readChange(RenderWorker* worker, NativeTarget& target, FramebufferChangePool& pool, Type type,
                                  uint8_t fmt, const uint8_t* bytes, uint32_t rowStart, uint32_t rowCount,
                                  const ShaderLibrary& shaderLibrary);
};

} // namespace RE64

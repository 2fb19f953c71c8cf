// A pack's low-mip cache file to small textures: the whole file is checked first, then copied into
// one upload buffer as it is, and every new image gets one copy per level straight from it.
//
// Entry layout (little-endian u32s, no file header): magic, version, width, height, DXGI format,
// mip count, path length, the level sizes, the row pitches, then the path. Each level's data starts
// at the next file offset that is a multiple of 512; the next entry starts right after the last
// level. Rows are a multiple of 256 bytes apart.

#include "re64/textures/texture_cache.hpp"

#include "re64/textures/dds_format_table.hpp"
#include "re64/textures/replacement_files.hpp"
#include "texture_upload_recording.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace RE64 {

namespace {

constexpr uint64_t HeaderSize = 28;
constexpr uint32_t MaxSide = 16384;

uint32_t readU32(const uint8_t* bytes, uint64_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

struct LevelSpan {
    uint64_t offset = 0; // absolute, in the file and so in the upload buffer
    uint64_t size = 0;
    uint32_t rowPitch = 0;
};

struct Entry {
    uint32_t width = 0;
    uint32_t height = 0;
    DDSRenderFormat format;
    std::string path; // forward slashes
    std::vector<LevelSpan> levels;
};

// Reads and checks every entry; false when any part of the file breaks the layout.
bool parseEntries(const uint8_t* bytes, uint64_t byteCount, std::vector<Entry>& entries, uint32_t& largestSide,
                  bool& needsUnalignedBlocks) {
    if (bytes == nullptr || byteCount < HeaderSize) {
        return false;
    }
    uint64_t at = 0;
    while (at < byteCount) {
        if (byteCount - at < HeaderSize) {
            return false;
        }
        Entry entry;
        entry.width = readU32(bytes, at + 8);
        entry.height = readU32(bytes, at + 12);
        const uint32_t mipCount = readU32(bytes, at + 20);
        const uint32_t pathLength = readU32(bytes, at + 24);
        if (readU32(bytes, at) != ReplacementMipmapCacheHeaderMagic ||
            readU32(bytes, at + 4) > ReplacementMipmapCacheHeaderVersion) {
            return false;
        }
        if (entry.width < 1 || entry.width > MaxSide || entry.height < 1 || entry.height > MaxSide) {
            return false;
        }
        if (mipCount < 1 || mipCount > uint32_t(std::bit_width(std::max(entry.width, entry.height)))) {
            return false;
        }
        // The typeless BC5, BC6H and BC7 values are missing from the table: their copies would count
        // blocks where the layout counts texels, and read past the level.
        const std::optional<DDSRenderFormat> format = ddsRenderFormat(readU32(bytes, at + 16));
        if (!format.has_value()) {
            return false;
        }
        entry.format = *format;
        at += HeaderSize;

        const uint64_t arrays = 8 * uint64_t(mipCount);
        if (byteCount - at < arrays) {
            return false;
        }
        const uint64_t sizesAt = at;
        const uint64_t pitchesAt = at + 4 * uint64_t(mipCount);
        at += arrays;
        if (pathLength == 0 || byteCount - at < pathLength || std::memchr(bytes + at, 0, pathLength) != nullptr) {
            return false;
        }
        entry.path.assign(reinterpret_cast<const char*>(bytes + at), pathLength);
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        at += pathLength;

        const uint32_t block = entry.format.block;
        const uint32_t unit = entry.format.unitBytes;
        if (block > 1 && (entry.width % block != 0 || entry.height % block != 0)) {
            needsUnalignedBlocks = true;
        }
        for (uint32_t k = 0; k < mipCount; k++) {
            LevelSpan level;
            level.offset = upload::alignUp(at, upload::LevelAlignment);
            level.size = readU32(bytes, sizesAt + 4 * uint64_t(k));
            level.rowPitch = readU32(bytes, pitchesAt + 4 * uint64_t(k));
            if (level.offset > byteCount) {
                return false;
            }
            const uint64_t w = std::max(1u, entry.width >> k);
            const uint64_t h = std::max(1u, entry.height >> k);
            if (level.rowPitch % upload::RowAlignment != 0 || level.rowPitch < ceilDiv(w, block) * unit) {
                return false;
            }
            // A copy addresses whole texels: with 12-byte texels a 256-byte multiple alone is not one.
            if (level.rowPitch % unit != 0 || level.offset % unit != 0) {
                return false;
            }
            if (level.size != uint64_t(level.rowPitch) * ceilDiv(h, block) || level.size > byteCount - level.offset) {
                return false;
            }
            at = level.offset + level.size;
            entry.levels.push_back(level);
        }
        largestSide = std::max({largestSide, entry.width, entry.height});
        entries.push_back(std::move(entry));
    }
    return true;
}

void printFailure(const char* what, const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", what, e.what());
}

struct Created {
    const Entry* entry;
    std::unique_ptr<Texture> texture;
};

} // namespace

bool TextureCache::setLowMipCache(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                                  uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                  std::unordered_map<std::string, LowMipCacheTexture>& textures,
                                  uint64_t& memoryBytes) {
    std::vector<Entry> entries;
    uint32_t largestSide = 0;
    bool needsUnalignedBlocks = false;
    if (!parseEntries(bytes, byteCount, entries, largestSide, needsUnalignedBlocks)) {
        return false;
    }
    if (device == nullptr || commandList == nullptr) {
        return false;
    }
    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    if (capabilities.maxTextureSize < largestSide || (needsUnalignedBlocks && !capabilities.unalignedBlockTextures)) {
        return false;
    }

    // Everything is made before anything is handed over, so a refusal leaves the caller as it was.
    std::unique_ptr<rhi::RenderBuffer> buffer;
    try {
        buffer = upload::createBuffer(device, nullptr, nullptr, byteCount);
    } catch (const std::exception& e) {
        printFailure("Unable to allocate low mip cache upload buffer", e);
        return false;
    }
    uint8_t* mapped = nullptr;
    try {
        mapped = static_cast<uint8_t*>(buffer->map(0, nullptr));
    } catch (const std::exception& e) {
        printFailure("Unable to map low mip cache upload buffer", e);
        return false;
    }
    if (mapped == nullptr) {
        buffer->unmap(0, nullptr);
        std::fprintf(stderr, "Unable to map low mip cache upload buffer: no address\n");
        return false;
    }
    std::memcpy(mapped, bytes, byteCount);
    buffer->unmap(0, nullptr);

    std::vector<Created> created;
    std::unordered_set<std::string_view> seen;
    for (const Entry& entry : entries) {
        if (textures.count(entry.path) != 0 || !seen.insert(entry.path).second) {
            continue;
        }
        auto texture = std::make_unique<Texture>();
        try {
            texture->texture = upload::create2D(device, entry.width, entry.height, uint32_t(entry.levels.size()),
                                                entry.format.format);
        } catch (const std::exception& e) {
            printFailure("Unable to create low mip cache texture", e);
            return false;
        }
        texture->width = entry.width;
        texture->height = entry.height;
        texture->format = entry.format.format;
        texture->mipmaps = uint32_t(entry.levels.size());
        for (const LevelSpan& level : entry.levels) {
            texture->memorySize += level.size;
        }
        created.push_back({&entry, std::move(texture)});
    }

    uploadBuffer = std::move(buffer);
    if (created.empty()) {
        return true;
    }

    // One barrier per texture covers all its levels; the copies follow in file order.
    std::vector<rhi::RenderTextureBarrier> barriers;
    barriers.reserve(created.size());
    for (const Created& c : created) {
        barriers.push_back({c.texture->texture.get(), rhi::RenderTextureLayout::COPY_DEST});
    }
    commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (const Created& c : created) {
        const Entry& entry = *c.entry;
        for (uint32_t k = 0; k < entry.levels.size(); k++) {
            const LevelSpan& level = entry.levels[k];
            const uint32_t rowWidth = uint32_t(entry.format.block * ceilDiv(level.rowPitch, entry.format.unitBytes));
            commandList->copyTextureRegion(
                rhi::RenderTextureCopyLocation::Subresource(c.texture->texture.get(), k),
                rhi::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), entry.format.format,
                                                                std::max(1u, entry.width >> k),
                                                                std::max(1u, entry.height >> k), 1, rowWidth,
                                                                level.offset));
        }
    }
    for (Created& c : created) {
        memoryBytes += c.texture->memorySize;
        textures.emplace(c.entry->path, LowMipCacheTexture{std::move(c.texture), false});
    }
    return true;
}

} // namespace RE64

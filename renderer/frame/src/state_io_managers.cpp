// The manager sections: the render-target manager's sample pattern and HDR flag, the framebuffer
// manager's timestamps and its five collections with every GPU image they own; and the
// quantization sections after them.
//
// Each record's fields go through one template for both directions, so the writer and the reader
// cannot disagree on order or checks; only the collections (maps are walked on one side and built
// on the other) and the GPU images differ.

#include "re64/frame/state_capture.hpp"
#include "re64/frame/state_io.hpp"

#include "re64/frame/state_io_gpu_images.hpp"

#include "re64/frame/reinterpret_tile_key.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"

#include "rhi/render_creation.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace RE64::StateIO {

namespace {

constexpr uint64_t RenderTargetBound = 4096;
constexpr uint64_t FramebufferBound = 4096;
constexpr uint64_t TileCopyBound = 65536;
constexpr uint64_t RegionBound = 4096;
constexpr uint64_t ReinterpretationBound = 65536;
constexpr uint64_t TileCacheBound = 65536;
constexpr uint64_t BufferHistoryBound = 4096;
constexpr uint64_t QuantizationOwnerBound = 4096;
constexpr uint64_t QuantizationRowBound = 16384;
constexpr uint32_t MaxDimension = 16384;
constexpr uint32_t RAMSize = 0x800000;
constexpr uint32_t MaxAddress = RAMSize - 1;
// Tile copies are sampled and drawn into.
constexpr rhi::RenderTextureFlags TileCopyTextureFlags = 12;

bool validSampleCount(uint32_t count) { return count == 1 || count == 2 || count == 4 || count == 8; }
bool positiveFinite(float value) { return std::isfinite(value) && value > 0.0f; }

// A signed value carried in a u32 word with its bits unchanged.
template <typename IO>
void signedAsWord(IO& io, int32_t& value) {
    uint32_t word = static_cast<uint32_t>(value);
    io.field(word);
    value = static_cast<int32_t>(word);
}

template <typename IO>
void multisamplingCodec(IO& io, RenderTargetManager& targets) {
    rhi::RenderMultisampling& multisampling = targets.multisampling;
    io.field(multisampling.sampleCount);
    check(validSampleCount(multisampling.sampleCount), "Invalid saved GPU sample count");
    io.field(multisampling.sampleLocationsEnabled);
    for (uint32_t i = 0; i < multisampling.sampleCount; ++i) {
        rhi::RenderSampleLocation& location = multisampling.sampleLocations[i];
        io.field(location.x);
        io.field(location.y);
        check(location.x >= -8 && location.x <= 7 && location.y >= -8 && location.y <= 7,
              "Invalid saved sample location");
    }
    io.field(targets.usesHDR);
    check(targets.overrides.empty(), "Cannot save temporary render target overrides");
}

template <typename IO>
void renderTargetKey(IO& io, RenderTargetKey& key) {
    io.field(key.address);
    io.field(key.width);
    io.field(key.siz);
    io.enumeration(key.type);
    check(key.address <= MaxAddress && key.width <= MaxDimension && key.siz <= 3 &&
              (key.type == Framebuffer::Type::Color || key.type == Framebuffer::Type::Depth),
          "Invalid saved render target key");
}

template <typename IO>
void renderTargetGeometry(IO& io, RenderTarget& target) {
    io.field(target.width);
    io.field(target.height);
    io.field(target.textureRevision);
    io.field(target.downsampleMultiplier);
    int32_t misalignX = static_cast<int32_t>(target.misalignX);
    int32_t invMisalignX = static_cast<int32_t>(target.invMisalignX);
    io.field(misalignX);
    io.field(invMisalignX);
    target.misalignX = static_cast<uint32_t>(misalignX);
    target.invMisalignX = static_cast<uint32_t>(invMisalignX);
    io.field(target.resolutionScale.x);
    io.field(target.resolutionScale.y);
    check(target.width <= MaxDimension && target.height <= MaxDimension && target.downsampleMultiplier >= 1 &&
              target.downsampleMultiplier <= MaxDimension && positiveFinite(target.resolutionScale.x) &&
              positiveFinite(target.resolutionScale.y),
          "Invalid saved render target geometry");
}

template <typename IO>
void framebufferTile(IO& io, FramebufferTile& tile) {
    io.field(tile.address);
    io.field(tile.siz);
    io.field(tile.fmt);
    io.field(tile.left);
    io.field(tile.top);
    io.field(tile.right);
    io.field(tile.bottom);
    io.field(tile.lineWidth);
    io.field(tile.ditherPattern);
    check(tile.address <= MaxAddress && tile.siz <= 3 && tile.fmt <= Framebuffer::DepthFormat &&
              tile.right <= MaxDimension && tile.right >= tile.left && tile.bottom <= MaxDimension &&
              tile.bottom >= tile.top && tile.lineWidth <= MaxDimension && tile.ditherPattern <= 3,
          "Invalid saved framebuffer tile");
}

// Items 2 to 7 of a framebuffer entry: everything before its buffers.
template <typename IO>
void framebufferFields(IO& io, Framebuffer& fb) {
    io.field(fb.addressStart);
    io.field(fb.addressEnd);
    io.field(fb.siz);
    io.field(fb.width);
    io.field(fb.height);
    io.field(fb.maxHeight);
    io.field(fb.loadedRows);
    const uint64_t imageBytes = uint64_t(fb.height) * ((uint64_t(fb.width) << (fb.siz & 3)) >> 1);
    check(fb.addressStart <= MaxAddress && fb.addressStart <= fb.addressEnd && fb.addressEnd <= RAMSize &&
              fb.siz <= 3 && fb.width >= 1 && fb.width <= MaxDimension && fb.height <= MaxDimension &&
              fb.maxHeight <= MaxDimension && fb.loadedRows <= MaxDimension &&
              uint64_t(fb.addressEnd - fb.addressStart) == imageBytes,
          "Invalid saved framebuffer RAM extent");
    io.field(fb.lastWriteRect.ulx);
    io.field(fb.lastWriteRect.uly);
    io.field(fb.lastWriteRect.lrx);
    io.field(fb.lastWriteRect.lry);
    io.field(fb.lastWriteFmt);
    io.enumeration(fb.lastWriteType);
    io.field(fb.lastWriteTimestamp);
    io.field(fb.uploadedBytes);
    io.field(fb.largestImageBytes);
    io.field(fb.ramHash);
    const int32_t type = static_cast<int32_t>(fb.lastWriteType);
    check(fb.lastWriteFmt <= Framebuffer::DepthFormat && type >= 0 && type <= 2 &&
              fb.largestImageBytes <= RAMSize - fb.addressStart,
          "Invalid saved framebuffer metadata");
    for (uint32_t& count : fb.ditherPatterns) {
        io.field(count);
    }
    io.field(fb.widthChanged);
    io.field(fb.sizChanged);
    io.field(fb.otherChange);
    io.field(fb.displayed);
    io.field(fb.usedAsDepth);
    NativeTarget& native = fb.nativeTarget;
    io.field(native.readBufferCount);
    io.field(native.writeBufferCount);
    io.field(native.writeBufferIndex);
    check(native.readBufferCount <= BufferHistoryBound && native.writeBufferCount <= BufferHistoryBound &&
              native.writeBufferIndex <= native.writeBufferCount,
          "Invalid saved native buffer history");
}

// Items 1 to 8 of a tile copy entry after its key, in image order.
template <typename IO>
void tileCopyFields(IO& io, FramebufferManager::TileCopy& copy) {
    io.field(copy.id);
    io.field(copy.textureWidth);
    io.field(copy.textureHeight);
    io.field(copy.address);
    signedAsWord(io, copy.left);
    signedAsWord(io, copy.top);
    io.field(copy.width);
    io.field(copy.height);
    io.field(copy.usedTimestamp);
    io.field(copy.ulScaleS);
    io.field(copy.ulScaleT);
    io.field(copy.ditherPattern);
    io.field(copy.sampleScale);
    io.field(copy.readColorFromStorage);
    io.field(copy.readDepthFromStorage);
    io.field(copy.discardFirst);
    io.field(copy.ignore);
    io.field(copy.texelShift[0]);
    io.field(copy.texelShift[1]);
    io.field(copy.texelMask[0]);
    io.field(copy.texelMask[1]);
    signedAsWord(io, copy.ditherOffset[0]);
    signedAsWord(io, copy.ditherOffset[1]);
    check(copy.textureWidth <= MaxDimension && copy.textureHeight <= MaxDimension &&
              copy.width <= copy.textureWidth && copy.height <= copy.textureHeight && positiveFinite(copy.sampleScale),
          "Invalid saved GPU tile geometry");
}

template <typename IO>
void regionCodec(IO& io, FramebufferManager::RegionTMEM& region, const FramebufferManager& framebuffers) {
    io.field(region.start);
    io.field(region.end);
    io.field(region.tileCopyId);
    io.field(region.unsynchronized);
    framebufferTile(io, region.tile);
    check(region.start <= region.end && region.end <= 512 &&
              (region.tileCopyId == 0 || framebuffers.tileCopies.count(region.tileCopyId) != 0),
          "Invalid saved TMEM framebuffer reference");
}

template <typename IO>
void reinterpretationCodec(IO& io, ReinterpretTileKey& key, uint64_t& value) {
    io.field(key.hash);
    io.field(key.tlutHash);
    // The packed format word, lowest byte first: framebuffer size, framebuffer format, tile size,
    // tile format.
    uint8_t parts[4];
    for (int i = 0; i < 4; ++i) {
        parts[i] = static_cast<uint8_t>(key.formats >> (8 * i));
        io.field(parts[i]);
    }
    key.formats = ReinterpretTileKey::packFormats(parts[3], parts[2], parts[1], parts[0]);
    io.field(key.ulScale[0]);
    io.field(key.ulScale[1]);
    io.field(key.texelShift[0]);
    io.field(key.texelShift[1]);
    io.field(key.texelMask[0]);
    io.field(key.texelMask[1]);
    io.field(key.tlutMode);
    check(parts[0] <= 3 && parts[1] <= 5 && parts[2] <= 3 && parts[3] <= 5 && key.tlutMode <= 3,
          "Invalid saved tile reinterpretation key");
    io.field(value);
}

void checkTileCaches(const FramebufferManager& framebuffers) {
    for (const auto& [address, fb] : framebuffers.framebuffers) {
        for (const auto& [tile, id] : fb.tileCopies) {
            check(framebuffers.tileCopies.count(id) != 0, "Saved framebuffer cache references missing GPU tile");
        }
    }
}

void checkCompatible(const RenderTargetManager& live, const RenderTargetManager& prepared) {
    const rhi::RenderMultisampling& a = live.multisampling;
    const rhi::RenderMultisampling& b = prepared.multisampling;
    check(live.usesHDR == prepared.usesHDR && a.sampleCount == b.sampleCount &&
              a.sampleLocationsEnabled == b.sampleLocationsEnabled,
          "Restore requires the saved framebuffer precision and anti-aliasing setting");
    for (uint32_t i = 0; i < b.sampleCount; ++i) {
        check(a.sampleLocations[i].x == b.sampleLocations[i].x && a.sampleLocations[i].y == b.sampleLocations[i].y,
              "Restore requires the saved anti-aliasing sample pattern");
    }
}

std::unique_ptr<rhi::RenderTextureView> createdView(rhi::RenderTexture& texture, rhi::RenderFormat format,
                                                   const char* failure) {
    return rhi::created(failure, [&] {
        rhi::RenderTextureViewDesc desc;
        desc.format = format;
        desc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
        desc.mipLevels = ~0u;
        desc.arraySize = ~0u;
        return texture.createTextureView(desc);
    });
}

// The restored texture goes into the target with its view; a multisampled colour target also gets
// its single-sample resolve texture again, marked so the first use resolves the restored samples.
void installTargetTexture(Reader& io, const GPUContext& gpu, RenderTarget& target,
                          std::unique_ptr<rhi::RenderTexture> texture) {
    target.texture = std::move(texture);
    target.textureView = createdView(*target.texture, target.format, "Cannot create restored target view");
    if (target.isDepth() || target.multisampling.sampleCount <= 1) {
        return;
    }
    io.addGPUBytes(uint64_t(target.width) * target.height * (target.usesHDR ? 8 : 4));
    target.resolvedTexture = rhi::created("Cannot allocate restored resolve target", [&] {
        return RenderTarget::createTargetTexture(*gpu.worker->device, target.width, target.height, target.format, {},
                                                 rhi::RenderTextureFlag::RENDER_TARGET, true);
    });
    target.resolvedTextureView =
        createdView(*target.resolvedTexture, target.format, "Cannot create restored resolve view");
    target.markForResolve();
}

// Hash maps are written in key order, so that equal managers give equal images whatever order
// their entries were made in.
template <typename Map, typename Less>
std::vector<typename Map::value_type*> sortedEntries(Map& map, Less less) {
    std::vector<typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (auto& entry : map) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) { return less(a->first, b->first); });
    return entries;
}

bool targetOrder(const RenderTargetKey& a, const RenderTargetKey& b) {
    return std::tuple(a.address, a.width, a.siz, static_cast<int32_t>(a.type)) <
           std::tuple(b.address, b.width, b.siz, static_cast<int32_t>(b.type));
}

bool tileOrder(const FramebufferTile& a, const FramebufferTile& b) {
    return std::tuple(a.address, a.siz, a.fmt, a.left, a.top, a.right, a.bottom, a.lineWidth, a.ditherPattern) <
           std::tuple(b.address, b.siz, b.fmt, b.left, b.top, b.right, b.bottom, b.lineWidth, b.ditherPattern);
}

void writeFramebuffer(Writer& io, const GPUContext& gpu, uint32_t key, Framebuffer& fb) {
    io.setContext(io.component, "framebuffer", key);
    io.field(key);
    framebufferFields(io, fb);
    NativeTarget& native = fb.nativeTarget;
    check(native.readBufferCount <= native.readBuffers.size() && native.writeBufferCount <= native.writeBuffers.size(),
          "Native buffer history exceeds owned resources");
    for (uint32_t i = 0; i < native.readBufferCount; ++i) {
        NativeTarget::ReadBuffer& buffer = native.readBuffers[i];
        bufferImage(io, gpu, buffer.nativeBuffer.get(), buffer.bufferSize, false);
    }
    for (uint32_t i = 0; i < native.writeBufferCount; ++i) {
        NativeTarget::WriteBuffer& buffer = native.writeBuffers[i];
        bufferImage(io, gpu, buffer.readbackBuffer.get(), buffer.readbackSize, true);
    }
    io.field(fb.tileCopiesUsedTimestamp);
    io.field(fb.tileCopiesWriteTimestamp);
    uint64_t cached = fb.tileCopies.size();
    io.count(cached, TileCacheBound);
    for (const auto* entry : sortedEntries(fb.tileCopies, tileOrder)) {
        FramebufferTile saved = entry->first;
        uint64_t savedId = entry->second;
        framebufferTile(io, saved);
        io.field(savedId);
    }
}

void readFramebuffer(Reader& io, const GPUContext& gpu, FramebufferManager& framebuffers) {
    uint32_t key = 0;
    io.field(key);
    auto [at, inserted] = framebuffers.framebuffers.try_emplace(key);
    check(inserted, "Duplicate saved framebuffer");
    Framebuffer& fb = at->second;
    framebufferFields(io, fb);
    NativeTarget& native = fb.nativeTarget;
    native.readBuffers.resize(native.readBufferCount);
    native.writeBuffers.resize(native.writeBufferCount);
    for (NativeTarget::ReadBuffer& buffer : native.readBuffers) {
        bufferImage(io, gpu, buffer.nativeBuffer, buffer.bufferSize, false);
    }
    for (NativeTarget::WriteBuffer& buffer : native.writeBuffers) {
        bufferImage(io, gpu, buffer.readbackBuffer, buffer.readbackSize, true);
    }
    io.field(fb.tileCopiesUsedTimestamp);
    io.field(fb.tileCopiesWriteTimestamp);
    uint64_t cached = 0;
    io.count(cached, TileCacheBound);
    for (uint64_t i = 0; i < cached; ++i) {
        FramebufferTile tile;
        uint64_t id = 0;
        framebufferTile(io, tile);
        io.field(id);
        check(fb.tileCopies.emplace(tile, id).second, "Duplicate saved framebuffer tile cache entry");
    }
    check(key == fb.addressStart, "Saved framebuffer key mismatch");
}

} // namespace

void managers(Writer& io, const GPUContext& gpu, RenderTargetManager& targets, FramebufferManager& framebuffers) {
    const char* component = io.component;
    multisamplingCodec(io, targets);
    io.field(framebuffers.usedTimestamp);
    io.field(framebuffers.writeTimestamp);

    uint64_t count = targets.targets.size();
    io.count(count, RenderTargetBound);
    for (auto* entry : sortedEntries(targets.targets, targetOrder)) {
        const RenderTargetKey& key = entry->first;
        RenderTarget* target = entry->second.get();
        io.setContext(component, "render-target", key.address);
        RenderTargetKey saved = key;
        renderTargetKey(io, saved);
        renderTargetGeometry(io, *target);
        textureImage(io, gpu, target->texture.get(), target->width, target->height, target->format,
                     target->multisampling);
    }

    count = framebuffers.framebuffers.size();
    io.count(count, FramebufferBound);
    for (auto& [key, fb] : framebuffers.framebuffers) {
        writeFramebuffer(io, gpu, key, fb);
    }

    count = framebuffers.tileCopies.size();
    io.count(count, TileCopyBound);
    const rhi::RenderFormat copyFormat = RenderTarget::colorBufferFormat(targets.usesHDR);
    for (auto& [key, copy] : framebuffers.tileCopies) {
        io.setContext(component, "tile-copy", copy.address);
        uint64_t savedKey = key;
        io.field(savedKey);
        tileCopyFields(io, copy);
        textureImage(io, gpu, copy.texture.get(), copy.textureWidth, copy.textureHeight, copyFormat,
                     rhi::RenderMultisampling{});
    }
    io.setContext(component, "metadata");

    count = framebuffers.regionsTMEM.size();
    io.count(count, RegionBound);
    for (FramebufferManager::RegionTMEM& region : framebuffers.regionsTMEM) {
        regionCodec(io, region, framebuffers);
    }
    // The manager keeps no reinterpretations between workloads: the full sync rebuilds them.
    count = 0;
    io.count(count, ReinterpretationBound);
    checkTileCaches(framebuffers);
}

void managers(Reader& io, const GPUContext& gpu, const RenderTargetManager& live, RenderTargetManager& targets,
              FramebufferManager& framebuffers) {
    multisamplingCodec(io, targets);
    // Targets are rebuilt with the live pattern, so a different one is refused before anything
    // is allocated.
    checkCompatible(live, targets);
    io.field(framebuffers.usedTimestamp);
    io.field(framebuffers.writeTimestamp);

    uint64_t count = 0;
    io.count(count, RenderTargetBound);
    for (uint64_t i = 0; i < count; ++i) {
        RenderTargetKey key;
        renderTargetKey(io, key);
        auto target = std::make_unique<RenderTarget>(key.address, key.type, targets.multisampling, targets.usesHDR);
        target->format = key.type == Framebuffer::Type::Depth ? RenderTarget::depthBufferFormat()
                                                             : RenderTarget::colorBufferFormat(targets.usesHDR);
        renderTargetGeometry(io, *target);
        auto texture = textureImage(io, gpu, target->width, target->height, target->format, target->multisampling, 0);
        if (texture != nullptr) {
            installTargetTexture(io, gpu, *target, std::move(texture));
        }
        check(targets.targets.emplace(key, std::move(target)).second, "Duplicate saved render target");
    }

    io.count(count, FramebufferBound);
    for (uint64_t i = 0; i < count; ++i) {
        readFramebuffer(io, gpu, framebuffers);
    }

    io.count(count, TileCopyBound);
    const rhi::RenderFormat copyFormat = RenderTarget::colorBufferFormat(targets.usesHDR);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t key = 0;
        io.field(key);
        check(key != 0 && framebuffers.tileCopies.count(key) == 0, "Duplicate or zero saved GPU tile ID");
        FramebufferManager::TileCopy copy;
        tileCopyFields(io, copy);
        copy.texture = textureImage(io, gpu, copy.textureWidth, copy.textureHeight, copyFormat,
                                    rhi::RenderMultisampling{}, TileCopyTextureFlags);
        check(copy.id == key, "Saved GPU tile ID mismatch");
        framebuffers.tileCopies.emplace(key, std::move(copy));
    }

    io.count(count, RegionBound);
    framebuffers.regionsTMEM.resize(count);
    for (FramebufferManager::RegionTMEM& region : framebuffers.regionsTMEM) {
        regionCodec(io, region, framebuffers);
    }

    io.count(count, ReinterpretationBound);
    ReinterpretTileMap reinterpretations;
    for (uint64_t i = 0; i < count; ++i) {
        ReinterpretTileKey key;
        uint64_t value = 0;
        reinterpretationCodec(io, key, value);
        check(framebuffers.tileCopies.count(value) != 0 && reinterpretations.emplace(key, value).second,
              "Invalid saved tile reinterpretation reference");
    }
    checkTileCaches(framebuffers);
}

namespace {

template <typename IO>
void quantizationEntry(IO& io, NativeTarget& native) {
    io.field(native.quantizationState);
    io.field(native.quantizationWidth);
    uint64_t rows = native.colorQuantizations.size();
    io.count(rows, QuantizationRowBound);
    check(native.quantizationWidth <= MaxDimension && (rows == 0 || native.quantizationWidth != 0),
          "Invalid saved quantization extent");
    native.colorQuantizations.resize(rows);
    for (NativeTarget::ColorQuantization& row : native.colorQuantizations) {
        io.field(row.ditherPattern);
        io.field(row.ditherRandomSeed);
        const int32_t pattern = static_cast<int32_t>(row.ditherPattern);
        check(pattern >= -1 && pattern <= 3, "Invalid saved quantization pattern");
    }
    for (uint32_t i = 0; i < native.writeBufferCount; ++i) {
        NativeTarget::WriteBuffer& buffer = native.writeBuffers[i];
        io.field(buffer.ditherPattern);
        io.field(buffer.ditherRandomSeed);
        check(buffer.ditherPattern <= 3 || (buffer.ditherPattern == 0xFFFFFFFFu && native.quantizationState),
              "Invalid saved native write conversion");
    }
}

} // namespace

void quantizationHistory(Writer& io, FramebufferManager& framebuffers) {
    uint64_t owners = framebuffers.framebuffers.size();
    check(owners <= 0xFFFFFFFFu, "Renderer save-state collection exceeds bound");
    io.count(owners, QuantizationOwnerBound);
    for (auto& [address, fb] : framebuffers.framebuffers) {
        uint32_t owner = address;
        io.field(owner);
        quantizationEntry(io, fb.nativeTarget);
    }
}

void quantizationHistory(Reader& io, FramebufferManager& framebuffers) {
    uint64_t owners = 0;
    io.count(owners, QuantizationOwnerBound);
    check(owners == framebuffers.framebuffers.size(), "Saved quantization owner count mismatch");
    std::vector<uint32_t> seen;
    seen.reserve(owners);
    for (uint64_t i = 0; i < owners; ++i) {
        uint32_t owner = 0;
        io.field(owner);
        auto found = framebuffers.framebuffers.find(owner);
        check(found != framebuffers.framebuffers.end(), "Unknown saved quantization owner");
        seen.push_back(owner);
        quantizationEntry(io, found->second.nativeTarget);
    }
    std::sort(seen.begin(), seen.end());
    check(std::adjacent_find(seen.begin(), seen.end()) == seen.end(), "Duplicate saved quantization owner");
}

void assumeQuantization(FramebufferManager& framebuffers) {
    for (auto& [address, fb] : framebuffers.framebuffers) {
        NativeTarget& native = fb.nativeTarget;
        native.quantizationState = true;
        for (NativeTarget::WriteBuffer& buffer : native.writeBuffers) {
            buffer.ditherPattern = 0xFFFFFFFFu;
        }
    }
}

} // namespace RE64::StateIO

#include "re64/passes/framebuffer_renderer.hpp"

#include "re64/gpu/render_target.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// GPU tile flags of a cached texture.
constexpr uint32_t TileFlagReplacement = 1u << 1;
constexpr uint32_t TileFlagRawTMEM = 1u << 3;
constexpr uint32_t TileFlagMipmaps = 1u << 4;
constexpr uint32_t TileFlagSlotReplacement = 1u << 5;
constexpr uint32_t TileFlagOriginalAlpha = 1u << 6;
constexpr uint32_t TileFlagNativeTMEM = 1u << 7;
constexpr uint32_t TileFlagNativeDecodeTMEM = 1u << 8;
constexpr uint32_t TileCellWidthShift = 9;
constexpr uint32_t TileAtlasLevelsShift = 17;

// The mipmap levels of an atlas replacement that keep whole, even cells: the levels below the
// first whose cell or texture width stops being even, at most n - 1 and 15.
uint32_t atlasLevelCount(uint32_t levels, uint32_t cellWidth, uint32_t textureWidth) {
    if (levels < 2 || cellWidth < 2 || textureWidth < 2 || (cellWidth & 1u) != 0 || (textureWidth & 1u) != 0) {
        return 0;
    }
    uint32_t count = 1;
    while (count != levels - 1) {
        cellWidth /= 2;
        textureWidth /= 2;
        if (cellWidth <= 1 || textureWidth <= 1 || count > 14 || (cellWidth & 1u) != 0 || (textureWidth & 1u) != 0) {
            break;
        }
        count++;
    }
    return count;
}

[[noreturn]] void throwMissing(const char* text, uint64_t value, TextureTileUsage* usage) {
    if (usage != nullptr) {
        usage->missingReferences++;
    }
    throw std::runtime_error(text + std::to_string(value));
}

} // namespace

uint32_t FramebufferRenderer::getDestinationIndex() {
    if (nextDescriptorIndex >= descriptorCapacity) {
        throw std::runtime_error("RE64 submission exceeds texture descriptor capacity: " +
                                 std::to_string(nextDescriptorIndex));
    }
    return nextDescriptorIndex++;
}

uint32_t FramebufferRenderer::getTextureIndex(const rhi::RenderTexture* texture, const rhi::RenderTextureView* view) {
    std::vector<uint32_t>& views = dynamicViewsByTexture[texture];
    for (uint32_t position : views) {
        if (dynamicViews[position].view == view) {
            return dynamicViews[position].descriptorIndex;
        }
    }
    const uint32_t index = getDestinationIndex();
    views.push_back(uint32_t(dynamicViews.size()));
    dynamicViews.push_back({texture, index, view});
    return index;
}

uint32_t FramebufferRenderer::getTextureIndex(const RenderTarget* target) {
    return getTextureIndex(target->getResolvedTexture(), target->getResolvedTextureView());
}

uint32_t FramebufferRenderer::getTextureIndex(const FramebufferManager::TileCopy& tileCopy) {
    const size_t viewsBefore = dynamicViews.size();
    const uint32_t index = getTextureIndex(tileCopy.texture.get(), nullptr);
    if (dynamicViews.size() != viewsBefore) {
        tileCopyBarriers.push_back({tileCopy.texture.get(), rhi::RenderTextureLayout::SHADER_READ});
    }
    return index;
}

uint32_t FramebufferRenderer::slotDescriptorIndex(uint32_t slot) {
    uint32_t& index = slotDescriptorIndices[slot];
    if (index == NoIndex) {
        index = getDestinationIndex();
        pendingBindings.push_back({index, slot, CachedTextureBinding::SlotTexture});
    }
    return index;
}

uint32_t FramebufferRenderer::nativeDescriptorIndex(uint32_t slot, bool tmem) {
    uint32_t& index = nativeDescriptorIndices[slot][tmem ? 1 : 0];
    if (index == NoIndex) {
        index = getDestinationIndex();
        pendingBindings.push_back(
            {index, slot, tmem ? CachedTextureBinding::NativeTMEM : CachedTextureBinding::NativeDecoded});
    }
    return index;
}

void FramebufferRenderer::createGPUTiles(const DrawCallTile* callTiles, uint32_t callTileCount,
                                         interop::GPUTile* gpuTiles, const FramebufferManager& fbManager,
                                         TextureCacheAccess& textureCache, uint64_t submissionId,
                                         TextureTileUsage* usage) {
    for (uint32_t t = 0; t < callTileCount; t++) {
        const DrawCallTile& callTile = callTiles[t];
        interop::GPUTile& gpuTile = gpuTiles[t];
        if (!callTile.valid) {
            continue;
        }
        gpuTile.flags = 0;
        gpuTile.originalAlphaTextureIndex = 0;

        if (callTile.fromFramebuffer) {
            auto found = fbManager.tileCopies.find(callTile.textureHash);
            if (found == fbManager.tileCopies.end()) {
                throwMissing("RE64 referenced framebuffer tile copy is missing: ", callTile.textureHash, usage);
            }
            const FramebufferManager::TileCopy& copy = found->second;
            const float2 ratio(float(copy.width) / float(callTile.width), float(copy.height) / float(callTile.height));
            gpuTile.tcScale = ratio;
            gpuTile.ulScale = float2(copy.ulScaleS ? ratio.x : 1.0f, copy.ulScaleT ? ratio.y : 1.0f);
            gpuTile.texelShift[0] = copy.texelShift[0];
            gpuTile.texelShift[1] = copy.texelShift[1];
            gpuTile.texelMask[0] = copy.texelMask[0];
            gpuTile.texelMask[1] = copy.texelMask[1];
            gpuTile.textureIndex = getTextureIndex(copy);
            gpuTile.textureDimensions = float3(float(copy.textureWidth), float(copy.textureHeight), 1.0f);
            gpuTile.flags = ((uint32_t(callTile.copyFlags) & 0x1Fu) ^ 1u) | 0x6u;
            if (usage != nullptr) {
                usage->tileCopies++;
            }
            continue;
        }

        uint32_t slot = 0;
        const bool known = textureCache.useTexture(callTile.textureHash, submissionId, slot);
        if (!known || slot >= textureMap.slotCount() || textureMap.textures[slot] == nullptr) {
            throwMissing("RE64 referenced texture is missing from submission snapshot: ", callTile.textureHash,
                         usage);
        }
        const Texture& native = *textureMap.textures[slot];
        const float2 nativeSize(float(native.width), float(native.height));
        const Texture* replacement = textureMap.replacementsEnabled ? textureMap.replacements[slot] : nullptr;
        uint32_t flags = 0;
        if (replacement != nullptr) {
            gpuTile.textureDimensions =
                float3(float(replacement->width), float(replacement->height), float(replacement->mipmaps));
            gpuTile.tcScale = float2(float(replacement->width) / nativeSize.x, float(replacement->height) / nativeSize.y);
            gpuTile.ulScale = gpuTile.tcScale;
            flags |= replacement->mipmaps > 1 ? TileFlagMipmaps : 0u;
            flags |= textureMap.replacementFlags[slot] ? TileFlagSlotReplacement : 0u;
        } else {
            gpuTile.textureDimensions = float3(nativeSize.x, nativeSize.y, 1.0f);
            gpuTile.tcScale = float2(1.0f, 1.0f);
            gpuTile.ulScale = float2(1.0f, 1.0f);
        }
        gpuTile.texelShift[0] = 0;
        gpuTile.texelShift[1] = 0;
        gpuTile.texelMask[0] = 0xFFFFFFFFu;
        gpuTile.texelMask[1] = 0xFFFFFFFFu;
        gpuTile.textureIndex = slotDescriptorIndex(slot);

        if (replacement != nullptr) {
            flags |= TileFlagReplacement;
            const uint32_t cellWidth = textureMap.cellWidths[slot] & 0xFFu;
            flags |= cellWidth << TileCellWidthShift;
            if (cellWidth != 0) {
                const uint32_t levels =
                    atlasLevelCount(replacement->mipmaps, uint32_t(float(cellWidth) * gpuTile.tcScale.x),
                                    uint32_t(float(replacement->width)));
                flags |= (levels & 0xFu) << TileAtlasLevelsShift;
            }
        } else if (callTile.exceedsTMEM) {
            flags |= TileFlagRawTMEM;
        }

        if (replacement != nullptr && textureMap.preserveOriginalAlpha[slot] && !callTile.uiAlphaScope) {
            flags |= TileFlagOriginalAlpha;
            bool needed = true;
            bool tmem = false;
            if (callTile.exceedsTMEM) {
                flags |= TileFlagNativeTMEM;
                tmem = true;
            } else if (native.decodeTMEM != 0) {
                flags |= TileFlagNativeDecodeTMEM;
                needed = false;
            }
            if (needed) {
                const bool present = tmem ? native.tmem != nullptr : native.texture != nullptr;
                if (!present) {
                    throw std::runtime_error("RE64 original-alpha replacement has no native texture: " +
                                             std::to_string(callTile.textureHash));
                }
                gpuTile.originalAlphaTextureIndex = nativeDescriptorIndex(slot, tmem);
            }
        }
        gpuTile.flags = flags;
        if (usage != nullptr) {
            (replacement != nullptr ? usage->replacementTextures : usage->nativeTextures)++;
        }
    }
}

} // namespace RE64

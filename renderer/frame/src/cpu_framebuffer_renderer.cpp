#include "re64/frame/cpu_framebuffer_renderer.hpp"

#include "rhi/render_creation.hpp"

#include "re64/cpu_framebuffer_effects.hpp"
#include "re64/frame/cpu_framebuffer_replay.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_target.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

using Effects = CpuFramebufferEffects;
using rhi::created;
constexpr PerformanceCategory Cpu = PerformanceCategory::Cpu;

[[noreturn]] void refuse(const char* message) { throw std::invalid_argument(message); }

uint64_t roundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

std::unique_ptr<rhi::RenderDescriptorSetBase> createReplaySet(rhi::RenderDevice& device) {
    auto set = std::make_unique<rhi::RenderDescriptorSetBase>();
    set->builder.begin();
    set->builder.addTexture(1);
    set->builder.addStructuredBuffer(2);
    set->builder.end();
    set->createDescriptorSet(device);
    return set;
}

void bindReplaySet(rhi::RenderDescriptorSetBase& set, const rhi::RenderTexture* texture, const rhi::RenderBuffer* buffer) {
    const rhi::RenderBufferStructuredView words{sizeof(uint32_t), 0};
    set.setTexture(CpuFramebufferRenderer::TextureIndex, texture, rhi::RenderTextureLayout::SHADER_READ);
    set.setBuffer(CpuFramebufferRenderer::OperationsIndex, buffer, 0, &words);
}

// A replay texture of the target's format and at least width x height: kept when it already is one,
// else made again, each side the larger of old and wanted while the format stays, else exactly
// what is wanted. True when it was made.
bool growTexture(rhi::RenderDevice& device, std::unique_ptr<rhi::RenderTexture>& texture, uint32_t& textureWidth,
                 uint32_t& textureHeight, rhi::RenderFormat& textureFormat, uint32_t width, uint32_t height,
                 rhi::RenderFormat format, const char* failure, const char* name) {
    const bool keepsFormat = texture != nullptr && textureFormat == format;
    if (keepsFormat && textureWidth >= width && textureHeight >= height) {
        return false;
    }
    const uint32_t newWidth = keepsFormat ? std::max(textureWidth, width) : width;
    const uint32_t newHeight = keepsFormat ? std::max(textureHeight, height) : height;
    auto made = created(failure, [&] {
        return RenderTarget::createTargetTexture(device, newWidth, newHeight, format, rhi::RenderMultisampling{},
                                                 rhi::RenderTextureFlag::NONE, false);
    });
    made->setName(name);
    texture = std::move(made);
    textureWidth = newWidth;
    textureHeight = newHeight;
    textureFormat = format;
    return true;
}

} // namespace

CpuFramebufferRenderer::CpuFramebufferRenderer() = default;

// Sets go before the textures and buffers they name.
CpuFramebufferRenderer::~CpuFramebufferRenderer() {
    changeSet.reset();
    mainSet.reset();
}

bool CpuFramebufferRenderer::prepare(rhi::RenderDevice& device, RenderTarget& target, const uint32_t* words,
                                     uint64_t wordCount, uint64_t presentId, uint32_t requestedCanvasWidth,
                                     uint32_t requestedCanvasHeight) {
    PerformanceScope scope(Cpu, "Present.CpuEffects.Prepare", presentId, 0, 0);
    if (target.width == 0 || int32_t(target.height) <= 0 || target.format == rhi::RenderFormat::UNKNOWN ||
        presentId == NoPresent) {
        refuse("Invalid CPU framebuffer replay target");
    }
    const uint64_t bytes = words != nullptr ? wordCount * sizeof(uint32_t) : 0;
    const bool newPresent = presentId != preparedPresentId;
    if (newPresent) {
        // Until this one succeeds nothing is prepared: a half-made present must not be captured.
        preparedPresentId = NoPresent;
        capturedWidth = 0;
        capturedHeight = 0;
        PerformanceScope validation(Cpu, "Present.CpuEffects.Validate", presentId, bytes, 0);
        CpuFramebufferReplay::validateReplay(words, wordCount);
    } else if (bytes != 0 &&
               (bytes != preparedBytes || std::memcmp(words, preparedWords.data(), size_t(bytes)) != 0)) {
        // The same present is neither validated nor uploaded again, so it must be the same packet.
        refuse("CPU framebuffer replay changed within a Present");
    }

    if (bytes == 0) {
        refuse("Empty CPU framebuffer operation upload");
    }
    packetWidth = words[Effects::WidthWord];
    packetHeight = words[Effects::HeightWord];
    if (bytes < 21 || bytes > MaxBufferBytes) {
        refuse("Missing CPU framebuffer header");
    }
    const uint64_t operands = CpuFramebufferReplay::operandsEnd(words);
    if (wordCount < operands) {
        refuse("Truncated CPU framebuffer operands");
    }
    const uint32_t kind = words[Effects::KindWord];
    uint64_t conversion = operands;
    if (kind == Effects::KindCursor) {
        if (wordCount - operands <= 23 || words[operands] != Effects::SpanMagic || words[operands + 1] <= 23 ||
            wordCount - operands < words[operands + 1]) {
            refuse("Invalid CPU cursor span header");
        }
        conversion = operands + words[operands + 1];
    } else if (kind != Effects::KindPixels) {
        refuse("Invalid CPU cursor span header");
    }

    // Validation bounds every offset by the packet's length, which is below 2^32 words.
    conversionOffset = uint32_t(conversion);
    cursorHeaderOffset = kind == Effects::KindCursor ? uint32_t(operands) : 0;
    cursorDelta[0] = kind == Effects::KindCursor ? int32_t(words[operands + 2]) : 0;
    cursorDelta[1] = kind == Effects::KindCursor ? int32_t(words[operands + 3]) : 0;
    if (newPresent) {
        PerformanceScope boundsScope(Cpu, "Present.CpuEffects.Bounds", presentId, 0, 0);
        computeBounds(words, kind);
    }

    canvasWidth = requestedCanvasWidth != 0 ? requestedCanvasWidth : packetWidth;
    canvasHeight = requestedCanvasHeight != 0 ? requestedCanvasHeight : packetHeight;
    uint64_t needed = bytes;
    changeMaskOffset = 0;
    changeMaskRowBytes = 0;
    if (kind == Effects::KindCursor) {
        const bool whole = (requestedCanvasWidth == 0) == (requestedCanvasHeight == 0);
        if (!whole || canvasWidth != packetWidth || canvasHeight < packetHeight ||
            uint64_t(canvasWidth) * canvasHeight > MaxCanvasPixels) {
            refuse("CPU cursor changes do not own their native canvas");
        }
        changeMaskRowBytes = uint32_t(roundUp(canvasWidth, MaskRowAlignment));
        const uint64_t maskStart = roundUp(bytes, MaskOffsetAlignment);
        needed = maskStart + uint64_t(changeMaskRowBytes) * canvasHeight;
        changeMaskOffset = uint32_t(maskStart / sizeof(uint32_t));
    }

    bool grew = growBuffers(device, needed, presentId, bytes);
    if (mainSet == nullptr) {
        PerformanceScope descriptors(Cpu, "Present.CpuEffects.AllocateDescriptors", presentId, 0, 0);
        mainSet = createReplaySet(device);
    }
    // Growing the buffers forgot the prepared present, so its packet goes up again.
    if (presentId != preparedPresentId) {
        upload(words, wordCount, presentId);
    }
    grew = growBackground(device, target, presentId) || grew;
    bindReplaySet(*mainSet, background.get(), operationsBuffer.get());
    if (kind == Effects::KindCursor) {
        grew = growChangeReplay(device, target) || grew;
        if (changeSet == nullptr) {
            changeSet = createReplaySet(device);
        }
        bindReplaySet(*changeSet, changeReplay.get(), operationsBuffer.get());
    }

    preparedWidth = target.width;
    preparedHeight = target.height;
    capturedWidth = 0;
    capturedHeight = 0;
    preparedPresentId = presentId;
    preparedBytes = bytes;
    return grew;
}

void CpuFramebufferRenderer::computeBounds(const uint32_t* words, uint32_t kind) {
    const uint64_t pixels = uint64_t(packetWidth) * packetHeight;
    int32_t left = int32_t(packetWidth);
    int32_t top = int32_t(packetHeight);
    int32_t right = 0;
    int32_t bottom = 0;
    for (uint64_t i = 0; i < pixels; ++i) {
        if (!Effects::pixelActive(words + Effects::HeaderWords + Effects::PixelWords * i)) {
            continue;
        }
        const int32_t column = int32_t(i % packetWidth);
        const int32_t row = int32_t(i / packetWidth);
        left = std::min(left, column);
        top = std::min(top, row);
        right = std::max(right, column + 1);
        bottom = std::max(bottom, row + 1);
    }
    effectBounds[0] = left;
    effectBounds[1] = top;
    effectBounds[2] = right;
    effectBounds[3] = bottom;
    for (auto& layer : cursorLayerBounds) {
        std::fill(std::begin(layer), std::end(layer), 0);
    }
    if (kind != Effects::KindCursor) {
        return;
    }
    const uint64_t span = CpuFramebufferReplay::operandsEnd(words);
    for (uint32_t k = 0; k < Effects::LayerCount; ++k) {
        const uint32_t* layer = words + span + 4 + 5 * uint64_t(k);
        // Validation keeps each layer inside the packet's W x H.
        cursorLayerBounds[k][0] = int32_t(layer[0]);
        cursorLayerBounds[k][1] = int32_t(layer[1]);
        cursorLayerBounds[k][2] = int32_t(layer[0] + layer[2]);
        cursorLayerBounds[k][3] = int32_t(layer[1] + layer[3]);
    }
}

bool CpuFramebufferRenderer::growBuffers(rhi::RenderDevice& device, uint64_t needed, uint64_t presentId,
                                         uint64_t bytes) {
    if (bufferCapacity >= needed) {
        return false;
    }
    PerformanceScope scope(Cpu, "Present.CpuEffects.AllocateBuffers", presentId, bytes, bufferCapacity);
    if (needed == 0 || needed > MaxBufferBytes) {
        refuse("Invalid CPU replay buffer length");
    }
    uint64_t capacity = 4;
    for (uint32_t doublings = 0; capacity < needed && doublings < 31; ++doublings) {
        capacity <<= 1;
    }
    if (capacity < needed) {
        capacity = MaxBufferBytes;
    }
    const char* failure = "Cannot allocate CPU framebuffer replay buffers";
    auto upload = created(failure, [&] {
        return device.createBuffer({capacity, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
    });
    auto operations = created(failure, [&] {
        return device.createBuffer({capacity, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE, false});
    });
    uploadBuffer = std::move(upload);
    operationsBuffer = std::move(operations);
    bufferCapacity = capacity;
    preparedPresentId = NoPresent;
    uploadedPresentId = NoPresent;
    return true;
}

void CpuFramebufferRenderer::upload(const uint32_t* words, uint64_t wordCount, uint64_t presentId) {
    const uint64_t bytes = wordCount * sizeof(uint32_t);
    PerformanceScope scope(Cpu, "Present.CpuEffects.Upload", presentId, bytes, 0);
    const rhi::RenderRange nothingRead{0, 0};
    void* mapped = created("Cannot map CPU framebuffer operation upload",
                           [&] { return uploadBuffer->map(0, &nothingRead); });
    std::memcpy(mapped, words, size_t(bytes));
    const rhi::RenderRange written{0, bytes};
    uploadBuffer->unmap(0, &written);
    preparedWords.assign(words, words + wordCount);
}

bool CpuFramebufferRenderer::growBackground(rhi::RenderDevice& device, const RenderTarget& target, uint64_t presentId) {
    if (background != nullptr && backgroundFormat == target.format && backgroundWidth >= target.width &&
        backgroundHeight >= target.height) {
        return false;
    }
    PerformanceScope scope(Cpu, "Present.CpuEffects.AllocateBackground", presentId, target.width, target.height);
    return growTexture(device, background, backgroundWidth, backgroundHeight, backgroundFormat, target.width,
                       target.height, target.format, "Cannot allocate CPU framebuffer replay background",
                       "CPU Framebuffer Replay Background");
}

bool CpuFramebufferRenderer::growChangeReplay(rhi::RenderDevice& device, const RenderTarget& target) {
    return growTexture(device, changeReplay, changeReplayWidth, changeReplayHeight, changeReplayFormat, canvasWidth,
                       canvasHeight, target.format, "Cannot allocate native CPU change replay texture",
                       "CPU Framebuffer Change Replay");
}

} // namespace RE64

#pragma once

// Replays the effects the game's CPU draws into a displayed framebuffer (see
// cpu_framebuffer_replay.hpp for the packet) over the high-resolution picture, with the installed
// CPU-effects pixel shader: every affected pixel is computed again from a copy of the rendered
// image and the packet's per-pixel operations.
//
// Order for each present that carries a packet: prepare (before recording: validate, grow the
// buffers and textures, upload the packet, find the area the effects can touch), capture (copy the
// packet into the GPU buffer and the resolved target into `background`), copyChanges for each
// CPU-written change of the shown image, then draw (the main pass, at the present's weight).
//
// Resource contract: the operations buffer holds the packet from word 0 and, for packets with a
// cursor, the change mask at word `changeMaskOffset` (one byte per native pixel, rows of
// `changeMaskRowBytes`). `mainSet` binds `background` (binding 1, shader-read) and the operations
// buffer (binding 2, 4-byte elements); `changeSet` binds `changeReplay` in place of `background`.
// Buffers and textures only grow and live on across presents; replacing them is safe only once the
// GPU is done with what the last present recorded, which the present thread ensures by waiting for
// its transaction slot's worker before it prepares.
//
// Owned by the present queue, one per transaction slot, and used by the present thread only.

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace RE64 {

class RenderTarget;
class RenderWorker;
class ShaderLibrary;
struct FramebufferChange;

class CpuFramebufferRenderer {
public:
    static constexpr uint64_t NoPresent = std::numeric_limits<uint64_t>::max();
    static constexpr uint64_t MaxBufferBytes = 0x3FFFFFFFCull;
    static constexpr uint32_t MaxCanvasPixels = 0x400000;
    static constexpr uint32_t MaskRowAlignment = 256;
    static constexpr uint32_t MaskOffsetAlignment = 512;

    // The pixel shader's constant block.
    struct Constants {
        uint32_t resolution[2];
        float scale[2];
        float offset[2];
        uint32_t usesHDR;
        uint32_t padding;
        uint32_t backgroundExtent[2];
        float cursorDelta[2];
        uint32_t cursorHeader;
        uint32_t conversionOffset;
        uint32_t changeMaskOffset;
        uint32_t changeMaskRowBytes;
    };
    static_assert(sizeof(Constants) == 64);

    std::unique_ptr<rhi::RenderTexture> background;
    std::unique_ptr<rhi::RenderTexture> changeReplay;
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
    std::unique_ptr<rhi::RenderBuffer> operationsBuffer;
    std::unique_ptr<rhi::RenderDescriptorSetBase> mainSet;
    std::unique_ptr<rhi::RenderDescriptorSetBase> changeSet;
    uint32_t backgroundWidth = 0;
    uint32_t backgroundHeight = 0;
    rhi::RenderFormat backgroundFormat = rhi::RenderFormat::UNKNOWN;
    uint64_t bufferCapacity = 0; // bytes of each buffer
    uint64_t preparedPresentId = NoPresent;
    uint64_t preparedBytes = 0;
    uint64_t uploadedPresentId = NoPresent;
    uint32_t preparedWidth = 0;
    uint32_t preparedHeight = 0;
    uint32_t capturedWidth = 0; // 0 until capture ran after the last prepare
    uint32_t capturedHeight = 0;
    uint32_t cursorHeaderOffset = 0; // O for kind 2, else 0
    uint32_t conversionOffset = 0;   // C
    int32_t effectBounds[4] = {};    // left, top, right, bottom (exclusive) of the non-empty records
    int32_t cursorLayerBounds[4][4] = {}; // per layer: origin x, origin y, origin + extent
    int32_t cursorDelta[2] = {};
    uint32_t packetWidth = 0;
    uint32_t packetHeight = 0;
    uint32_t changeReplayWidth = 0;
    uint32_t changeReplayHeight = 0;
    uint32_t canvasWidth = 0;
    uint32_t canvasHeight = 0;
    uint32_t changeMaskOffset = 0;   // words; 0 without a cursor header
    uint32_t changeMaskRowBytes = 0; // 0 without a cursor header
    rhi::RenderFormat changeReplayFormat = rhi::RenderFormat::UNKNOWN;
    // The words of the last prepared packet: a second prepare of the same present must bring the
    // same words, since it neither validates nor uploads them again.
    std::vector<uint32_t> preparedWords;

    CpuFramebufferRenderer();
    ~CpuFramebufferRenderer();
    CpuFramebufferRenderer(const CpuFramebufferRenderer&) = delete;
    CpuFramebufferRenderer& operator=(const CpuFramebufferRenderer&) = delete;

    // True when it created or replaced the buffers, the background or the change replay texture.
    // A canvas of 0 x 0 is the packet's own W x H. Throws std::invalid_argument for a bad packet,
    // target or canvas and std::runtime_error for GPU objects the device did not make (with its
    // reason); a new present that fails leaves the renderer unprepared.
    bool prepare(rhi::RenderDevice& device, RenderTarget& renderTarget, const uint32_t* words, uint64_t wordCount,
                 uint64_t presentId, uint32_t canvasWidth, uint32_t canvasHeight);
    // Records the packet copy (once per present) and the background copy. std::logic_error when
    // the present and target are not the prepared ones.
    void capture(RenderWorker* worker, RenderTarget& renderTarget, uint64_t presentId, const ShaderLibrary& shaderLibrary);
    // The main pass; width and height must be the packet's W and H.
    void draw(RenderWorker* worker, RenderTarget& renderTarget, uint32_t width, uint32_t height,
              const ShaderLibrary& shaderLibrary, float weight);
    // One CPU-written change of the shown image; width and height are the canvas size. Without a
    // cursor the target draws the change itself.
    void copyChanges(RenderWorker* worker, RenderTarget& renderTarget, FramebufferChange& change, uint32_t width,
                     uint32_t height, const ShaderLibrary& shaderLibrary);
    // What draw (changePass false) and copyChanges (true, weight 1) record.
    void drawPass(RenderWorker* worker, RenderTarget& renderTarget, uint32_t width, uint32_t height,
                  const ShaderLibrary& shaderLibrary, float weight, bool changePass);

    // Flat indices of the two bindings in both sets.
    static constexpr uint32_t TextureIndex = 0;
    static constexpr uint32_t OperationsIndex = 1;

private:
    bool growBuffers(rhi::RenderDevice& device, uint64_t needed, uint64_t presentId, uint64_t bytes);
    bool growBackground(rhi::RenderDevice& device, const RenderTarget& target, uint64_t presentId);
    bool growChangeReplay(rhi::RenderDevice& device, const RenderTarget& target);
    void computeBounds(const uint32_t* words, uint32_t kind);
    void upload(const uint32_t* words, uint64_t wordCount, uint64_t presentId);
};

} // namespace RE64

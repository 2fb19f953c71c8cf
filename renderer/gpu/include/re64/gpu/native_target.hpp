#pragma once

// The game-resolution staging area between one RDRAM framebuffer and its render target. Upward,
// rows of native pixels (console byte order) are uploaded into a GPU buffer and decoded into a
// framebuffer change: every pixel, or in difference mode only those that differ from the image the
// GPU last had, counted on the GPU. Downward, a compute pass converts the target's pixels into
// native elements with the console's quantisation and dither, the rows go to a host-readable
// buffer, and copyToRAM hands them out once the GPU is done, recording per row the dither pattern
// and seed that made them.
//
// Read buffers keep a short history of native images between resets; write buffers keep the
// read-backs recorded since the last reset, consumed in order by copyToRAM. Both only grow. Used
// by its owner's thread with that thread's worker; no lock.

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace RE64 {

class RenderTarget;
class RenderWorker;
class ShaderLibrary;
struct FramebufferChange;

class NativeTarget {
public:
    struct ColorQuantization {
        uint32_t ditherPattern = 0;
        uint32_t ditherRandomSeed = 0;
    };

    struct ReadBuffer {
        std::unique_ptr<rhi::RenderBuffer> nativeBuffer;
        std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
        std::unique_ptr<rhi::RenderBufferFormattedView> newInputView;
        std::unique_ptr<rhi::RenderBufferFormattedView> curInputView;
        std::unique_ptr<rhi::RenderBufferFormattedView> outputView;
        std::unique_ptr<rhi::RenderDescriptorSetBase> changesSet;
        uint32_t bufferSize = 0;
        uint8_t newInputViewSiz = 0;
        uint8_t curInputViewSiz = 0;
        uint8_t outputViewSiz = 0;
    };

    struct WriteBuffer {
        std::unique_ptr<rhi::RenderDescriptorSetBase> outputSet;
        std::unique_ptr<rhi::RenderBuffer> readbackBuffer;
        uint32_t readbackSize = 0;
        uint32_t ditherPattern = 0;
        uint32_t ditherRandomSeed = 0;
    };

    uint32_t quantizationWidth = 0;
    std::vector<ColorQuantization> colorQuantizations;
    bool quantizationState = false; // kept for the renderer state capture only
    std::unique_ptr<rhi::RenderBuffer> changesCountBuffer;
    std::unique_ptr<rhi::RenderBuffer> changesCountReadback;
    std::unique_ptr<rhi::RenderDescriptorSetBase> changesCountSet;
    std::vector<ReadBuffer> readBuffers;
    std::vector<WriteBuffer> writeBuffers;
    uint32_t readBufferCount = 0;
    uint32_t writeBufferCount = 0;
    uint32_t writeBufferIndex = 0;

    NativeTarget();
    ~NativeTarget();
    NativeTarget(const NativeTarget&) = delete;
    NativeTarget& operator=(const NativeTarget&) = delete;

    // height rows of (width << siz) >> 1 bytes, in unsigned 32-bit arithmetic.
    static uint32_t getNativeSize(uint32_t width, uint32_t height, uint32_t siz);
    // R8_UINT for siz 0 and 1, R16_UINT for 2, R32_UINT for 3, UNKNOWN otherwise.
    static rhi::RenderFormat getBufferFormat(uint32_t siz);

    void createReadBuffer(RenderWorker* worker, ReadBuffer& readBuffer, uint32_t size);
    // Records the upload of `height` rows at `bytes` (getNativeSize bytes, console byte order) and
    // their decode into `change` from row 0. Returns width x height, or in difference mode the
    // count of changed pixels, for which it submits the worker's list, waits and begins it again.
    // rowStart is not used: `bytes` begins at the first row to convert.
    uint32_t copyFromRAM(RenderWorker* worker, FramebufferChange& change, uint32_t width, uint32_t height,
                         uint32_t rowStart, uint8_t siz, uint8_t fmt, const uint8_t* bytes, bool fullRead,
                         const ShaderLibrary& shaderLibrary);
    // Records the conversion of rows rowStart..rowEnd-1 of the target and their read-back.
    void copyToNative(RenderWorker* worker, RenderTarget& target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                      uint8_t siz, uint8_t fmt, uint32_t ditherPattern, uint32_t ditherRandomSeed,
                      const ShaderLibrary& shaderLibrary);
    // Copies the next read-back's rows into `destination` (the first byte of row rowStart), once
    // the GPU work of the matching copyToNative has finished.
    void copyToRAM(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t* destination);
    void resetBufferHistory();
};

} // namespace RE64

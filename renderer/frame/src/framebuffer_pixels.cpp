// Pixels of a framebuffer between RDRAM and its native target. RDRAM keeps each 32-bit word in
// host byte order, so guest byte a sits at host byte a ^ 3 of the word grid; the native target
// works in the console's byte order. Rows need not start or end on a word (odd widths, odd first
// rows), so the moves below follow the absolute word grid and touch only the range's own bytes.
#include "re64/gpu/framebuffer.hpp"

#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/framebuffer_storage.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

uint32_t swapWord(uint32_t word) {
    return __builtin_bswap32(word);
}

// out[k] = guest byte `phase + k` of the words at `words` (host order), k < size.
void gatherConsoleBytes(const uint8_t* words, uint32_t phase, uint32_t size, uint8_t* out) {
    uint32_t k = 0;
    for (; k < size && ((phase + k) & 3) != 0; k++) {
        out[k] = words[(phase + k) ^ 3];
    }
    for (; k + 4 <= size; k += 4) {
        uint32_t word;
        std::memcpy(&word, words + phase + k, 4);
        word = swapWord(word);
        std::memcpy(out + k, &word, 4);
    }
    for (; k < size; k++) {
        out[k] = words[(phase + k) ^ 3];
    }
}

// The inverse: guest byte `phase + k` of the words becomes in[k]; the other bytes of partial
// first and last words keep their values.
void scatterConsoleBytes(const uint8_t* in, uint32_t phase, uint32_t size, uint8_t* words) {
    uint32_t k = 0;
    for (; k < size && ((phase + k) & 3) != 0; k++) {
        words[(phase + k) ^ 3] = in[k];
    }
    for (; k + 4 <= size; k += 4) {
        uint32_t word;
        std::memcpy(&word, in + k, 4);
        word = swapWord(word);
        std::memcpy(words + phase + k, &word, 4);
    }
    for (; k < size; k++) {
        words[(phase + k) ^ 3] = in[k];
    }
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

uint32_t Framebuffer::checkedRowAddress(uint32_t rowWidth, uint32_t rowStart, uint64_t size) const {
    const uint64_t first = uint64_t(addressStart) + uint64_t(rowStart) * imageRowBytes(rowWidth);
    if (first + size > RDRAMSize) {
        throw std::out_of_range("Framebuffer rows at " + hex(first) + " (" + std::to_string(size) +
                                " bytes) lie outside RDRAM");
    }
    return uint32_t(first);
}

void Framebuffer::copyRenderTargetToNative(RenderWorker* worker, RenderTarget& renderTarget, uint32_t rowWidth,
                                           uint32_t rowStart, uint32_t rowEnd, uint8_t fmt, uint32_t sequence,
                                           const ShaderLibrary& shaderLibrary) {
    nativeTarget.copyToNative(worker, renderTarget, rowWidth, rowStart, rowEnd, siz, fmt, bestDitherPattern(), sequence,
                              shaderLibrary);
}

void Framebuffer::copyNativeToRAM(uint8_t* rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd) {
    if (rowEnd < rowStart) {
        throw std::invalid_argument("Framebuffer row range ends before it starts");
    }
    const uint32_t rowBytes = imageRowBytes(rowWidth);
    const uint64_t bytes = uint64_t(rowBytes) * (rowEnd - rowStart);
    const uint32_t first = checkedRowAddress(rowWidth, rowStart, bytes);
    if (nativeBytes.size() < bytes) {
        nativeBytes.resize(bytes);
    }
    nativeTarget.copyToRAM(rowStart, rowEnd, rowWidth, siz, nativeBytes.data());
    const uint32_t phase = first & 3;
    uint8_t* words = rdram + (first - addressStart) - phase;
    scatterConsoleBytes(nativeBytes.data(), phase, uint32_t(bytes), words);
}

uint32_t Framebuffer::copyRAMToNativeAndChanges(RenderWorker* worker, NativeTarget& target, FramebufferChange& change,
                                                const uint8_t* ramBytes, uint32_t rowStart, uint32_t rowCount,
                                                uint8_t fmt, bool fullRead, const ShaderLibrary& shaderLibrary) {
    const uint32_t size = NativeTarget::getNativeSize(width, rowCount, siz);
    const uint32_t first = checkedRowAddress(width, rowStart, size);
    if (nativeBytes.size() < size) {
        nativeBytes.resize(size);
    }
    const uint32_t phase = first & 3;
    gatherConsoleBytes(ramBytes - phase, phase, size, nativeBytes.data());
    return target.copyFromRAM(worker, change, width, rowCount, rowStart, siz, fmt, nativeBytes.data(), fullRead,
                              shaderLibrary);
}

FramebufferChange* Framebuffer::readChange(RenderWorker* worker, NativeTarget& target, FramebufferChangePool& pool,
                                           Type type, uint8_t fmt, const uint8_t* bytes, uint32_t rowStart,
                                           uint32_t rowCount, const ShaderLibrary& shaderLibrary) {
    if (width == 0 || rowCount == 0) {
        return nullptr;
    }
    FramebufferChange* change = pool.use(worker, type == Type::Depth ? FramebufferChange::Depth : FramebufferChange::Color,
                                         width, rowCount, shaderLibrary.usesHDR);
    const uint32_t count =
        copyRAMToNativeAndChanges(worker, target, *change, bytes, rowStart, rowCount, fmt, true, shaderLibrary);
    return count != 0 ? change : nullptr;
}

FramebufferChange* Framebuffer::readChangeFromStorage(RenderWorker* worker, NativeTarget& target,
                                                      const FramebufferStorage& storage, FramebufferChangePool& pool,
                                                      Type type, uint8_t fmt, uint32_t snapshot, uint32_t rowStart,
                                                      uint32_t rowCount, const ShaderLibrary& shaderLibrary) {
    if (siz > 3 || rowStart > height || height - rowStart < rowCount) {
        throw std::runtime_error("Invalid framebuffer snapshot row range");
    }
    const uint64_t rowBytes = (uint64_t(width) << siz) >> 1;
    const uint64_t offset = uint64_t(addressStart) + uint64_t(rowStart) * rowBytes;
    const uint64_t length = uint64_t(rowCount) * rowBytes;
    if (offset > UINT32_MAX || length > UINT32_MAX || offset + length > (uint64_t(1) << 32)) {
        throw std::runtime_error("Framebuffer snapshot row arithmetic overflow");
    }
    checkedRowAddress(width, rowStart, length);
    if (length == 0) {
        return nullptr; // no pixel to read
    }
    // The snapshot bytes go where they sit in their words, so the copy keeps RDRAM's word grid.
    const uint32_t phase = uint32_t(offset) & 3;
    storage.read(snapshot, uint32_t(offset), uint32_t(length), storageBytes);
    storageBytes.resize(((phase + length + 3) & ~uint64_t(3)));
    std::memmove(storageBytes.data() + phase, storageBytes.data(), length);
    std::memset(storageBytes.data(), 0, phase);
    return readChange(worker, target, pool, type, fmt, storageBytes.data() + phase, rowStart, rowCount, shaderLibrary);
}

FramebufferChange* Framebuffer::readChangeFromBytes(RenderWorker* worker, NativeTarget& target,
                                                    FramebufferChangePool& pool, Type type, uint8_t fmt,
                                                    const uint8_t* bytes, uint32_t rowStart, uint32_t rowCount,
                                                    const ShaderLibrary& shaderLibrary) {
    return readChange(worker, target, pool, type, fmt, bytes, rowStart, rowCount, shaderLibrary);
}

} // namespace RE64

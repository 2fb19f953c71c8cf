#pragma once

// One GPU texture of the renderer (a colour or depth render target) as a save-state record: its
// shape and its pixels, read back through a compute pass, packed in the texture's own format and
// compressed in zstd frames of row blocks; and the way back, which draws the pixels into a new
// texture with a full-screen pass.
//
// Record contract:
// - width and height 1 ... 16384; format R16G16B16A16_UNORM, R8G8B8A8_UNORM or D32_FLOAT.
// - rowsPerBlock = 4194304 / (width x 16) rows fit one 4 MiB staging transfer of float4 pixels;
//   rowBlocks = ceil(height / rowsPerBlock); `blocks` holds sampleCount x rowBlocks zstd frames,
//   sample-major: block index = sample x rowBlocks + rowBlock.
// - A block of n rows decompresses to width x n x bpp bytes, rows top to bottom: with native
//   samples bpp is 8 (four little-endian u16 r, g, b, a), 4 (bytes r, g, b, a) or 4 (float depth);
//   without them (older records) 16, four floats r, g, b, a per pixel, depth in the first.
// - With delta samples every sample after the first is stored XORed byte by byte with sample 0 of
//   the same row block (only with native samples and more than one sample).
// - All blocks together hold at most StateTextureBudgetBytes compressed bytes.
//
// Both GPU directions run on the thread that owns the worker, with the renderer otherwise idle;
// each waits for the worker's pending submission first and for every block it submits. Every
// failure throws std::runtime_error and leaves nothing behind: the GPU objects a call made are
// released, a capture returns no record and a restore no texture. A record is checked completely
// (every block decompressed) before a restore creates any GPU object.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace RE64 {

class RenderWorker;

struct StateTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    rhi::RenderMultisampling multisampling;
    bool nativeSamples = false;
    bool deltaSamples = false;
    std::vector<std::vector<uint8_t>> blocks;
};

// The most compressed bytes one texture record may hold (120 MiB).
inline constexpr uint64_t StateTextureBudgetBytes = 125829120;
// Bytes of one staging transfer: a block of rows read back or uploaded as float4 pixels.
inline constexpr uint64_t StateTextureStagingBytes = 4194304;
inline constexpr uint32_t StateTextureMaxDimension = 16384;

// Where one block of a record lies.
struct StateTextureBlockExtent {
    uint32_t sampleIndex = 0;
    uint32_t rowBlock = 0;
    uint32_t firstRow = 0;
    uint32_t rows = 0;
    uint64_t bytes = 0; // decompressed
};

// The shape rules of a record, in order (dimensions, format, delta encoding, sample count, sample
// locations); returns rowsPerBlock. Throws std::runtime_error.
uint32_t checkStateTextureShape(const StateTexture& texture);
uint32_t stateTextureRowsPerBlock(uint32_t width);
uint32_t stateTextureRowBlocks(uint32_t width, uint32_t height);
// 1, 2, 4 or 8 for the counts a record accepts, 0 for anything else.
uint32_t stateTextureSampleCount(const rhi::RenderMultisampling& multisampling);
// Bytes of one packed pixel; "Unsupported GPU sample format" for any other format.
uint32_t stateTextureBytesPerPixel(rhi::RenderFormat format, bool nativeSamples);
// Block `blockIndex` of a record whose shape passed the check; an index past the record's blocks
// (or a shape that has none) is "Invalid save-state GPU block count".
StateTextureBlockExtent stateTextureBlockExtent(const StateTexture& texture, uint32_t blockIndex);

// Checks a record completely, decompressing every block. `budgetBytes` exists for tests.
void validateStateTexture(const StateTexture& texture, uint64_t budgetBytes = StateTextureBudgetBytes);

// Decompresses one block that must hold exactly one zstd frame of `size` bytes.
std::vector<uint8_t> unpackStateTextureBlock(std::span<const uint8_t> block, uint64_t size);
// One zstd frame at level 1 with a content checksum, so a damaged block is told from a valid one.
std::vector<uint8_t> compressStateTextureBlock(std::span<const uint8_t> bytes);

// Packs `pixels` (four floats each, as the read pass writes them) in `format`: UNORM channels must
// be finite and within 0 ... 1 and are rounded to the nearest step; depth keeps the first float.
std::vector<uint8_t> packStateTextureSamples(rhi::RenderFormat format, std::span<const float> pixels);
// The reverse into four floats a pixel: UNORM steps scaled back to 0 ... 1, depth as (d, 0, 0, 1).
// The bytes must be a whole number of pixels, `pixelCount` of them.
void unpackStateTextureSamples(rhi::RenderFormat format, std::span<const uint8_t> bytes, uint64_t pixelCount,
                               float* pixels);
// XORs `bytes` with `reference` byte by byte; both must be the same length.
void applyStateTextureDelta(std::span<uint8_t> bytes, std::span<const uint8_t> reference);

// Reads `texture` (in any layout; left in the shader-read layout) into a record with native,
// delta-encoded samples. The worker records and submits; the shaders must be SPIR-V.
StateTexture captureStateTexture(RenderWorker* worker, rhi::RenderShaderFormat shaderFormat,
                                 rhi::RenderTexture* texture, uint32_t width, uint32_t height,
                                 rhi::RenderFormat format, const rhi::RenderMultisampling& multisampling,
                                 uint64_t budgetBytes = StateTextureBudgetBytes);

// Builds a new texture from a record, left in the colour-write layout (depth-write for depth).
// Colour textures get render-target usage plus `extraTextureFlags`; depth ones depth-target usage.
std::unique_ptr<rhi::RenderTexture> prepareStateTexture(RenderWorker* worker, rhi::RenderShaderFormat shaderFormat,
                                                        const StateTexture& stateTexture,
                                                        rhi::RenderTextureFlags extraTextureFlags,
                                                        uint64_t budgetBytes = StateTextureBudgetBytes);

} // namespace RE64

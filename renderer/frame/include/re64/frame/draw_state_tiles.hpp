#pragma once

// The rules draw-state loading derives a call's texture tiles by: how many tiles the combiner and
// the other modes sample, which texels a combiner cycle reads, the size a tile is sampled at, and
// the GPU-side descriptor of an RDP tile.

#include "re64/hle/draw_call_tile.hpp"
#include "re64/hle/interop_draw.hpp"
#include "re64/load_tile.hpp"
#include "rhi/render_types.hpp"

#include <array>
#include <cstdint>

namespace RE64 {

// A tile's 4-bit shift as a coordinate scale: shifts 0..10 divide, 11..15 multiply.
inline constexpr std::array<float, 16> ShiftScaleMap{
    1.0f,       0.5f,        0.25f,        0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f,
    0.00390625f, 0.001953125f, 0.0009765625f, 32.0f,  16.0f,   8.0f,     4.0f,      2.0f,
};

namespace DrawStateTiles {

constexpr uint32_t OtherModeTextureLOD = 1u << 16;
constexpr uint32_t ClampBit = 2;

// A call tile keeps the other mode's TLUT bits in place (high word AND 0xC000: 0x8000 a palette of
// RGBA 5-5-5-1 entries, 0xC000 one of IA 8-8 entries), as the TMEM uploads and their hashes take
// them. The shaders and the reinterpretation key read them as the two-bit field.
constexpr uint32_t TLUTModeMask = 0xC000u;
constexpr uint32_t tlutModeField(uint32_t tlutMode) { return (tlutMode & TLUTModeMask) >> 14; }
// The palette format of a TLUT field as the reinterpretation shader decodes it: 0 RGBA 5-5-5-1, 1 IA 8-8.
constexpr uint32_t paletteFormat(uint32_t tlutField) { return tlutField & 1u; }

// The other mode's cycle type (bits 20..21 of the high word).
enum class CycleType : uint32_t { One = 0, Two = 1, Copy = 2, Fill = 3 };
inline CycleType cycleType(uint32_t otherModeH) { return static_cast<CycleType>((otherModeH >> 20) & 3u); }

// Which texels one combiner cycle reads; w0 and w1 are the set-combine command's first and second words.
struct TexelUse {
    bool texel0 = false;
    bool texel1 = false;
};
TexelUse cycleTexelUse(uint32_t w0, uint32_t w1, uint32_t cycle);

// Texel 0 and texel 1 use of a call: in two-cycle mode the second cycle's texels are swapped.
TexelUse callTexelUse(uint32_t w0, uint32_t w1, uint32_t otherModeH);

// How many tiles a call samples; `levels` is the call's texture level count.
uint32_t tileCount(uint32_t w0, uint32_t w1, uint32_t otherModeH, uint8_t levels);

// Sampled size on one axis from the tile rectangle (10.2), its mask and clamp/mirror mode.
uint16_t sampledSize(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm);

// Whether a tile of this size needs more bytes than TMEM offers it.
bool exceedsTMEM(const LoadTile& tile, uint32_t tlutMode, uint32_t width, uint32_t height);

// The GPU-side descriptor without its sampler choice; `textureOn` 0 collapses it to its origin.
interop::RDPTile gpuTile(const LoadTile& tile, uint8_t textureOn);

// A host sampler can stand in only when a clamped axis clamps at exactly its mask.
bool nativeSamplerEligible(const LoadTile& tile);
// 1 + 3 x S mode + T mode, the modes 0 wrap, 1 mirror, 2 clamp.
uint32_t nativeSampler(const LoadTile& tile);
// Whether the device samples a run-time-indexed texture through the sampler the shader names.
// lavapipe (Mesa's CPU device) takes the sampler of the texture's own flat slot instead, so a native
// sampler there returns another pair's filter and addressing: its tiles keep nativeSampler 0.
bool nativeSamplersHonoured(const rhi::RenderDeviceDescription& device);

// TMEM words [start, end) a tile reads.
struct TMEMRange {
    uint32_t start = 0;
    uint32_t end = 0;
};
TMEMRange tmemRange(const LoadTile& tile, uint32_t tlutMode, uint32_t width, uint32_t height);

} // namespace DrawStateTiles
} // namespace RE64

#pragma once

// The key of one raster shader configuration: the RDP combiner and other-mode words of a draw, the
// renderer's flag word for it and two switches. Equal descriptions share one specialised shader, so
// the type is plain data that hash containers copy freely. The fields lie packed in this order,
// 22 bytes in all; the hash runs over exactly those bytes, little-endian.

#include <cstddef>
#include <cstdint>
#include <string>

namespace RE64 {

#pragma pack(push, 1)
struct ShaderDescription {
    static constexpr size_t ByteCount = 22;

    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;
    // 1 when the draw is shaded by the modern lighting scene; not part of the text form.
    uint8_t modernLighting = 0;
    uint8_t simulateF3DEarlyFarClip = 0;

    // All seven fields, in field order.
    bool operator==(const ShaderDescription&) const = default;

    // XXH3-64 (seed 0) of the 22 field bytes, computed afresh on every call.
    uint64_t hash() const;
    // The parameters as one line of HLSL statements that fill a RenderParams named rp.
    std::string toShader() const;
    // No field is masked: equality and the hash always cover all seven.
    void maskUnusedParameters() {}
    // The 22 bytes the hash reads: each word little-endian, then the two bytes.
    void serialize(uint8_t (&bytes)[ByteCount]) const;
};
#pragma pack(pop)

static_assert(sizeof(ShaderDescription) == ShaderDescription::ByteCount);

struct ShaderDescriptionHash {
    size_t operator()(const ShaderDescription& description) const { return description.hash(); }
};

} // namespace RE64

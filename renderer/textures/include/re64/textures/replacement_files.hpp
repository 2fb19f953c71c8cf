#pragma once

// The names a texture pack's files go by, and the scale of a slot without replacement.

#include "re64/common/math.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace RE64 {

inline constexpr std::string_view ReplacementDatabaseFilename = "re64.json";
inline constexpr std::string_view ReplacementLowMipCacheFilename = "re64-low-mip-cache.bin";
// Each entry of the low-mip cache opens with this magic ("LOMC") and a version no higher than this.
inline constexpr uint32_t ReplacementMipmapCacheHeaderMagic = 0x434D4F4C;
inline constexpr uint32_t ReplacementMipmapCacheHeaderVersion = 3;
// A pack file with this extension is an archive; any other pack is a folder.
inline constexpr std::string_view ReplacementPackExtension = ".rtz";
// Image files of a pack, in the order they are looked for.
inline constexpr std::array<std::string_view, 2> ReplacementKnownExtensions = {".dds", ".png"};
inline constexpr float2 IdentityScale{1.0f, 1.0f};

} // namespace RE64

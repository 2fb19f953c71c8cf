#pragma once

// The names a texture pack's files go by, and the scale of a slot without replacement.

#include "re64/math.hpp"

#include <array>
#include <string_view>

namespace RE64 {

inline constexpr std::string_view ReplacementDatabaseFilename = "re64.json";
inline constexpr std::string_view ReplacementLowMipCacheFilename = "re64-low-mip-cache.bin";
// A pack file with this extension is an archive; any other pack is a folder.
inline constexpr std::string_view ReplacementPackExtension = ".rtz";
// Image files of a pack, in the order they are looked for.
inline constexpr std::array<std::string_view, 2> ReplacementKnownExtensions = {".dds", ".png"};
inline constexpr float2 IdentityScale{1.0f, 1.0f};

} // namespace RE64

#pragma once

// The rules a graphics task's scrolling-texture ranges must keep before the renderer looks textures
// up in them: sorted, not overlapping, inside the first 8 MiB of guest memory, whole 16-byte
// multiples starting on a word, a serial that is never 0 and wrap periods that are powers of two up
// to 65,536.

#include <dazaredovir/renderer.hpp>

#include <span>

namespace RE64 {

using TextureScrollRange = dazaredovir::renderer::GraphicsTaskMetadata::TextureScrollRange;

// What a broken range makes a display list throw (std::runtime_error).
inline constexpr const char* invalid_texture_scroll_message = "Invalid native continuous texture-scroll metadata";

// True when every range, in list order, keeps the rules.
bool texture_scroll_ranges_valid(std::span<const TextureScrollRange> ranges);

} // namespace RE64

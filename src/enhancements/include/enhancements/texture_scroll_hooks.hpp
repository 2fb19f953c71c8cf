#pragma once

// Texture scrolls: the game scrolls textures by rewriting the texture coordinates of vertex arrays
// once per frame. Each scrolled range of 16-byte vertices is recorded with its wrap extents and the
// scroll applied so far, so the renderer can interpolate the scroll between frames; every graphics
// task carries every record. A record lives only while its vertex memory has one known lifetime: the
// allocation hooks drop it when the memory is reassigned or released, so a scroll never carries over
// to other data. The records and their serial are guarded by allocation_generations_mutex.
//
// Every refusal throws std::runtime_error with a fixed message before the list or the serial
// changes; nothing in the game catches it.

#include <cstdint>

#include "enhancements/render_metadata.hpp"
#include "recomp.h"

namespace dwg::enhancements {

// Drops every record overlapping [begin, begin + length). The caller holds
// allocation_generations_mutex.
void forget_texture_scrolls(uint32_t begin, uint32_t length);

// The allocation hooks' interval trim: forget_texture_scrolls over [begin, end). Installed as the
// trim's default, so every stamp drops the records it invalidates in its own critical section.
void trim_texture_scrolls(uint32_t begin, uint32_t end);

} // namespace dwg::enhancements

extern "C" {

// `count` vertices at guest `address` scrolled by (delta_s, delta_t) in wraps (wrap_s, wrap_t). The
// same range with the same wraps grows its record's phases; any other scroll over it becomes a new
// record with a new serial; a range that cannot be kept (a wrap that is not a power of two up to
// 65536, memory with no single known lifetime) drops the records it overlaps. Throws "Native
// texture scroll range is outside RDRAM", "Native texture scroll phase overflow" and "Native
// texture scroll generation overflow".
void dwg_record_texture_scroll(uint32_t address, uint32_t count, uint32_t wrap_s, uint32_t wrap_t, int32_t delta_s,
                               int32_t delta_t);

// An object's scrolled vertex batch: vertices s2 up to t6 (signed) of the batch record at v0 (its
// vertices' address at +32), wraps a0 and a1, deltas v1 and a2. Nothing unless s2 < t6. Throws
// "Invalid native object scroll batch", "Native object scroll address overflow" and whatever
// dwg_record_texture_scroll throws.
void dwg_record_object_texture_scroll(uint8_t* rdram, recomp_context* ctx);

} // extern "C"

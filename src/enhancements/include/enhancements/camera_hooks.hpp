#pragma once

// The camera option hooks and the native camera ownership query.
//
// The hooks sit where the game computes the gameplay camera's fresh lens and boom targets, so the
// game's own projection, smoothing and wall collision work on the adjusted targets. Each hook skips
// its checks while its option is neutral (lens scale 1, distance scale 1, height offset 0), so a
// neutral setting never throws; otherwise a broken invariant throws std::runtime_error.
//
// The ownership query runs the game's camera selector on a private register context and stops at
// its first ownership decision: the selector's query exits ask `dwg_camera_query_active` whether
// they run for this thread's query and return 0 or 1 there instead of going on.

#include <cstdint>

#include "recomp.h"

namespace dwg::camera {

// Per player i (byte 0 of the player record, low two bits): non-zero while the game keeps its own
// control of that player's camera; distance and height are then left alone.
inline constexpr uint32_t native_camera_bytes = 0x800A3174u;

// The register context of the ownership query running on this thread; null when none runs.
extern thread_local recomp_context* query_context;

// Installs the game's camera selector, called by the ownership query. Throws
// std::invalid_argument "Missing native camera selector" for null. Called when the game module is
// registered, before any guest thread runs.
void set_camera_selector(recomp_func_t* selector);

// Whether the player-attached camera may own the camera of `object` (a guest address), as the
// game's selector decides it. False, without running the selector, when rdram is null or the
// object is not a 4-aligned KSEG0 address whose record (0x5C4 bytes) lies in RDRAM. Throws
// std::logic_error "Recursive native camera ownership query" from inside a query on this thread,
// std::logic_error "Native camera selector is not installed" before the module is registered, and
// std::runtime_error "Native camera query did not reach an ownership boundary" when the selector
// returns without a decision. The selector's frame lies in a reserved stack above the game's
// 8 MiB, so the query changes nothing of the game's memory.
bool attached_eligible(uint8_t* rdram, uint32_t object);

} // namespace dwg::camera

extern "C" {

// The authored lens (degrees) widened or narrowed by the lens scale, clamped to [1, 89]. Throws
// "Invalid authored gameplay camera lens" for a lens that is not finite and in (0, 90).
float dwg_adjust_camera_fov(float authored);

// Scales the boom target's 1 or 3 floats at `target` by the distance scale, in place. Throws
// "Invalid gameplay camera owner" for an invalid player record, "Invalid gameplay camera distance
// owner" for a bad target or component count and "Non-finite gameplay camera distance".
void dwg_adjust_camera_distance(uint8_t* rdram, uint32_t player, uint32_t target, uint32_t components);

// The authored height plus the height offset. Throws "Invalid gameplay camera height owner" and
// "Non-finite gameplay camera height".
float dwg_adjust_camera_height(uint8_t* rdram, uint32_t player, float authored);

// The world radius back in the game's own units (divided by the distance scale).
float dwg_camera_distance_units(uint8_t* rdram, uint32_t player, float radius);

// The boom's follow gain, at least 0.1 while the distance is scaled.
float dwg_camera_distance_gain(uint8_t* rdram, uint32_t player, float gain);

// 1 when `ctx` is the context of this thread's ownership query, else 0. Never throws.
uint32_t dwg_camera_query_active(const recomp_context* ctx);

} // extern "C"

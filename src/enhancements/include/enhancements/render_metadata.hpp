#pragma once

// The render metadata tables: what the hooks learn about the display lists the game is building
// (camera samples, matrix generations, texture scrolls), kept until a graphics task takes a copy to
// the renderer. The game builds each frame's lists in one of two arenas, the display-list banks, and
// alternates between them, so the per-frame tables have one list per bank and a task reads the bank
// its display list lies in.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "dazaredovir/renderer.hpp"
#include "enhancements/display_list_cursor.hpp"

namespace dwg::enhancements {

using dazaredovir::renderer::CameraSample;
using dazaredovir::renderer::GraphicsTaskMetadata;
using dazaredovir::renderer::MatrixGeneration;
using TextureScrollRange = GraphicsTaskMetadata::TextureScrollRange;

// The game's two display-list banks; display_list_cursor.hpp names the words that describe them.
inline constexpr uint32_t display_list_bank_count = 2;

template <class Entry>
using PerBank = std::array<Entry, display_list_bank_count>;

// Guards the camera samples, the matrix generations, their complete flags and the camera
// generation. Where both are needed it is taken together with allocation_generations_mutex in one
// deadlock-free double lock.
extern std::mutex camera_samples_mutex;
// Each bank sorted by matrix_address, no address twice.
extern PerBank<std::vector<CameraSample>> camera_samples; // guarded by camera_samples_mutex
extern PerBank<bool> camera_samples_complete;              // guarded by camera_samples_mutex
// Each bank sorted by address, no address twice.
extern PerBank<std::vector<MatrixGeneration>> matrix_generations; // guarded by camera_samples_mutex
extern PerBank<bool> matrix_generations_complete;                  // guarded by camera_samples_mutex
// Separates camera lifecycles; starts at 1 and only grows.
extern uint64_t camera_generation; // guarded by camera_samples_mutex
// Every scrolling vertex range, sorted by begin, not overlapping; not per bank.
extern std::vector<TextureScrollRange> texture_scrolls; // guarded by allocation_generations_mutex
// The last serial a scroll record was given; 0 at start. A save-state restore leaves it as it is.
extern uint64_t texture_scroll_serial; // guarded by allocation_generations_mutex

// The bank whose arena holds the guest address `data` (compared on its low 26 bits), bank 0 tested
// first; none when neither holds it. Reads the arena words; the caller has checked that rdram is
// present and the capacity is at most max_arena_capacity.
std::optional<uint32_t> display_list_bank_of(const uint8_t* rdram, uint32_t data);

} // namespace dwg::enhancements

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

namespace dwg::enhancements {

using dazaredovir::renderer::CameraSample;
using dazaredovir::renderer::GraphicsTaskMetadata;
using dazaredovir::renderer::MatrixGeneration;
using TextureScrollRange = GraphicsTaskMetadata::TextureScrollRange;

// The game's words that describe the two arenas.
namespace display_list_banks {
inline constexpr uint32_t count = 2;
inline constexpr uint32_t arena_base_words = 0x800FB400u; // bank k's arena address at + 4k
inline constexpr uint32_t capacity_word = 0x800FD7DCu;    // of each arena, in 8-byte commands
inline constexpr uint32_t current_bank_word = 0x800FD7C0u; // the bank being built, 0 or 1
// The most commands an arena may hold: beyond it the game's words are not trusted.
inline constexpr uint32_t max_capacity = 0x100000u;
} // namespace display_list_banks

template <class Entry>
using PerBank = std::array<Entry, display_list_banks::count>;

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

// The bank whose arena holds the guest address `data` (compared on its low 26 bits), bank 0 tested
// first; none when neither holds it. Reads the arena words; the caller has checked that rdram is
// present and the capacity is at most max_capacity.
std::optional<uint32_t> display_list_bank_of(const uint8_t* rdram, uint32_t data);

} // namespace dwg::enhancements

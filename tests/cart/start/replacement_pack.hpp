#pragma once

// A texture pack that replaces the cartridge's one texture, for the tests that draw the cartridge's
// first picture with packs: the texture's key as the TMEM hash's independent Python model computes
// it, and a folder pack whose image is the cartridge's texture with its colour bits inverted.

#include "first_picture_reference.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cart_test {

// The key of the cartridge's texture in a pack (hash version 6), read through its render tile.
uint64_t cart_texture_key();

// The replacement's texel (x, y): the cartridge texel with its colour bits inverted and its coverage
// kept, widened as the 16-bit colour image holds it, so that drawn one texel a pixel it reads back
// exactly.
Rgba8 replacement_texel(uint32_t x, uint32_t y);

// Writes a folder pack at `pack` whose database keys the image "cart/texture.png" (written by
// Python's imaging library from replacement_texel) by `key`, loaded on the spot when the texture is
// uploaded. Throws std::runtime_error when a file cannot be written.
void write_replacement_pack(const std::filesystem::path& pack, uint64_t key);

// Writes `text` to `path`, making its folders. Throws std::runtime_error.
void write_text(const std::filesystem::path& path, const std::string& text);

// Runs Python with `arguments`; throws std::runtime_error with its errors when it fails.
void run_python(const std::vector<std::string>& arguments);

} // namespace cart_test

#pragma once

// The native font pack: every distinct glyph cell of the game's four fonts and the front end's two
// number sheets, magnified eight times, in one small zip archive below the application folder
//   cache/textures/native-fonts-v2.rtz
// keyed by the renderer's replacement hash of each tile's load, with the database "re64.json". The
// renderer loads it as a base pack, so the game's text is drawn from the magnified glyphs.
//
// Every failure throws std::runtime_error with a fixed message, except an unreadable cache location
// (std::filesystem::filesystem_error); the ROM walks, the filters, the DDS encoding and the durable
// write throw their own errors unchanged. A failure leaves the previous pack as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "texture_packs/image.hpp"
#include "texture_packs/rom_tiles.hpp"

namespace dwg::profile {
struct GameProfile;
}

namespace dwg::textures {

// A glyph cell (1 to 16 texels a side) at eight times its size: a 2x pixel-art magnification run on
// red and on alpha separately, giving grey with its own alpha (green and blue are never read), then
// the cubic upscale at 4. Throws "Invalid native font image".
Image reconstruct_font(const Image& cell);

// A number sheet (1 to 256 texels wide, at least one cell, 1 to 16 high) at eight times its size,
// each cell of `cell_width` (1 to 16; the last one narrower when the width is no multiple) magnified
// alone by reconstruct_font, so no digit bleeds into its neighbour. Throws "Invalid native number
// sheet dimensions".
Image reconstruct_number_sheet(const Image& sheet, uint32_t cell_width);

// What make_font_pack does differently for tests; the default is the walk's own hash.
struct FontPackOptions {
    std::function<uint64_t(const FontTile&)> cell_hash;
};

// The archive's bytes, built in memory: "<hash>.dds" for each distinct cell in walk order, then for
// each number sheet, then "re64.json"; deflate level 6, the fixed 1980 timestamp. Throws "Native font
// hash aliases different artwork" (a hash repeated with other pixels), "Number sheet aliases a native
// font cell", "Cannot allocate/write/finalize native font archive", and the walks' own failures
// (the ROM must be the profile's supported one).
std::vector<uint8_t> make_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                    const FontPackOptions& options = {});

std::filesystem::path font_pack_path(const std::filesystem::path& app_folder);

// Returns the path of a pack of the profile's font-pack identity (size and XXH3-64), reusing the one
// there (one read and one hash) or building and writing it durably. A profile without the identity
// fails at once, naming it. Throws "Font textures require validated SMR US revision0 ROM", "Native
// font cache must use regular files and directories" (a link, or an entry of the wrong kind),
// filesystem_error "Cannot inspect font cache", "Native font reconstruction differs from the verified
// recipe"; a write that is not durable prints "Native fonts: <warning>" and still returns the pack.
std::filesystem::path prepare_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                        const std::filesystem::path& app_folder);

} // namespace dwg::textures

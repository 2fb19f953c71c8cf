// The native font pack: built in memory from the ROM's glyph cells and number sheets, checked against
// the profile's identity, and written once with a durable replacement; later starts only read and
// hash it.

#include "texture_packs/font_pack.hpp"

#include <xxhash.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <filebytes/write_atomic.hpp>
#include <zipwriter/zip_writer.hpp>

#include "game_profile/game_profile.hpp"
#include "pack_common.hpp"
#include "supported_rom.hpp"
#include "texture_packs/dds.hpp"

namespace dwg::textures {

namespace fs = std::filesystem;

namespace {

// The database up to the opening bracket of its texture list; every texture is preloaded.
constexpr std::string_view font_database_opening =
    R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,"defaultOperation":"preload",)"
    R"("defaultShift":"half"},"textures":[)";
static_assert(font_database_opening.size() == 141);

constexpr int font_deflate_level = 6;
constexpr std::size_t initial_archive_bytes = 0x100000;

class FontPackBuilder {
public:
    explicit FontPackBuilder(const FontPackOptions& options) : options_(options) {
        archive_bytes_.reserve(initial_archive_bytes);
        try {
            archive_ = std::make_unique<zipwriter::ZipWriter>(archive_bytes_, font_deflate_level);
        } catch (const std::exception&) {
            throw std::runtime_error("Cannot allocate native font archive");
        }
        database_.append(font_database_opening);
    }

    void add_cell(FontTile&& tile) {
        const uint64_t hash = options_.cell_hash ? options_.cell_hash(tile) : tile.hash;
        const auto [cell, inserted] = cells_.try_emplace(hash, std::move(tile.image));
        if (!inserted) {
            if (!(cell->second == tile.image)) {
                throw std::runtime_error("Native font hash aliases different artwork");
            }
            return; // the same glyph artwork again: one entry serves both
        }
        const std::string hex = hex16(hash);
        if (cells_.size() != 1) {
            database_.push_back(',');
        }
        database_ += R"({"hashes":{"re64":")" + hex + R"("},"path":")" + hex + R"("})";
        add_entry(hex + ".dds", make_dds(reconstruct_font(cell->second)));
    }

    void add_sheet(BankTile&& tile, uint32_t cell_width) {
        if (cells_.count(tile.hash) != 0) {
            throw std::runtime_error("Number sheet aliases a native font cell");
        }
        const std::string hex = hex16(tile.hash);
        database_ += R"(,{"hashes":{"re64":")" + hex + R"("},"path":")" + hex + R"(","horizontalCellWidth":)" +
                     std::to_string(cell_width) + "}";
        add_entry(hex + ".dds", make_dds(reconstruct_number_sheet(tile.image, cell_width)));
    }

    std::vector<uint8_t> finish() {
        database_.append("]}");
        add_entry("re64.json", {reinterpret_cast<const uint8_t*>(database_.data()), database_.size()});
        try {
            archive_->finish();
        } catch (const std::exception&) {
            throw std::runtime_error("Cannot finalize native font archive");
        }
        return std::move(archive_bytes_);
    }

private:
    void add_entry(const std::string& name, std::span<const uint8_t> bytes) {
        try {
            archive_->add_file(name, bytes);
        } catch (const std::exception&) {
            throw std::runtime_error("Cannot write native font archive");
        }
    }

    const FontPackOptions& options_;
    std::vector<uint8_t> archive_bytes_; // declared before the writer that appends to it
    std::unique_ptr<zipwriter::ZipWriter> archive_;
    std::string database_;
    std::map<uint64_t, Image> cells_; // each accepted cell's own image, by hash
};

// The two cache folders must be absent or folders and the pack absent or a regular file, never links;
// a status that cannot be read, but for absence, is an error of its own.
void check_cache_locations(const fs::path& app_folder) {
    const std::array<std::pair<fs::path, fs::file_type>, 3> locations{{
        {app_folder / "cache", fs::file_type::directory},
        {app_folder / "cache" / "textures", fs::file_type::directory},
        {font_pack_path(app_folder), fs::file_type::regular},
    }};
    for (const auto& [path, kind] : locations) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throw fs::filesystem_error("Cannot inspect font cache", path, error);
        }
        if (status.type() != fs::file_type::not_found && status.type() != kind) {
            throw std::runtime_error("Native font cache must use regular files and directories");
        }
    }
}

struct FontFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// True when the pack there has the identity's size and digest: one read into one buffer, one hash.
bool genuine_pack(const fs::path& pack, const profile::PackIdentity& identity) {
    std::error_code error;
    const uintmax_t size = fs::file_size(pack, error);
    if (error || size != identity.size) {
        return false;
    }
    std::unique_ptr<std::FILE, FontFileCloser> file(std::fopen(pack.c_str(), "rb"));
    if (!file) {
        return false;
    }
    std::vector<uint8_t> bytes(identity.size);
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return false;
    }
    return XXH3_64bits(bytes.data(), bytes.size()) == identity.xxh3;
}

} // namespace

std::vector<uint8_t> make_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom,
                                    const FontPackOptions& options) {
    FontPackBuilder builder(options);
    visit_font_tiles(game, rom, [&](FontTile&& tile) { builder.add_cell(std::move(tile)); });
    visit_number_tiles(game, rom, [&](BankTile&& tile, uint32_t cell_width) { builder.add_sheet(std::move(tile), cell_width); });
    return builder.finish();
}

fs::path font_pack_path(const fs::path& app_folder) { return app_folder / "cache" / "textures" / "native-fonts-v2.rtz"; }

fs::path prepare_font_pack(const profile::GameProfile& game, std::span<const uint8_t> rom, const fs::path& app_folder) {
    const profile::PackIdentity& identity = require_pack_identity(game, game.font_pack, "font_pack", "native font pack");
    require_supported_rom(game, rom, "Font textures require validated SMR US revision0 ROM");
    const fs::path pack = font_pack_path(app_folder);
    check_cache_locations(app_folder);
    if (genuine_pack(pack, identity)) {
        return pack;
    }

    const std::vector<uint8_t> bytes = make_font_pack(game, rom);
    if (bytes.size() != identity.size || XXH3_64bits(bytes.data(), bytes.size()) != identity.xxh3) {
        throw std::runtime_error("Native font reconstruction differs from the verified recipe");
    }
    fs::create_directories(pack.parent_path());
    const files::WriteResult result = files::write_atomic(pack, bytes);
    if (!result.durable) {
        std::fprintf(stderr, "Native fonts: %s\n", result.warning.c_str());
    }
    return pack;
}

} // namespace dwg::textures

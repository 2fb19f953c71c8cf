#include "texture_packs/pack_preparation.hpp"

#include <xxhash.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <filebytes/write_atomic.hpp>

#include "game_profile/game_profile.hpp"
#include "pack_common.hpp"
#include "supported_rom.hpp"

namespace dwg::textures {

namespace fs = std::filesystem;

namespace {

constexpr const char* location_refusal = "Enhanced texture cache must contain regular files and directories, not links";
constexpr std::size_t block_size = 65536;
constexpr std::size_t receipt_limit = 256;

fs::path cache_folder(const fs::path& app) { return app / "cache"; }
fs::path texture_folder(const fs::path& app) { return app / "cache" / "textures"; }
fs::path receipt_path(const fs::path& app) { return app / "cache" / "textures" / "coordinate-v7.installed"; }


const profile::PackIdentity& require_identity(const profile::GameProfile& game) {
    return require_pack_identity(game, game.enhanced_pack, "enhanced_pack", "enhanced texture pack");
}

// The four locations must be absent, or folders (the two cache folders) and regular files (the pack
// and the receipt), never links; a status that cannot be read, but for absence, refuses.
bool owned_paths(const fs::path& app) {
    const std::array<std::pair<fs::path, fs::file_type>, 4> locations{{
        {cache_folder(app), fs::file_type::directory},
        {texture_folder(app), fs::file_type::directory},
        {pack_path(app), fs::file_type::regular},
        {receipt_path(app), fs::file_type::regular},
    }};
    for (const auto& [path, kind] : locations) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            return false;
        }
        if (status.type() == fs::file_type::not_found) {
            continue;
        }
        if (status.type() != kind) {
            return false; // a link, or the wrong kind of file
        }
    }
    return true;
}


// The receipt for the pack as it is now. Throws the filesystem error of its last-write time.
std::string receipt(const profile::PackIdentity& identity, const fs::path& pack) {
    const auto ticks = fs::last_write_time(pack).time_since_epoch().count();
    return "DWG textures v7\n" + std::to_string(identity.size) + "\n" + hex16(identity.xxh3) + "\n" +
           std::to_string(static_cast<long long>(ticks)) + "\n";
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Measured {
    uint64_t size = 0;
    uint64_t digest = 0;

    bool matches(const profile::PackIdentity& identity) const {
        return size == identity.size && digest == identity.xxh3;
    }
};

struct HashState {
    HashState() : state(XXH3_createState(), XXH3_freeState) {
        if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) throw std::bad_alloc();
    }
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state;
};

// The existing pack's size and digest, read in 64 KiB blocks; size 0 and digest 0 when it cannot be
// opened or read, or is larger than any pack the stream write can publish.
Measured inspect(const fs::path& pack, const std::stop_token& stop, const ProgressCallback& progress) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(pack.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        return {};
    }
    const off_t end = ftello(file.get());
    if (end < 0 || static_cast<uint64_t>(end) > files::atomic_stream_limit || fseeko(file.get(), 0, SEEK_SET) != 0) {
        return {};
    }
    const uint64_t size = static_cast<uint64_t>(end);
    if (progress) {
        progress({0, 0, size});
    }
    HashState hash;
    std::vector<uint8_t> block(block_size);
    uint64_t count = 0;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        check_stop(stop);
        XXH3_64bits_update(hash.state.get(), block.data(), n);
        count += n;
        if (progress) {
            progress({0, count, size});
        }
    }
    if (std::ferror(file.get())) {
        return {};
    }
    return {count, XXH3_64bits_digest(hash.state.get())};
}

// Writes the pack into the stream write's temporary file, then reads it back and checks it against
// the identity; returning lets the stream write publish it.
Measured write_and_verify(const profile::GameProfile& game, std::span<const uint8_t> rom, std::FILE* file,
                          const EntryCountCallback& entry_count, const std::stop_token& stop,
                          const ProgressCallback& progress) {
    const profile::PackIdentity& identity = *game.enhanced_pack;
    write_pack(
        game, rom, file,
        [&](uint64_t count) {
            if (entry_count) entry_count(count);
            if (progress) progress({1, count, 0});
        },
        stop);
    if (std::fflush(file) != 0 || fseeko(file, 0, SEEK_SET) != 0) {
        throw std::runtime_error("Cannot verify reconstruction archive before publication");
    }
    if (progress) {
        progress({2, 0, identity.size});
    }
    HashState hash;
    std::vector<uint8_t> block(block_size);
    Measured written;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        check_stop(stop);
        written.size += n;
        XXH3_64bits_update(hash.state.get(), block.data(), n);
        if (progress) {
            progress({2, written.size, identity.size});
        }
    }
    if (std::ferror(file)) {
        throw std::runtime_error("Cannot read completed reconstruction archive");
    }
    written.digest = XXH3_64bits_digest(hash.state.get());
    if (!written.matches(identity)) {
        throw std::runtime_error("Generated reconstruction archive does not match the verified release identity");
    }
    check_stop(stop);
    return written;
}

} // namespace

fs::path pack_path(const fs::path& app_folder) { return app_folder / "cache" / "textures" / "coordinate-v7.rtz"; }

bool validate_pack_location(const fs::path& app_folder) {
    if (!owned_paths(app_folder)) {
        throw std::runtime_error(location_refusal);
    }
    return true;
}

fs::path installed_pack(const profile::GameProfile& game, const fs::path& app_folder) {
    try {
        if (!game.enhanced_pack || !owned_paths(app_folder)) {
            return {};
        }
        const fs::path pack = pack_path(app_folder);
        std::error_code error;
        const uintmax_t size = fs::file_size(pack, error);
        if (error || size != game.enhanced_pack->size) {
            return {};
        }
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(receipt_path(app_folder).c_str(), "rb"));
        if (!file) {
            return {};
        }
        char text[receipt_limit];
        const std::size_t n = std::fread(text, 1, sizeof text, file.get());
        if (std::ferror(file.get()) || !std::feof(file.get())) {
            return {}; // unreadable, or 256 bytes or more
        }
        return std::string_view(text, n) == receipt(*game.enhanced_pack, pack) ? pack : fs::path();
    } catch (...) {
        return {};
    }
}

void record_pack_installation(const profile::GameProfile& game, const fs::path& app_folder) {
    const profile::PackIdentity& identity = require_identity(game);
    const fs::path pack = pack_path(app_folder);
    if (!owned_paths(app_folder) || fs::file_size(pack) != identity.size) {
        throw std::runtime_error("Enhanced texture installation path is not a regular local pack");
    }
    const std::string text = receipt(identity, pack);
    const files::WriteResult result = files::write_atomic(
        receipt_path(app_folder), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!result.durable) {
        std::fprintf(stderr, "Enhanced textures: %s\n", result.warning.c_str());
    }
}

void remove_pack(const fs::path& app_folder) {
    if (!owned_paths(app_folder)) {
        throw std::runtime_error(location_refusal);
    }
    fs::remove(receipt_path(app_folder));
    fs::remove(pack_path(app_folder));
}

fs::path prepare_pack(const profile::GameProfile& game, std::span<const uint8_t> rom, const fs::path& app_folder,
                      const EntryCountCallback& entry_count, std::stop_token stop, const ProgressCallback& progress) {
    const profile::PackIdentity& identity = require_identity(game);
    require_supported_rom(game, rom, "Reconstruction requires the validated SMR US revision0 ROM");
    const fs::path pack = pack_path(app_folder);
    check_stop(stop);
    validate_pack_location(app_folder);

    if (inspect(pack, stop, progress).matches(identity)) {
        check_stop(stop);
        record_pack_installation(game, app_folder);
        std::fprintf(stderr, "DWG_TEXTURE_RECONSTRUCTION revision=7 cache=verified result=ready\n");
        return pack;
    }

    std::fprintf(stderr, "DWG_TEXTURE_RECONSTRUCTION revision=7 preparing=all-original-banks\n");
    if (entry_count) {
        entry_count(0);
    }
    if (progress) {
        progress({1, 0, 0});
    }
    Measured written;
    const files::WriteResult result = files::write_atomic_stream(pack, files::atomic_stream_limit, [&](std::FILE* file) {
        written = write_and_verify(game, rom, file, entry_count, stop, progress);
    });
    if (!result.durable) {
        std::fprintf(stderr, "DWG_TEXTURE_RECONSTRUCTION %s\n", result.warning.c_str());
    }
    record_pack_installation(game, app_folder);
    std::fprintf(stderr, "DWG_TEXTURE_RECONSTRUCTION revision=7 bytes=%llu hash=%016llx cache=published result=ready\n",
                 static_cast<unsigned long long>(written.size), static_cast<unsigned long long>(written.digest));
    return pack;
}

} // namespace dwg::textures

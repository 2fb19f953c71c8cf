#include "texture_packs/pack_writer.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cinttypes>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <zipwriter/zip_writer.hpp>

#include "game_profile/game_profile.hpp"
#include "pack_common.hpp"
#include "supported_rom.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/material.hpp"
#include "texture_packs/rom_tiles.hpp"

namespace dwg::textures {

const char* PreparationCancelled::what() const noexcept {
    return "Texture preparation cancelled by application shutdown";
}

namespace {

// The database up to the opening bracket of its texture list.
constexpr std::string_view database_opening =
    R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,"defaultOperation":"stream",)"
    R"("defaultShift":"half"},"textures":[)";
static_assert(database_opening.size() == 140);

constexpr std::size_t most_tasks = 4;
constexpr int deflate_level = 1;



// One accepted texture whose DDS bytes are being made on a task of its own.
struct PendingEntry {
    std::string name;
    std::future<std::vector<uint8_t>> bytes;
};

// The state of one call. The queue is declared after the archive so that it is destroyed first: on
// an exception the running tasks are awaited (a future of std::async waits for its thread) before
// the archive is abandoned unfinished.
class PackWriter {
public:
    PackWriter(const profile::GameProfile& game, std::FILE* output, const EntryCountCallback& progress,
               std::stop_token stop, const PackWriterOptions& options)
        : game_(game), progress_(progress), stop_(std::move(stop)), options_(options),
          archive_(open_archive(output)) {
        database_.append(database_opening);
    }

    PackWriterStats run(std::span<const uint8_t> rom) {
        visit_bank_tiles(game_, rom, [this](BankTile&& tile) { accept(std::move(tile)); });
        while (!queue_.empty()) {
            drain_one();
        }
        if (progress_) {
            progress_(stats_.entries);
        }
        database_.append("]}");
        add_entry("re64.json", {reinterpret_cast<const uint8_t*>(database_.data()), database_.size()});
        try {
            archive_->finish();
        } catch (const std::exception&) {
            throw std::runtime_error("Cannot finalize reconstruction archive");
        }
        return stats_;
    }

private:
    static std::unique_ptr<zipwriter::ZipWriter> open_archive(std::FILE* output) {
        try {
            return std::make_unique<zipwriter::ZipWriter>(output, deflate_level);
        } catch (const std::exception&) {
            throw std::runtime_error("Cannot create reconstruction archive");
        }
    }

    uint64_t pixel_digest(std::span<const uint8_t> pixels) const {
        return options_.pixel_digest ? options_.pixel_digest(pixels) : XXH3_64bits(pixels.data(), pixels.size());
    }

    void accept(BankTile&& tile) {
        check_stop(stop_);
        if (!tile.self_contained) {
            return;
        }
        const uint64_t digest = pixel_digest(tile.image.pixels);
        const auto [known, inserted] = identities_.try_emplace(tile.hash, digest);
        if (!inserted) {
            if (known->second != digest) {
                throw std::runtime_error("Conflicting original texture identity");
            }
            return; // the same texture again: another frame or bank position of one already taken
        }

        const std::string hex = hex16(tile.hash);
        if (stats_.entries++ != 0) {
            database_.push_back(',');
        }
        database_ += R"({"hashes":{"re64":")" + hex + R"("},"path":")" + hex + R"(","preserveOriginalAlpha":true)";
        const auto& preload = game_.texture_preload_hashes;
        if (std::find(preload.begin(), preload.end(), tile.hash) != preload.end()) {
            database_ += R"(,"operation":"preload")";
        }
        database_.push_back('}');

        auto started = options_.task_started;
        const uint64_t position = stats_.entries - 1;
        queue_.push_back({hex + ".dds", std::async(std::launch::async, [image = std::move(tile.image), started, position] {
                              if (started) {
                                  started(position);
                              }
                              return make_dds(reconstruct_material(image));
                          })});
        stats_.most_pending = std::max(stats_.most_pending, queue_.size());
        if (queue_.size() >= std::clamp<std::size_t>(options_.tasks, 1, most_tasks)) {
            drain_one();
        }

        if (stats_.entries % 512 == 0) {
            std::fprintf(stderr, "DWG_TEXTURE_RECONSTRUCTION prepared=%zu\n", static_cast<std::size_t>(stats_.entries));
        }
        if (stats_.entries % 32 == 0 && progress_) {
            progress_(stats_.entries);
        }
    }

    // Writes the oldest entry once its task is done; a task's exception surfaces here.
    void drain_one() {
        check_stop(stop_);
        PendingEntry& front = queue_.front();
        const std::vector<uint8_t> bytes = front.bytes.get();
        add_entry(front.name, bytes);
        queue_.pop_front();
    }

    void add_entry(const std::string& name, std::span<const uint8_t> bytes) {
        try {
            archive_->add_file(name, bytes);
        } catch (const std::exception&) {
            throw std::runtime_error("Cannot write reconstruction archive texture");
        }
    }

    const profile::GameProfile& game_;
    const EntryCountCallback& progress_;
    const std::stop_token stop_;
    const PackWriterOptions& options_;
    std::unique_ptr<zipwriter::ZipWriter> archive_;
    std::string database_;
    std::map<uint64_t, uint64_t> identities_; // replacement hash -> digest of the decoded pixels
    PackWriterStats stats_;
    std::deque<PendingEntry> queue_; // in acceptance order; never more than `tasks` entries
};

} // namespace

PackWriterStats write_pack(const profile::GameProfile& game, std::span<const uint8_t> rom, std::FILE* output,
                           const EntryCountCallback& progress, std::stop_token stop, const PackWriterOptions& options) {
    require_supported_rom(game, rom, "Reconstruction requires the validated SMR US revision0 ROM");
    if (output == nullptr) {
        throw std::runtime_error("Reconstruction requires an owned seekable output");
    }
    check_stop(stop);
    PackWriter writer(game, output, progress, std::move(stop), options);
    return writer.run(rom);
}

void write_pack(const profile::GameProfile& game, std::span<const uint8_t> rom, std::FILE* output,
                const EntryCountCallback& progress, std::stop_token stop) {
    write_pack(game, rom, output, progress, std::move(stop), PackWriterOptions{});
}

} // namespace dwg::textures

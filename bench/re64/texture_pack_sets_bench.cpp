// Loading a set of two zip packs of 10,000 entries each, every entry with a low-mip texture, through
// the texture cache's loader (on the recording test driver), next to opening the same packs and
// parsing their databases alone in the same run. The ratio is what resolving the entries, uploading
// the low-mip caches and swapping the set in cost on top of reading the packs.

#include "texture_cache_rig.hpp"
#include "texture_pack_support.hpp"

#include "bench_support/median.hpp"
#include "zipwriter/zip_writer.hpp"

#include "re64/textures/pack_file_systems.hpp"
#include "re64/textures/replacement_database.hpp"
#include "re64/textures/replacement_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr uint32_t Entries = 10000;

std::string imagePath(uint32_t i) { return "s/image" + std::to_string(i); }

void appendWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

// A low-mip cache with one 4 x 4 RGBA8 level per entry: a header, the level's size and row pitch,
// the path, then the rows at the next 512-byte offset, each padded to 256 bytes.
std::vector<uint8_t> lowMipCache() {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < Entries; i++) {
        const std::string path = imagePath(i) + ".png";
        for (uint32_t word : {0x434D4F4Cu, 3u, 4u, 4u, 28u, 1u, uint32_t(path.size()), 1024u, 256u}) {
            appendWord(out, word);
        }
        out.insert(out.end(), path.begin(), path.end());
        out.resize((out.size() + 511) / 512 * 512, 0);
        for (uint32_t row = 0; row < 4; row++) {
            for (uint32_t b = 0; b < 256; b++) {
                out.push_back(b < 16 ? uint8_t(i + row + b) : 0xEE);
            }
        }
    }
    return out;
}

fs::path makePack(const fs::path& folder, const std::string& name) {
    std::vector<texture_pack_test::Entry> entries;
    for (uint32_t i = 0; i < Entries; i++) {
        entries.push_back({0x10000 + i, imagePath(i), "stream"});
    }
    const std::string database = texture_pack_test::databaseText(entries);
    const fs::path zip = folder / (name + ".rtz");
    zipwriter::ZipWriter writer(zip, 1);
    writer.add_file("re64.json", std::span(reinterpret_cast<const uint8_t*>(database.data()), database.size()));
    writer.add_file(std::string(RE64::ReplacementLowMipCacheFilename), lowMipCache());
    const std::vector<uint8_t> png = texture_pack_test::pngImage(8, 8, 1);
    for (uint32_t i = 0; i < Entries; i++) {
        writer.add_file(imagePath(i) + ".png", png);
    }
    writer.finish();
    return zip;
}

bool loaderRound(const std::vector<RE64::ReplacementDirectory>& packs, double& milliseconds) {
    re64_bench::TextureCacheRig rig(1);
    RE64::TextureCache& cache = *rig.cache;
    bool loaded = true;
    milliseconds = dwg::bench::median_ms(1, [&] {
        loaded = cache.loadReplacementDirectories(packs);
        return loaded;
    });
    return loaded && cache.readReplacementMap([](const RE64::ReplacementMap& map) {
               return map.resolvedPaths.size() == 2 && map.resolvedPaths[1].size() == Entries &&
                      map.lowMipTextures[1].size() == Entries;
           });
}

bool readingRound(const std::vector<RE64::ReplacementDirectory>& packs, double& milliseconds) {
    size_t parsed = 0;
    milliseconds = dwg::bench::median_ms(1, [&] {
        for (const RE64::ReplacementDirectory& pack : packs) {
            RE64::OpenedPackFiles files = RE64::openPackFiles(pack);
            std::vector<uint8_t> text;
            if (!files.fileSystem->load(files.databasePath, text)) {
                return false;
            }
            const RE64::ReplacementDatabase database = RE64::ReplacementDatabase::parse(
                std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
            parsed += database.textures.size();
        }
        return true;
    });
    return parsed == 2 * Entries;
}

} // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("re64-pack-sets-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::vector<RE64::ReplacementDirectory> packs = {{makePack(folder, "first"), "", true},
                                                           {makePack(folder, "second"), "", true}};
    std::vector<double> loaderRounds, readingRounds;
    bool ok = true;
    for (int round = 0; round < 5 && ok; round++) {
        double loader = 0, reading = 0;
        ok = loaderRound(packs, loader) && readingRound(packs, reading);
        loaderRounds.push_back(loader);
        readingRounds.push_back(reading);
    }
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "a round did not load or parse every entry\n");
        return 1;
    }
    std::sort(loaderRounds.begin(), loaderRounds.end());
    std::sort(readingRounds.begin(), readingRounds.end());
    const double loader = loaderRounds[loaderRounds.size() / 2];
    const double reading = readingRounds[readingRounds.size() / 2];
    std::printf("texture_pack_sets packs=2 entries=%u loader_ms=%.3f open_and_parse_ms=%.3f ratio=%.2f\n", Entries,
                loader, reading, loader / reading);
    return 0;
}

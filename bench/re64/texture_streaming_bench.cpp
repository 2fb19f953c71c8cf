// Time until 200 replacements streamed from a zip pack are published into the texture cache's slots
// (two stream threads, the upload thread attaching them), next to reading and decoding the same files
// on one thread in the same run, eight to a submission as a stream batch does. Both on the recording
// test driver, so the ratio is the cost (or gain) of the threads, hand-overs and bookkeeping.

#include "texture_cache_rig.hpp"
#include "texture_pack_support.hpp"

#include "bench_support/median.hpp"
#include "zipwriter/zip_writer.hpp"

#include "re64/textures/pack_file_systems.hpp"
#include "re64/textures/texture_cache.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr uint32_t Replacements = 200;
constexpr uint64_t FirstHash = 0x9000;

std::string imagePath(uint32_t i) { return "s/image" + std::to_string(i); }

fs::path makePack(const fs::path& folder) {
    std::vector<texture_pack_test::Entry> entries;
    for (uint32_t i = 0; i < Replacements; i++) {
        entries.push_back({FirstHash + i, imagePath(i), "stream"});
    }
    const std::string database = texture_pack_test::databaseText(entries);
    const fs::path zip = folder / "bench.rtz";
    zipwriter::ZipWriter writer(zip, 1);
    writer.add_file("re64.json", std::span(reinterpret_cast<const uint8_t*>(database.data()), database.size()));
    for (uint32_t i = 0; i < Replacements; i++) {
        const std::vector<uint8_t> png = texture_pack_test::pngImage(64, 64, i);
        writer.add_file(imagePath(i) + ".png", png);
    }
    writer.finish();
    return zip;
}

bool streamedRound(const fs::path& zip, double& milliseconds) {
    re64_bench::TextureCacheRig rig(2);
    RE64::TextureCache& cache = *rig.cache;
    texture_pack_test::installPacks(cache, {{zip, "", true}});
    cache.setReplacementPoolMaxSize(uint64_t(1) << 32);
    RE64::LoadTile tile;
    tile.siz = 2;
    tile.line = 2;
    const std::vector<uint8_t> bytes(RE64::TextureCache::TMEMBytes, 0x33);
    bool published = true;
    milliseconds = dwg::bench::median_ms(1, [&] {
        for (uint32_t i = 0; i < Replacements; i++) {
            cache.queueGPUUploadTMEM(FirstHash + i, 1, bytes.data(), int32_t(bytes.size()), 8, 8, 0, tile, true);
        }
        cache.waitForGPUUploads();
        cache.waitForAllStreamThreads(false);
        cache.waitForUploadThreadIdle();
        return true;
    });
    for (uint32_t i = 0; i < Replacements; i++) {
        const auto slot = cache.findTextureSlot(FirstHash + i);
        published = published && slot && slot->replacement != nullptr && slot->replacement->width == 64;
    }
    return published;
}

bool oneThreadRound(const fs::path& zip, double& milliseconds) {
    re64_bench::TextureCacheRig rig(1);
    RE64::RenderWorker worker(rig.device.get(), "Reference Loader", rhi::RenderCommandListType::COPY, &rig.copy);
    RE64::OpenedPackFiles files = RE64::openPackFiles({zip, "", true});
    size_t made = 0;
    milliseconds = dwg::bench::median_ms(1, [&] {
        std::vector<uint8_t> fileBytes;
        std::vector<std::unique_ptr<rhi::RenderBuffer>> uploads;
        std::vector<std::unique_ptr<RE64::Texture>> textures;
        for (uint32_t first = 0; first < Replacements; first += 8) {
            worker.commandList->begin();
            for (uint32_t i = first; i < std::min(first + 8, Replacements); i++) {
                if (!files.fileSystem->load(imagePath(i) + ".png", fileBytes)) {
                    return false;
                }
                uploads.emplace_back();
                textures.push_back(RE64::TextureCache::loadTextureFromBytes(worker.device, worker.commandList.get(),
                                                                            fileBytes, uploads.back()));
            }
            worker.commandList->end();
            worker.execute();
            worker.wait();
            uploads.clear();
        }
        for (const auto& texture : textures) {
            made += texture != nullptr ? 1 : 0;
        }
        return true;
    });
    return made == Replacements;
}

} // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("re64-streaming-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path zip = makePack(folder);
    double streamed = 0, reference = 0;
    std::vector<double> streamedRounds, referenceRounds;
    bool ok = true;
    for (int round = 0; round < 5 && ok; round++) {
        ok = streamedRound(zip, streamed) && oneThreadRound(zip, reference);
        streamedRounds.push_back(streamed);
        referenceRounds.push_back(reference);
    }
    fs::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "a round did not publish or decode every replacement\n");
        return 1;
    }
    std::sort(streamedRounds.begin(), streamedRounds.end());
    std::sort(referenceRounds.begin(), referenceRounds.end());
    streamed = streamedRounds[streamedRounds.size() / 2];
    reference = referenceRounds[referenceRounds.size() / 2];
    std::printf("texture_streaming replacements=%u streamed_published_ms=%.3f one_thread_decode_ms=%.3f ratio=%.2f\n",
                Replacements, streamed, reference, streamed / reference);
    return 0;
}

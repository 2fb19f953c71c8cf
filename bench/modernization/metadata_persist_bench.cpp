// Prints the median times of 1,000 persists of the six full slots (encode the 30,836-byte schema 6
// image, its CRC-32 and the hand-over to the writer thread, which keeps only the latest image), next
// to 1,000 zlib crc32 passes and 1,000 copies of the same 30,836 bytes, and the ratios.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <zlib.h>

#include "bench_support/median.hpp"
#include "modernization/metadata_file.hpp"
#include "test_support/files.hpp"

namespace {

constexpr int passes = 1'000;

} // namespace

int main() {
    using namespace dwg::modernization;
    dwg::test::TempFolder folder("dwg-bench-qol");
    if (!initialize_save_metadata(folder.path())) return 1;
    {
        std::lock_guard lock(metadata_mutex);
        for (int s = 0; s < save_slot_count; ++s) {
            for (int i = 0; i < rescue_word_count; ++i) {
                save_metadata.slots[s].rescue_words[i] = static_cast<uint16_t>(i * 31 + s);
            }
            save_metadata.slots[s].landing_keys.fill(0x1234 + s);
        }
    }
    const std::vector<uint8_t> image = [] {
        std::lock_guard lock(metadata_mutex);
        return encode_metadata(save_metadata.slots);
    }();

    const double persist_ms = dwg::bench::median_ms(7, [] {
        std::lock_guard lock(metadata_mutex);
        for (int i = 0; i < passes; ++i) {
            if (!persist_locked()) return false;
        }
        return true;
    });
    uint64_t sink = 0;
    const double crc_ms = dwg::bench::median_ms(7, [&] {
        for (int i = 0; i < passes; ++i) sink += crc32(0, image.data(), static_cast<uInt>(image.size()));
        return true;
    });
    std::vector<uint8_t> copy(image.size());
    const double copy_ms = dwg::bench::median_ms(7, [&] {
        for (int i = 0; i < passes; ++i) {
            std::memcpy(copy.data(), image.data(), image.size());
            sink += copy[static_cast<size_t>(i) % copy.size()];
        }
        return true;
    });
    flush_save_metadata();

    std::printf("1,000 passes over %zu bytes: persist %.2f ms, zlib crc32 %.2f ms, copy %.2f ms; persist/crc32 %.2f, "
                "persist/copy %.2f (checksum %llu)\n",
                image.size(), persist_ms, crc_ms, copy_ms, persist_ms / crc_ms, persist_ms / copy_ms,
                static_cast<unsigned long long>(sink));
    return 0;
}

// The TMEM hash keeps no state: threads hashing the same images at once get the hashes one thread
// gets alone.

#include "re64/tmem_hasher.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Load {
    RE64::LoadTile tile;
    uint16_t width;
    uint16_t height;
    uint32_t tlut;
    uint32_t version;
};

TEST(TMEMHasherThreads, ConcurrentHashesEqualTheHashesAlone) {
    std::mt19937 random(138);
    std::array<uint8_t, 4096> image;
    for (uint8_t& byte : image) {
        byte = uint8_t(random() % 5); // few indices: sparse palette selections
    }
    std::vector<Load> loads;
    for (uint32_t n = 0; n < 64; n++) {
        RE64::LoadTile tile;
        tile.fmt = uint8_t(random() % 5);
        tile.siz = uint8_t(random() % 4);
        tile.line = uint16_t(random() % 16);
        tile.tmem = uint16_t(random() % 512);
        tile.palette = uint8_t(random() % 16);
        loads.push_back({tile, uint16_t(random() % 64), uint16_t(random() % 32), (n & 1) != 0 ? 2u : 0u, n % 7});
    }
    std::vector<uint64_t> alone;
    for (const Load& load : loads) {
        alone.push_back(RE64::TMEMHasher::hash(image.data(), load.tile, load.width, load.height, load.tlut,
                                               load.version));
    }

    constexpr uint32_t ThreadCount = 4;
    std::vector<std::vector<uint64_t>> results(ThreadCount);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < ThreadCount; t++) {
        threads.emplace_back([&, t] {
            // Each thread walks the loads from another starting point.
            std::vector<uint64_t>& mine = results[t];
            mine.resize(loads.size());
            for (size_t i = 0; i < loads.size(); i++) {
                const size_t k = (i + t * 16) % loads.size();
                const Load& load = loads[k];
                mine[k] = RE64::TMEMHasher::hash(image.data(), load.tile, load.width, load.height, load.tlut,
                                                 load.version);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (uint32_t t = 0; t < ThreadCount; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(results[t], alone);
    }
}

} // namespace

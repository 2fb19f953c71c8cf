// The replacement switch is flipped by the developer shortcut without the texture-map mutex while
// texture threads read it in `use` under that mutex: each answer is whole, native or replaced.

#include "texture_map_support.hpp"

#include "re64/textures/texture_map.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(TextureMapThreads, TheSwitchFlipsWhileReadersUseSlots) {
    RE64::TextureMap map;
    std::mutex textureMapMutex;
    for (uint64_t hash = 1; hash <= 8; hash++) {
        map.add(hash, 0, texture_map_test::newTexture(8, 8));
        RE64::Texture* replacement = texture_map_test::newTexture(32, 16, 2, 10);
        ASSERT_EQ(map.replacementMap.addLoadedTexture(replacement, 0, std::to_string(hash), true), nullptr);
        map.replace(hash, replacement, true, true, false, 0);
    }

    constexpr int Flips = 2000;
    constexpr int Uses = 2000;
    std::thread flipper([&] {
        for (int i = 0; i < Flips; i++) {
            bool expected = map.replacementMapEnabled.load();
            while (!map.replacementMapEnabled.compare_exchange_weak(expected, !expected)) {
            }
        }
    });
    std::vector<std::thread> readers;
    std::atomic<int> inconsistent{0};
    for (int t = 0; t < 3; t++) {
        readers.emplace_back([&, t] {
            for (int i = 0; i < Uses; i++) {
                uint32_t index = 0;
                RE64::float2 scale;
                RE64::float3 dimensions;
                bool replaced = false, mipmaps = false, shifted = false;
                std::lock_guard lock(textureMapMutex);
                const bool found =
                    map.use(uint64_t(1 + (i + t) % 8), uint64_t(i), index, scale, dimensions, replaced, mipmaps, shifted);
                const bool whole = replaced ? (scale == RE64::float2(4.0f, 2.0f) && mipmaps && shifted &&
                                               dimensions == RE64::float3(32.0f, 16.0f, 2.0f))
                                            : (scale == RE64::float2(1.0f, 1.0f) && !mipmaps && !shifted &&
                                               dimensions == RE64::float3(8.0f, 8.0f, 1.0f));
                if (!found || !whole) {
                    inconsistent++;
                }
            }
        });
    }
    flipper.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_TRUE(map.replacementMapEnabled.load()); // an even number of flips
    EXPECT_EQ(map.accessList.size(), 8u);
}

} // namespace

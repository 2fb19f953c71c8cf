// The replacement map: reference counts and the pool budget, textures handed over by eviction and
// clearing, the key of a pack path, and the search of the loaded packs for a load's replacement.

#include "texture_map_support.hpp"
#include "tmem_hash_support.hpp"

#include "re64/textures/replacement_map.hpp"
#include "re64/textures/texture_map.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using texture_map_test::expectCountersMatchEntries;
using texture_map_test::newTexture;

void destroy(const std::vector<RE64::Texture*>& textures) {
    for (RE64::Texture* texture : textures) {
        delete texture;
    }
}

// One pack slot in every per-pack table.
void addPack(RE64::ReplacementMap& map, uint32_t hashVersion, bool active = true) {
    RE64::ReplacementDirectory directory;
    directory.path = "pack" + std::to_string(map.directories.size());
    directory.active = active;
    map.directories.push_back(directory);
    map.lowMipTextures.emplace_back();
    map.fileSystems.emplace_back();
    map.resolvedPaths.emplace_back();
    map.directoryHashVersions.push_back(hashVersion);
    map.streamedPaths.emplace_back();
    map.pendingPaths.emplace_back();
}

TEST(ReplacementMap, ATextureHeldByTwoSlotsOutlivesTheBudgetAndGoesFirstOnceReleased) {
    RE64::TextureMap map;
    RE64::ReplacementMap& pool = map.replacementMap;
    pool.maxBytes = 100;
    map.add(1, 0, newTexture(8, 8));
    map.add(2, 0, newTexture(8, 8));
    map.add(3, 0, newTexture(8, 8));
    RE64::Texture* shared = newTexture(16, 16, 1, 100);
    ASSERT_EQ(pool.addLoadedTexture(shared, 0, "shared", true), nullptr);
    map.replace(1, shared, false, true, false, 0);
    map.replace(2, shared, false, true, false, 0);
    expectCountersMatchEntries(pool);
    EXPECT_EQ(pool.usedBytes, 100u);

    std::vector<RE64::Texture*> evicted;
    RE64::Texture* spare = newTexture(16, 16, 1, 100);
    ASSERT_EQ(pool.addLoadedTexture(spare, 0, "spare", true), nullptr);
    pool.evict(evicted);
    EXPECT_EQ(evicted, std::vector<RE64::Texture*>{spare});
    expectCountersMatchEntries(pool);

    // One slot lets go; the other still holds it.
    RE64::Texture* other = newTexture(16, 16, 1, 100);
    ASSERT_EQ(pool.addLoadedTexture(other, 0, "other", true), nullptr);
    map.replace(1, other, false, true, false, 0);
    RE64::Texture* later = newTexture(16, 16, 1, 100);
    ASSERT_EQ(pool.addLoadedTexture(later, 0, "later", true), nullptr);
    pool.evict(evicted);
    EXPECT_EQ(evicted, (std::vector<RE64::Texture*>{spare, later}));
    EXPECT_EQ(pool.getFromRelativePath(0, "shared"), shared);
    expectCountersMatchEntries(pool);

    // The second slot lets go; a texture loaded afterwards sits in front of it in the unused list.
    map.replace(2, other, false, true, false, 0);
    RE64::Texture* newest = newTexture(16, 16, 1, 100);
    ASSERT_EQ(pool.addLoadedTexture(newest, 0, "newest", true), nullptr);
    expectCountersMatchEntries(pool);
    pool.maxBytes = 200;
    pool.evict(evicted);
    EXPECT_EQ(evicted, (std::vector<RE64::Texture*>{spare, later, shared}));
    EXPECT_EQ(pool.getFromRelativePath(0, "shared"), nullptr);
    EXPECT_EQ(pool.getFromRelativePath(0, "newest"), newest);
    EXPECT_EQ(pool.cachedBytes, 200u);
    expectCountersMatchEntries(pool);
    destroy(evicted);
}

TEST(ReplacementMap, ABudgetOfZeroEvictsEveryUnusedPooledTextureAndNothingElse) {
    RE64::TextureMap map;
    RE64::ReplacementMap& pool = map.replacementMap;
    addPack(pool, 6);
    map.add(1, 0, newTexture(8, 8));
    RE64::Texture* a = newTexture(8, 8, 1, 10);
    RE64::Texture* b = newTexture(8, 8, 1, 20);
    RE64::Texture* held = newTexture(8, 8, 1, 40);
    RE64::Texture* resident = newTexture(8, 8, 1, 80);
    for (const auto& [texture, path, pooled] :
         {std::tuple{a, "a.dds", true}, std::tuple{b, "b.dds", true}, std::tuple{held, "held.dds", true},
          std::tuple{resident, "resident.dds", false}}) {
        ASSERT_EQ(pool.addLoadedTexture(texture, 0, path, pooled), nullptr);
        pool.streamedPaths[0].insert(path);
        expectCountersMatchEntries(pool);
    }
    map.replace(1, held, false, true, false, 0);
    expectCountersMatchEntries(pool);
    EXPECT_EQ(pool.cachedBytes, 150u);
    EXPECT_EQ(pool.usedBytes, 120u);

    std::vector<RE64::Texture*> evicted;
    pool.evict(evicted); // maxBytes is 0 until set
    EXPECT_EQ(std::set<RE64::Texture*>(evicted.begin(), evicted.end()), (std::set<RE64::Texture*>{a, b}));
    EXPECT_EQ(evicted.size(), 2u);
    EXPECT_EQ(pool.streamedPaths[0], (std::unordered_set<std::string>{"held.dds", "resident.dds"}));
    EXPECT_EQ(pool.getFromRelativePath(0, "a.dds"), nullptr);
    EXPECT_EQ(pool.getFromRelativePath(0, "held.dds"), held);
    EXPECT_EQ(pool.getFromRelativePath(0, "resident.dds"), resident);
    EXPECT_EQ(pool.cachedBytes, 120u);
    expectCountersMatchEntries(pool);
    destroy(evicted);
}

// A pooled texture attached without a reference (a preload's replacement that was first loaded on
// demand) still holds one, so the pool cannot retire it while a slot shows it.
TEST(ReplacementMap, APooledReplacementAttachedWithoutAReferenceStaysWhileShown) {
    RE64::TextureMap map;
    RE64::ReplacementMap& pool = map.replacementMap;
    map.add(1, 0, newTexture(8, 8));
    RE64::Texture* pooled = newTexture(32, 16, 3, 64);
    ASSERT_EQ(pool.addLoadedTexture(pooled, 0, "p.png", true), nullptr);
    map.replace(1, pooled, false, false, false, 0);
    EXPECT_TRUE(map.replacementReferenced[0]);
    expectCountersMatchEntries(pool);

    std::vector<RE64::Texture*> evicted;
    pool.evict(evicted);
    EXPECT_TRUE(evicted.empty());
    EXPECT_EQ(map.replacementTextures[0], pooled);
    uint32_t index = 0;
    RE64::float2 scale;
    RE64::float3 dimensions;
    bool replaced = false, mipmaps = false, shifted = false;
    ASSERT_TRUE(map.use(1, 1, index, scale, dimensions, replaced, mipmaps, shifted));
    EXPECT_TRUE(replaced);
    EXPECT_EQ(map.replacementTextures[0]->width, 32u); // read through the slot: still alive
    EXPECT_EQ(dimensions, RE64::float3(32.0f, 16.0f, 3.0f));

    // Once the slot lets go, it is the pool's to retire.
    map.clearReplacements();
    pool.evict(evicted);
    EXPECT_EQ(evicted, std::vector<RE64::Texture*>{pooled});
    expectCountersMatchEntries(pool);
    destroy(evicted);
}

TEST(ReplacementMap, ResidentAndLowMipTexturesTakeNoReference) {
    RE64::TextureMap map;
    RE64::ReplacementMap& pool = map.replacementMap;
    addPack(pool, 6);
    map.add(1, 0, newTexture(8, 8));
    map.add(2, 0, newTexture(8, 8));
    RE64::Texture* resident = newTexture(16, 16, 1, 30);
    ASSERT_EQ(pool.addLoadedTexture(resident, 0, "r.dds", false), nullptr);
    pool.lowMipTextures[0]["low.dds"].texture.reset(newTexture(4, 4));
    RE64::Texture* lowMip = pool.lowMipTextures[0]["low.dds"].texture.get();
    map.replace(1, resident, false, true, false, 0);
    map.replace(2, lowMip, false, true, false, 0);
    EXPECT_FALSE(map.replacementReferenced[0]);
    EXPECT_FALSE(map.replacementReferenced[1]);
    expectCountersMatchEntries(pool);
    EXPECT_THROW(pool.incrementReference(resident), std::invalid_argument);
    EXPECT_THROW(pool.decrementReference(lowMip), std::invalid_argument);
    map.clearReplacements();
    expectCountersMatchEntries(pool);
}

TEST(ReplacementMap, ASecondTextureForALoadedPathGoesBackToTheCaller) {
    RE64::TextureMap map;
    RE64::ReplacementMap& pool = map.replacementMap;
    map.add(1, 0, newTexture(8, 8));
    RE64::Texture* first = newTexture(16, 16, 1, 100);
    RE64::Texture* resident = newTexture(16, 16, 1, 50);
    ASSERT_EQ(pool.addLoadedTexture(first, 0, "a.dds", true), nullptr);
    ASSERT_EQ(pool.addLoadedTexture(resident, 1, "a.dds", false), nullptr);
    map.replace(1, first, false, true, false, 0);
    expectCountersMatchEntries(pool);

    struct Row {
        const char* name;
        uint32_t directoryIndex;
        bool pooled;
        RE64::Texture* kept;
    };
    const Row rows[] = {{"pooled over pooled", 0, true, first},
                        {"resident over pooled", 0, false, first},
                        {"pooled over resident", 1, true, resident},
                        {"resident over resident", 1, false, resident}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t cached = pool.cachedBytes;
        const uint64_t used = pool.usedBytes;
        RE64::Texture* newcomer = newTexture(16, 16, 1, 7);
        EXPECT_EQ(pool.addLoadedTexture(newcomer, row.directoryIndex, "a.dds", row.pooled), newcomer);
        delete newcomer;
        EXPECT_EQ(pool.getFromRelativePath(row.directoryIndex, "a.dds"), row.kept);
        EXPECT_EQ(pool.cachedBytes, cached);
        EXPECT_EQ(pool.usedBytes, used);
        EXPECT_EQ(pool.loadedTextures.size(), 2u);
        expectCountersMatchEntries(pool);
    }
    // The same texture again is already there: nothing to hand back.
    EXPECT_EQ(pool.addLoadedTexture(first, 0, "a.dds", true), nullptr);
    expectCountersMatchEntries(pool);
    EXPECT_EQ(map.replacementTextures[0], first);
}

TEST(ReplacementMap, PathKeysEqualXXH3OfTheIndexAndThePath) {
    struct Key {
        uint32_t directoryIndex;
        std::string path;
    };
    const std::vector<Key> keys = {
        {0, ""}, {0, "a.dds"}, {1, "a.dds"}, {0x01020304, "textures/ui/Title Logo.png"}, {7, "caf\xc3\xa9/\xe2\x9c\x93.dds"},
        {0xFFFFFFFF, std::string(300, 'x')}};
    std::ostringstream script;
    script << "import struct, xxhash\n";
    for (const Key& key : keys) {
        script << "print('%016x' % xxhash.xxh3_64(struct.pack('<I', " << key.directoryIndex << ") + bytes([";
        for (unsigned char c : key.path) {
            script << unsigned(c) << ",";
        }
        script << "])).intdigest())\n";
    }
    const dwg::test::ProgramResult result = dwg::test::run_program({DWG_PYTHON3, "-c", script.str()});
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    std::istringstream lines(result.out);
    for (const Key& key : keys) {
        SCOPED_TRACE(std::to_string(key.directoryIndex) + " " + key.path);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(RE64::ReplacementMap::hashFromRelativePath(key.directoryIndex, key.path),
                  std::stoull(line, nullptr, 16));
    }
}

TEST(ReplacementMap, ClearHandsOverEveryTextureOnceAndKeepsTheBudget) {
    RE64::TextureMap map;
    RE64::ReplacementMap& pool = map.replacementMap;
    addPack(pool, 6);
    addPack(pool, 4);
    pool.hashVersions = {4, 6};
    pool.singleDirectory = true;
    pool.maxBytes = 1234;
    map.add(1, 0, newTexture(8, 8));
    std::set<RE64::Texture*> expected;
    const auto load = [&](uint32_t pack, const char* path, bool pooled) {
        RE64::Texture* texture = newTexture(8, 8, 1, 16);
        EXPECT_EQ(pool.addLoadedTexture(texture, pack, path, pooled), nullptr);
        expected.insert(texture);
        return texture;
    };
    load(0, "a", true);
    RE64::Texture* held = load(1, "a", true);
    load(1, "b", false);
    for (uint32_t pack = 0; pack < 2; pack++) {
        for (const char* path : {"x", "y"}) {
            pool.lowMipTextures[pack][path].texture.reset(newTexture(2, 2));
            expected.insert(pool.lowMipTextures[pack][path].texture.get());
        }
        pool.resolvedPaths[pack][1] = {};
        pool.streamedPaths[pack].insert("a");
        pool.pendingPaths[pack].emplace("a", RE64::ReplacementResolvedPath{});
    }
    map.replace(1, held, false, true, false, 0);
    map.clearReplacements();

    std::vector<RE64::Texture*> evicted;
    pool.clear(evicted);
    EXPECT_EQ(evicted.size(), expected.size());
    EXPECT_EQ(std::set<RE64::Texture*>(evicted.begin(), evicted.end()), expected);
    EXPECT_TRUE(pool.loadedTextures.empty());
    EXPECT_TRUE(pool.entryByTexture.empty());
    EXPECT_TRUE(pool.unusedTextures.empty());
    EXPECT_TRUE(pool.lowMipTextures.empty());
    EXPECT_TRUE(pool.directories.empty());
    EXPECT_TRUE(pool.hashVersions.empty());
    EXPECT_TRUE(pool.fileSystems.empty());
    EXPECT_TRUE(pool.resolvedPaths.empty());
    EXPECT_TRUE(pool.directoryHashVersions.empty());
    EXPECT_TRUE(pool.streamedPaths.empty());
    EXPECT_TRUE(pool.pendingPaths.empty());
    EXPECT_FALSE(pool.singleDirectory);
    EXPECT_EQ(pool.usedBytes, 0u);
    EXPECT_EQ(pool.cachedBytes, 0u);
    EXPECT_EQ(pool.maxBytes, 1234u);
    destroy(evicted);
}

TEST(ReplacementMap, SwapExchangesEverything) {
    RE64::ReplacementMap one;
    RE64::ReplacementMap two;
    addPack(one, 4);
    one.hashVersions = {4};
    one.maxBytes = 10;
    one.singleDirectory = true;
    RE64::Texture* pooled = newTexture(8, 8, 1, 5);
    RE64::Texture* resident = newTexture(8, 8, 1, 3);
    ASSERT_EQ(one.addLoadedTexture(pooled, 0, "p", true), nullptr);
    ASSERT_EQ(one.addLoadedTexture(resident, 0, "r", false), nullptr);
    one.lowMipTextures[0]["l"].texture.reset(newTexture(2, 2));
    one.streamedPaths[0].insert("p");
    addPack(two, 6);
    addPack(two, 6);
    two.maxBytes = 20;

    one.swap(two);
    EXPECT_TRUE(one.loadedTextures.empty());
    EXPECT_EQ(one.directories.size(), 2u);
    EXPECT_EQ(one.directoryHashVersions, (std::vector<uint32_t>{6, 6}));
    EXPECT_EQ(one.maxBytes, 20u);
    EXPECT_FALSE(one.singleDirectory);
    EXPECT_EQ(one.cachedBytes, 0u);
    EXPECT_EQ(two.getFromRelativePath(0, "p"), pooled);
    EXPECT_EQ(two.getFromRelativePath(0, "r"), resident);
    EXPECT_EQ(two.hashVersions, std::vector<uint32_t>{4});
    EXPECT_EQ(two.directoryHashVersions, std::vector<uint32_t>{4});
    EXPECT_EQ(two.lowMipTextures.size(), 1u);
    EXPECT_EQ(two.streamedPaths[0].count("p"), 1u);
    EXPECT_EQ(two.maxBytes, 10u);
    EXPECT_TRUE(two.singleDirectory);
    EXPECT_EQ(two.cachedBytes, 8u);
    EXPECT_EQ(two.usedBytes, 3u);
    // The swapped-in entries keep working: referenced, released and evicted from their new map.
    two.incrementReference(pooled);
    EXPECT_EQ(two.usedBytes, 8u);
    two.decrementReference(pooled);
    expectCountersMatchEntries(two);
    two.maxBytes = 0;
    std::vector<RE64::Texture*> evicted;
    two.evict(evicted);
    EXPECT_EQ(evicted, std::vector<RE64::Texture*>{pooled});
    EXPECT_EQ(two.streamedPaths[0].count("p"), 0u);
    expectCountersMatchEntries(two);
    destroy(evicted);
}

RE64::ReplacementResolvedPath entry(uint32_t pack, const char* path) {
    RE64::ReplacementResolvedPath resolved;
    resolved.directoryIndex = pack;
    resolved.relativePath = path;
    return resolved;
}

TEST(ReplacementResolution, TheLaterActivePackWins) {
    RE64::ReplacementMap map;
    addPack(map, 6);
    addPack(map, 6);
    map.hashVersions = {6};
    map.resolvedPaths[0][0x42] = entry(0, "first.dds");
    map.resolvedPaths[1][0x42] = entry(1, "second.dds");
    map.resolvedPaths[0][0x43] = entry(0, "only first.dds");
    const std::vector<uint8_t> tmem(4096, 0x11);
    const RE64::LoadTile tile = tmem_hash_test::tileOf(0, 2, 4, 0);
    struct Row {
        const char* name;
        bool laterActive;
        uint64_t hash;
        const char* expected; // null: no replacement
    };
    const Row rows[] = {{"both hold it", true, 0x42, "second.dds"},
                        {"the later one inactive", false, 0x42, "first.dds"},
                        {"only the earlier one holds it", true, 0x43, "only first.dds"},
                        {"neither holds it", true, 0x44, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        map.directories[1].active = row.laterActive;
        const RE64::ReplacementResolvedPath* found =
            RE64::resolveReplacementPath(map, row.hash, 16, 16, 0, tile, tmem, true);
        if (row.expected == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->relativePath, row.expected);
        }
    }
    map.directories[0].active = false;
    map.directories[1].active = false;
    EXPECT_EQ(RE64::resolveReplacementPath(map, 0x42, 16, 16, 0, tile, tmem, true), nullptr);
}

TEST(ReplacementResolution, OlderPacksMatchByTheirOwnHashVersion) {
    std::mt19937 random(167);
    // Texels of two palette indices: the current version hashes the two entries they use, version 4
    // the whole palette.
    std::vector<uint8_t> tmem(4096);
    for (uint32_t i = 0; i < 4096; i++) {
        tmem[i] = i < 2048 ? (random() % 2 != 0 ? 0x11 : 0x22) : uint8_t(random());
    }
    const RE64::LoadTile tile = tmem_hash_test::tileOf(2, 0, 2, 8, 3);
    const uint16_t width = 16;
    const uint16_t height = 8;
    const uint32_t tlut = 2;
    // Keys from the independent model, not from the code under test.
    const std::vector<uint64_t> keys = tmem_hash_test::modelHashes(
        {{tmem, tile, width, height, tlut, 4}, {tmem, tile, width, height, tlut, 6}});
    ASSERT_EQ(keys.size(), 2u);
    const uint64_t version4 = keys[0];
    const uint64_t current = keys[1];
    ASSERT_NE(version4, current);

    RE64::ReplacementMap map;
    addPack(map, 6);
    addPack(map, 4);
    map.hashVersions = {4, 6};
    map.resolvedPaths[0][current] = entry(0, "current.dds");
    map.resolvedPaths[1][version4] = entry(1, "version 4.dds");

    const RE64::ReplacementResolvedPath* found =
        RE64::resolveReplacementPath(map, current, width, height, tlut, tile, tmem, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->relativePath, "version 4.dds");

    // Not decoded from TMEM: every version is looked up by the given hash, so the version-4 pack
    // misses and the earlier pack answers.
    found = RE64::resolveReplacementPath(map, current, width, height, tlut, tile, tmem, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->relativePath, "current.dds");
    map.resolvedPaths[1][current] = entry(1, "version 4 under the given hash.dds");
    found = RE64::resolveReplacementPath(map, current, width, height, tlut, tile, tmem, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->relativePath, "version 4 under the given hash.dds");

    // Without the 4096 TMEM bytes there is nothing to hash: the given hash serves.
    found = RE64::resolveReplacementPath(map, current, width, height, tlut, tile, {}, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->relativePath, "version 4 under the given hash.dds");
}

} // namespace

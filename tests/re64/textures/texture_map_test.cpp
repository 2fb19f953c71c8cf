// The texture map's slots: reuse of freed indices, lookups, the keep time of eviction, the atlas rule
// of replacements, the version counters and the copy the framebuffer renderer takes.

#include "texture_map_support.hpp"

#include "re64/textures/replacement_files.hpp"
#include "re64/textures/texture_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using texture_map_test::expectCountersMatchEntries;
using texture_map_test::newTexture;

struct UseResult {
    bool found = false;
    uint32_t index = 0xDEAD;
    RE64::float2 scale{-1.0f, -1.0f};
    RE64::float3 dimensions{-1.0f, -1.0f, -1.0f};
    bool replaced = true;
    bool mipmaps = true;
    bool shifted = true;
};

UseResult useOf(RE64::TextureMap& map, uint64_t hash, uint64_t frame) {
    UseResult r;
    r.found = map.use(hash, frame, r.index, r.scale, r.dimensions, r.replaced, r.mipmaps, r.shifted);
    return r;
}

uint32_t slotOf(const RE64::TextureMap& map, uint64_t hash) { return map.hashMap.at(hash); }

TEST(TextureMap, FreedSlotsAreReusedLastFreedFirstBeforeTheArraysGrow) {
    RE64::TextureMap map;
    for (uint64_t hash = 100; hash < 110; hash++) {
        map.add(hash, 0, newTexture(8, 8));
    }
    ASSERT_EQ(map.getMaxIndex(), 10u);
    // Every slot but 3 and 7 used in frame 50; 3 sits behind 7 in the access list, so 7 is freed last.
    for (uint64_t hash = 100; hash < 110; hash++) {
        if (hash != 103 && hash != 107) {
            EXPECT_TRUE(useOf(map, hash, 50).found);
        }
    }
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(map.evict(50, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{103, 107}));
    EXPECT_EQ(map.freeSpaces, (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(map.get(3), nullptr);
    EXPECT_EQ(map.get(7), nullptr);
    EXPECT_EQ(map.hashes[7], 0u);
    EXPECT_EQ(map.evictedTextures.size(), 2u);

    map.add(200, 51, newTexture(4, 4));
    EXPECT_EQ(slotOf(map, 200), 7u);
    map.add(201, 51, newTexture(4, 4));
    EXPECT_EQ(slotOf(map, 201), 3u);
    map.add(202, 51, newTexture(4, 4));
    EXPECT_EQ(slotOf(map, 202), 10u);
    EXPECT_EQ(map.getMaxIndex(), 11u);
    EXPECT_EQ(map.cachedTextureDimensions[10], RE64::float3(4.0f, 4.0f, 1.0f));
    EXPECT_EQ(map.creationFrames[10], 51u);
    EXPECT_EQ(map.hashes[10], 202u);
    // A reused slot counts on from its earlier version.
    EXPECT_EQ(map.versions[7], 2u);
    EXPECT_EQ(map.globalVersion, 13u);
}

TEST(TextureMap, AddRefusesANullTextureAndAHashItHolds) {
    RE64::TextureMap map;
    map.add(5, 0, newTexture(8, 8));
    EXPECT_THROW(map.add(6, 0, nullptr), std::invalid_argument);
    RE64::Texture* twice = newTexture(8, 8);
    EXPECT_THROW(map.add(5, 0, twice), std::invalid_argument);
    delete twice;
    EXPECT_EQ(map.getMaxIndex(), 1u);
    EXPECT_EQ(map.globalVersion, 1u);
}

TEST(TextureMap, UnknownHashReportsNoSlot) {
    RE64::TextureMap map;
    map.add(1, 0, newTexture(8, 8));
    const UseResult r = useOf(map, 2, 0);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(r.scale, RE64::IdentityScale);
    EXPECT_FALSE(r.mipmaps);
    EXPECT_FALSE(r.shifted);
    // Not written for an unknown hash.
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.dimensions, RE64::float3(-1.0f, -1.0f, -1.0f));
}

TEST(TextureMap, UseReportsTheReplacementWhileTheSwitchIsOn) {
    RE64::TextureMap map;
    map.add(1, 0, newTexture(16, 8));
    RE64::Texture* replacement = newTexture(64, 16, 5, 1000);
    ASSERT_EQ(map.replacementMap.addLoadedTexture(replacement, 0, "a.dds", false), nullptr);
    map.replace(1, replacement, true, false, false, 0);

    UseResult r = useOf(map, 1, 3);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.index, 0u);
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.scale, RE64::float2(4.0f, 2.0f));
    EXPECT_EQ(r.dimensions, RE64::float3(64.0f, 16.0f, 5.0f));
    EXPECT_TRUE(r.mipmaps);
    EXPECT_TRUE(r.shifted);

    map.replacementMapEnabled.store(false);
    r = useOf(map, 1, 4);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(r.scale, RE64::IdentityScale);
    EXPECT_EQ(r.dimensions, RE64::float3(16.0f, 8.0f, 1.0f));
    EXPECT_FALSE(r.mipmaps);
    EXPECT_FALSE(r.shifted);
    EXPECT_EQ(map.accessList.front(), (std::pair<uint32_t, uint64_t>{0, 4}));
}

TEST(TextureMap, EvictionKeepsASlotLongerTheLongerItWasInUse) {
    struct Row {
        uint64_t created;
        uint64_t lastUse;
        uint64_t keptAt;
        uint64_t evictedAt;
    };
    const Row rows[] = {
        {10, 10, 17, 18},         // kept the minimum 8 frames
        {0, 1000, 1127, 1128},    // kept the maximum 128 frames
        {100, 150, 199, 200},     // kept as long as it was in use
        {100, 100, 107, 108},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("created " + std::to_string(row.created) + ", used " + std::to_string(row.lastUse));
        RE64::TextureMap map;
        RE64::Texture* texture = newTexture(8, 8);
        map.add(77, row.created, texture);
        if (row.lastUse != row.created) {
            ASSERT_TRUE(useOf(map, 77, row.lastUse).found);
        }
        std::vector<uint64_t> evicted{1, 2, 3};
        EXPECT_FALSE(map.evict(row.keptAt, evicted));
        EXPECT_TRUE(evicted.empty());
        EXPECT_EQ(map.get(0), texture);
        EXPECT_TRUE(map.evict(row.evictedAt, evicted));
        EXPECT_EQ(evicted, std::vector<uint64_t>{77});
        EXPECT_EQ(map.get(0), nullptr);
        EXPECT_EQ(map.evictedTextures, std::vector<RE64::Texture*>{texture});
        EXPECT_FALSE(useOf(map, 77, row.evictedAt).found);
        EXPECT_TRUE(map.accessList.empty());
        EXPECT_EQ(map.accessIterators[0], map.accessList.end());
    }
}

// Workloads are drawn after later ones were built: a use may carry a frame older than the slot's
// creation or its last use, and eviction may be asked about a frame older than a use. None of these
// wraps the unsigned frame arithmetic into an early eviction or a 128-frame keep.
TEST(TextureMap, FramesOutOfOrderNeitherShortenNorStretchTheKeepTime) {
    struct Row {
        const char* name;
        uint64_t created;
        std::vector<uint64_t> uses; // in call order
        uint64_t keptAt;
        uint64_t evictedAt;
    };
    const Row rows[] = {
        {"a use older than the creation keeps the minimum from the creation", 20, {15}, 27, 28},
        {"an older use after a newer one keeps the newer", 0, {100, 50}, 199, 200},
        {"a frame older than the last use evicts nothing", 10, {30}, 20, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RE64::TextureMap map;
        map.add(77, row.created, newTexture(8, 8));
        for (uint64_t use : row.uses) {
            ASSERT_TRUE(useOf(map, 77, use).found);
        }
        std::vector<uint64_t> evicted;
        EXPECT_FALSE(map.evict(row.keptAt, evicted));
        EXPECT_NE(map.get(0), nullptr);
        EXPECT_TRUE(map.evict(row.evictedAt, evicted));
        EXPECT_EQ(evicted, std::vector<uint64_t>{77});
    }
}

TEST(TextureMap, EvictionStopsAtTheFirstSlotUsedThisFrame) {
    RE64::TextureMap map;
    map.add(1, 0, newTexture(8, 8));
    map.add(2, 0, newTexture(8, 8));
    // Slot 1 is at the back, used in frame 100; slot 2 in front of it, last used in frame 5, would be
    // due, but the walk ends at the back node.
    ASSERT_TRUE(useOf(map, 1, 100).found);
    ASSERT_TRUE(useOf(map, 2, 5).found);
    std::vector<uint64_t> evicted;
    EXPECT_FALSE(map.evict(100, evicted));
    EXPECT_NE(map.get(1), nullptr);
    // Later the back node, kept 100 frames for its long use, is not of this frame: the walk goes on
    // to the node in front of it.
    EXPECT_TRUE(map.evict(120, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{2});
    EXPECT_NE(map.get(0), nullptr);
}

TEST(TextureMap, ReplacementsKeepTheAtlasRule) {
    struct Row {
        const char* name;
        uint32_t nativeWidth, nativeHeight, width, height, cellWidth;
        bool accepted;
    };
    const Row rows[] = {
        {"cell width 256", 512, 4, 1024, 8, 256, false},
        {"cell width 255", 255, 4, 510, 8, 255, true},
        {"cell width 4 on a 2-wide native", 2, 2, 4, 4, 4, false},
        {"cell width 8 with 96 on 64", 64, 64, 96, 128, 8, false},
        {"cell width 8 with 128 on 64", 64, 64, 128, 128, 8, true},
        {"cell width 8, taller native than replacement", 64, 64, 128, 32, 8, false},
        {"cell width 8, height not a multiple", 64, 64, 128, 96, 8, false},
        {"cell width 8 on a native of height 0", 64, 0, 128, 128, 8, false},
        {"width 0 with 96 on 64", 64, 64, 96, 40, 0, true},
        {"width 0, smaller than the native", 64, 64, 3, 5, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RE64::TextureMap map;
        map.add(9, 0, newTexture(row.nativeWidth, row.nativeHeight));
        RE64::Texture* replacement = newTexture(row.width, row.height, 1, 10);
        ASSERT_EQ(map.replacementMap.addLoadedTexture(replacement, 0, "r", true), nullptr);
        const uint32_t version = map.versions[0];
        const uint32_t global = map.globalVersion;
        if (row.accepted) {
            EXPECT_NO_THROW(map.replace(9, replacement, false, true, false, row.cellWidth));
            EXPECT_EQ(map.replacementTextures[0], replacement);
            EXPECT_EQ(map.replacementCellWidths[0], row.cellWidth);
            EXPECT_EQ(map.versions[0], version + 1);
            continue;
        }
        try {
            map.replace(9, replacement, false, true, false, row.cellWidth);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Replacement atlas cells require valid native bounds and integer scaling");
        }
        EXPECT_EQ(map.replacementTextures[0], nullptr);
        EXPECT_FALSE(map.replacementReferenced[0]);
        EXPECT_EQ(map.replacementCellWidths[0], 0u);
        EXPECT_EQ(map.textureScales[0], RE64::IdentityScale);
        EXPECT_EQ(map.versions[0], version);
        EXPECT_EQ(map.globalVersion, global);
        EXPECT_EQ(map.replacementMap.loadedTextures.begin()->second.references, 0u);
    }
}

TEST(TextureMap, OnlyAChangedSettingBumpsTheVersions) {
    RE64::TextureMap map;
    map.add(1, 0, newTexture(32, 32));
    RE64::Texture* replacement = newTexture(64, 64, 1, 100);
    ASSERT_EQ(map.replacementMap.addLoadedTexture(replacement, 0, "r", true), nullptr);
    map.replace(1, replacement, false, true, false, 8);
    const uint32_t version = map.versions[0];
    const uint32_t global = map.globalVersion;
    const auto& entry = map.replacementMap.loadedTextures.begin()->second;
    ASSERT_EQ(entry.references, 1u);

    map.replace(1, replacement, false, true, false, 8);
    EXPECT_EQ(map.versions[0], version);
    EXPECT_EQ(map.globalVersion, global);
    EXPECT_EQ(entry.references, 1u);

    struct Change {
        const char* name;
        bool shifted;
        bool preserveAlpha;
        uint32_t cellWidth;
    };
    const Change changes[] = {{"shift", true, false, 8}, {"alpha", true, true, 8}, {"cell width", true, true, 16}};
    uint32_t step = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        step++;
        map.replace(1, replacement, change.shifted, true, change.preserveAlpha, change.cellWidth);
        EXPECT_EQ(map.versions[0], version + step);
        EXPECT_EQ(map.globalVersion, global + step);
        EXPECT_EQ(entry.references, 1u);
        EXPECT_TRUE(map.replacementReferenced[0]);
        EXPECT_EQ(map.replacementShifted[0], change.shifted);
        EXPECT_EQ(map.replacementPreserveAlpha[0], change.preserveAlpha);
        EXPECT_EQ(map.replacementCellWidths[0], change.cellWidth);
        EXPECT_EQ(map.textureScales[0], RE64::float2(2.0f, 2.0f));
        expectCountersMatchEntries(map.replacementMap);
    }
}

TEST(TextureMap, ClearReplacementsDetachesAndReleasesEveryReplacement) {
    RE64::TextureMap map;
    map.add(1, 0, newTexture(8, 8));
    map.add(2, 0, newTexture(8, 8));
    map.add(3, 0, newTexture(8, 8));
    RE64::Texture* pooled = newTexture(16, 16, 1, 100);
    RE64::Texture* resident = newTexture(16, 16, 1, 50);
    ASSERT_EQ(map.replacementMap.addLoadedTexture(pooled, 0, "p", true), nullptr);
    ASSERT_EQ(map.replacementMap.addLoadedTexture(resident, 0, "r", false), nullptr);
    map.replace(1, pooled, true, true, true, 4);
    map.replace(2, resident, false, false, false, 0);
    EXPECT_EQ(map.replacementMap.usedBytes, 150u);
    const std::vector<uint32_t> versions = map.versions;
    const uint32_t global = map.globalVersion;

    map.clearReplacements();
    EXPECT_EQ(map.replacementTextures, std::vector<RE64::Texture*>(3, nullptr));
    EXPECT_EQ(map.replacementReferenced, std::vector<bool>(3, false));
    EXPECT_EQ(map.replacementShifted, std::vector<bool>(3, false));
    EXPECT_EQ(map.replacementPreserveAlpha, std::vector<bool>(3, false));
    EXPECT_EQ(map.replacementCellWidths, std::vector<uint32_t>(3, 0));
    EXPECT_EQ(map.versions, (std::vector<uint32_t>{versions[0] + 1, versions[1] + 1, versions[2]}));
    EXPECT_EQ(map.globalVersion, global + 1);
    EXPECT_EQ(map.replacementMap.usedBytes, 50u);
    EXPECT_EQ(map.replacementMap.unusedTextures.front(), pooled);
    expectCountersMatchEntries(map.replacementMap);

    map.clearReplacements(); // nothing attached: the map's version still moves once
    EXPECT_EQ(map.globalVersion, global + 2);
}

TEST(TextureMap, TheSnapshotEqualsTheMapAndReusesItsStorage) {
    RE64::TextureMap map;
    for (uint64_t hash = 1; hash <= 5; hash++) {
        map.add(hash, 0, newTexture(8, 8));
    }
    RE64::Texture* a = newTexture(16, 16, 1, 10);
    RE64::Texture* b = newTexture(32, 32, 1, 10);
    ASSERT_EQ(map.replacementMap.addLoadedTexture(a, 0, "a", true), nullptr);
    ASSERT_EQ(map.replacementMap.addLoadedTexture(b, 0, "b", false), nullptr);
    map.replace(2, a, true, true, false, 0);
    map.replace(4, b, false, false, true, 8);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(useOf(map, 1, 40).found);
    ASSERT_TRUE(useOf(map, 2, 40).found);
    ASSERT_TRUE(useOf(map, 4, 40).found);
    ASSERT_TRUE(map.evict(40, evicted)); // slots 2 and 4 free: a gap in the arrays

    const auto expectEqual = [&](const RE64::TextureMapSnapshot& snapshot) {
        ASSERT_EQ(snapshot.slotCount(), map.getMaxIndex());
        for (uint32_t slot = 0; slot < map.getMaxIndex(); slot++) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            EXPECT_EQ(snapshot.versions[slot], map.versions[slot]);
            EXPECT_EQ(snapshot.textures[slot], map.textures[slot]);
            EXPECT_EQ(snapshot.replacements[slot], map.replacementTextures[slot]);
            EXPECT_EQ(snapshot.replacementFlags[slot], map.replacementShifted[slot]);
            EXPECT_EQ(snapshot.preserveOriginalAlpha[slot], map.replacementPreserveAlpha[slot]);
            EXPECT_EQ(snapshot.cellWidths[slot], map.replacementCellWidths[slot]);
        }
        EXPECT_EQ(snapshot.reservedDescriptors, 0u);
        EXPECT_EQ(snapshot.replacementsEnabled, map.replacementMapEnabled.load());
    };

    RE64::TextureMapSnapshot snapshot;
    map.copyTo(snapshot);
    expectEqual(snapshot);
    EXPECT_EQ(snapshot.textures[2], nullptr);
    EXPECT_EQ(snapshot.replacements[1], a);
    EXPECT_EQ(snapshot.replacements[3], b);
    EXPECT_TRUE(snapshot.replacementFlags[1]);
    EXPECT_TRUE(snapshot.preserveOriginalAlpha[3]);
    EXPECT_EQ(snapshot.cellWidths[3], 8u);

    const uint32_t* versions = snapshot.versions.data();
    const RE64::Texture* const* textures = snapshot.textures.data();
    const RE64::Texture* const* replacements = snapshot.replacements.data();
    const uint32_t* cellWidths = snapshot.cellWidths.data();
    map.replacementMapEnabled.store(false);
    map.clearReplacements();
    map.copyTo(snapshot);
    expectEqual(snapshot);
    EXPECT_FALSE(snapshot.replacementsEnabled);
    EXPECT_EQ(snapshot.versions.data(), versions);
    EXPECT_EQ(snapshot.textures.data(), textures);
    EXPECT_EQ(snapshot.replacements.data(), replacements);
    EXPECT_EQ(snapshot.cellWidths.data(), cellWidths);
}

} // namespace

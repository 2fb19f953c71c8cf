// The texture manager over the texture cache on the recording driver: which loads it queues (each
// key once, again after the cache evicted it or the frame state was reset), the keys it gives texture
// loads, raw TMEM loads and empty textures, what their uploads carry, and the raw ranges it refuses.

#include "texture_cache_support.hpp"

#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/textures/texture_manager.hpp"
#include "re64/tmem_hasher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using RE64::LoadTile;
using RE64::TextureCache;
using RE64::TextureManager;
using texture_cache_test::CacheRig;
using texture_cache_test::waitForUploads;

// The cache as the frame state hands it over, noting every upload on its way to the real cache.
class RecordingUploads final : public RE64::TextureLookup, public RE64::TMEMUploadQueue {
public:
    struct Upload {
        uint64_t hash;
        uint64_t frame;
        int32_t byteCount;
        int32_t width, height;
        uint32_t tlut;
        LoadTile tile;
        bool decode;
    };

    explicit RecordingUploads(TextureCache& cache) : cache(cache) {}
    bool useTexture(uint64_t hash, uint64_t submission, uint32_t& index) override {
        return cache.useTexture(hash, submission, index);
    }
    rhi::RenderTexture* getTexture(uint32_t index) override { return cache.getTexture(index); }
    void queueGPUUploadTMEM(uint64_t hash, uint64_t frame, const uint8_t* bytes, int32_t byteCount, int32_t width,
                            int32_t height, uint32_t tlut, const LoadTile& tile, bool decode) override {
        uploads.push_back({hash, frame, byteCount, width, height, tlut, tile, decode});
        cache.queueGPUUploadTMEM(hash, frame, bytes, byteCount, width, height, tlut, tile, decode);
    }

    TextureCache& cache;
    std::vector<Upload> uploads;
};

LoadTile rgba16Tile(uint16_t tmemWords = 0) {
    LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 4; // 16 texels of 2 bytes
    tile.tmem = tmemWords;
    tile.lrs = 15 << 2;
    tile.lrt = 15 << 2;
    return tile;
}

class TextureManagerTest : public testing::Test {
protected:
    TextureManagerTest() {
        for (size_t i = 0; i < state.rdp->tmem.size(); i++) {
            state.rdp->tmem[i] = uint8_t(i * 5 + 1 + base / 100000); // contents of this test's own
        }
    }
    ~TextureManagerTest() override {
        // The cache's upload thread may still hold what the last test queued.
        texture_cache_test::waitForIdle(cache());
    }

    TextureCache& cache() { return *sharedRig().cache; }
    static CacheRig& sharedRig() {
        static CacheRig rig(texture_cache_test::sharedQueueGPU());
        return rig;
    }
    // The bytes the cache published for `hash`; empty when it holds none.
    std::vector<uint8_t> published(uint64_t hash) {
        waitForUploads(cache());
        return cache().copyTextureTMEM(hash);
    }
    std::vector<uint8_t> tmem() const { return {state.rdp->tmem.begin(), state.rdp->tmem.end()}; }
    // Submissions far from any other test's, since the program's tests share the cache.
    uint64_t frame(uint64_t n) { return base + n; }

    static inline uint64_t nextBase = 1000;
    const uint64_t base = (nextBase += 100000);
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x1000);
    uint32_t miInterrupt = 0;
    RE64::State state{rdram.data(), &miInterrupt, nullptr};
    TextureManager& manager = state.ownedTextureManager;
    RecordingUploads uploads{cache()};
};

TEST_F(TextureManagerTest, ATextureLoadIsKeyedByTheCurrentHashWithItsTLUTAndUploadedOnce) {
    const LoadTile tile = rgba16Tile(8);
    struct Case {
        const char* name;
        uint32_t tlut;
    };
    for (const Case& c : {Case{"no palette", 0}, Case{"RGBA palette", 2}}) {
        SCOPED_TRACE(c.name);
        const size_t before = uploads.uploads.size();
        const uint64_t hash = manager.uploadTexture(state, tile, &uploads, frame(1), 16, 16, c.tlut);
        EXPECT_EQ(hash, RE64::TMEMHasher::hash(state.rdp->tmem.data(), tile, 16, 16, c.tlut, 6));
        ASSERT_EQ(uploads.uploads.size(), before + 1);
        const RecordingUploads::Upload& upload = uploads.uploads.back();
        EXPECT_EQ(upload.hash, hash);
        EXPECT_EQ(upload.frame, frame(1));
        EXPECT_EQ(upload.byteCount, 4096);
        EXPECT_EQ(upload.width, 16);
        EXPECT_EQ(upload.height, 16);
        EXPECT_EQ(upload.tlut, c.tlut);
        EXPECT_EQ(upload.tile, tile);
        EXPECT_TRUE(upload.decode);
        EXPECT_EQ(published(hash), tmem()) << "the whole of TMEM goes up for a texture load";

        // The same contents again, in a later workload: the same key, nothing queued.
        EXPECT_EQ(manager.uploadTexture(state, tile, &uploads, frame(2), 16, 16, c.tlut), hash);
        EXPECT_EQ(uploads.uploads.size(), before + 1);
        EXPECT_TRUE(manager.uploaded(hash));
    }
    // The TLUT mode is part of the key.
    EXPECT_NE(uploads.uploads[0].hash, uploads.uploads[1].hash);
}

TEST_F(TextureManagerTest, AnEvictedHashIsUploadedAgainOnceRemoved) {
    const LoadTile tile = rgba16Tile();
    const uint64_t hash = manager.uploadTexture(state, tile, &uploads, frame(1), 16, 16, 0);
    ASSERT_FALSE(published(hash).empty());

    // Long unused: the cache evicts the slot and names its hash.
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache().evict(frame(1000), evicted));
    ASSERT_NE(std::find(evicted.begin(), evicted.end(), hash), evicted.end());
    EXPECT_TRUE(published(hash).empty());

    // Until the manager hears of it, the hash counts as uploaded.
    manager.uploadTexture(state, tile, &uploads, frame(1001), 16, 16, 0);
    EXPECT_EQ(uploads.uploads.size(), 1u);

    manager.removeHashes(evicted);
    EXPECT_FALSE(manager.uploaded(hash));
    EXPECT_EQ(manager.uploadTexture(state, tile, &uploads, frame(1002), 16, 16, 0), hash);
    ASSERT_EQ(uploads.uploads.size(), 2u);
    EXPECT_EQ(uploads.uploads[1].frame, frame(1002));
    EXPECT_EQ(published(hash), tmem()) << "the slot is back";
}

TEST_F(TextureManagerTest, TheFrameStatesResetForgetsEveryUploadedHash) {
    const uint64_t first = manager.uploadTexture(state, rgba16Tile(), &uploads, frame(1), 16, 16, 0);
    const uint64_t raw = manager.uploadTMEM(state, rgba16Tile(), &uploads, frame(1), 0, 4096, 16, 16, 0);
    manager.uploadEmpty(state, &uploads, frame(1), 8, 8, 0xE3E3E3E3);
    EXPECT_EQ(manager.uploadedCount(), 3u);
    waitForUploads(cache());

    state.reset();
    EXPECT_EQ(manager.uploadedCount(), 0u);
    manager.uploadTexture(state, rgba16Tile(), &uploads, frame(2), 16, 16, 0);
    manager.uploadTMEM(state, rgba16Tile(), &uploads, frame(2), 0, 4096, 16, 16, 0);
    ASSERT_EQ(uploads.uploads.size(), 5u) << "both loads are queued again";
    EXPECT_EQ(uploads.uploads[3].hash, first);
    EXPECT_EQ(uploads.uploads[4].hash, raw);
    // The cache still held them: its slots stay as they were.
    EXPECT_EQ(published(first), tmem());
}

TEST_F(TextureManagerTest, RawLoadsShareAKeyExactlyWhenTheirBytesAndArgumentsAgree) {
    struct Raw {
        uint32_t start = 2048, size = 256, width = 32, height = 1, tlut = 2;
        LoadTile tile;
    };
    const Raw reference;
    const uint64_t key = manager.uploadTMEM(state, reference.tile, &uploads, frame(1), reference.start,
                                            reference.size, reference.width, reference.height, reference.tlut);
    ASSERT_EQ(uploads.uploads.size(), 1u);
    EXPECT_FALSE(uploads.uploads[0].decode);
    EXPECT_EQ(uploads.uploads[0].byteCount, 4096);
    // The range at its own addresses, zeros elsewhere.
    std::vector<uint8_t> expected(4096);
    std::copy(state.rdp->tmem.begin() + 2048, state.rdp->tmem.begin() + 2304, expected.begin() + 2048);
    EXPECT_EQ(published(key), expected);

    // Bytes outside the range do not count.
    state.rdp->tmem[0] ^= 0xFF;
    state.rdp->tmem[2304] ^= 0xFF;
    EXPECT_EQ(manager.uploadTMEM(state, reference.tile, &uploads, frame(2), reference.start, reference.size,
                                 reference.width, reference.height, reference.tlut),
              key);
    EXPECT_EQ(uploads.uploads.size(), 1u) << "an equal key is not uploaded again";

    struct Change {
        const char* name;
        void (*apply)(Raw&);
        bool changesByte;
    };
    const Change changes[] = {
        {"a byte in the range", [](Raw&) {}, true},
        {"start", [](Raw& r) { r.start += 8; }, false},
        {"size", [](Raw& r) { r.size += 8; }, false},
        {"width", [](Raw& r) { r.width += 1; }, false},
        {"height", [](Raw& r) { r.height += 1; }, false},
        {"TLUT mode", [](Raw& r) { r.tlut = 3; }, false},
        {"tile format", [](Raw& r) { r.tile.fmt = 2; }, false},
        {"tile address", [](Raw& r) { r.tile.tmem = 1; }, false},
        {"tile palette", [](Raw& r) { r.tile.palette = 4; }, false},
        {"tile extent", [](Raw& r) { r.tile.lrt = 4; }, false},
    };
    std::vector<uint64_t> keys = {key};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Raw raw;
        change.apply(raw);
        if (change.changesByte) {
            state.rdp->tmem[2100] ^= 0x5A;
        }
        const uint64_t other =
            manager.uploadTMEM(state, raw.tile, &uploads, frame(3), raw.start, raw.size, raw.width, raw.height, raw.tlut);
        if (change.changesByte) {
            state.rdp->tmem[2100] ^= 0x5A;
        }
        EXPECT_EQ(std::count(keys.begin(), keys.end(), other), 0) << "a key of its own";
        EXPECT_EQ(uploads.uploads.back().hash, other) << "and its own upload";
        keys.push_back(other);
    }
    // A raw load never takes a texture load's key over the same TMEM.
    EXPECT_NE(manager.uploadTMEM(state, rgba16Tile(), &uploads, frame(4), 0, 4096, 16, 16, 0),
              manager.uploadTexture(state, rgba16Tile(), &uploads, frame(4), 16, 16, 0));
}

TEST_F(TextureManagerTest, ARawRangePastTMEMIsClampedAndOneOutsideItIsRefused) {
    // Palette 15 of a 4-bit tile: the full sync asks 256 bytes from 3968.
    const uint64_t key = manager.uploadTMEM(state, LoadTile{}, &uploads, frame(1), 3968, 256, 32, 1, 2);
    EXPECT_EQ(key, TextureManager::rawKey(state.rdp->tmem.data(), 3968, 256, LoadTile{}, 32, 1, 2));
    std::vector<uint8_t> expected(4096);
    std::copy(state.rdp->tmem.begin() + 3968, state.rdp->tmem.end(), expected.begin() + 3968);
    EXPECT_EQ(published(key), expected);
    // Only [3968, 4096) counts: a byte below it does not change the key.
    state.rdp->tmem[3967] ^= 0xFF;
    EXPECT_EQ(manager.uploadTMEM(state, LoadTile{}, &uploads, frame(2), 3968, 256, 32, 1, 2), key);

    struct Refused {
        uint32_t start, size;
        const char* message;
    };
    const Refused refused[] = {
        {4096, 16, "A raw TMEM upload of [4096, 4112) reads no TMEM byte"},
        {70000, 16, "A raw TMEM upload of [70000, 70016) reads no TMEM byte"},
        {128, 0, "A raw TMEM upload of [128, 128) reads no TMEM byte"},
        {0xFFFFFFFF, 0xFFFFFFFF, "A raw TMEM upload of [4294967295, 8589934590) reads no TMEM byte"},
    };
    const size_t queued = uploads.uploads.size();
    const size_t known = manager.uploadedCount();
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        try {
            manager.uploadTMEM(state, LoadTile{}, &uploads, frame(3), r.start, r.size, 32, 1, 2);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), r.message);
        }
    }
    EXPECT_EQ(uploads.uploads.size(), queued);
    EXPECT_EQ(manager.uploadedCount(), known);
}

TEST_F(TextureManagerTest, AnUnknownHashGetsAnEmptyTextureOnce) {
    const uint64_t hash = 0x0E0E0E0E12345678ull;
    manager.uploadEmpty(state, &uploads, frame(1), 8, 4, hash);
    manager.uploadEmpty(state, &uploads, frame(2), 8, 4, hash);
    ASSERT_EQ(uploads.uploads.size(), 1u);
    const RecordingUploads::Upload& upload = uploads.uploads[0];
    EXPECT_EQ(upload.byteCount, 0);
    EXPECT_EQ(upload.tlut, 0u);
    EXPECT_EQ(upload.tile, LoadTile{});
    EXPECT_EQ(upload.width, 8);
    EXPECT_EQ(upload.height, 4);
    EXPECT_TRUE(upload.decode);
    waitForUploads(cache());
    uint32_t index = 0;
    EXPECT_TRUE(cache().useTexture(hash, frame(2), index));

    // A hash already uploaded by a load is left alone.
    const uint64_t loaded = manager.uploadTexture(state, rgba16Tile(), &uploads, frame(3), 16, 16, 0);
    manager.uploadEmpty(state, &uploads, frame(3), 16, 16, loaded);
    EXPECT_EQ(uploads.uploads.size(), 2u);
}

TEST_F(TextureManagerTest, ACacheThatTakesNoUploadsIsRefusedAndNothingIsRecorded) {
    // A lookup that is only a lookup, as the frame state's doubles are.
    class LookupOnly final : public RE64::TextureLookup {
    public:
        bool useTexture(uint64_t, uint64_t, uint32_t&) override { return false; }
        rhi::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    } lookupOnly;
    for (RE64::TextureLookup* lookup : {static_cast<RE64::TextureLookup*>(nullptr),
                                        static_cast<RE64::TextureLookup*>(&lookupOnly)}) {
        try {
            manager.uploadTexture(state, rgba16Tile(), lookup, frame(1), 16, 16, 0);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "The texture manager uploads through a texture cache that takes TMEM uploads");
        }
    }
    EXPECT_EQ(manager.uploadedCount(), 0u);
    // The cache refuses a decode of no texels: the hash is not recorded either.
    EXPECT_THROW(manager.uploadTexture(state, rgba16Tile(), &uploads, frame(1), 0, 16, 0), std::invalid_argument);
    EXPECT_EQ(manager.uploadedCount(), 0u);
}

} // namespace

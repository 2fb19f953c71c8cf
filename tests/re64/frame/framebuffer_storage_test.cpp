#include "re64/frame/framebuffer_storage.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace RE64;

struct Snapshot {
    uint32_t pair;
    uint32_t address;
    std::string bytes;
};

void storeAll(FramebufferStorage& storage, const std::vector<Snapshot>& snapshots) {
    for (const Snapshot& s : snapshots) {
        storage.store(s.pair, s.address, reinterpret_cast<const uint8_t*>(s.bytes.data()),
                      static_cast<uint32_t>(s.bytes.size()));
    }
}

// What a read returns, or the message it fails with.
std::string readOrError(const FramebufferStorage& storage, uint32_t pair, uint32_t address, uint32_t length) {
    std::vector<uint8_t> out;
    try {
        storage.read(pair, address, length, out);
    } catch (const std::runtime_error& e) {
        return std::string("error: ") + e.what();
    }
    return std::string(out.begin(), out.end());
}

struct ReadCase {
    const char* name;
    std::vector<Snapshot> snapshots;
    uint32_t pair;
    uint32_t address;
    uint32_t length;
    std::string expected;
};

TEST(FramebufferStorageTest, ReadsAssembleTheSnapshotsSeenAtAPair) {
    const ReadCase cases[] = {
        {"read before the first snapshot names the read start", {{1, 100, "ABCDEFGH"}}, 1, 96, 8,
         "error: Missing framebuffer snapshot coverage: address=96 end=104 pair=1"},
        {"read past the last snapshot names the first missing byte", {{1, 100, "ABCDEFGH"}}, 1, 104, 8,
         "error: Missing framebuffer snapshot coverage: address=108 end=112 pair=1"},
        {"stored at pairs 1 and 3, read at 2", {{1, 100, "AAAA"}, {3, 100, "BBBB"}}, 2, 100, 4, "AAAA"},
        {"stored at pairs 1 and 3, read at 3", {{1, 100, "AAAA"}, {3, 100, "BBBB"}}, 3, 100, 4, "BBBB"},
        {"stored at pairs 1 and 3, read at 0", {{1, 100, "AAAA"}, {3, 100, "BBBB"}}, 0, 100, 4,
         "error: Missing framebuffer snapshot coverage: address=100 end=104 pair=0"},
        {"the snapshot stored last wins, whatever its pair", {{3, 100, "BBBB"}, {1, 100, "AAAA"}}, 3, 100, 4, "AAAA"},
        {"overlap at one pair: the later store wins", {{1, 100, "AAAAAAAA"}, {1, 104, "BBBBBBBB"}}, 1, 100, 12,
         "AAAABBBBBBBB"},
        {"overlap at one pair, stored the other way", {{1, 104, "BBBBBBBB"}, {1, 100, "AAAAAAAA"}}, 1, 100, 12,
         "AAAAAAAABBBB"},
        {"a later store inside an earlier one", {{1, 100, "AAAAAAAA"}, {1, 102, "BB"}}, 1, 100, 8, "AABBAAAA"},
        {"the read starts inside a snapshot", {{0, 100, "ABCDEFGH"}}, 0, 103, 3, "DEF"},
        {"a gap between snapshots", {{0, 100, "AAAA"}, {0, 108, "CCCC"}}, 0, 100, 12,
         "error: Missing framebuffer snapshot coverage: address=104 end=112 pair=0"},
        {"an empty snapshot covers nothing", {{1, 100, ""}}, 1, 100, 1,
         "error: Missing framebuffer snapshot coverage: address=100 end=101 pair=1"},
        {"an empty read needs no snapshot", {}, 5, 100, 0, ""},
        {"a snapshot ending at the top of the address space", {{0, 0xFFFFFFFCu, "WXYZ"}}, 0, 0xFFFFFFFEu, 2, "YZ"},
        {"a read past the address space", {{0, 0xFFFFFFFCu, "WXYZ"}}, 0, 0xFFFFFFF0u, 0x20,
         "error: Framebuffer snapshot read address overflow"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferStorage storage;
        storeAll(storage, c.snapshots);
        EXPECT_EQ(readOrError(storage, c.pair, c.address, c.length), c.expected);
    }
}

TEST(FramebufferStorageTest, AnEmptySnapshotWithoutSourceIsKeptAndIgnored) {
    FramebufferStorage storage;
    storeAll(storage, {{1, 100, "ABCD"}});
    storage.store(2, 100, nullptr, 0);
    ASSERT_EQ(storage.handles.size(), 2u);
    EXPECT_EQ(storage.handles[1].length, 0u);
    EXPECT_EQ(storage.size, 4u);
    // The empty snapshot of the same address is the newest by address, but holds no byte to read.
    EXPECT_EQ(storage.get(2, 100), &storage.handles[1]);
    EXPECT_EQ(readOrError(storage, 2, 100, 4), "ABCD");
}

struct StoreFailure {
    const char* name;
    uint32_t usedBefore; // bytes already in use
    uint32_t address;
    bool nullSource;
    uint32_t length;
};

TEST(FramebufferStorageTest, RejectedStoresChangeNothing) {
    const StoreFailure cases[] = {
        {"range past the address space", 8, 0xFFFFFFF0u, false, 0x20},
        {"bytes without a source", 8, 100, true, 4},
        {"used size would overflow", 0xFFFFFFF0u, 100, false, 0x20},
    };
    const std::string source(0x20, 'S');
    for (const StoreFailure& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferStorage storage;
        storeAll(storage, {{1, 100, "ABCDEFGH"}});
        storage.size = c.usedBefore;
        const std::vector<uint8_t> bytesBefore = storage.bytes;
        try {
            storage.store(2, c.address, c.nullSource ? nullptr : reinterpret_cast<const uint8_t*>(source.data()),
                          c.length);
            ADD_FAILURE() << "store accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid framebuffer snapshot range");
        }
        EXPECT_EQ(storage.size, c.usedBefore);
        EXPECT_EQ(storage.handles.size(), 1u);
        EXPECT_EQ(storage.bytes, bytesBefore);
    }
}

TEST(FramebufferStorageTest, AStoreEndingExactlyAtTheTopOfTheAddressSpaceIsAccepted) {
    FramebufferStorage storage;
    storeAll(storage, {{0, 0xFFFFFFF0u, std::string(0x10, 'T')}});
    EXPECT_EQ(readOrError(storage, 0, 0xFFFFFFF0u, 0x10), std::string(0x10, 'T'));
}

TEST(FramebufferStorageTest, GrowsByHalfAgainAndResetKeepsTheAllocation) {
    FramebufferStorage storage;
    storeAll(storage, {{0, 0, std::string(100, 'a')}});
    EXPECT_EQ(storage.bytes.size(), 150u);
    storeAll(storage, {{0, 100, std::string(40, 'b')}});
    EXPECT_EQ(storage.bytes.size(), 150u);
    storeAll(storage, {{0, 140, std::string(20, 'c')}});
    EXPECT_EQ(storage.bytes.size(), 240u); // 160 * 3 / 2
    EXPECT_EQ(storage.size, 160u);
    ASSERT_EQ(storage.handles.size(), 3u);
    EXPECT_EQ(storage.handles[2].offset, 140u);

    const uint8_t* buffer = storage.bytes.data();
    storage.reset();
    EXPECT_EQ(storage.size, 0u);
    EXPECT_TRUE(storage.handles.empty());
    EXPECT_EQ(storage.bytes.size(), 240u);
    EXPECT_EQ(readOrError(storage, 0, 0, 1), "error: Missing framebuffer snapshot coverage: address=0 end=1 pair=0");

    storeAll(storage, {{4, 0, std::string(200, 'd')}});
    EXPECT_EQ(storage.bytes.data(), buffer);
    EXPECT_EQ(storage.handles[0].offset, 0u);
    EXPECT_EQ(readOrError(storage, 4, 10, 3), "ddd");
}

TEST(FramebufferStorageTest, GetFindsTheLastSnapshotOfAnAddressUpToAPair) {
    FramebufferStorage storage;
    storeAll(storage, {{1, 100, "A"}, {3, 100, "B"}, {2, 100, "C"}, {2, 200, "D"}});
    const FramebufferStorage::Handle* atTwo = storage.get(2, 100);
    ASSERT_NE(atTwo, nullptr);
    EXPECT_EQ(*storage.getRDRAM(*atTwo), 'C');
    ASSERT_NE(storage.get(5, 100), nullptr);
    EXPECT_EQ(*storage.getRDRAM(*storage.get(5, 100)), 'C');
    EXPECT_EQ(*storage.getRDRAM(*storage.get(1, 100)), 'A');
    EXPECT_EQ(storage.get(0, 100), nullptr);
    EXPECT_EQ(storage.get(3, 101), nullptr);

    // A handle reaching past the bytes in use is refused rather than read.
    const FramebufferStorage::Handle outside{0, 100, 2, 3};
    EXPECT_THROW(
        {
            try {
                storage.getRDRAM(outside);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid framebuffer snapshot storage extent");
                throw;
            }
        },
        std::runtime_error);
}

} // namespace

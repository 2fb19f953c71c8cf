#include "re64/frame/framebuffer_manager.hpp"

#include "fb_image.hpp"
#include "guest_image.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace RE64;
using namespace re64_test;

// XXH3-64 with seed 0 as the xxhsum tool computes it.
uint64_t xxhsum(const uint8_t* bytes, size_t length) {
    const dwg::test::ProgramResult r =
        dwg::test::run_program({"xxhsum", "-H3", "-"}, std::string(reinterpret_cast<const char*>(bytes), length));
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    // "XXH3 (stdin) = <16 hex digits>"
    const size_t at = r.out.find("= ");
    EXPECT_NE(at, std::string::npos) << r.out;
    return at == std::string::npos ? 0 : std::stoull(r.out.substr(at + 2, 16), nullptr, 16);
}

// A 320 x 240 16-bit image: 640 bytes a row, 153,600 in all.
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint32_t ImageBytes = 153600;

// Tracks a framebuffer the way a draw into it would: laid out by get, sized, stamped.
Framebuffer& track(FramebufferManager& manager, uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& fb = manager.get(address, siz, width, height);
    fb.largestImageBytes = fb.addressEnd - fb.addressStart;
    fb.lastWriteTimestamp = manager.nextWriteTimestamp();
    return fb;
}

struct GetCall {
    uint8_t siz;
    uint32_t width;
    uint32_t height;
};

struct GetCase {
    const char* name;
    std::vector<GetCall> before; // calls made first, at the same address
    uint32_t loadedRows;         // set before the last call
    GetCall call;
    uint32_t height;
    uint32_t maxHeight;
    uint32_t addressEnd;
    bool widthChanged;
    bool sizChanged;
    uint32_t loadedRowsAfter;
};

TEST(FramebufferManagerTest, GetLaysOutTheImageAndTracksItsHeight) {
    constexpr uint32_t A = 0x100000;
    const GetCase cases[] = {
        {"a new 16-bit image", {}, 0, {2, 320, 240}, 240, 240, A + 240 * 640, true, true, 0},
        {"same layout, smaller height keeps the larger", {{2, 320, 240}}, 17, {2, 320, 200}, 240, 240, A + 240 * 640,
         false, false, 17},
        {"same layout, larger height grows", {{2, 320, 240}}, 17, {2, 320, 250}, 250, 250, A + 250 * 640, false, false,
         17},
        {"another width starts over", {{2, 320, 240}}, 240, {2, 640, 100}, 100, 100, A + 100 * 1280, true, false, 0},
        {"another pixel size starts over", {{2, 320, 240}}, 240, {3, 320, 60}, 60, 60, A + 60 * 1280, false, true, 0},
        {"4-bit rows round down", {}, 0, {0, 3, 4}, 4, 4, A + 4, true, false, 0},
        {"a 4-bit image of width 0 changes nothing", {}, 5, {0, 0, 9}, 9, 9, A, false, false, 5},
    };
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferManager manager;
        for (const GetCall& call : c.before) {
            manager.get(A, call.siz, call.width, call.height);
        }
        if (manager.find(A) != nullptr || c.loadedRows != 0) {
            manager.framebuffers[A].loadedRows = c.loadedRows;
        }
        Framebuffer& fb = manager.get(A, c.call.siz, c.call.width, c.call.height);
        EXPECT_EQ(manager.find(A), &fb);
        EXPECT_EQ(fb.addressStart, A);
        EXPECT_EQ(fb.siz, c.call.siz);
        EXPECT_EQ(fb.width, c.call.width);
        EXPECT_EQ(fb.height, c.height);
        EXPECT_EQ(fb.maxHeight, c.maxHeight);
        EXPECT_EQ(fb.addressEnd, c.addressEnd);
        EXPECT_EQ(fb.widthChanged, c.widthChanged);
        EXPECT_EQ(fb.sizChanged, c.sizChanged);
        EXPECT_EQ(fb.loadedRows, c.loadedRowsAfter);
        EXPECT_EQ(manager.framebuffers.size(), 1u);
    }
}

struct ContainingCase {
    const char* name;
    uint32_t start;
    uint32_t end;
    int expected; // index into the tracked list, -1 for none
};

TEST(FramebufferManagerTest, FindMostRecentContainingPrefersTheNewestWrite) {
    // 0: [0x100000, 0x125800) written at 1; 1: [0x110000, 0x135800) at 3; 2: [0x200000, 0x225800) at 3;
    // 3: [0x300000, 0x325800) at 2.
    FramebufferManager manager;
    const uint32_t addresses[] = {0x100000, 0x110000, 0x200000, 0x300000};
    const uint64_t stamps[] = {1, 3, 3, 2};
    std::vector<Framebuffer*> tracked;
    for (int i = 0; i < 4; ++i) {
        Framebuffer& fb = manager.get(addresses[i], 2, Width, Height);
        fb.lastWriteTimestamp = stamps[i];
        tracked.push_back(&fb);
    }
    const ContainingCase cases[] = {
        {"only the first holds the range", 0x100000, 0x100010, 0},
        {"two overlap, the newer wins", 0x110000, 0x110010, 1},
        {"a range ending at a start misses it", 0x0F0000, 0x100000, -1},
        {"a range starting at an end misses it", 0x135800, 0x135900, -1},
        {"equal stamps: the one visited last (higher address)", 0x120000, 0x200010, 2},
        {"an older write alone is found", 0x300100, 0x300200, 3},
        {"nothing there", 0x400000, 0x500000, -1},
    };
    for (const ContainingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer* found = manager.findMostRecentContaining(c.start, c.end);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : tracked[c.expected]);
    }
    EXPECT_EQ(manager.find(0x100001), nullptr);
}

TEST(FramebufferManagerTest, WriteTimestampsCountFromOneAndNeverGiveZero) {
    FramebufferManager manager;
    EXPECT_EQ(manager.writeTimestamp, 0u);
    EXPECT_EQ(manager.nextWriteTimestamp(), 1u);
    EXPECT_EQ(manager.nextWriteTimestamp(), 2u);
    manager.writeTimestamp = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(manager.nextWriteTimestamp(), 1u);
    EXPECT_EQ(manager.getUsedTimestamp(), 0u);
    manager.clearUsedTileCopies();
    EXPECT_EQ(manager.getUsedTimestamp(), 1u);
}

class FramebufferRAMTest : public ::testing::Test {
protected:
    static constexpr uint32_t A = 0x100000;
    GuestImage img;
    FramebufferManager manager;

    void SetUp() override { img.fillPattern(A, ImageBytes + 0x10000, 56); }
    RDRAM rdram() { return img.rdram(); }
};

TEST_F(FramebufferRAMTest, ACpuWriteIsReportedOnceWhenHashesUpdate) {
    Framebuffer& fb = track(manager, A, 2, Width, Height);
    Framebuffer& other = track(manager, 0x200000, 2, 64, 8);
    ASSERT_EQ(fb.largestImageBytes, ImageBytes);
    manager.hashTracking(rdram());
    EXPECT_EQ(fb.ramHash, xxhsum(img.data() + A, ImageBytes));
    const uint64_t otherHash = other.ramHash;
    EXPECT_EQ(otherHash, xxhsum(img.data() + 0x200000, 1024));

    std::vector<Framebuffer*> changed{&other};
    manager.checkRAM(rdram(), changed, true);
    EXPECT_TRUE(changed.empty());

    // The game's CPU stores one console byte: the host byte at that address XOR 3 changes.
    const uint32_t written = A + 1001;
    const uint8_t before = img.data()[written ^ 3];
    img.storeByte(written, static_cast<uint8_t>(before ^ 0x5A));
    ASSERT_EQ(img.data()[written ^ 3], before ^ 0x5A);

    manager.checkRAM(rdram(), changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&fb});
    manager.checkRAM(rdram(), changed, false);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&fb});
    manager.checkRAM(rdram(), changed, true);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&fb});
    EXPECT_EQ(fb.ramHash, xxhsum(img.data() + A, ImageBytes));
    EXPECT_EQ(other.ramHash, otherHash);
    manager.checkRAM(rdram(), changed, true);
    EXPECT_TRUE(changed.empty());
}

TEST_F(FramebufferRAMTest, HashingFollowsTrackingAndTheRAMExtent) {
    Framebuffer& tracked = track(manager, A, 2, Width, Height);
    Framebuffer& untracked = track(manager, 0x200000, 2, 64, 8);
    Framebuffer& noExtent = track(manager, 0x300000, 2, 64, 8);
    untracked.maxHeight = 0;
    noExtent.largestImageBytes = 0;
    for (Framebuffer* fb : {&tracked, &untracked, &noExtent}) {
        fb->ramHash = 0x1234;
        fb->ditherPatterns = {1, 2, 3, 4};
    }
    manager.hashTracking(rdram());
    EXPECT_EQ(tracked.ramHash, xxhsum(img.data() + A, ImageBytes));
    EXPECT_EQ(untracked.ramHash, 0x1234u);
    EXPECT_EQ(noExtent.ramHash, 0x1234u);

    // checkRAM hashes every framebuffer, the one without extent as empty input.
    std::vector<Framebuffer*> changed;
    manager.checkRAM(rdram(), changed, true);
    EXPECT_EQ(changed, (std::vector<Framebuffer*>{&untracked, &noExtent}));
    EXPECT_EQ(noExtent.ramHash, xxhsum(reinterpret_cast<const uint8_t*>(""), 0));
    EXPECT_EQ(untracked.ramHash, xxhsum(img.data() + 0x200000, 1024));

    manager.resetTracking();
    for (Framebuffer* fb : {&tracked, &untracked, &noExtent}) {
        EXPECT_EQ(fb->maxHeight, 0u);
        EXPECT_EQ(fb->ditherPatterns, (std::array<uint32_t, 4>{}));
    }
    EXPECT_EQ(tracked.height, Height);
}

TEST_F(FramebufferRAMTest, ChangeRAMMarksTheOtherOverlappingFramebuffers) {
    Framebuffer& written = track(manager, A, 2, Width, Height);     // [0x100000, 0x125800)
    Framebuffer& inside = track(manager, 0x110000, 2, 64, 8);       // inside it
    Framebuffer& straddling = track(manager, 0x0FF000, 2, 64, 64);  // [0x0FF000, 0x101000)
    Framebuffer& touching = track(manager, 0x125800, 2, Width, 8);  // starts at its end
    Framebuffer& elsewhere = track(manager, 0x300000, 2, Width, 8);
    manager.changeRAM(&written, written.addressStart, written.addressEnd);
    EXPECT_FALSE(written.otherChange);
    EXPECT_TRUE(inside.otherChange);
    EXPECT_TRUE(straddling.otherChange);
    EXPECT_FALSE(touching.otherChange);
    EXPECT_FALSE(elsewhere.otherChange);

    inside.clearChanged();
    EXPECT_FALSE(inside.otherChange);
    // Without a written framebuffer every overlapping one is marked.
    manager.changeRAM(nullptr, 0x110000, 0x110004);
    EXPECT_TRUE(written.otherChange);
    EXPECT_TRUE(inside.otherChange);
}

TEST_F(FramebufferRAMTest, StoredBytesOutliveLaterRAMChanges) {
    Framebuffer& fb = track(manager, A, 2, Width, Height);
    track(manager, 0x120000, 2, 64, 16);
    const std::vector<uint8_t> before(img.data() + A, img.data() + A + ImageBytes);
    FramebufferStorage storage;
    manager.storeRAM(storage, rdram(), 2);
    ASSERT_EQ(storage.handles.size(), 2u);
    EXPECT_EQ(storage.handles[0].address, A);
    EXPECT_EQ(storage.handles[0].length, ImageBytes);
    EXPECT_EQ(storage.handles[1].length, 2048u);

    img.fillPattern(A, ImageBytes, 99);
    std::vector<uint8_t> out;
    storage.read(2, A, ImageBytes, out);
    EXPECT_EQ(out, before);
    storage.read(7, A + 640, 64, out);
    EXPECT_EQ(out, std::vector<uint8_t>(before.begin() + 640, before.begin() + 704));
    EXPECT_THROW(storage.read(1, A, ImageBytes, out), std::runtime_error);
    EXPECT_EQ(fb.addressStart, A);
}

TEST_F(FramebufferRAMTest, DiscardsForgetOnlyTrackedAddresses) {
    track(manager, A, 2, Width, Height);
    track(manager, 0x200000, 2, 64, 8);
    manager.performDiscards({A, 0x123456, A});
    EXPECT_EQ(manager.find(A), nullptr);
    ASSERT_NE(manager.find(0x200000), nullptr);
    // The next use starts from an empty record.
    Framebuffer& again = manager.get(A, 2, Width, 100);
    EXPECT_EQ(again.maxHeight, 100u);
    EXPECT_EQ(again.loadedRows, 0u);
    EXPECT_EQ(again.largestImageBytes, 0u);
    EXPECT_TRUE(again.widthChanged);
}

// The framebuffer reaches past the end of the image; only what lies inside is read.
TEST(FramebufferImageEndTest, AFramebufferRunningPastTheImageIsReadUpToItsEnd) {
    GuestImage img;
    img.fillPattern(0x7F0000, 0x10000, 7);
    GuardedImage guarded;
    guarded.copyFrom(img);
    const RDRAM rdram = guarded.rdram();

    FramebufferManager manager;
    Framebuffer& fb = track(manager, 0x7FF000, 2, Width, Height);
    ASSERT_EQ(fb.largestImageBytes, ImageBytes);
    Framebuffer& atEnd = track(manager, 0x800000, 2, Width, Height);
    EXPECT_EQ(FramebufferManager::ramBytes(fb, rdram), 4096u);
    EXPECT_EQ(FramebufferManager::ramBytes(atEnd, rdram), 0u);

    manager.hashTracking(rdram);
    EXPECT_EQ(fb.ramHash, xxhsum(guarded.data() + 0x7FF000, 4096));
    EXPECT_EQ(atEnd.ramHash, 0u);

    std::vector<Framebuffer*> changed;
    manager.checkRAM(rdram, changed, true);
    EXPECT_EQ(changed, std::vector<Framebuffer*>{&atEnd});

    FramebufferStorage storage;
    manager.storeRAM(storage, rdram, 0);
    ASSERT_EQ(storage.handles.size(), 2u);
    EXPECT_EQ(storage.handles[0].length, 4096u);
    EXPECT_EQ(storage.handles[1].length, 0u);
    std::vector<uint8_t> out;
    storage.read(0, 0x7FF000, 4096, out);
    EXPECT_EQ(out, std::vector<uint8_t>(guarded.data() + 0x7FF000, guarded.data() + 0x800000));
}

TEST(FramebufferRecordTest, BookkeepingHelpers) {
    Framebuffer fb;
    EXPECT_EQ(fb.lastWriteType, Framebuffer::Type::None);
    EXPECT_TRUE(fb.lastWriteRect.isNull());
    fb.addressStart = 0x1000;
    fb.addressEnd = 0x1000 + 240 * 640;
    EXPECT_TRUE(fb.contains(fb.addressStart, fb.addressEnd));
    EXPECT_FALSE(fb.contains(fb.addressStart - 1, fb.addressEnd));
    EXPECT_FALSE(fb.overlaps(fb.addressEnd, fb.addressEnd + 64));

    fb.ditherPatterns = {5, 9, 9, 1};
    EXPECT_EQ(fb.bestDitherPattern(), 1u);
    fb.addDitherPatterns({0, 0, 1, 0xFFFFFFFFu});
    EXPECT_EQ(fb.ditherPatterns, (std::array<uint32_t, 4>{5, 9, 10, 0}));
    EXPECT_EQ(fb.bestDitherPattern(), 2u);

    EXPECT_FALSE(fb.isLastWriteDifferent(Framebuffer::Type::Depth));
    fb.lastWriteType = Framebuffer::Type::Color;
    fb.lastWriteRect = FixedRect(0, 0, 40, 40);
    EXPECT_TRUE(fb.isLastWriteDifferent(Framebuffer::Type::Depth));
    EXPECT_FALSE(fb.isLastWriteDifferent(Framebuffer::Type::Color));
    fb.discardLastWrite();
    EXPECT_EQ(fb.lastWriteType, Framebuffer::Type::None);
    EXPECT_TRUE(fb.lastWriteRect.isNull());

    fb.widthChanged = fb.sizChanged = fb.otherChange = fb.displayed = true;
    fb.clearChanged();
    EXPECT_FALSE(fb.widthChanged || fb.sizChanged || fb.otherChange);
    EXPECT_TRUE(fb.displayed);
}

} // namespace

// The two implementations of the block rounds against each other, and how the kit chooses one.

#include <sha256/rounds.hpp>
#include <sha256/sha256.hpp>

#include <gtest/gtest.h>
#include <test_support/run_program.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

using RE64::ProfilerDetail::Sha256;
namespace rounds = RE64::ProfilerDetail::detail;

// Restores the process-wide choice when a test ends.
class KeepRounds {
public:
    KeepRounds() : previous_(rounds::active_rounds()) {}
    ~KeepRounds() { rounds::select_rounds(previous_); }

private:
    rounds::Rounds previous_;
};

// Feeds `data` in pieces of 1..max_piece bytes; `choose` may switch the rounds before each piece.
template <typename Choose>
std::string hash_in_pieces(const std::vector<uint8_t>& data, std::mt19937_64& random, size_t max_piece,
                           Choose&& choose) {
    Sha256 sha;
    for (size_t at = 0; at < data.size();) {
        size_t piece = std::min<size_t>(data.size() - at, 1 + random() % max_piece);
        choose();
        sha.update(data.data() + at, piece);
        at += piece;
    }
    return sha.hex();
}

std::vector<uint8_t> random_bytes(std::mt19937_64& random, size_t size) {
    std::vector<uint8_t> data(size);
    for (uint8_t& byte : data) {
        byte = static_cast<uint8_t>(random());
    }
    return data;
}

TEST(Sha256RoundsAgree, OnRandomMessagesInRandomPieces) {
    if (!rounds::rounds_supported(rounds::Rounds::x86_sha)) {
        GTEST_SKIP() << "this CPU lacks the SHA instructions";
    }
    KeepRounds keep;
    std::mt19937_64 random(256);
    // Every length up to four blocks and past both padding boundaries, then longer random ones.
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 300; ++size) {
        sizes.push_back(size);
    }
    for (int i = 0; i < 40; ++i) {
        sizes.push_back(301 + random() % 200000);
    }
    sizes.push_back(3u << 20);
    for (size_t size : sizes) {
        const std::vector<uint8_t> data = random_bytes(random, size);
        // Small pieces for short messages, up to many blocks per call for long ones.
        const size_t max_piece = size < 1000 ? 70 : 20000;
        ASSERT_TRUE(rounds::select_rounds(rounds::Rounds::portable));
        const std::string portable = hash_in_pieces(data, random, max_piece, [] {});
        ASSERT_TRUE(rounds::select_rounds(rounds::Rounds::x86_sha));
        const std::string fast = hash_in_pieces(data, random, max_piece, [] {});
        Sha256 whole;
        whole.update(data.data(), data.size());
        EXPECT_EQ(fast, portable) << "size " << size;
        EXPECT_EQ(whole.hex(), portable) << "size " << size;
    }
}

TEST(Sha256RoundsAgree, WhenSwitchedBetweenUpdatesOfOneHash) {
    if (!rounds::rounds_supported(rounds::Rounds::x86_sha)) {
        GTEST_SKIP() << "this CPU lacks the SHA instructions";
    }
    KeepRounds keep;
    std::mt19937_64 random(7);
    const std::vector<uint8_t> data = random_bytes(random, 1000003);
    ASSERT_TRUE(rounds::select_rounds(rounds::Rounds::portable));
    Sha256 reference;
    reference.update(data.data(), data.size());
    size_t fast_pieces = 0;
    const std::string mixed = hash_in_pieces(data, random, 5000, [&] {
        const bool fast = random() % 2 == 0;
        fast_pieces += fast;
        rounds::select_rounds(fast ? rounds::Rounds::x86_sha : rounds::Rounds::portable);
    });
    EXPECT_GT(fast_pieces, 0u);
    EXPECT_EQ(mixed, reference.hex());
}

TEST(Sha256RoundsSelection, FollowsWhatTheCpuOffers) {
    KeepRounds keep;
    EXPECT_TRUE(rounds::rounds_supported(rounds::Rounds::portable));
    EXPECT_TRUE(rounds::select_rounds(rounds::Rounds::portable));
    EXPECT_EQ(rounds::active_rounds(), rounds::Rounds::portable);
    const bool fast = rounds::rounds_supported(rounds::Rounds::x86_sha);
    EXPECT_EQ(rounds::select_rounds(rounds::Rounds::x86_sha), fast);
    // Refused rounds leave the choice alone.
    EXPECT_EQ(rounds::active_rounds(), fast ? rounds::Rounds::x86_sha : rounds::Rounds::portable);
}

TEST(Sha256RoundsSelection, AFreshProcessUsesTheFastestRounds) {
    const dwg::test::ProgramResult child = dwg::test::run_program({DWG_SHA256_FIRST_USE});
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.status, 0) << child.err;
    const std::string expected = rounds::rounds_supported(rounds::Rounds::x86_sha) ? "x86_sha" : "portable";
    EXPECT_EQ(child.out, expected + " ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

} // namespace

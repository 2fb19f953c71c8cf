#include <sha256/rounds.hpp>
#include <sha256/sha256.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace RE64::ProfilerDetail::detail {

// Names the rounds in failure messages.
void PrintTo(Rounds rounds, std::ostream* out) {
    *out << (rounds == Rounds::portable ? "portable" : "x86_sha");
}

} // namespace RE64::ProfilerDetail::detail

namespace {

using RE64::ProfilerDetail::Sha256;
namespace rounds = RE64::ProfilerDetail::detail;

std::string hex_of(const std::string& text) {
    Sha256 sha;
    sha.update(text.data(), text.size());
    return sha.hex();
}

std::string sha256sum(const std::string& path) {
    std::string command = "sha256sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char line[256] = {};
    size_t n = std::fread(line, 1, sizeof(line) - 1, pipe);
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return std::string(line, n).substr(0, 64);
}

// Every known-answer test runs once on each implementation of the block rounds.
class Sha256Rounds : public testing::TestWithParam<rounds::Rounds> {
protected:
    void SetUp() override {
        if (!rounds::rounds_supported(GetParam())) {
            GTEST_SKIP() << "this CPU lacks the SHA instructions";
        }
        previous_ = rounds::active_rounds();
        ASSERT_TRUE(rounds::select_rounds(GetParam()));
    }
    void TearDown() override { rounds::select_rounds(previous_); }

private:
    rounds::Rounds previous_ = rounds::Rounds::portable;
};

INSTANTIATE_TEST_SUITE_P(Both, Sha256Rounds, testing::Values(rounds::Rounds::portable, rounds::Rounds::x86_sha),
                         [](const testing::TestParamInfo<rounds::Rounds>& info) {
                             return info.param == rounds::Rounds::portable ? "Portable" : "X86Sha";
                         });

TEST_P(Sha256Rounds, StandardVectors) {
    EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex_of("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                     "mnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
}

TEST_P(Sha256Rounds, AMillionLettersInAnyChunking) {
    const std::string million(1000000, 'a');
    const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    EXPECT_EQ(hex_of(million), expected);
    for (size_t chunk : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4097}}) {
        Sha256 sha;
        for (size_t at = 0; at < million.size(); at += chunk) {
            sha.update(million.data() + at, std::min(chunk, million.size() - at));
        }
        EXPECT_EQ(sha.hex(), expected) << "chunk " << chunk;
    }
}

TEST_P(Sha256Rounds, HexDoesNotDisturbTheRunningState) {
    Sha256 sha;
    sha.update("ab", 2);
    EXPECT_EQ(sha.hex(), hex_of("ab"));
    EXPECT_EQ(sha.hex(), hex_of("ab"));
    sha.update("c", 1);
    EXPECT_EQ(sha.hex(), hex_of("abc"));
    auto raw = sha.digest();
    EXPECT_EQ(raw[0], 0xba);
    EXPECT_EQ(raw[31], 0xad);
}

TEST_P(Sha256Rounds, EqualsSha256sumOnRandomFiles) {
    std::mt19937_64 random(4103);
    char pattern[] = "/tmp/sha256_test_XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Sizes around the block and padding boundaries, and a few larger ones.
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 65536, 1048579, 5000011}) {
        std::string data(size, '\0');
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        std::ofstream(pattern, std::ios::binary | std::ios::trunc) << data;
        Sha256 sha;
        // Uneven pieces, as a streaming reader would hand them over.
        for (size_t at = 0; at < size;) {
            size_t piece = std::min<size_t>(size - at, 1 + random() % 9000);
            sha.update(data.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(sha.hex(), sha256sum(pattern)) << "size " << size;
    }
    std::filesystem::remove(pattern);
}

} // namespace

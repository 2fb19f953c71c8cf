// The profiler's shared text routines and its hashing stream buffer, against independent references:
// Python's strict UTF-8 decoder, sha256sum and the published SHA-256 test vectors.
#include "hashing_output.hpp"
#include "text_output.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RE64::ProfilerDetail::ContentDigest;
using Hashing = RE64::ProfilerDetail::HashingOutput<RE64::ProfilerDetail::NativeSha256>;

std::string hexOf(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

TEST(ProfilerText, ValidUtf8AgreesWithPythonsStrictDecoder) {
    std::vector<std::string> samples = {
        "",          "plain",        std::string("\0", 1), "\xC2\x80",       "\xDF\xBF",         "\xC0\x80",
        "\xC1\xBF",  "\xE0\x9F\xBF", "\xE0\xA0\x80",       "\xED\x9F\xBF",   "\xED\xA0\x80",     "\xEF\xBF\xBF",
        "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
        "\xFF",      "\x80",         "\xE2\x82",           "\xE2\x82\xAC",   "a\xF0\x9F\x98\x80" "b", "\xC3\xA9\xC3",
    };
    std::mt19937_64 random(2024);
    for (int i = 0; i < 3000; i++) {
        std::string bytes(1 + random() % 6, '\0');
        for (char& c : bytes) {
            // Mostly bytes from the multi-byte ranges, where the rules are.
            c = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
        }
        samples.push_back(bytes);
    }
    std::string input;
    for (const std::string& sample : samples) {
        input += hexOf(sample) + "\n";
    }
    const dwg::test::ProgramResult python = dwg::test::run_program(
        {"python3", "-c",
         "import sys\n"
         "for line in sys.stdin.read().split('\\n')[:-1]:\n"
         "    try:\n"
         "        bytes.fromhex(line).decode('utf-8', 'strict'); print(1)\n"
         "    except UnicodeDecodeError:\n"
         "        print(0)\n"},
        input);
    ASSERT_EQ(python.status, 0) << python.err;
    std::istringstream verdicts(python.out);
    for (const std::string& sample : samples) {
        int accepted = -1;
        verdicts >> accepted;
        ASSERT_NE(accepted, -1) << "Python gave no verdict for " << hexOf(sample);
        const bool hasNul = sample.find('\0') != std::string::npos;
        if (RE64::validUTF8(sample, true) != (accepted == 1) || RE64::validUTF8(sample, false) != (accepted == 1 && !hasNul)) {
            ADD_FAILURE() << hexOf(sample) << ": Python says " << accepted;
        }
    }
}

TEST(ProfilerText, NamesAreOneToSeventyNineBytesOfUtf8WithoutNul) {
    EXPECT_TRUE(RE64::validEventName(std::string(79, 'n')));
    EXPECT_FALSE(RE64::validEventName(std::string(80, 'n')));
    EXPECT_FALSE(RE64::validEventName(""));
    EXPECT_FALSE(RE64::validEventName(std::string("Nul\0Inside", 10)));
    EXPECT_FALSE(RE64::validEventName("Bad.\xED\xA0\x80"));
    EXPECT_TRUE(RE64::validEventName("Max.\xF4\x8F\xBF\xBF"));
}

TEST(ProfilerText, JsonEscapesAndIntegersFollowTheirTables) {
    const struct {
        std::string text, escaped;
    } escapes[] = {
        {"tab\there", "tab\\there"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {std::string("\x01", 1), "\\u0001"},
        {"back\\slash", "back\\\\slash"},
        {"\b\f\n\r", "\\b\\f\\n\\r"},
        {"\x1F", "\\u001f"},
        {"\x7F/path", "\x7F/path"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {std::string("\0", 1), "\\u0000"},
    };
    for (const auto& c : escapes) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(RE64::ProfilerDetail::jsonEscape(c.text), c.escaped);
        std::string appended = "x";
        RE64::ProfilerDetail::appendJsonEscape(appended, c.text);
        EXPECT_EQ(appended, "x" + c.escaped);
    }
    const struct {
        uint64_t value;
        const char* text;
    } integers[] = {{0, "0"}, {7, "7"}, {10, "10"}, {1'000'000, "1000000"},
                    {std::numeric_limits<uint64_t>::max(), "18446744073709551615"}};
    for (const auto& c : integers) {
        std::string out = "n=";
        RE64::ProfilerDetail::appendTraceInteger(out, c.value);
        EXPECT_EQ(out, std::string("n=") + c.text);
    }
    std::string fixed;
    RE64::ProfilerDetail::appendFixed(fixed, 8.333, 3);
    fixed += ' ';
    RE64::ProfilerDetail::appendFixed(fixed, 16.667, 6);
    EXPECT_EQ(fixed, "8.333 16.667000");
}

// Accepts at most `limit` bytes in all, like a byte budget or a full disk.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(size_t limit) : limit_(limit) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()) || taken.size() >= limit_) {
            return traits_type::eof();
        }
        taken += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const auto accepted = std::streamsize(std::min(size_t(count), limit_ - taken.size()));
        taken.append(bytes, size_t(accepted));
        return accepted;
    }

private:
    size_t limit_;
};

std::string sha256sumOf(const std::string& bytes) {
    const dwg::test::ProgramResult tool = dwg::test::run_program({"sha256sum"}, bytes);
    return tool.out.substr(0, 64);
}

TEST(ProfilerHashingOutput, DigestsExactlyTheBytesTheDownstreamAccepted) {
    const struct {
        std::string bytes;
        const char* sha256;
    } vectors[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.sha256);
        LimitedBuffer file(std::numeric_limits<size_t>::max());
        Hashing hashing(&file);
        std::ostream out(&hashing);
        out << v.bytes;
        const ContentDigest complete = hashing.digest(true);
        EXPECT_EQ(complete.bytes, v.bytes.size());
        EXPECT_EQ(complete.sha256, v.sha256);
        EXPECT_TRUE(complete.written);
        const ContentDigest partial = hashing.digest(false);
        EXPECT_EQ(partial.sha256, v.sha256);
        EXPECT_FALSE(partial.written);
        EXPECT_EQ(file.taken, v.bytes);
    }

    const std::string sixteen = "0123456789abcdef";
    LimitedBuffer ten(10);
    Hashing limited(&ten);
    EXPECT_EQ(limited.sputn(sixteen.data(), 16), 10);
    EXPECT_EQ(limited.sputc('x'), std::char_traits<char>::eof()) << "the downstream is full";
    const ContentDigest prefix = limited.digest(true);
    EXPECT_EQ(prefix.bytes, 10u);
    EXPECT_EQ(prefix.sha256, sha256sumOf(sixteen.substr(0, 10)));
}

TEST(ProfilerHashingOutput, DigestsBetweenWritesDescribeEachPrefixAndEndOfFileWritesNothing) {
    LimitedBuffer file(std::numeric_limits<size_t>::max());
    Hashing hashing(&file);
    std::ostream out(&hashing);
    out << "first part,";
    const ContentDigest first = hashing.digest(false);
    out << " second part" << '!';
    EXPECT_EQ(hashing.pubsync(), 0);
    const ContentDigest second = hashing.digest(true);
    EXPECT_EQ(first.bytes, 11u);
    EXPECT_EQ(first.sha256, sha256sumOf("first part,"));
    EXPECT_EQ(second.bytes, 24u);
    EXPECT_EQ(second.sha256, sha256sumOf("first part, second part!"));

    struct EndOfFile : Hashing {
        using Hashing::Hashing;
        int_type put(int_type c) { return overflow(c); }
    } direct(&file);
    EXPECT_EQ(direct.put(std::char_traits<char>::eof()), 0);
    EXPECT_EQ(direct.digest(true).bytes, 0u);
    EXPECT_EQ(file.taken, "first part, second part!");
}

} // namespace

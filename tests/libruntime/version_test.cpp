#include "recomp/version.hpp"

#include <gtest/gtest.h>

namespace {

struct Accepted {
    const char* text;
    recomp::Version expected;
};

TEST(Version, AcceptedTextsParseAndConvertBack) {
    const Accepted cases[] = {
        {"1.2.3", {1, 2, 3, ""}},
        {"1.2.3-beta.4", {1, 2, 3, "-beta.4"}},
        {"1.2.3+build", {1, 2, 3, "+build"}},
        {"65535.0.0", {65535, 0, 0, ""}},
        {"0.3.176", {0, 3, 176, ""}},
        {"01.002.0003", {1, 2, 3, ""}},
        {"1.2.3-", {1, 2, 3, "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        recomp::Version parsed{9, 9, 9, "-old"};
        ASSERT_TRUE(recomp::Version::from_string(c.text, parsed));
        EXPECT_EQ(parsed, c.expected);
    }
    recomp::Version round_trip;
    ASSERT_TRUE(recomp::Version::from_string("1.2.3-beta.4", round_trip));
    EXPECT_EQ(round_trip.to_string(), "1.2.3-beta.4");
}

TEST(Version, RefusedTextsLeaveOutputUntouched) {
    const char* refused[] = {
        "", "1.2", "1..3", ".1.2", "1.2.", "1.2.3.4", "1.2.3beta", "1.2.3 ", "65536.0.0", "1.65536.0", "1.2.65536",
        "-1.2.3", "+1.2.3", "1.-2.3", " 1.2.3", "1. 2.3", "a.b.c", "1.", "1.2.+3",
    };
    const recomp::Version before{4, 5, 6, "-kept"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        recomp::Version out = before;
        EXPECT_FALSE(recomp::Version::from_string(text, out));
        EXPECT_EQ(out, before);
    }
}

TEST(Version, TextFormUsesSignedNumbers) {
    EXPECT_EQ((recomp::Version{-1, -1, -1, ""}).to_string(), "-1.-1.-1");
    EXPECT_EQ((recomp::Version{0, 3, 176, "+x"}).to_string(), "0.3.176+x");
}

TEST(Version, ProjectVersionStartsAtZero) {
    EXPECT_EQ(recomp::get_project_version(), (recomp::Version{0, 0, 0, ""}));
}

} // namespace

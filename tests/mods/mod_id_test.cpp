#include <MipsXlat/mod_id.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ModIds, AsciiIdentifiersAndTheTwoWildcards) {
    struct Case {
        std::string id;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", false},
        {".", true},
        {"*", true},
        {"..", false},
        {"**", false},
        {".a", false},
        {"a", true},
        {"_", true},
        {"Z", true},
        {"_private9", true},
        {"Mod_2_B", true},
        {"9lives", false},
        {"a-b", false},
        {"a.b", false},
        {"a b", false},
        {"a:", false},
        {"caf\xC3\xA9", false},
        {"\xC3\xA9t\xC3\xA9", false},
        {std::string("a\0b", 3), false},
        {"a*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MipsXlat::validate_mod_id(c.id), c.valid);
    }
}

} // namespace

// The build identity: the constants follow the top-level project() version, the generated
// identities have their fixed forms.

#include "app_shell/identity.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

bool all_of_digits(std::string_view text, std::string_view digits) {
    return text.find_first_not_of(digits) == std::string_view::npos;
}

TEST(BuildIdentity, TheConstantsFollowTheProjectVersion) {
    // Read independently of the generated header: the project() call itself.
    const std::string lists = dwg::test::read_file_text(std::string(DWG_SOURCE_ROOT) + "/CMakeLists.txt");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lists, match, std::regex(R"(project\(\s*\w+\s+VERSION\s+(\d+)\.(\d+)\.(\d+))")));
    const std::string version = match[1].str() + "." + match[2].str() + "." + match[3].str();
    EXPECT_EQ(version, "0.3.176");

    EXPECT_EQ(dwg::app::build_label, version);
    EXPECT_EQ(dwg::app::program_name, "Starmoor Recompiled " + version);
    EXPECT_EQ(dwg::app::program_id, "Duskwing");
    EXPECT_EQ(dwg::app::config_schema_version, 10);
    const recomp::Version expected{std::stoi(match[1].str()), std::stoi(match[2].str()), std::stoi(match[3].str()), ""};
    EXPECT_EQ(dwg::app::program_version(), expected);
    EXPECT_EQ(dwg::app::program_version().to_string(), version);
}

TEST(BuildIdentity, TheFingerprintAndCommitHaveTheirForms) {
    const std::string_view fingerprint = dwg::app::source_fingerprint();
    EXPECT_EQ(fingerprint.size(), 64u);
    EXPECT_TRUE(all_of_digits(fingerprint, "0123456789ABCDEF")) << fingerprint;
    const std::string_view commit = dwg::app::commit_identifier();
    EXPECT_EQ(commit.size(), 40u);
    EXPECT_TRUE(all_of_digits(commit, "0123456789abcdef")) << commit;
}

} // namespace

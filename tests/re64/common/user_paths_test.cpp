#include "re64/common/user_paths.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using RE64::UserPaths;

// Sets or removes HOME for one test and puts the old value back.
class HomeVariable {
public:
    explicit HomeVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME")) {
            saved = old;
        }
        if (value) {
            setenv("HOME", value->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (saved) {
            setenv("HOME", saved->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    std::optional<std::string> saved;
};

TEST(UserPaths, NameConstants) {
    EXPECT_EQ(RE64::GamesDirectory, fs::path("games"));
    EXPECT_EQ(RE64::ConfigurationFile, fs::path("re64.json"));
    EXPECT_EQ(RE64::ImGuiFile, fs::path("re64-imgui.ini"));
    EXPECT_EQ(RE64::LogFile, fs::path("re64.log"));
}

TEST(UserPaths, DataPathUnderHome) {
    dwg::test::TempFolder home("re64-home");
    HomeVariable variable(home.path().string());
    EXPECT_EQ(UserPaths::detectDataPath("re64"), home.path() / ".re64");

    // Anything at .config counts, even a file.
    fs::create_directory(home.path() / ".config");
    EXPECT_EQ(UserPaths::detectDataPath("re64"), home.path() / ".config" / ".re64");
    fs::remove(home.path() / ".config");
    { std::FILE* f = std::fopen((home.path() / ".config").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_EQ(UserPaths::detectDataPath("other app"), home.path() / ".config" / ".other app");
    // A dangling link is no .config: its target's status is "not found".
    fs::remove(home.path() / ".config");
    fs::create_symlink(home.path() / "missing", home.path() / ".config");
    EXPECT_EQ(UserPaths::detectDataPath("re64"), home.path() / ".re64");
}

TEST(UserPaths, WithoutHomeThePasswordEntryDecides) {
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    fs::path passwordHome = entry->pw_dir;
    fs::path expected = fs::exists(passwordHome / ".config") || fs::is_symlink(passwordHome / ".config")
                            ? passwordHome / ".config" / ".re64"
                            : passwordHome / ".re64";
    {
        HomeVariable variable(std::nullopt);
        EXPECT_EQ(UserPaths::detectDataPath("re64"), expected);
    }
    {
        HomeVariable variable{std::string()};
        EXPECT_EQ(UserPaths::detectDataPath("re64"), expected);
    }
}

TEST(UserPaths, StatusErrorsOtherThanNotFoundPropagate) {
    dwg::test::TempFolder home("re64-home");
    HomeVariable variable(home.path().string());
    // A link to itself: the status query fails with a loop, not with "not found".
    fs::create_symlink(".config", home.path() / ".config");
    EXPECT_THROW(UserPaths::detectDataPath("re64"), fs::filesystem_error);
}

TEST(UserPaths, SetupNamesTheFilesInTheFolder) {
    UserPaths paths;
    EXPECT_TRUE(paths.isEmpty());
    paths.setupPaths("/data/re64");
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.dataPath, fs::path("/data/re64"));
    EXPECT_EQ(paths.gamesPath, fs::path("/data/re64/games"));
    EXPECT_EQ(paths.configurationPath, fs::path("/data/re64/re64.json"));
    EXPECT_EQ(paths.imguiPath, fs::path("/data/re64/re64-imgui.ini"));
    EXPECT_EQ(paths.logPath, fs::path("/data/re64/re64.log"));

    // An empty folder empties only the folder.
    paths.setupPaths(fs::path());
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(paths.gamesPath, fs::path("/data/re64/games"));
    EXPECT_EQ(paths.configurationPath, fs::path("/data/re64/re64.json"));
    EXPECT_EQ(paths.imguiPath, fs::path("/data/re64/re64-imgui.ini"));
    EXPECT_EQ(paths.logPath, fs::path("/data/re64/re64.log"));
}

} // namespace

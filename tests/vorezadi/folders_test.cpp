#include <vorezadi/folder_rules.hpp>
#include <vorezadi/paths.hpp>

#include <app_shell/app_folder.hpp>

#include "test_support/files.hpp"
#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::test::ScopedEnvironment;

// The runtime_error text `call` throws, or "" when it returns.
std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Folders : public testing::Test {
protected:
    // An AppImage-like tree: APPDIR/usr/bin is the program folder.
    Folders() { fs::create_directories(program()); }

    fs::path program() const { return root.path() / "usr/bin"; }

    dwg::test::TempFolder root{"vorezadi-folders"};
    ScopedEnvironment no_appdir{"APPDIR", nullptr};
    ScopedEnvironment no_app_folder{"APP_FOLDER_PATH", nullptr};
};

TEST_F(Folders, ProgramFolderFromAppdirOrTheExecutable) {
    const std::string executable_folder = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    fs::create_directories(root.path() / "plain");
    fs::create_directories(root.path() / "filed/usr");
    std::ofstream(root.path() / "filed/usr/bin") << "not a folder";
    const struct {
        const char* what;
        std::optional<std::string> appdir; // nullopt: unset
        std::string path;
        std::string error;
    } cases[] = {
        {"unset", std::nullopt, executable_folder, ""},
        {"empty", "", executable_folder, ""},
        {"an AppImage tree", root.path().string(), program().string(), ""},
        {"relative", "usr/appdir", "", "Invalid AppImage resource directory"},
        {"without usr/bin", (root.path() / "plain").string(), "", "Invalid AppImage resource directory"},
        {"usr/bin a file", (root.path() / "filed").string(), "", "Invalid AppImage resource directory"},
        {"missing", (root.path() / "missing").string(), "", "Invalid AppImage resource directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment appdir("APPDIR", c.appdir ? c.appdir->c_str() : nullptr);
        fs::path got;
        EXPECT_EQ(error_of([&] { got = vorezadi::file::get_program_path(); }), c.error);
        EXPECT_EQ(got.string(), c.path);
    }
    ScopedEnvironment appdir("APPDIR", root.path().c_str());
    EXPECT_EQ(vorezadi::file::get_asset_path("icons/Cont.svg"), program() / "assets" / "icons" / "Cont.svg");
}

TEST_F(Folders, ExecutableFolderMustBeFoundAndAbsolute) {
    using vorezadi::file::rules::program_path;
    EXPECT_EQ(error_of([] { program_path(nullptr, std::nullopt); }), "Unable to locate application directory");
    EXPECT_EQ(error_of([] { program_path("", std::string("relative/bin/")); }), "Application directory must be absolute");
    // Its existence is not checked.
    EXPECT_EQ(program_path(nullptr, std::string("/no/such/folder/")), fs::path("/no/such/folder/"));
}

TEST_F(Folders, AppFolderRulesThroughTheUiAndTheShell) {
    ScopedEnvironment appdir("APPDIR", root.path().c_str());
    const struct {
        const char* what;
        const char* app_folder_variable;
        const char* portable; // "file", "folder", "loop" or null
        std::string path;
    } cases[] = {
        {"default", nullptr, nullptr, (program() / "data").string()},
        {"variable empty", "", nullptr, (program() / "data").string()},
        {"variable relative", "saves/here", nullptr, "saves/here"},
        {"variable absolute", "/srv/game data", "file", "/srv/game data"},
        {"portable file", nullptr, "file", program().string()},
        {"portable folder", "", "folder", program().string()},
    };
    const std::vector<std::pair<const char*, std::function<fs::path()>>> functions = {
        {"ui", vorezadi::file::get_app_folder_path},
        {"shell", dwg::app::app_folder_path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment variable("APP_FOLDER_PATH", c.app_folder_variable);
        const fs::path portable = program() / "portable.txt";
        fs::remove_all(portable);
        if (c.portable && std::string(c.portable) == "file") {
            std::ofstream(portable) << "";
        } else if (c.portable) {
            fs::create_directory(portable);
        }
        for (const auto& [name, function] : functions) {
            SCOPED_TRACE(name);
            EXPECT_EQ(function().string(), c.path);
        }
    }
    // Nothing was created along the way.
    fs::remove_all(program() / "portable.txt");
    EXPECT_EQ(entries(root.path()), (std::vector<std::string>{"usr", "usr/bin"}));
}

TEST_F(Folders, PortableQueryFailingOtherThanAbsenceThrows) {
    ScopedEnvironment appdir("APPDIR", root.path().c_str());
    // A link to itself cannot be resolved: the query fails with a loop, not with absence.
    fs::create_symlink("portable.txt", program() / "portable.txt");
    EXPECT_THROW(vorezadi::file::get_app_folder_path(), fs::filesystem_error);
    EXPECT_THROW(dwg::app::app_folder_path(), fs::filesystem_error);
}

} // namespace

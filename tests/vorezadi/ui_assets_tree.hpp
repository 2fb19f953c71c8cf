#pragma once

// What a UI state needs of the application: an assets folder with the build's real assets and the
// registered fonts, for the tests that build one.

#include <vorezadi/fonts.hpp>

#include <test_support/files.hpp>
#include <test_support/scoped_environment.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorezadi_test {

// An application tree: APPDIR/usr/bin/assets links every asset of the build, leaves out the names
// asked for, and adds a text file named like a font.
class AssetsTree {
public:
    explicit AssetsTree(const std::vector<std::string>& left_out = {}) {
        const std::filesystem::path assets = folder.path() / "usr" / "bin" / "assets";
        std::filesystem::create_directories(assets);
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(DWG_ASSETS_DIR)) {
            const std::string name = entry.path().filename().string();
            if (std::find(left_out.begin(), left_out.end(), name) == left_out.end()) {
                std::filesystem::create_symlink(entry.path(), assets / name);
            }
        }
        std::ofstream(assets / "not-a-font.ttf") << "plain text, not a font\n";
    }
    dwg::test::TempFolder folder{"vorezadi-ui-assets"};
    dwg::test::ScopedEnvironment appdir{"APPDIR", folder.path().string()};
};

// The fonts the application registers, plus an extra of another family and two bad files. The
// extras list only grows, so it is filled once per process.
inline void register_fonts() {
    vorezadi::register_primary_font("LatoLatin-Regular.ttf", "LatoLatin");
    static const bool extras = [] {
        vorezadi::register_extra_font("LatoLatin-Bold.ttf");
        vorezadi::register_extra_font("promptfont/promptfont.ttf");
        vorezadi::register_extra_font("missing.ttf");
        vorezadi::register_extra_font("not-a-font.ttf");
        return true;
    }();
    (void)extras;
}

} // namespace vorezadi_test

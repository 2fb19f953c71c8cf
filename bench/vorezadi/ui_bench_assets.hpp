#pragma once

// What the UI needs of the application in a benchmark program: an application tree in the
// temporary folder whose assets folder is the build's (DWG_ASSETS_DIR), named by APPDIR, the
// application's primary font registered, and the program's name with one supported game (no ROM
// stored) for the launcher the UI's init hook builds. The tree goes with the object.

#include <vorezadi/fonts.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/programconfig.hpp>

#include <recomp/game.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class BenchUiAssets {
public:
    BenchUiAssets()
        : tree(std::filesystem::temp_directory_path() / ("vorezadi-bench-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(tree);
        std::filesystem::create_directories(tree / "usr" / "bin");
        std::filesystem::create_directory_symlink(DWG_ASSETS_DIR, tree / "usr" / "bin" / "assets");
        setenv("APPDIR", tree.c_str(), 1);
        vorezadi::register_primary_font("LatoLatin-Regular.ttf", "LatoLatin");
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        recomp::GameEntry game;
        game.display_name = "Bench game";
        game.game_id = u8"bench-game";
        vorezadi::set_supported_games({game});
    }
    ~BenchUiAssets() {
        std::error_code ignored;
        std::filesystem::remove_all(tree, ignored);
    }
    BenchUiAssets(const BenchUiAssets&) = delete;
    BenchUiAssets& operator=(const BenchUiAssets&) = delete;

private:
    std::filesystem::path tree;
};

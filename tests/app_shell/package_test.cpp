// The application package: the assets the program checks at start, beside the executable in the
// build tree and under "usr/bin" of an installed prefix, and the branding pack made at build time.

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::test::run_program;

// In the order the start-up checks them.
const char* const required_assets[] = {
    "assets/recomp.rcss",
    "assets/NotoEmoji-Regular.ttf",
    "assets/LatoLatin-Regular.ttf",
    "assets/LatoLatin-Bold.ttf",
    "assets/promptfont/promptfont.ttf",
    "assets/branding/re64.json",
    "assets/branding/duskwing-logo-v1.png",
};
const char* const notices[] = {
    "assets/fonts-lato.copyright",
    "assets/fonts-noto-color-emoji.copyright",
    "assets/promptfont/fonts-dejavu-core.copyright",
};

void expect_package(const fs::path& program_dir) {
    for (const char* asset : required_assets) {
        SCOPED_TRACE(asset);
        EXPECT_TRUE(fs::is_regular_file(program_dir / asset)); // follows links
        EXPECT_GT(fs::file_size(program_dir / asset), 0u);
    }
    for (const char* notice : notices) {
        SCOPED_TRACE(notice);
        EXPECT_NE(dwg::test::read_file_text(program_dir / notice).find("Copyright"), std::string::npos);
    }
}

void expect_branding(const fs::path& branding) {
    const dwg::test::ProgramResult database =
        run_program({"jq", "-e", ".configuration.hashVersion == 6 and .textures == []",
                     (branding / "re64.json").string()});
    EXPECT_TRUE(database.exited && database.status == 0) << database.out << database.err;
    const dwg::test::ProgramResult picture =
        run_program({DWG_PYTHON3, "-c",
                     "import sys\nfrom PIL import Image\nimage = Image.open(sys.argv[1])\nimage.load()\n"
                     "print(image.format, image.mode, image.size[0], image.size[1], image.getbbox() is not None)\n",
                     (branding / "duskwing-logo-v1.png").string()});
    ASSERT_TRUE(picture.exited && picture.status == 0) << picture.err;
    int width = 0, height = 0;
    char format[8] = {}, mode[8] = {}, drawn[8] = {};
    ASSERT_EQ(std::sscanf(picture.out.c_str(), "%7s %7s %d %d %7s", format, mode, &width, &height, drawn), 5);
    EXPECT_STREQ(format, "PNG");
    EXPECT_STREQ(mode, "RGBA");
    EXPECT_STREQ(drawn, "True");
    // The asked size, a whole multiple of 32 x 13.
    EXPECT_EQ(width, 8 * 32);
    EXPECT_EQ(height, 8 * 13);
}

TEST(AppPackage, TheBuildTreeHasTheAssetsBesideTheProgram) {
    const fs::path program_dir = fs::path(DWG_PROGRAM_FILE).parent_path();
    EXPECT_EQ(program_dir / "assets", fs::path(DWG_ASSETS_DIR));
    expect_package(program_dir);
    expect_branding(program_dir / "assets/branding");
}

// Mod code drains its UI callbacks through a function the program exports by name.
TEST(AppPackage, TheProgramExportsTheModUiCallbackDrain) {
    const dwg::test::ProgramResult symbols = run_program({"nm", "-D", "--defined-only", DWG_PROGRAM_FILE});
    ASSERT_TRUE(symbols.exited && symbols.status == 0) << symbols.err;
    EXPECT_NE(symbols.out.find(" T recomp_run_ui_callbacks\n"), std::string::npos);
}

TEST(AppPackage, AnInstallGivesTheSameLayoutUnderUsrBin) {
    dwg::test::TempFolder prefix("app-package");
    const dwg::test::ProgramResult install =
        run_program({DWG_CMAKE, "--install", DWG_BUILD_ROOT, "--prefix", prefix.path().string()});
    ASSERT_TRUE(install.exited && install.status == 0) << install.out << install.err;
    const fs::path bin = prefix.path() / "usr/bin";
    const fs::path program = bin / fs::path(DWG_PROGRAM_FILE).filename();
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    expect_package(bin);
    expect_branding(bin / "assets/branding");
    // Everything in the build tree's assets folder, and nothing of the build's own.
    for (const auto& entry : fs::recursive_directory_iterator(DWG_ASSETS_DIR)) {
        const fs::path relative = fs::relative(entry.path(), DWG_ASSETS_DIR);
        EXPECT_TRUE(fs::exists(bin / "assets" / relative)) << relative;
        EXPECT_NE(relative.filename().string().rfind(".partial", 0), 0u) << relative;
    }
}

TEST(AppPackage, TheBrandingStepGivesTheSameBytesEveryRun) {
    dwg::test::TempFolder scratch("app-branding");
    for (const char* folder : {"first", "second"}) {
        const dwg::test::ProgramResult run =
            run_program({DWG_PYTHON3, DWG_BRANDING_TOOL, DWG_BRANDING_LOGO, (scratch.path() / folder).string()});
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    }
    for (const char* file : {"re64.json", "duskwing-logo-v1.png"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> first = dwg::test::read_file_bytes(scratch.path() / "first" / file);
        EXPECT_EQ(first, dwg::test::read_file_bytes(scratch.path() / "second" / file));
        EXPECT_EQ(first, dwg::test::read_file_bytes(fs::path(DWG_ASSETS_DIR) / "branding" / file));
    }
    expect_branding(scratch.path() / "first");
}

TEST(AppPackage, TheBrandingStepFailsNamingWhatIsMissingAndLeavesNothing) {
    dwg::test::TempFolder scratch("app-branding-bad");
    const fs::path out = scratch.path() / "branding";
    fs::create_directories(out);
    // Without rsvg-convert on the search path.
    dwg::test::ProgramOptions no_rsvg;
    no_rsvg.environment = std::vector<std::string>{"PATH=" + scratch.path().string()};
    const dwg::test::ProgramResult without =
        run_program({DWG_PYTHON3, DWG_BRANDING_TOOL, DWG_BRANDING_LOGO, out.string()}, no_rsvg);
    EXPECT_TRUE(without.exited && without.status == 1);
    EXPECT_NE(without.err.find("rsvg-convert"), std::string::npos) << without.err;
    // A logo that is not there, and one rsvg-convert cannot read.
    const fs::path broken = scratch.path() / "broken.svg";
    std::ofstream(broken) << "<svg";
    for (const fs::path& logo : {scratch.path() / "none.svg", broken}) {
        SCOPED_TRACE(logo.string());
        const dwg::test::ProgramResult run = run_program({DWG_PYTHON3, DWG_BRANDING_TOOL, logo.string(), out.string()});
        EXPECT_TRUE(run.exited && run.status == 1);
        EXPECT_NE(run.err.find(logo.string()), std::string::npos) << run.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace

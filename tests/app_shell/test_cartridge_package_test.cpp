// The test cartridge in the application package: its image "test-cartridge.z64" beside the "assets"
// folder, in the build tree and under "usr/bin" of an installed prefix, the very image whose digests
// the cartridge's profile carries; a missing or changed image named in one line.
#include "cart_package.hpp"
#include "cart_profile.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;

void expect_cartridge_image(const fs::path& folder) {
    const fs::path image = folder / "test-cartridge.z64";
    ASSERT_TRUE(fs::is_regular_file(image)) << image;
    EXPECT_TRUE(fs::is_directory(folder / "assets")) << folder;
    const std::vector<std::uint8_t> bytes = dwg::test::read_file_bytes(image);
    EXPECT_EQ(bytes, dwg::test::read_file_bytes(fs::path(DWG_TEST_CART_DIR) / "cart.z64"));
    const dwg::profile::GameProfile& profile = dwg::test_cartridge::cart_profile();
    EXPECT_EQ(bytes.size(), profile.rom_size);
    EXPECT_EQ(XXH3_64bits(bytes.data(), bytes.size()), profile.rom_xxh3);
    const dwg::test::ProgramResult sum = dwg::test::run_program({"/usr/bin/sha256sum", image.string()});
    ASSERT_TRUE(sum.exited && sum.status == 0) << sum.err;
    EXPECT_EQ(sum.out.substr(0, 64), profile.rom_sha256);
}

TEST(TestCartridgePackage, TheBuildTreeHasTheImageBesideTheAssets) {
    expect_cartridge_image(fs::path(DWG_PROGRAM_FILE).parent_path());
}

TEST(TestCartridgePackage, AnInstallPutsTheImageBesideTheAssetsUnderUsrBin) {
    dwg::test::TempFolder prefix("cart-package");
    const dwg::test::ProgramResult install =
        dwg::test::run_program({DWG_CMAKE, "--install", DWG_BUILD_ROOT, "--prefix", prefix.path().string()});
    ASSERT_TRUE(install.exited && install.status == 0) << install.out << install.err;
    expect_cartridge_image(prefix.path() / "usr/bin");
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path;
}

TEST(TestCartridgePackage, OnlyThisBuildsImageIsOfferedAndAnyOtherIsNamedInOneLine) {
    const std::vector<std::uint8_t> image = dwg::test::read_file_bytes(fs::path(DWG_TEST_CART_DIR) / "cart.z64");
    ASSERT_EQ(image.size(), 0x2000000u);
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> lay;
        const char* fault; // null: offered
    };
    const Case cases[] = {
        {"intact", [&](const fs::path& file) { write_bytes(file, image); }, nullptr},
        {"missing", [](const fs::path&) {}, "is missing"},
        {"one byte changed",
         [&](const fs::path& file) {
             std::vector<std::uint8_t> changed = image;
             changed[0x1000] ^= 0x01;
             write_bytes(file, changed);
         },
         "is not this build's test cartridge image"},
        {"cut short",
         [&](const fs::path& file) { write_bytes(file, {image.begin(), image.end() - 4}); },
         "is not this build's test cartridge image"},
        {"zeros", [&](const fs::path& file) { write_bytes(file, std::vector<std::uint8_t>(image.size(), 0)); },
         "is not this build's test cartridge image"},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::test::TempFolder folder("cart-package-image");
        const fs::path file = folder.path() / "test-cartridge.z64";
        c.lay(file);
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            const auto offered = dwg::test_cartridge::packaged_cart_image(folder.path());
            std::printf("%s", offered ? offered->string().c_str() : "none");
        });
        ASSERT_TRUE(child.exited && child.status == 0) << child.err;
        if (c.fault == nullptr) {
            EXPECT_EQ(child.out, file.string());
            EXPECT_EQ(child.err, "");
        } else {
            EXPECT_EQ(child.out, "none");
            EXPECT_EQ(child.err, "Test cartridge not registered: " + file.string() + " " + c.fault + "\n");
        }
    }
}

} // namespace

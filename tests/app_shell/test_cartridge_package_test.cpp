// The test cartridge in the application package: its image "test-cartridge.z64" beside the "assets"
// folder, in the build tree and under "usr/bin" of an installed prefix, the very image whose digests
// the cartridge's profile carries.
#include "cart_profile.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

void expect_cartridge_image(const fs::path& folder) {
    const fs::path image = folder / "test-cartridge.z64";
    ASSERT_TRUE(fs::is_regular_file(image)) << image;
    EXPECT_TRUE(fs::is_directory(folder / "assets")) << folder;
    const std::vector<std::uint8_t> bytes = dwg::test::read_file_bytes(image);
    EXPECT_EQ(bytes, dwg::test::read_file_bytes(fs::path(DWG_TEST_CART_DIR) / "cart.z64"));
    const dwg::profile::GameProfile& profile = cart_test::cart_profile();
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

} // namespace

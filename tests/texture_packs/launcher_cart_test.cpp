// The texture launcher with the real pack preparation over the test cartridge's stored image: an
// install writes the pack and its receipt and hands the pack to the renderer; a refused hand-off keeps
// the files and the next install reuses them; a removal releases the pack, then deletes both files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cart_profile.hpp"
#include "launcher_doubles.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

namespace {

using namespace launcher_test;
using Action = tex::Launcher::Action;

class TextureLauncherCart : public testing::Test {
protected:
    dwg::test::TempFolder app{"texture-launcher-cart"};
    FakeServices services;
    std::optional<tex::Launcher> launcher;

    fs::path pack() const { return app.path() / "cache" / "textures" / "coordinate-v7.rtz"; }
    fs::path receipt() const { return app.path() / "cache" / "textures" / "coordinate-v7.installed"; }

    void SetUp() override {
        fs::copy_file(fs::path(DWG_TEST_CART_DIR) / "cart.z64", app.path() / "game.z64");
        launcher.emplace(app.path(), dwg::test_cartridge::cart_profile(), services);
    }
    // A whole preparation runs behind these frames: the long bound.
    template <typename Done>
    void frames_until(Done&& done, const std::string& what) {
        dwg::test::wait_until(
            [&] {
                launcher->update();
                return done();
            },
            what, std::chrono::milliseconds(1), dwg::test::long_work_limit);
    }
    // Installs up to the renderer's hand-off.
    void install_until_published() {
        launcher->request(Action::Install);
        frames_until([&] { return launcher->has_renderer_change(); }, "the publication");
        EXPECT_EQ(services.renderer_paths.back(), pack());
    }
    static ino_t inode(const fs::path& path) {
        struct stat s {};
        EXPECT_EQ(::stat(path.c_str(), &s), 0) << path;
        return s.st_ino;
    }
};

TEST_F(TextureLauncherCart, InstallWritesThePackAndRemoveDeletesIt) {
    install_until_published();
    EXPECT_TRUE(fs::is_regular_file(pack()));
    EXPECT_TRUE(fs::is_regular_file(receipt()));
    const ino_t written = inode(pack());

    // A refused hand-off fails and keeps the files; the next install verifies and reuses them.
    services.answer_renderer(false);
    launcher->update();
    EXPECT_FALSE(launcher->is_busy());
    EXPECT_EQ(launcher->status(), "The renderer could not update the texture pack. Files have been kept. Try again.");
    EXPECT_TRUE(fs::exists(receipt()));
    install_until_published();
    EXPECT_EQ(inode(pack()), written);
    services.answer_renderer(true);
    launcher->update();
    EXPECT_EQ(launcher->status(), "Enhanced textures installed. Choose On or Off in Graphics.");
    EXPECT_TRUE(launcher->is_installed());

    launcher->request(Action::Remove);
    launcher->update();
    EXPECT_EQ(services.renderer_paths.back(), fs::path());
    EXPECT_TRUE(fs::exists(pack())); // kept until the renderer lets go
    services.answer_renderer(true);
    frames_until([&] { return !launcher->is_busy(); }, "the removal");
    EXPECT_EQ(launcher->status(), "Enhanced textures removed. Original textures are ready to play.");
    EXPECT_FALSE(fs::exists(pack()));
    EXPECT_FALSE(fs::exists(receipt()));
    EXPECT_FALSE(launcher->is_installed());
    EXPECT_TRUE(services.prompts.size() == 1u);
}

} // namespace

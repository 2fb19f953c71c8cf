// The overwrite question of a drop drawn by the per-frame driver on the UI frame fixture: both
// lines of its body inked inside the body's box, which grows to hold them and stays inside the
// prompt's box. The registry double behind the mods facade names the installed mods; it is the
// process's one registry and the renderer world's cartridge run installs its own, so the case runs
// in a process of its own.

#include "mod_installer_stand_in.hpp"
#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include <vorezadi/dropped_files.hpp>
#include <vorezadi/prompt.hpp>
#include <vorezadi/ui_clock.hpp>

#include "mod_registry_double.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace ui_frame_gpu_test {

namespace {

constexpr const char* own_process_variable = "DWG_DROPPED_FILES_GPU_OWN_PROCESS";

std::chrono::nanoseconds question_clock() { return CaseClock::epoch + std::chrono::seconds(10); }

Rect part_box(const char* id) {
    vorezadi::UiStateLock lock;
    const uikit::Element* found = vorezadi::get_prompt_context().get_document()->element_by_id(id);
    if (found == nullptr) {
        throw std::runtime_error(std::string("no prompt part ") + id);
    }
    return border_box(*found);
}

} // namespace

TEST_F(UiFrameGpu, TheOverwriteQuestionInksItsTwoLinesInsideTheBodyBox) {
    if (std::getenv(own_process_variable) == nullptr) {
        GTEST_SKIP() << "runs in a process of its own (DroppedFilesGpuProcess)";
    }
    dwg::test::TempFolder folder{"dropped-mods-gpu"};
    std::ofstream(folder.path() / "alpha.mod") << "id=alpha\nname=Alpha\ngame=g\nversion=1.0.0\n";
    std::ofstream(folder.path() / "beta.mod") << "id=beta\nname=Beta\ngame=g\nversion=2.0.0\n";
    mod_double::Registry& registry = mod_double::install();
    registry.register_game("g");
    ASSERT_TRUE(registry.scan_mod_folder(folder.path()).empty());

    std::vector<const char*> replaced = {"beta"};
    // Plans to replace each of `replaced`.
    struct Replacing final : vorezadi_test::ModInstallerStandIn {
        Replacing(const std::vector<const char*>& ids, const std::filesystem::path& into) : replaced(ids), folder(into) {}
        void start_mod_installation(const std::list<std::filesystem::path>&, vorezadi::ModInstaller::ProgressCallback,
                                    vorezadi::ModInstaller::Result& r) override {
            for (const char* id : replaced) {
                vorezadi::ModInstaller::Installation planned;
                planned.mod_id = id;
                planned.display_name = std::string(id) == "beta" ? "Beta Renamed" : "Alpha";
                planned.mod_version = {3, 0, 0, ""};
                planned.mod_file = folder / (std::string(id) + ".mod");
                planned.needs_overwrite_confirmation = true;
                r.pending_installations.push_back(planned);
            }
        }
        const std::vector<const char*>& replaced;
        std::filesystem::path folder;
    };
    Replacing installer(replaced, folder.path());
    vorezadi::lend<vorezadi::ModInstallerLink>(installer);
    vorezadi::clock::set_source(question_clock);

    // One line first, for the height of a line.
    vorezadi::drop_files({folder.path() / "dropped.mod"});
    ASSERT_TRUE(vorezadi::is_prompt_open());
    present(); // the texts arrive with the first frame's updates
    present();
    const float one_line = part_box("prompt-body").height;
    vorezadi::close_prompt();

    replaced = {"beta", "alpha"};
    vorezadi::drop_files({folder.path() / "dropped.mod"});
    ASSERT_TRUE(vorezadi::is_prompt_open());
    present();
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    const Rect box = part_box("prompt-box");
    const Rect header = part_box("prompt-header");
    const Rect body = part_box("prompt-body");
    const Rect footer = part_box("prompt-footer");
    EXPECT_NEAR(body.height, 2 * one_line, 1.0f);
    EXPECT_GE(body.left, box.left);
    EXPECT_LE(body.left + body.width, box.left + box.width);
    EXPECT_GE(body.top, header.top + header.height);
    EXPECT_LE(body.top + body.height, footer.top);
    const Color dimmed = composite(with_alpha(theme::color::BGOverlay, -1), background);
    const Color box_fill = composite(with_alpha(theme::color::ModalOverlay, -1), dimmed);
    const Color text = theme::get_theme_color(theme::color::Text);
    // Each half of the body holds one line of ink.
    const Rect upper{body.left, body.top, body.width, body.height / 2};
    const Rect lower{body.left, body.top + body.height / 2, body.width, body.height / 2};
    for (const Rect& half : {upper, lower}) {
        SCOPED_TRACE(half.top);
        expect_tinted(actual, half, box_fill, text, true);
    }
    // Between the body's bottom and the footer's rule nothing is inked.
    for (int y = int(body.top + body.height) + 1; y < int(footer.top) - 1; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(pixel_is(actual, int(body.left + body.width / 4), y, box_fill));
    }

    vorezadi::close_prompt();
    present();
    vorezadi::lend_null<vorezadi::ModInstallerLink>();
    vorezadi::clock::set_source(CaseClock::running);
}

TEST(DroppedFilesGpuProcess, TheQuestionIsDrawnInAProcessOfItsOwn) {
    if (std::getenv(own_process_variable) != nullptr) {
        GTEST_SKIP();
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto result = dwg::test::run_program({"env", std::string(own_process_variable) + "=1", self,
                                                "--gtest_filter=UiFrameGpu.TheOverwriteQuestion*", "--gtest_brief=1"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // A filter that matched nothing would pass too.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

} // namespace ui_frame_gpu_test

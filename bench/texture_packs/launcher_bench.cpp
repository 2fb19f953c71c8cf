// Prints the texture launcher's per-frame `update` while an install works and its report has not
// changed, next to one copy of a progress report under a mutex, in the same run: the frame's cost
// beside the least it must do.

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bench_support/median.hpp"
#include "game_profile/game_profile.hpp"
#include "launcher_doubles.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

int main() {
    using namespace launcher_test;
    dwg::profile::GameProfile game;
    game.rom_size = 4096;
    dwg::test::TempFolder app("texture-launcher-bench");
    std::ofstream(app.path() / "game.z64").close();
    fs::resize_file(app.path() / "game.z64", game.rom_size);
    FakeServices services;
    ScriptedPack pack;
    pack.prepare_script = Script::WaitForStop;
    pack.reports = {{1, 64, 0}};
    tex::Launcher launcher(app.path(), game, services, pack.operations());
    launcher.request(tex::Launcher::Action::Install);
    dwg::test::wait_until([&] {
        launcher.update();
        return pack.waiting.load() && launcher.status() == "Prepared 64 textures...";
    }, "the working state");

    const double update_ns = dwg::bench::median_ns_per_call(200000, [&] { launcher.update(); });
    std::mutex mutex;
    tex::PreparationProgress shared{1, 64, 0};
    tex::PreparationProgress copy;
    const double copy_ns = dwg::bench::median_ns_per_call(200000, [&] {
        std::lock_guard lock(mutex);
        copy = shared;
    });
    if (!launcher.is_busy() || copy.completed != 64) return 1;
    std::printf("update while working, report unchanged: %.1f ns   one copy under a mutex: %.1f ns   ratio %.1f\n",
                update_ns, copy_ns, update_ns / copy_ns);
    return 0;
}

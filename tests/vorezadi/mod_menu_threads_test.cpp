// Another thread asks the live mod menu for refreshes and reports the game start while this thread,
// as the present thread, runs frames that open the menu's context and process its updates: the
// requests only set flags under the context's lock (AddressSanitizer and ThreadSanitizer watch), and
// the frame after the requester finished carries out what was asked last.

#include "mod_menu_world.hpp"

#include <pthread.h>

#include <atomic>
#include <thread>

namespace mod_menu_threads_test {
namespace {

using mod_menu_test::ModMenuWorld;

class ModMenuThreads : public ModMenuWorld<ModMenuThreads> {
protected:
    void SetUp() override {
        ModMenuWorld::SetUp();
        add_mods({{"alpha", "thumbnail=PNG\n"}});
        menu = build_menu();
        context.close();
    }
    void TearDown() override {
        context.open();
        ModMenuWorld::TearDown();
    }
    // One frame of the present thread: the menu's context open while its updates run and the
    // document is laid out.
    void frame() {
        context.open();
        context.process_updates();
        world->context->update();
        context.close();
    }
    // Runs frames while `requests` runs on a thread of its own, then one frame more.
    template <class Requests>
    void frames_during(Requests requests) {
        std::atomic<bool> done{false};
        std::thread requester([&] {
            pthread_setname_np(pthread_self(), "mod-requests");
            requests();
            done = true;
        });
        while (!done) {
            frame();
        }
        requester.join();
        frame();
    }

    vorezadi::ModMenu* menu = nullptr;
};

TEST_F(ModMenuThreads, RequestsFromAnotherThreadRunAtThePresentThreadsUpdates) {
    write_mod({"late", ""});
    testing::internal::CaptureStdout(); // the double reports the mods it opened already
    frames_during([] {
        for (int i = 0; i < 60; ++i) {
            EXPECT_TRUE(vorezadi::update_mod_list(i % 3 == 0 || i == 59));
        }
    });
    const int refreshes = images.released_count("?/mods/alpha/thumb");
    EXPECT_GE(refreshes, 1);
    EXPECT_LE(refreshes, 60);
    testing::internal::GetCapturedStdout();
    context.open();
    EXPECT_EQ(listed(menu), (std::vector<std::string>{"alpha", "late"})) << "the last request rescanned";
    EXPECT_TRUE(menu->get_install_mods_button()->is_enabled());
    context.close();

    frames_during([] {
        recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
        for (int i = 0; i < 50; ++i) {
            vorezadi::process_game_started();
            vorezadi::update_mod_list(false);
        }
    });
    context.open();
    EXPECT_FALSE(menu->get_install_mods_button()->is_enabled());
    EXPECT_FALSE(menu->get_refresh_button()->is_enabled());
    EXPECT_TRUE(menu->get_mods_folder_button()->is_enabled());
    context.close();
}

} // namespace
} // namespace mod_menu_threads_test

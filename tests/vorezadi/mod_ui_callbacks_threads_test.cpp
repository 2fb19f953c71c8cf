// The mods UI's callback queue between threads: the UI thread queues element events while a guest
// thread drains them into its callbacks; every event arrives once, each producer's in its order.

#include "mod_ui_api_world.hpp"

#include "../../lib/GameFrontend/vorezadi/mod_api/src/callbacks.hpp"

#include <recomp/overlays.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ModUiCallbackThreads : public vorezadi_test::ModUiApiTest<ModUiCallbackThreads> {
protected:
    static inline std::vector<uint32_t> delivered; // the userdata of each call, guest thread only
    static void guest_callback(uint8_t*, recomp_context* ctx) { delivered.push_back(uint32_t(ctx->r6)); }
};

TEST_F(ModUiCallbackThreads, TheUiThreadQueuesWhileAGuestThreadDrains) {
    constexpr uint32_t callback_address = 0x80300100u;
    constexpr uint32_t kEvents = 2000;
    recomp::overlays::add_loaded_function(static_cast<int32_t>(callback_address), guest_callback);
    args({context.slot_id, vorezadi_test::guest_root, guest_string("b"), 0});
    call("vorezadi_create_button");
    const vorezadi::ResourceId button{result()};
    vorezadi::try_close_current_context();
    delivered.clear();
    std::atomic<bool> queued_all{false};
    std::thread ui([&] {
        for (uint32_t n = 1; n <= kEvents; ++n) {
            vorezadi::mod_api::enqueue_ui_callback(button, vorezadi::Event::update(),
                                                   vorezadi::UICallback{context, callback_address, n});
        }
        queued_all.store(true);
    });
    std::thread guest([&] {
        recomp_context guest_ctx = ctx;
        // Drains until the UI thread is done and the queue is empty; each drain may find none.
        for (bool done = false; !done;) {
            done = queued_all.load();
            recomp_run_ui_callbacks(rdram, &guest_ctx);
        }
    });
    ui.join();
    guest.join();
    ASSERT_EQ(delivered.size(), kEvents);
    for (uint32_t i = 0; i < kEvents; ++i) {
        EXPECT_EQ(delivered[i], i + 1) << "one producer's events in its order";
    }
}

} // namespace

#include "gameinput/ui_hooks.hpp"

#include <mutex>

namespace gameinput {

namespace {

struct InstalledHooks {
    std::mutex mutex;               // a leaf: held only to copy or replace the pointer
    std::shared_ptr<UiHooks> hooks; // guarded by mutex; never null
};

InstalledHooks& installed() {
    static InstalledHooks state{{}, std::make_shared<UiHooks>()};
    return state;
}

} // namespace

void set_ui_hooks(std::shared_ptr<UiHooks> hooks) {
    if (hooks == nullptr) {
        hooks = std::make_shared<UiHooks>();
    }
    InstalledHooks& state = installed();
    std::lock_guard lock(state.mutex);
    state.hooks = std::move(hooks);
}

std::shared_ptr<UiHooks> get_ui_hooks() {
    InstalledHooks& state = installed();
    std::lock_guard lock(state.mutex);
    return state.hooks;
}

} // namespace gameinput

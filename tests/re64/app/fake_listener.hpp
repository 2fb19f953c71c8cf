#pragma once

// A listener that records what the window's filter hands it and consumes the user events whose code
// it is told to.

#include "re64/app/application_window.hpp"

#include <SDL2/SDL.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace re64_test {

class FakeListener : public RE64::ApplicationWindow::Listener {
public:
    explicit FakeListener(bool wantsFilter) : wantsFilter(wantsFilter) {}

    bool usesWindowMessageFilter() override {
        filterQuestions.fetch_add(1);
        return wantsFilter;
    }

    bool sdlEventFilter(SDL_Event* event) override {
        std::lock_guard lock(mutex);
        seen.push_back(*event);
        return event->type == SDL_USEREVENT && event->user.code == consumedCode;
    }

    std::vector<SDL_Event> events() {
        std::lock_guard lock(mutex);
        return seen;
    }

    size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }

    bool wantsFilter;
    int consumedCode = -1;
    std::atomic<int> filterQuestions{0};

private:
    std::mutex mutex;
    std::vector<SDL_Event> seen; // guarded by mutex
};

inline SDL_Event userEvent(int code) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    return event;
}

} // namespace re64_test

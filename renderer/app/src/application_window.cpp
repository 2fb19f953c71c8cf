#include "re64/app/application_window.hpp"

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace RE64 {

// SDL keeps the slot's address for as long as the process runs, so slots are never freed.
struct ApplicationWindow::FilterSlot {
    std::mutex mutex;
    std::condition_variable idle;
    ApplicationWindow* target = nullptr; // guarded by mutex; emptied by the window's detach
    uint32_t calls = 0;                  // guarded by mutex: filter calls into the target in progress
    // Set before the filter is installed and never changed afterwards.
    EventFilter previousFilter = nullptr;
    void* previousUserdata = nullptr;
};

namespace {

// Owns every slot for the rest of the process; reachable, so leak checkers see no leak.
std::vector<ApplicationWindow::FilterSlot*>* const filterSlots = new std::vector<ApplicationWindow::FilterSlot*>();
std::mutex filterSlotsMutex; // guards filterSlots

ApplicationWindow::FilterSlot* newFilterSlot() {
    auto* slot = new ApplicationWindow::FilterSlot();
    std::lock_guard lock(filterSlotsMutex);
    filterSlots->push_back(slot);
    return slot;
}

constexpr uint32_t VideoSubsystem = 0x20;
constexpr uint32_t DesktopFullScreen = 0x1001;

} // namespace

ApplicationWindow::~ApplicationWindow() {
    detach();
}

void ApplicationWindow::detach() {
    if (slot == nullptr) {
        return;
    }
    std::unique_lock lock(slot->mutex);
    slot->target = nullptr;
    slot->idle.wait(lock, [this] { return slot->calls == 0; });
}

void ApplicationWindow::setup(SDL_Window* window, Listener* listener, uint32_t) {
    this->listener = listener;
    this->window = window;
    sdlWindow = window;
    fallBackToFirstWindow();
}

void ApplicationWindow::setup(const char* title, Listener* listener) {
    // A video subsystem that already runs is used as it is: starting it again would close every
    // window the host has open.
    if (SDL_GetCurrentVideoDriver() == nullptr && SDL_VideoInit(nullptr) != 0) {
        std::printf("Failed to init SDL2 video: %s\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        std::printf("Failed to get SDL2 desktop display mode: %s\n", SDL_GetError());
        return;
    }
    int x = 0;
    int y = 0;
    centredPosition(desktop.w, desktop.h, x, y);
    sdlWindow = SDL_CreateWindow(title, x, y, DefaultWidth, DefaultHeight, WindowFlags);
    window = sdlWindow;
    this->listener = listener;
    fallBackToFirstWindow();
}

void ApplicationWindow::centredPosition(int desktopWidth, int desktopHeight, int& x, int& y) {
    // Integer division rounds toward zero, also on a desktop smaller than the window.
    x = (desktopWidth - DefaultWidth) / 2;
    y = (desktopHeight - DefaultHeight) / 2;
}

void ApplicationWindow::fallBackToFirstWindow() {
    if (listener != nullptr && listener->usesWindowMessageFilter() && sdlWindow == nullptr &&
        SDL_WasInit(VideoSubsystem) != 0) {
        sdlWindow = SDL_GetWindowFromID(1);
    }
}

void ApplicationWindow::setFullScreen(bool fullScreen) {
    if (fullScreen == this->fullScreen) {
        return;
    }
    SDL_SetWindowFullscreen(window, fullScreen ? DesktopFullScreen : 0);
    this->fullScreen = fullScreen;
}

void ApplicationWindow::makeResizable() {}

void ApplicationWindow::detectRefreshRate() {
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) {
        std::fprintf(stderr, "SDL_GetWindowDisplayIndex failed. Error: %s.\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "SDL_GetCurrentDisplayMode failed. Error: %s.\n", SDL_GetError());
        return;
    }
    refreshRate = uint32_t(mode.refresh_rate);
}

uint32_t ApplicationWindow::getRefreshRate() const {
    return refreshRate;
}

bool ApplicationWindow::detectWindowMoved() {
    int x = INT_MAX;
    int y = INT_MAX;
    SDL_GetWindowPosition(window, &x, &y);
    if (x == lastPositionX && y == lastPositionY) {
        return false;
    }
    lastPositionX = x;
    lastPositionY = y;
    return true;
}

void ApplicationWindow::sdlCheckFilterInstallation() {
    if (listener == nullptr || !listener->usesWindowMessageFilter() || filterInstalled || sdlWindow == nullptr) {
        return;
    }
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    if (SDL_GetEventFilter(&filter, &userdata) != SDL_TRUE) {
        filter = nullptr;
        userdata = nullptr;
    }
    previousFilter = filter;
    previousFilterUserdata = userdata;
    if (slot == nullptr) {
        slot = newFilterSlot();
    }
    slot->previousFilter = filter;
    slot->previousUserdata = userdata;
    {
        std::lock_guard lock(slot->mutex);
        slot->target = this;
    }
    // Installing a filter also discards the events already queued, so it happens once.
    SDL_SetEventFilter(&ApplicationWindow::sdlEventFilter, slot);
    filterInstalled = true;
}

int ApplicationWindow::sdlEventFilter(void* userdata, SDL_Event* event) {
    auto* slot = static_cast<FilterSlot*>(userdata);
    Listener* listener = nullptr;
    {
        std::lock_guard lock(slot->mutex);
        if (slot->target != nullptr && slot->target->listener != nullptr) {
            listener = slot->target->listener;
            slot->calls += 1;
        }
    }
    if (listener != nullptr) {
        // The call runs without the slot's lock; `detach` waits for the count to drop instead.
        struct CallEnd {
            FilterSlot* slot;
            ~CallEnd() {
                {
                    std::lock_guard lock(slot->mutex);
                    slot->calls -= 1;
                }
                slot->idle.notify_all();
            }
        } callEnd{slot};
        if (listener->sdlEventFilter(event)) {
            return 0;
        }
    }
    if (slot->previousFilter != nullptr) {
        return slot->previousFilter(slot->previousUserdata, event);
    }
    return 1;
}

} // namespace RE64

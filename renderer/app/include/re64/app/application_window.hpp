#pragma once

// The renderer's view of its SDL window: adopted from the host or opened here. It switches full
// screen, reads the display's refresh rate, notices moves, and installs an SDL event filter that
// lets its listener see, and swallow, every event before the host's own filter does.
//
// The filter is installed once and stays with SDL for the rest of the process. Its user pointer is
// a slot that outlives the window: the window's destructor (or `detach`) empties the slot and waits
// for a running call to finish, after which the filter only forwards to the filter found before it.

#include "re64/frame/display_window.hpp"

#include <climits>
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace RE64 {

class ApplicationWindow : public DisplayWindow {
public:
    class Listener {
    public:
        // Whether the window must install its event filter.
        virtual bool usesWindowMessageFilter() = 0;
        // Called on the thread that hands the event to SDL; true when the event was consumed.
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        virtual ~Listener() = default;
    };

    using EventFilter = int (*)(void* userdata, SDL_Event* event);
    struct FilterSlot;

    SDL_Window* window = nullptr;
    Listener* listener = nullptr;
    uint32_t refreshRate = 0;
    bool fullScreen = false;
    int32_t lastPositionX = INT_MAX;
    int32_t lastPositionY = INT_MAX;
    // The window used for event filtering and handed to the inspector; normally `window`.
    SDL_Window* sdlWindow = nullptr;
    EventFilter previousFilter = nullptr;
    void* previousFilterUserdata = nullptr;
    bool filterInstalled = false;

    static constexpr int DefaultWidth = 1280;
    static constexpr int DefaultHeight = 720;
    // Vulkan and resizable.
    static constexpr uint32_t WindowFlags = 0x10000020;

    ApplicationWindow() = default;
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Adopts the host's window. `hookParameter` is not used on this platform.
    void setup(SDL_Window* window, Listener* listener, uint32_t hookParameter);
    // Opens a window of its own, centred on display 0. On failure it prints why on standard output
    // and keeps neither window nor listener.
    void setup(const char* title, Listener* listener);
    void setFullScreen(bool fullScreen);
    void makeResizable();
    // Reads the refresh rate of the window's display; failures are printed and keep the last value.
    void detectRefreshRate() override;
    uint32_t getRefreshRate() const override;
    // True when the window is somewhere else than at the last call (and at the first call).
    bool detectWindowMoved() override;
    // Installs the event filter once, when the listener wants it and there is a window to filter for.
    void sdlCheckFilterInstallation();
    // Stops the installed filter from reaching this window and its listener; returns once no call
    // into them is running. A listener that goes away before the window calls this first. Must not be
    // called from inside the listener's own filter call.
    void detach();

    // The function installed with SDL; `userdata` is the window's slot.
    static int sdlEventFilter(void* userdata, SDL_Event* event);
    // Where an own window of the default size goes on a desktop of this size (possibly negative).
    static void centredPosition(int desktopWidth, int desktopHeight, int& x, int& y);

private:
    void fallBackToFirstWindow();

    FilterSlot* slot = nullptr;
};

} // namespace RE64

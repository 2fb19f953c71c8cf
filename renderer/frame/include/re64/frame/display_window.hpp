#pragma once

// The window the present thread shows on, as the frame state sees it: its display's refresh rate and
// whether it moved. The renderer application's window implements it.

#include <cstdint>

namespace RE64 {

class DisplayWindow {
public:
    // Reads the refresh rate of the window's display again.
    virtual void detectRefreshRate() = 0;
    virtual uint32_t getRefreshRate() const = 0;
    // True when the window is somewhere else than at the last call (and at the first call).
    virtual bool detectWindowMoved() = 0;

protected:
    ~DisplayWindow() = default;
};

} // namespace RE64

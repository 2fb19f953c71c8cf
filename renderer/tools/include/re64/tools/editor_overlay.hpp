#pragma once

// The developer overlay as the state editor sees it: a frame to build its windows in, the graphics
// API the overlay was made for and the window it takes its input from. The present queue keeps the
// overlay as something it draws; the editor reaches this side of it under the queue's inspectorMutex.

#include "re64/common/user_configuration.hpp"

struct SDL_Window;

namespace RE64 {

class EditorOverlay {
public:
    // Opens the overlay's frame; every user-interface call of the editor falls between the two.
    virtual void newFrame() = 0;
    virtual void endFrame() = 0;
    virtual UserConfiguration::GraphicsAPI overlayGraphicsAPI() const = 0;
    // May be null.
    virtual SDL_Window* overlayWindow() const = 0;

protected:
    ~EditorOverlay() = default;
};

} // namespace RE64

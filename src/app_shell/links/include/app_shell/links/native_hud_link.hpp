#pragma once

#include "app_shell/links/lent.hpp"

namespace dwg::app {

class NoNativeHud;

// The native HUD as the start-up asks it. Threads: the start-up's, once, before the game starts; no
// lock.
class NativeHudLink {
public:
    using Null = NoNativeHud;
    virtual ~NativeHudLink() = default;
    // Makes the capture the provider that the CPU framebuffer completion calls.
    virtual void install_framebuffer_effects() = 0;
};

// Installs nothing: the completion keeps no provider.
class NoNativeHud final : public NativeHudLink {
public:
    void install_framebuffer_effects() override {}
};

// The native HUD's own: the capture of the game's CPU-drawn framebuffer effects, started afresh.
class NativeHudCapture final : public NativeHudLink {
public:
    void install_framebuffer_effects() override;
};

} // namespace dwg::app

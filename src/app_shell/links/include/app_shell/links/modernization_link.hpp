#pragma once

#include "app_shell/links/lent.hpp"

#include <filesystem>

namespace dwg::app {

class NoModernization;

// What the start-up and the shutdown ask of the modernization: the settings-open request of the
// game's pause menu and the per-slot save metadata. Threads: the start-up's and, after the runtime
// has stopped, the shutdown's (the same main thread), one call at a time; no lock.
class ModernizationLink {
public:
    using Null = NoModernization;
    virtual ~ModernizationLink() = default;
    // Called by the game's pause menu when it asks for the settings.
    virtual void set_settings_open_request(void (*request)()) = 0;
    // Called by the save-slot metadata writer when it cannot write its file.
    virtual void set_save_metadata_error_reporter(void (*reporter)(const char* text)) = 0;
    // Opens the per-slot metadata under the application folder; false when it cannot (the callee
    // has reported why).
    virtual bool initialize_save_metadata(const std::filesystem::path& app_folder) = 0;
    // At process shutdown: waits until every submitted metadata image is written and rethrows a
    // stored write failure.
    virtual void flush_save_metadata() = 0;
};

// No pause-menu request and no metadata: opening it succeeds with nothing to open.
class NoModernization final : public ModernizationLink {
public:
    void set_settings_open_request(void (*)()) override {}
    void set_save_metadata_error_reporter(void (*)(const char*)) override {}
    bool initialize_save_metadata(const std::filesystem::path&) override { return true; }
    void flush_save_metadata() override {}
};

} // namespace dwg::app

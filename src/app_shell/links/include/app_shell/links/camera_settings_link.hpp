#pragma once

#include "app_shell/links/lent.hpp"
#include "vorezadi/ui_context.hpp"

namespace recomp::config {
class Config;
}

namespace vorezadi {
class Element;
}

namespace dwg::app {

class NoCameraSettings;

// The camera options of the graphics configuration and their reset buttons. Threads: add_options
// on the start-up's, once, while the settings tabs are registered; create_resets on the UI thread,
// each time the graphics page is drawn; never both at once, no lock.
class CameraSettingsLink {
public:
    using Null = NoCameraSettings;
    virtual ~CameraSettingsLink() = default;
    // Registers camera_fov, camera_distance and camera_height, each with its change callback.
    virtual void add_options(recomp::config::Config& graphics) = 0;
    // The graphics page's reset column, under `parent`.
    virtual void create_resets(vorezadi::ContextId context, vorezadi::Element* parent) = 0;
};

// No camera options and no reset column.
class NoCameraSettings final : public CameraSettingsLink {
public:
    void add_options(recomp::config::Config&) override {}
    void create_resets(vorezadi::ContextId, vorezadi::Element*) override {}
};

} // namespace dwg::app

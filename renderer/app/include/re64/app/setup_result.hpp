#pragma once

#include <cstdint>

namespace RE64 {

// How the renderer application's set-up ended; the host adapter maps each value to its host's own.
enum class SetupResult : int32_t {
    Success = 0,
    DynamicLibrariesNotFound = 1,
    InvalidGraphicsAPI = 2,
    GraphicsAPIFailure = 3,
    GraphicsDeviceNotFound = 4,
    RendererInitFailure = 5,
};

} // namespace RE64

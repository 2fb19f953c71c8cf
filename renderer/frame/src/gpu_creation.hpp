#pragma once

// GPU objects the frame state makes under a failure text of its own: the render interface's reason
// follows the text, so the log says both what was being made and why the device refused.

#include <stdexcept>
#include <string>

namespace RE64::gpu_creation {

// Runs `make`; a throw or a null result becomes std::runtime_error `failure` (with the thrown
// reason after ": ").
template <typename Make>
auto created(const char* failure, Make make) -> decltype(make()) {
    decltype(make()) made;
    try {
        made = make();
    } catch (const std::exception& reason) {
        throw std::runtime_error(std::string(failure) + ": " + reason.what());
    }
    if (made == nullptr) {
        throw std::runtime_error(failure);
    }
    return made;
}

} // namespace RE64::gpu_creation

#pragma once

// The render interface throws when the device refuses to make or map something. Its users report
// what they were making, followed by the device's reason, so the log says both.

#include <stdexcept>
#include <string>

namespace rhi {

// Runs `make`; a standard exception or a null result becomes std::runtime_error `failure` (with the
// thrown reason after ": ").
template <typename Make>
auto created(const char* failure, Make make) -> decltype(make()) {
    decltype(make()) made{};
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

} // namespace rhi

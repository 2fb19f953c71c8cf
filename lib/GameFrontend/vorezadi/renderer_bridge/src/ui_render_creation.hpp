#pragma once

// The device throws when it refuses to make or map something; the UI renderer reports what it was
// making, followed by the device's reason.

#include <stdexcept>
#include <string>

namespace vorezadi::ui_render {

// Runs `make`; a standard exception or a null result becomes std::runtime_error `failure` (with
// the device's reason after ": ").
template <typename Make>
auto made_or_thrown(const char* failure, Make make) -> decltype(make()) {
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

} // namespace vorezadi::ui_render

#pragma once

// The message a hook's refusal carries, for tables that compare it as text.

#include <stdexcept>
#include <string>

namespace hook_harness {

// What `body` throws as an Error (std::runtime_error unless named), or "nothing thrown".
template <class Error = std::runtime_error, class Body>
std::string thrown(Body body) {
    try {
        body();
    } catch (const Error& error) {
        return error.what();
    }
    return "nothing thrown";
}

} // namespace hook_harness

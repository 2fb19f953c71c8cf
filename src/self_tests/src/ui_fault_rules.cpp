#include "self_tests/ui_fault_rules.hpp"

#include "self_tests/harness.hpp"

#include <exception>
#include <stdexcept>

namespace dwg::self_tests {

void InjectedFaults::before_buffer_creation() const {
    if (fail_buffers) throw std::runtime_error("Injected UI buffer allocation failure");
}

void InjectedFaults::before_texture_creation() const {
    if (fail_textures) throw std::runtime_error("Injected UI texture allocation failure");
}

void MapOwnership::before_map() {
    if (faults_.map_failure_countdown != 0 && --faults_.map_failure_countdown == 0) {
        throw std::runtime_error("Injected UI mapping failure");
    }
    require(map_count_ == 0, "UI retry mapped an already mapped buffer after a failed preparation");
}

void MapOwnership::before_unmap() {
    require(map_count_ == 1, "UI buffer mapping ownership was lost");
    map_count_ = 0;
}

void require_failure(const std::function<void()>& call) {
    bool failed_as_expected = false;
    try {
        call();
    } catch (const std::exception&) {
        failed_as_expected = true;
    }
    require(failed_as_expected, "UI accepted an invalid extent or ignored injected resource failure");
}

} // namespace dwg::self_tests

#pragma once

#include <cstdint>
#include <functional>

// The rules of the UI renderer test's fault-injecting device, without Vulkan: the faults a test arms
// around the one call that must fail, and each buffer's count of outstanding maps, so that a UI
// renderer that maps a buffer twice, unmaps one it does not hold or swallows an injected failure is
// caught.
namespace dwg::self_tests {

// Armed by the test around a single call, cleared before anything else runs.
struct InjectedFaults {
    bool fail_buffers = false;
    bool fail_textures = false;
    // Each map decrements it while it is not 0; the map that brings it to 0 fails.
    uint32_t map_failure_countdown = 0;

    void clear() { *this = {}; }
    // Throw "Injected UI buffer allocation failure" / "Injected UI texture allocation failure" when armed.
    void before_buffer_creation() const;
    void before_texture_creation() const;
};

// One buffer's outstanding maps (0 or 1), checked against the device's faults.
class MapOwnership {
public:
    explicit MapOwnership(InjectedFaults& faults) : faults_(faults) {}

    // The countdown first ("Injected UI mapping failure", leaving the count as it was), then a map
    // while one is outstanding: "UI retry mapped an already mapped buffer after a failed preparation".
    void before_map();
    // After the real map succeeded.
    void mapped() { map_count_ = 1; }
    // Anything but exactly one outstanding map: "UI buffer mapping ownership was lost"; else the
    // count drops to 0 before the real unmap.
    void before_unmap();

    uint32_t map_count() const { return map_count_; }

private:
    InjectedFaults& faults_;
    uint32_t map_count_ = 0;
};

// Runs a call that must fail: returning normally throws "UI accepted an invalid extent or ignored
// injected resource failure"; a std::exception from it is the expected failure and is swallowed.
void require_failure(const std::function<void()>& call);

} // namespace dwg::self_tests

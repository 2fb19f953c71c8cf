// The grip reader's per-pass cost when nothing is connected: between scans, `poll` should cost about
// one clock read and a comparison. Measured next to a bare std::chrono::steady_clock::now() in the
// same run. The device folders point where nothing exists, so the scan every 2 seconds finds nothing
// whatever this machine has attached.
// Usage: bench_deck_grips [calls per round]
#include "app_shell/deck_grips.hpp"
#include "bench_support/median.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using dwg::bench::median_ns_per_call;

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 200000;
    dwg::deck_grips::DeviceAccess access;
    access.evdev_prefix = "/nonexistent-grips/event";
    access.hidraw_prefix = "/nonexistent-grips/hidraw";
    dwg::deck_grips::use_device_access(access);
    dwg::deck_grips::poll(nullptr); // the first scan, and its one "unavailable" line

    volatile bool sink = false;
    const double clock_ns = median_ns_per_call(calls, [&] {
        sink = std::chrono::steady_clock::now().time_since_epoch().count() == 0;
    });
    const double poll_ns = median_ns_per_call(calls, [&] { sink = dwg::deck_grips::poll(nullptr).l4_held; });
    std::printf("steady_clock::now   %8.1f ns/call\n", clock_ns);
    std::printf("deck_grips::poll    %8.1f ns/call  (%.2fx the clock read)\n", poll_ns, poll_ns / clock_ns);
    return 0;
}

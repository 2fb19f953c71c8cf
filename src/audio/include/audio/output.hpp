#pragma once

// The host's audio output: one stereo, signed 16-bit, 48 kHz stream played through an SDL audio
// device chosen by name. Between the guest intake (intake.hpp) and the device stands a large
// single-producer, single-consumer ring; when no device can be opened a silent clock drains it at
// 48,000 frames per second of wall time, so the game's view of queued audio keeps moving.
//
// SDL's audio subsystem must be initialised by the caller before initialize_audio (without it no
// device opens and the silent clock plays). Failures during a run end it in an orderly way: one line
// on stderr, output_failed() true and dazaredovir::quit().

#include <cstdint>
#include <string>
#include <vector>

namespace dwg::audio {

// What is playing and why; a copy, so the UI can read it without a lock.
struct OutputDevices {
    uint64_t revision = 0;          // output_revision() at the last change
    std::vector<std::string> names; // output devices SDL listed at the last open, in its order
    std::string selected;           // the preference; empty = system default
    std::string active;             // what plays; empty when nothing could be opened
    std::string message;            // why the preference could not be used or output is unavailable
    bool fallback = false;          // the preference could not be used; the default was tried instead

    bool operator==(const OutputDevices&) const = default;
};

// Opens output and starts the output worker. True at once when already running; otherwise whether
// the resampler for the current guest rate could be made (a device need not open).
bool initialize_audio();
// Stops the worker, closes the device and discards queued output. Safe to call twice.
void shutdown_audio();

OutputDevices output_devices();
// Changes whenever output_devices() does; no lock.
uint64_t output_revision();
// Sets the preferred device (empty = system default) and reopens; false for a name longer than
// 1,024 bytes or holding a NUL byte.
bool select_output(const std::string& name);
// Asks the worker to reopen the device.
void refresh_outputs();
// Plays a 0.6 s 440 Hz tone at a volume in percent (clamped to 0..100, NaN as 0) on the open device.
void test_output(double volume);
// Output failed during this run.
bool output_failed();

} // namespace dwg::audio

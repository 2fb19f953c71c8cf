#pragma once

// A framebuffer-effect capture for tests, installed as the provider: one frame open at a time, one
// sealed operand packet per completed image, every call logged in order. Frames are opened and
// packets sealed by the test; the calls come from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace capture_double {

// Installs the double as the provider, with no frame open and an empty log.
void install();
// Opens a frame at guest address `frame`; `completed` closes it.
void open_frame(uint32_t frame);
// Seals the packet of the completed image at guest address `image`.
void seal(uint32_t image, std::vector<uint32_t> operands);
bool frame_open();
std::vector<std::string> log_lines();

} // namespace capture_double

#pragma once

#include <map>
#include <string>
#include <vector>

// Running one of this build's programs as a child under AddressSanitizer with Vulkan's software
// driver. The Vulkan loader closes the driver library when the program destroys its instance, so
// what the driver still holds at exit is reported from an unnamed module, which the leak
// suppressions cannot name. Preloading the driver (after the sanitizer runtime, which must come
// first) keeps it mapped, and its suppression applies again.
namespace dwg::test {

// The LD_PRELOAD value for such a child: the sanitizer runtime this process runs with and the
// driver library of the first file in VK_ICD_FILENAMES. Empty when this process has no
// AddressSanitizer runtime or no driver file is named.
std::string vulkan_driver_preload();

// This process's environment ("NAME=value" entries) with `changes` on top and, unless `changes`
// names LD_PRELOAD, the preload above, for such a child's run.
std::vector<std::string> environment_with(std::map<std::string, std::string> changes);

} // namespace dwg::test

#pragma once

#include <filesystem>
#include <string>

// The file-dialog tests' own session bus, with a stand-in desktop portal that the bus starts on
// first use (test_support/portal_bus.hpp). One bus serves the whole test program;
// DBUS_SESSION_BUS_ADDRESS names it while the tests run.
namespace filedialog_test {

// Where the stand-in portal reads its next answer and writes the request it got.
const std::filesystem::path& portal_folder();

// The portal's next answer, as the stand-in reads it (JSON).
void set_portal_answer(const std::string& json);

// The last OpenFile request the stand-in got (JSON), empty when none came.
std::string last_portal_request();

// Lets the stand-in send an answer it was told to hold.
void release_held_answer();

} // namespace filedialog_test

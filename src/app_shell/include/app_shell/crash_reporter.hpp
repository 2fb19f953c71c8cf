#pragma once

#include <cstdint>
#include <filesystem>

// Writes "crash-last.txt" when the process dies from a fatal signal (SIGSEGV, SIGABRT, SIGILL,
// SIGFPE, SIGBUS): the build, the VI tick, the signal and faulting address, the last guest function
// that could not be resolved and a native backtrace. An exception that escapes every handler is
// printed and turned into SIGABRT, so it leaves a report too. Install it once, early, on the main
// thread.
namespace dwg::crash_reporter {

// Sets up the report path (folder / "crash-last.txt"; the folder need not exist yet), the
// alternate signal stack of the calling thread, the signal handlers and the terminate handler.
// Throws std::runtime_error when any of them cannot be set up.
void install(const std::filesystem::path& folder);

// The VI number the report names; one relaxed store, called on the VI thread.
void set_vi(std::uint64_t vi) noexcept;

// Records the guest address and caller of a function lookup that failed ("unknown" for a null
// caller). The text is not copied: it must live for the whole process. Has the shape of the
// runtime's function-lookup failure callback.
void set_function_lookup_failure(std::int32_t target, const char* caller) noexcept;

} // namespace dwg::crash_reporter

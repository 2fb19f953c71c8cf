#pragma once

// For tests and benchmarks only: which block rounds the Sha256 objects of this process run. Normal
// callers never touch this; on first use the kit picks the x86 SHA instructions when the CPU has them
// and the portable rounds otherwise. Both give the same digests, so switching is allowed at any time,
// even between two updates of one object.
namespace RE64::ProfilerDetail::detail {

enum class Rounds {
    portable,
    x86_sha,
};

// Whether this CPU can run the given rounds (portable: always).
bool rounds_supported(Rounds rounds);

Rounds active_rounds();

// Makes every Sha256 in the process use the given rounds from the next update on. Returns false, and
// changes nothing, when the CPU cannot run them.
bool select_rounds(Rounds rounds);

} // namespace RE64::ProfilerDetail::detail

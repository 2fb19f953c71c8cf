// Hashes a few bytes in a fresh process and prints the rounds the kit chose for it, so a test can see
// the choice made on first use without any earlier selection in its own process.

#include <sha256/rounds.hpp>
#include <sha256/sha256.hpp>

#include <cstdio>

int main() {
    using RE64::ProfilerDetail::detail::Rounds;
    RE64::ProfilerDetail::Sha256 sha;
    sha.update("abc", 3);
    const bool portable = RE64::ProfilerDetail::detail::active_rounds() == Rounds::portable;
    std::printf("%s %s\n", portable ? "portable" : "x86_sha", sha.hex().c_str());
    return 0;
}

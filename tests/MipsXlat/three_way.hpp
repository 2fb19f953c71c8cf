#pragma once

// The three-way comparison's two tables, kept in one place: the fixture builds that run through
// the live generator, through the C generator compiled by clang, and under qemu; and every
// difference the comparison accepts, each with its reason. New fixtures (the floating-point corpus
// among them) join the first table; a new kind of accepted difference joins the second.

#include <string>
#include <vector>

namespace mipsxlat_test {

struct ThreeWayFixture {
    std::string build;    // fixture build, e.g. "mipsxlat_int-O2-n32"
    std::string dir;      // folder of its .elf and .qemu files
    std::string emulator; // qemu-mips (o32, FR=0) or qemu-mipsn32 (64-bit instructions, FR=1)
    bool fr_mode;
    std::vector<std::string> emulator_options = {}; // e.g. the processor model
};

const std::vector<ThreeWayFixture>& three_way_fixtures();

// Which comparison a difference is accepted in.
enum class Between {
    Qemu,        // the translations agree with each other and may differ from qemu
    LiveAndC,    // the live code may differ from the C form (and so from qemu)
};

struct AllowedDifference {
    std::string rule;                // short name, used by the random blocks
    Between between;
    std::vector<std::string> labels; // fixture report labels that show it (none: the corpus avoids it)
    std::string reason;
};

const std::vector<AllowedDifference>& allowed_differences();

// The accepted difference covering `label` in that comparison, or null.
const AllowedDifference* allowed_for_label(const std::string& label, Between between);
const AllowedDifference& allowed_rule(const std::string& rule);

} // namespace mipsxlat_test

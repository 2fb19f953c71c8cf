#include "three_way.hpp"

#include <algorithm>
#include <stdexcept>

namespace mipsxlat_test {

const std::vector<ThreeWayFixture>& three_way_fixtures() {
    static const std::vector<ThreeWayFixture> fixtures = [] {
        std::vector<ThreeWayFixture> out;
        for (const char* opt : {"O0", "O2", "Os"}) {
            const std::string o = opt;
            out.push_back({"mipsxlat_int-" + o, DWG_MIPSXLAT_INT_DIR, "qemu-mips", false});
            out.push_back({"mipsxlat_int-" + o + "-n32", DWG_MIPSXLAT_INT_DIR, "qemu-mipsn32", true});
            out.push_back({"mipsxlat_switches-" + o, DWG_MIPSXLAT_FIXTURE_DIR, "qemu-mips", false});
            out.push_back({"mipsxlat_live-" + o, DWG_MIPSXLAT_LIVE_FIXTURE_DIR, "qemu-mips", false});
            out.push_back({"mipsxlat_live_float-" + o, DWG_MIPSXLAT_LIVE_FLOAT_DIR, "qemu-mips", false});
            // An R4000-family model, like the console's processor: qemu-mipsn32's default model keeps
            // the rounding field at 0 whatever ctc1 writes.
            out.push_back({"mipsxlat_live_float-" + o + "-n32", DWG_MIPSXLAT_LIVE_FLOAT_DIR, "qemu-mipsn32", true,
                           {"-cpu", "R4000"}});
        }
        return out;
    }();
    return fixtures;
}

const std::vector<AllowedDifference>& allowed_differences() {
    static const std::vector<AllowedDifference> differences = {
        {"round-ties", Between::Qemu, {"round.tie.allowed", "round.tie.neg.allowed"},
         "round.* rounds ties away from zero (lround); the processor rounds them to even"},
        {"unordered-compares", Between::Qemu, {"nan.unordered.allowed"},
         "c.un.* and the other unordered compares fold onto their ordered twins, so a NaN operand differs"},
        {"overflow-traps", Between::Qemu, {},
         "add, sub, addi, dadd, dsub and daddi never trap on overflow; they wrap like their unsigned twins"},
        {"conversion-range", Between::LiveAndC, {"nan.ceil.allowed", "nan.trunc.allowed"},
         "conversions of NaN or out-of-range values give what the host gives, not the processor's answer; "
         "a live 32-bit trunc gives the host's 32-bit answer 0x80000000, the C form the low word of the "
         "64-bit one"},
        {"division-by-zero", Between::Qemu, {},
         "hi and lo after a division by zero follow the C form's rule; live and C must agree, qemu is left out"},
        {"fcsr-bits", Between::Qemu, {"fcsr.raw.allowed"},
         "an FCSR read holds only the rounding field; the flag and cause bits are not kept"},
        {"lwr-upper-bits", Between::LiveAndC, {},
         "live lwr below misalignment 3 keeps bits 63..32 of the register (seen with 64-bit values, n32 only); "
         "the C form sign-extends the word"},
        {"mov-s-high-word", Between::LiveAndC, {"movs.high.allowed"},
         "live mov.s copies all 8 bytes of the register field, the C form only the single"},
        {"hi-lo-at-entry", Between::Qemu, {},
         "hi and lo are undefined at function entry in live code; blocks and fixtures write them before reading"},
    };
    return differences;
}

const AllowedDifference* allowed_for_label(const std::string& label, Between between) {
    for (const auto& d : allowed_differences()) {
        if ((d.between == between || d.between == Between::LiveAndC) &&
            std::find(d.labels.begin(), d.labels.end(), label) != d.labels.end()) {
            return &d;
        }
    }
    return nullptr;
}

const AllowedDifference& allowed_rule(const std::string& rule) {
    for (const auto& d : allowed_differences()) {
        if (d.rule == rule) {
            return d;
        }
    }
    throw std::logic_error("no allowed difference named " + rule);
}

} // namespace mipsxlat_test

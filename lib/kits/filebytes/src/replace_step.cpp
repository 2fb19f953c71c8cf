#include "replace_step.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace filebytes {

namespace {

std::atomic<ReplaceStep> failing_step{ReplaceStep::none};
std::atomic<StepFault> failing_fault{StepFault::refuse};

} // namespace

void fail_replace_step_for_testing(ReplaceStep step, StepFault fault) {
    failing_fault.store(fault);
    failing_step.store(step);
}

bool allowed(ReplaceStep step) {
    if (failing_step.load() != step) {
        return true;
    }
    if (failing_fault.load() == StepFault::kill) {
        std::raise(SIGKILL);
    }
    errno = EIO;
    return false;
}

} // namespace filebytes

#include "re64/workload_queue.hpp"

#include <stdexcept>

namespace RE64 {

void WorkloadQueue::waitForIdle() {
    throw std::logic_error("The workload queue has no render thread to wait for");
}

void WorkloadQueue::repeatLastWorkload() {
    throw std::logic_error("The workload queue has no render thread to repeat its last workload");
}

} // namespace RE64

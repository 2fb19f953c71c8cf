#include "re64/gpu/render_worker.hpp"

namespace RE64 {

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker(worker) {
    worker->commandList->begin();
}

// Implicitly noexcept: a lock that cannot be taken here (std::system_error) ends the process
// rather than leave a recorded list unsubmitted.
RenderWorkerExecution::~RenderWorkerExecution() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

} // namespace RE64

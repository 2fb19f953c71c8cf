#include "vorezadi/ui_system_interface.hpp"

#include "vorezadi/ui_clock.hpp"

#include <algorithm>
#include <chrono>

namespace vorezadi {

double UiSystemInterface::elapsed_time() {
    const double now = std::chrono::duration<double>(clock::time_since_start()).count();
    latest_ = std::max(latest_, now);
    return latest_;
}

} // namespace vorezadi

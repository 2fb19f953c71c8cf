#include "modernization/control_readings.hpp"

#include <atomic>

namespace dwg::modernization {

namespace readings_lent {
namespace {

const NoModernControls none{};
std::atomic<const ControlReadings*> lent{&none};

} // namespace
} // namespace readings_lent

void lend_control_readings(const ControlReadings& readings) {
    readings_lent::lent.store(&readings, std::memory_order_release);
}

const ControlReadings& control_readings() { return *readings_lent::lent.load(std::memory_order_acquire); }

} // namespace dwg::modernization

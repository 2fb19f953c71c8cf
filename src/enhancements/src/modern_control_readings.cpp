#include "enhancements/modern_control_readings.hpp"

#include "enhancements/modern_controls.hpp"

namespace dwg::enhancements {

namespace lent_readings {
namespace {

class ModernControlReadings final : public modernization::ControlReadings {
public:
    bool grounded_traversal_active(uint8_t* rdram, uint32_t player) const override {
        return enhancements::grounded_traversal_active(rdram, player);
    }
    bool physical_aim_active(int controller) const override { return enhancements::physical_aim_active(controller); }
};

} // namespace
} // namespace lent_readings

const modernization::ControlReadings& modern_control_readings() {
    static const lent_readings::ModernControlReadings readings;
    return readings;
}

} // namespace dwg::enhancements

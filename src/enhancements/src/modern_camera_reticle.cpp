// The camera selection that keeps the player-attached camera under modern control, the boss aim
// response and the target reticle.

#include "enhancements/modern_look_hooks.hpp"

#include <cmath>
#include <stdexcept>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

thread_local bool target_reticle_visible = true;
thread_local bool target_reticle_interpolation = false;

// Named apart: the enhancement sources are compiled in unity batches.
namespace camera_reticle {

namespace guest = dwg::guest;

constexpr auto relaxed = std::memory_order_relaxed;
constexpr uint32_t player_record_bytes = 0x5C4;
constexpr uint32_t response_player_bytes = 0x100;
constexpr gpr attached_camera = 11;

// Inside the game's camera selector the camera question is the one being answered, so the scope
// is taken as the transaction opened it; during an ownership query nothing is changed.
bool modern_player_in_selector(const uint8_t* rdram, uint32_t player) {
    if (camera::query_context != nullptr || !guest::valid(player, player_record_bytes)) return false;
    const uint8_t controller = guest::read_u8(rdram, player);
    if (controller >= modern_controller_count) return false;
    const ModernPlayerScope& scope = modern_player_scopes[controller];
    return scope.active && scope.player == player && guest::read_u32(rdram, player + player_special_aim) == 0;
}

} // namespace camera_reticle

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;

extern "C" void dwg_suppress_modern_level_camera(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr) return;
    if (enh::camera_reticle::modern_player_in_selector(rdram, static_cast<uint32_t>(ctx->r16))) ctx->r2 = 0;
}

extern "C" void dwg_select_modern_attached_camera(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr) return;
    if (enh::camera_reticle::modern_player_in_selector(rdram, static_cast<uint32_t>(ctx->r16))) {
        ctx->r3 = enh::camera_reticle::attached_camera;
    }
}

extern "C" float dwg_modern_aim_response(uint8_t* rdram, uint32_t player, float authored) {
    namespace cr = enh::camera_reticle;
    namespace guest = dwg::guest;
    if (rdram == nullptr || !guest::valid(player, cr::response_player_bytes)) return authored;
    const enh::ModernPlayerScope* scope = enh::active_scope_for_player(rdram, player);
    if (scope == nullptr || !scope->snapshot_valid || guest::read_u32(rdram, player + enh::player_special_aim) == 0) {
        return authored;
    }
    const enh::AimSample& aim = enh::aims[guest::read_u8(rdram, player)];
    if (aim.consumed_mouse_x.load(cr::relaxed) == 0.0f && aim.consumed_mouse_y.load(cr::relaxed) == 0.0f) {
        return authored;
    }
    if (!std::isfinite(authored) || authored < 0.0f || authored > 1.0f) {
        throw std::runtime_error("Invalid native boss aim response gain");
    }
    // Mouse motion moves the boss-fight aim at once.
    return 1.0f;
}

extern "C" void dwg_prepare_target_reticle(uint8_t* rdram, recomp_context* ctx) {
    namespace cr = enh::camera_reticle;
    namespace guest = dwg::guest;
    enh::target_reticle_interpolation = false;
    enh::target_reticle_visible = true;
    if (rdram == nullptr || ctx == nullptr || !enh::modern_controls_enabled()) return;
    const uint32_t player = static_cast<uint32_t>(ctx->r5);
    if (!guest::valid(player, cr::response_player_bytes)) return;
    const bool special = guest::read_u32(rdram, player + enh::player_special_aim) != 0;
    const int8_t controller = guest::read_s8(rdram, player);
    if (controller == 0) {
        enh::target_reticle_interpolation = guest::read_u32(rdram, enh::gameplay_mode_word) == 0;
    }
    if (special || controller < 0 || controller >= enh::modern_controller_count) return;
    enh::target_reticle_visible = enh::physical_aim_active(controller);
}

extern "C" int dwg_should_draw_target_reticle() { return enh::target_reticle_visible ? 1 : 0; }

extern "C" int dwg_should_interpolate_target_reticle() {
    return enh::target_reticle_interpolation && enh::modern_controls_enabled() ? 1 : 0;
}

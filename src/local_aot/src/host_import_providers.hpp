#pragma once

// The headers of the host import providers that are part of this build. The generated host table
// includes them ahead of the hook declarations, so a provider whose signature differs from the
// import list fails to compile. Add a provider's header here when its entries lose the stub flag.

#include "dazaredovir/threads.hpp"
#include "enhancements/allocation_hooks.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "enhancements/presentation_hooks.hpp"
#include "enhancements/tracer_hooks.hpp"
#include "enhancements/ui_alpha_hooks.hpp"
#include "game_hooks/game_hooks.hpp"
#include "recomp/arithmetic_helpers.h"
#include "recomp/os_entry_points.h"
#include "recomp/overlays.hpp"
#include "recomp/pi.h"
#include "recomp/runtime_support.h"
#include "libultra_extensions/extensions.hpp"
#include "local_aot/overlay_runtime.hpp"
#include "modernization/save_slot_hooks.hpp"
#include "native_hud/hud_resources.hpp"
#include "native_hud/room_counters.hpp"
#include "native_hud/title_logo.hpp"
#include "native_hud/weapon_shortcut_hud.hpp"
#include "save_states/rendezvous.hpp"
#include "texture_packs/font_tile_bounds.hpp"
#include "vorezadi/ui_api.hpp"

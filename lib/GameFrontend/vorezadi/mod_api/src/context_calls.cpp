// The eight context calls: each forwards to the UI core's context operations, which raise their own
// fatal errors for misuse.

#include "guest_call.hpp"

#include <vorezadi/ui_api.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <exception>
#include <string>

using vorezadi::ContextId;
using vorezadi::mod_api::GuestCall;

void vorezadi_create_context(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_context");
    // The core opens the new context for its set-up; another one open on this thread is misuse.
    if (vorezadi::has_open_context()) {
        vorezadi::context_error(vorezadi::get_current_context(), vorezadi::ContextErrorType::OpenWithOtherOpen);
    }
    ContextId created;
    try {
        created = vorezadi::create_context();
    } catch (const std::exception& e) {
        // No UI to make the document in: an exception must not unwind through guest frames.
        call.misuse(std::string("failed to create a UI context: ") + e.what());
    }
    call.return_u32(created.slot_id);
}

void vorezadi_open_context(uint8_t* rdram, recomp_context* ctx) {
    GuestCall(rdram, ctx, "vorezadi_open_context").arg_context(0).open();
}

void vorezadi_close_context(uint8_t* rdram, recomp_context* ctx) {
    GuestCall(rdram, ctx, "vorezadi_close_context").arg_context(0).close();
}

void vorezadi_context_root(uint8_t* rdram, recomp_context* ctx) {
    GuestCall(rdram, ctx, "vorezadi_context_root").return_u32(vorezadi::mod_api::root_handle);
}

void vorezadi_show_context(uint8_t* rdram, recomp_context* ctx) {
    vorezadi::show_context(GuestCall(rdram, ctx, "vorezadi_show_context").arg_context(0), "");
}

void vorezadi_hide_context(uint8_t* rdram, recomp_context* ctx) {
    vorezadi::hide_context(GuestCall(rdram, ctx, "vorezadi_hide_context").arg_context(0));
}

void vorezadi_set_context_captures_input(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_context_captures_input");
    call.arg_context(0).set_captures_input(call.arg_bool(1));
}

void vorezadi_set_context_captures_mouse(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_context_captures_mouse");
    call.arg_context(0).set_captures_mouse(call.arg_bool(1));
}

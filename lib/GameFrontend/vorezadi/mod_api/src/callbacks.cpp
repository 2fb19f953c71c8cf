// Mod UI callbacks: events that elements with bindings handle on the UI thread are copied into one
// process-wide lock-free queue, and guest code drains it on its own thread through
// recomp_run_ui_callbacks, which calls each bound guest function with the element, a 16-byte event
// record on the guest stack and the binding's userdata.

#include "callbacks.hpp"
#include "guest_call.hpp"

#include <vorezadi/ui_api.hpp>
#include <vorezadi/ui_context.hpp>

#include <recomp/overlays.hpp>

#include <concurrentqueue/concurrentqueue.h>

#include <bit>
#include <cstring>
#include <variant>

namespace vorezadi::mod_api {

namespace {

// Made before main, kept for the life of the process.
moodycamel::ConcurrentQueue<QueuedCallback> queued_callbacks;

void write_word(uint8_t* rdram, uint32_t address, uint32_t word) {
    std::memcpy(rdram + (address & 0x1FFFFFFFu), &word, sizeof word);
}

// Opens the binding's context for one callback and lowers nothing; closes it however the callback
// ends, so a guest thread ended inside the callback does not leave the context locked.
class OpenBinding {
public:
    explicit OpenBinding(ContextId context) : context_(context) { context_.open(); }
    ~OpenBinding() {
        if (std::uncaught_exceptions() > 0) {
            try_close_current_context();
        } else {
            context_.close();
        }
    }
    OpenBinding(const OpenBinding&) = delete;
    OpenBinding& operator=(const OpenBinding&) = delete;

private:
    ContextId context_;
};

// Lowers r29 by 16 for the whole drain and raises it again on every way out.
class LoweredStack {
public:
    explicit LoweredStack(recomp_context* ctx) : ctx_(ctx) { ctx_->r29 -= 16; }
    ~LoweredStack() { ctx_->r29 += 16; }
    LoweredStack(const LoweredStack&) = delete;
    LoweredStack& operator=(const LoweredStack&) = delete;

private:
    recomp_context* ctx_;
};

} // namespace

void enqueue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    queued_callbacks.enqueue(QueuedCallback{element, event, callback});
}

bool convert_event(const Event& event, EventRecord& record) {
    record = {};
    record[0] = static_cast<uint32_t>(event.type);
    switch (event.type) {
    case EventType::Click: {
        const auto& click = std::get<EventClick>(event.variant);
        record[1] = std::bit_cast<uint32_t>(click.x);
        record[2] = std::bit_cast<uint32_t>(click.y);
        return true;
    }
    case EventType::Focus:
        record[1] = std::get<EventFocus>(event.variant).active ? 1 : 0;
        return true;
    case EventType::Hover:
        record[1] = std::get<EventHover>(event.variant).active ? 1 : 0;
        return true;
    case EventType::Enable:
        record[1] = std::get<EventEnable>(event.variant).active ? 1 : 0;
        return true;
    case EventType::Drag: {
        const auto& drag = std::get<EventDrag>(event.variant);
        record[1] = std::bit_cast<uint32_t>(drag.x);
        record[2] = std::bit_cast<uint32_t>(drag.y);
        record[3] = static_cast<uint32_t>(drag.phase);
        return true;
    }
    case EventType::Update:
        return true;
    case EventType::MenuAction:
        record[1] = static_cast<uint32_t>(std::get<EventMenuAction>(event.variant).action);
        return true;
    default:
        return false;
    }
}

} // namespace vorezadi::mod_api

using vorezadi::mod_api::GuestCall;

void vorezadi_register_callback(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_register_callback");
    const vorezadi::ContextId context = vorezadi::get_current_context();
    vorezadi::Element* element = call.require_element(
        call.arg_u32(0), "attempted to register callback on non-element or element not found in context");
    element->register_callback(context, call.arg_u32(1), call.arg_u32(2));
}

extern "C" void recomp_run_ui_callbacks(uint8_t* rdram, recomp_context* ctx) {
    const gpr entry_sp = ctx->r29;
    const auto record_address = static_cast<uint32_t>(entry_sp);
    vorezadi::mod_api::QueuedCallback item;
    if (!vorezadi::mod_api::queued_callbacks.try_dequeue(item)) {
        return; // nothing queued: no register changes
    }
    const vorezadi::mod_api::LoweredStack lowered(ctx);
    do {
        vorezadi::mod_api::EventRecord record;
        const bool delivered = vorezadi::mod_api::convert_event(item.event, record);
        for (uint32_t i = 0; i < record.size(); ++i) {
            vorezadi::mod_api::write_word(rdram, record_address + 4 * i, record[i]);
        }
        if (!delivered) {
            continue;
        }
        const vorezadi::mod_api::OpenBinding open(item.callback.context);
        ctx->r4 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(item.element.id)));
        ctx->r5 = entry_sp;
        ctx->r6 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(item.callback.userdata)));
        recomp_func_t* function =
            ::get_function_with_caller(static_cast<int32_t>(item.callback.callback), "recomp_run_ui_callbacks");
        function(rdram, ctx);
    } while (vorezadi::mod_api::queued_callbacks.try_dequeue(item));
}

#include "app_shell/save_state_notice.hpp"

#include "app_shell/links/save_states_link.hpp"
#include "notice_label.hpp"

#include "vorezadi/element.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <string>

namespace dwg::app {

namespace {

constexpr std::chrono::seconds notice_duration{4};

SaveStateNotice notice; // main thread only

// Reopens the context the thread had open before the notice took the thread's one open slot,
// however the notice's work ends.
class ReopenOnExit {
public:
    explicit ReopenOnExit(vorezadi::ContextId previous) : previous_(previous) {}
    ReopenOnExit(const ReopenOnExit&) = delete;
    ReopenOnExit& operator=(const ReopenOnExit&) = delete;
    ~ReopenOnExit() {
        vorezadi::try_close_current_context();
        if (previous_ != vorezadi::no_context) {
            previous_.open();
        }
    }

private:
    vorezadi::ContextId previous_;
};

// Kept only once complete, so a failed creation is tried again at the next notice.
void create_notice_context() {
    const vorezadi::ContextId context = vorezadi::create_context();
    context.set_captures_input(false);
    context.set_captures_mouse(false);
    context.open();
    vorezadi::Element* label = create_notice_label(context);
    label->set_position(vorezadi::Position::Absolute);
    label->set_left(24, vorezadi::Unit::Dp);
    label->set_bottom(24, vorezadi::Unit::Dp);
    label->set_max_width(600, vorezadi::Unit::Dp);
    label->set_padding(16, vorezadi::Unit::Dp);
    label->set_background_color(vorezadi::theme::color::BGOverlay, -1);
    notice.context = context;
    notice.label = label;
}

void show_text(const std::string& text) {
    const ReopenOnExit reopen(vorezadi::try_close_current_context());
    if (notice.context == vorezadi::no_context) {
        create_notice_context();
    } else {
        notice.context.open();
    }
    notice.label->set_text(text);
}

} // namespace

void serve_save_state_notice(std::chrono::steady_clock::time_point now) {
    std::string title;
    std::string message;
    if (linked<SaveStatesLink>().take_notification(title, message)) {
        show_text(title + ": " + message);
        if (!vorezadi::is_context_shown(notice.context)) {
            vorezadi::show_context(notice.context, "");
        }
        notice.until = now + notice_duration;
    }
    if (notice.context != vorezadi::no_context && now >= notice.until && vorezadi::is_context_shown(notice.context)) {
        vorezadi::hide_context(notice.context);
    }
}

const SaveStateNotice& save_state_notice() { return notice; }

void forget_save_state_notice() { notice = SaveStateNotice{}; }

} // namespace dwg::app

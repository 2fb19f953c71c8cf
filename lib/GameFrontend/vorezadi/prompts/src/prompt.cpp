#include "vorezadi/prompt.hpp"

#include "vorezadi/button.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/input_hooks.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_state.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace vorezadi {

namespace {

struct PromptState {
    // Guards every field below; taken after ui_state_mutex and before the prompt context's lock.
    std::mutex mutex;
    ContextId context = no_context;
    Element* header = nullptr;
    Element* body = nullptr;
    Element* footer = nullptr;
    Button* confirm = nullptr;
    Button* cancel = nullptr;
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    // 0 never names a shown prompt.
    uint64_t generation = 0;
};

PromptState prompt_state;

// The prompt context open for the scope (closed again on every way out).
class PromptContextOpen {
public:
    explicit PromptContextOpen(ContextId context) : context(context) { context.open(); }
    ~PromptContextOpen() { context.close(); }
    PromptContextOpen(const PromptContextOpen&) = delete;
    PromptContextOpen& operator=(const PromptContextOpen&) = delete;

private:
    ContextId context;
};

// Both locks, in their order.
struct PromptLocks {
    UiStateLock state_lock;
    std::lock_guard<std::mutex> prompt_lock{prompt_state.mutex};
};

void run_if_set(const std::function<void()>& action) {
    if (action) {
        action();
    }
}

// With both locks held: whether the prompt is shown now (never before it is built).
bool shown_locked() { return prompt_state.context != no_context && is_context_shown(prompt_state.context); }

// Runs inside the frame, which holds ui_state_mutex, with the prompt context open for the event.
void run_pressed(std::function<void()> PromptState::*which) {
    std::function<void()> action;
    {
        // The prompt lock comes before any context's lock, here too.
        OpenContextSetAside aside;
        ContextId context;
        {
            std::lock_guard lock(prompt_state.mutex);
            action = std::move(prompt_state.*which);
            prompt_state.*which = nullptr;
            context = prompt_state.context;
        }
        hide_context(context);
    }
    run_if_set(action);
}

void run_confirm_callback() { run_pressed(&PromptState::confirm_action); }
void run_cancel_callback() { run_pressed(&PromptState::cancel_action); }

// What an open fills in, with both locks held and the prompt context open.
using KindSteps = std::function<void(PromptState&)>;

// Opening, every kind: under both locks the shown prompt (if any) is closed and replaced, so no
// other opener can slip in between; its cancel action is moved out and runs once the locks are
// released, so whoever waits on it is always told.
void open_prompt(const std::string& header, const std::string& body, const KindSteps& kind_steps,
                 bool focus_cancel) {
    std::function<void()> displaced;
    std::function<void()> dropped; // destroyed after the locks, with whatever it holds
    std::exception_ptr failure;
    {
        OpenContextSetAside aside;
        PromptLocks locks;
        PromptState& state = prompt_state;
        if (state.context == no_context) {
            throw std::logic_error("The prompt is not built: the UI has not started");
        }
        const uint64_t next = state.generation + 1;
        if (next == 0) {
            throw std::overflow_error("Prompt generation exhausted");
        }
        if (shown_locked()) {
            displaced = std::move(state.cancel_action);
            dropped = std::move(state.confirm_action);
            state.cancel_action = nullptr;
            state.confirm_action = nullptr;
            // Shown anew below, so the new prompt lies on top.
            hide_context(state.context);
        }
        try {
            {
                PromptContextOpen open(state.context);
                state.header->set_text(header);
                state.body->set_text(body);
                kind_steps(state);
            }
            state.generation = next;
            state.context.set_autofocus_element(focus_cancel ? static_cast<Element*>(state.cancel)
                                                             : static_cast<Element*>(state.confirm));
            show_context(state.context, "prompt");
        } catch (...) {
            // The displaced prompt is gone whatever happened here: its caller is still told.
            failure = std::current_exception();
        }
    }
    run_if_set(displaced);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void show_footer(PromptState& state, bool confirm_shown) {
    state.footer->set_display(Display::Flex);
    state.confirm->set_display(confirm_shown ? Display::Flex : Display::None);
    state.cancel->set_display(Display::Flex);
}

} // namespace

void init_prompt_context() {
    UiStateLock state_lock;
    const ContextId context = create_context();
    PromptState& state = prompt_state;
    std::lock_guard lock(state.mutex);
    state.confirm_action = nullptr;
    state.cancel_action = nullptr;
    {
        PromptContextOpen open(context);
        Element* root = context.get_root_element();

        Element* frame = create_element<Element>(root, 0u, "div", false);
        frame->set_display(Display::Flex);
        frame->set_flex_direction(FlexDirection::Column);
        frame->set_background_color(theme::color::Transparent);
        frame->set_id("prompt-frame");

        Element* overlay = create_element<Element>(frame, 0u, "div", false);
        overlay->set_background_color(theme::color::BGOverlay);
        overlay->set_position(Position::Absolute);
        overlay->set_inset(0.0f, Unit::Dp);
        overlay->set_id("prompt-overlay");

        Element* centring = create_element<Element>(frame, 0u, "div", false);
        centring->set_display(Display::Flex);
        centring->set_position(Position::Absolute);
        centring->set_inset(0.0f, Unit::Dp);
        centring->set_align_items(AlignItems::Center);
        centring->set_justify_content(JustifyContent::Center);
        centring->set_id("prompt-centring");

        Element* box = create_element<Element>(centring, 0u, "div", false);
        box->set_display(Display::Flex);
        box->set_position(Position::Relative);
        box->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
        box->set_flex_direction(FlexDirection::Column);
        box->set_width(100.0f, Unit::Percent);
        box->set_max_width(700.0f, Unit::Dp);
        box->set_height_auto();
        box->set_margin_auto();
        box->set_border_width(theme::border::width, Unit::Dp);
        box->set_border_radius(theme::border::radius_lg, Unit::Dp);
        box->set_border_color(theme::color::WhiteA20);
        box->set_background_color(theme::color::ModalOverlay);
        box->set_id("prompt-box");

        state.header = create_element<Label>(box, LabelStyle::Huge);
        state.header->set_id("prompt-header");
        state.header->set_margin(24.0f, Unit::Dp);
        state.body = create_element<Label>(box, LabelStyle::Normal);
        state.body->set_id("prompt-body");
        state.body->set_margin(24.0f, Unit::Dp);
        state.body->set_margin_top(0.0f, Unit::Dp);

        Element* footer = create_element<Element>(box, 0u, "div", false);
        footer->set_display(Display::Flex);
        footer->set_flex_direction(FlexDirection::Row);
        footer->set_as_navigation_container(NavigationType::HorizontalList);
        footer->set_justify_content(JustifyContent::SpaceBetween);
        footer->set_align_items(AlignItems::Center);
        footer->set_padding(24.0f, Unit::Dp);
        footer->set_border_top_width(theme::border::width, Unit::Dp);
        footer->set_border_top_color(theme::color::BorderSoft);
        footer->set_id("prompt-footer");
        state.footer = footer;

        state.confirm = create_element<Button>(footer, "", ButtonStyle::Success, ButtonSize::Large);
        state.confirm->set_min_width(185.0f, Unit::Dp);
        state.confirm->set_id("prompt-confirm");
        state.confirm->add_pressed_callback(&run_confirm_callback);
        state.cancel = create_element<Button>(footer, "", ButtonStyle::Danger, ButtonSize::Large);
        state.cancel->set_min_width(185.0f, Unit::Dp);
        state.cancel->set_id("prompt-cancel");
        state.cancel->add_pressed_callback(&run_cancel_callback);
    }
    state.context = context;
    set_quit_prompt_opener(&open_quit_game_prompt);
}

void forget_prompt_context() {
    set_quit_prompt_opener(nullptr);
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    {
        // Moved out, so whatever they hold goes after the lock is released.
        std::lock_guard lock(prompt_state.mutex);
        confirm_action = std::move(prompt_state.confirm_action);
        cancel_action = std::move(prompt_state.cancel_action);
        prompt_state.confirm_action = nullptr;
        prompt_state.cancel_action = nullptr;
        prompt_state.context = no_context;
        prompt_state.header = prompt_state.body = prompt_state.footer = nullptr;
        prompt_state.confirm = prompt_state.cancel = nullptr;
        // The generation goes on counting: a caller's old generation never names a later prompt.
    }
}

ContextId get_prompt_context() {
    std::lock_guard lock(prompt_state.mutex);
    return prompt_state.context;
}

void open_notification(const std::string& header, const std::string& body) {
    open_prompt(
        header, body,
        [](PromptState& state) {
            state.footer->set_display(Display::None);
            state.confirm->set_display(Display::None);
            state.cancel->set_display(Display::None);
            state.confirm_action = nullptr;
            state.cancel_action = nullptr;
        },
        false);
}

void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                      std::function<void()> action, ButtonStyle style) {
    open_prompt(
        header, body,
        [&](PromptState& state) {
            show_footer(state, false);
            state.cancel->set_text(button);
            state.confirm_action = nullptr;
            state.cancel_action = std::move(action);
            state.cancel->apply_button_style(style);
        },
        true);
}

void open_choice_prompt(const std::string& header, const std::string& body, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_cancel) {
    open_prompt(
        header, body,
        [&](PromptState& state) {
            show_footer(state, true);
            state.confirm->set_text(confirm_label);
            state.cancel->set_text(cancel_label);
            state.confirm_action = std::move(confirm_action);
            state.cancel_action = std::move(cancel_action);
            state.confirm->apply_button_style(confirm_style);
            state.cancel->apply_button_style(cancel_style);
        },
        focus_cancel);
}

void update_prompt_text(const std::string& body, uint64_t generation) {
    OpenContextSetAside aside;
    PromptLocks locks;
    if (generation == 0 || generation != prompt_state.generation || !shown_locked()) {
        return;
    }
    PromptContextOpen open(prompt_state.context);
    prompt_state.body->set_text(body);
}

void close_prompt() { close_prompt(0); }

void close_prompt(uint64_t generation) {
    std::function<void()> cancel_action;
    std::function<void()> dropped; // destroyed after the locks, with whatever it holds
    {
        OpenContextSetAside aside;
        PromptLocks locks;
        if ((generation != 0 && generation != prompt_state.generation) || !shown_locked()) {
            return;
        }
        cancel_action = std::move(prompt_state.cancel_action);
        dropped = std::move(prompt_state.confirm_action);
        prompt_state.cancel_action = nullptr;
        prompt_state.confirm_action = nullptr;
        hide_context(prompt_state.context);
    }
    run_if_set(cancel_action);
}

uint64_t get_prompt_generation() {
    OpenContextSetAside aside;
    PromptLocks locks;
    return shown_locked() ? prompt_state.generation : 0;
}

bool is_prompt_open() {
    OpenContextSetAside aside;
    PromptLocks locks;
    return shown_locked();
}

namespace detail {

void set_prompt_generation(uint64_t generation) {
    std::lock_guard lock(prompt_state.mutex);
    prompt_state.generation = generation;
}

} // namespace detail

} // namespace vorezadi

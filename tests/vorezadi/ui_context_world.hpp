#pragma once

// An engine with one context that UI documents are made in, for the tests of UI contexts. The UI
// state's calls make documents there; nothing is shown through them.

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vorezadi_test {

// A message-box sink for death tests: the child's box text lands on standard error, where the
// death test matches it.
inline void box_to_stderr(const char* title, const char* text) {
    std::fprintf(stderr, "box [%s] %s\n", title, text);
    std::fflush(stderr);
}

// The text as an extended regular expression that matches it literally.
inline std::string escape_regex(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".[]()*+?^$|\\{}").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

class QuietSystem final : public uikit::SystemInterface {
public:
    void log(const uikit::Diagnostic& d) override { diagnostics += uikit::format_diagnostic(d) + "\n"; }
    // A test clock once set (seconds); the real one while negative.
    double elapsed_time() override { return now >= 0.0 ? now : uikit::SystemInterface::elapsed_time(); }
    std::string diagnostics;
    double now = -1.0;
};

struct UiWorld {
    // A render interface, when given, draws what `uikit::render` is asked to draw.
    explicit UiWorld(uikit::RenderInterface* render = nullptr) {
        engine.set_system_interface(&system);
        uikit::set_render_interface(engine, render);
        engine.initialise();
        context = engine.create_context("main", {640, 480});
        vorezadi::UiStateCalls calls;
        calls.create_empty_document = [this] { return context->create_document(); };
        vorezadi::install_ui_state_calls(std::move(calls));
    }
    ~UiWorld() {
        vorezadi::destroy_all_contexts();
        vorezadi::install_ui_state_calls({});
    }
    QuietSystem system;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

// A real left click at the middle of the element's box, as laid out at the context's last update.
inline void click_middle(uikit::Context& context, const vorezadi::Element* element) {
    context.process_mouse_move(
        int(element->get_absolute_left() + element->get_client_left() + element->get_client_width() / 2),
        int(element->get_absolute_top() + element->get_client_top() + element->get_client_height() / 2), 0);
    context.process_mouse_button_down(uikit::mouse_button_left, 0);
    context.process_mouse_button_up(uikit::mouse_button_left, 0);
}

// The text an element shows: its engine text children, joined.
inline std::string shown_text(const vorezadi::Element* element) {
    std::string text;
    uikit::Element* base = element->get_base();
    for (int i = 0; i < base->child_count(true); ++i) {
        if (base->child(i)->is_text()) {
            text += static_cast<uikit::TextElement*>(base->child(i))->text();
        }
    }
    return text;
}

// Creates an element of type T in the open context, the three steps widget code wraps.
template <class T, class... Args>
T* add_element(vorezadi::ContextId context, Args&&... args) {
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    return static_cast<T*>(context.add_resource_impl(id, std::make_unique<T>(id, std::forward<Args>(args)...)));
}

// A shown engine document under an open UI context, made afresh for each test of the suite `Suite`,
// which has one UiWorld of its own.
template <class Suite>
class UiDocumentTest : public testing::Test {
protected:
    static void SetUpTestSuite() { world = new UiWorld; }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        document = world->context->create_document();
        document->show();
        context = vorezadi::create_context(document);
        context.open();
        root = context.get_root_element();
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::destroy_all_contexts();
        document->close();
        world->context->process_mouse_leave();
        world->context->update();
    }
    // Applies the queued texts, then restyles and lays out.
    void settle() {
        context.process_updates();
        world->context->update();
    }

    static inline UiWorld* world = nullptr;
    uikit::Document* document = nullptr;
    vorezadi::ContextId context;
    vorezadi::Element* root = nullptr;
};

} // namespace vorezadi_test

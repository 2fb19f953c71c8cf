#include <vorezadi/event_listeners.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Call {
    std::string handler;
    std::string argument;
    std::string element;
};
std::vector<Call> calls;

void first_handler(const std::string& argument, uikit::Event& event) {
    calls.push_back({"first", argument, std::string(event.current_element()->id())});
}
void second_handler(const std::string& argument, uikit::Event& event) {
    calls.push_back({"second", argument, std::string(event.current_element()->id())});
}

class InlineListeners : public testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        engine.initialise();
        engine.register_event_listener_instancer(&instancer);
        context = engine.create_context("main", {100, 100});
        vorezadi::register_event(instancer, "open", &first_handler);
        vorezadi::register_event(instancer, "open", &second_handler); // the first stays
        vorezadi::register_event(instancer, "close", &second_handler);
        document = context->load_document_from_memory(
            "<rml><body><div id=\"a\" onclick=\"open:settings\"/><div id=\"b\" onclick=\"open:settings\"/>"
            "<div id=\"c\" onclick=\"close\"/><div id=\"d\" onclick=\"missing:x\"/></body></rml>");
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override { engine.shutdown(); }

    uikit::EventListener* listener_of(const char* id) {
        uikit::Element* element = document->element_by_id(id);
        for (const auto& entry : element->event_listeners()) {
            if (entry.event == "click") {
                return entry.listener;
            }
        }
        return nullptr;
    }

    // Declared before the engine: the instancer owns the listeners the engine's elements hold.
    vorezadi::UiEventListenerInstancer instancer;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
    uikit::Document* document = nullptr;
};

TEST_F(InlineListeners, NamesPickHandlersAndArgumentsKeepTheirColon) {
    ASSERT_NE(listener_of("a"), nullptr);
    EXPECT_EQ(listener_of("a"), listener_of("b"));
    ASSERT_NE(listener_of("c"), nullptr);
    EXPECT_EQ(listener_of("d"), nullptr);

    for (const char* id : {"a", "b", "c", "d"}) {
        uikit::dispatch_event(*document->element_by_id(id), "click");
    }
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].handler, "first");
    EXPECT_EQ(calls[0].argument, ":settings");
    EXPECT_EQ(calls[0].element, "a");
    EXPECT_EQ(calls[1].handler, "first");
    EXPECT_EQ(calls[1].argument, ":settings");
    EXPECT_EQ(calls[1].element, "b");
    EXPECT_EQ(calls[2].handler, "second");
    EXPECT_EQ(calls[2].argument, "");
}

TEST_F(InlineListeners, TheInstancerKeepsOneListenerPerValue) {
    uikit::Element* a = document->element_by_id("a");
    EXPECT_EQ(instancer.InstanceEventListener("open:settings", a), listener_of("a"));
    uikit::EventListener* other = instancer.InstanceEventListener("open:other", a);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, listener_of("a"));
    EXPECT_EQ(instancer.InstanceEventListener("open:other", nullptr), other);
    EXPECT_EQ(instancer.InstanceEventListener("", a), nullptr);
}

} // namespace

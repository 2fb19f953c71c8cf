#include "recording_system.hpp"
#include "tree_dump.hpp"

#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using uikit_test::EngineFixture;

// An element that keeps every change list it hears, like the UI's colour element.
class ColorElement final : public uikit::Element {
public:
    using Element::Element;
    void OnAttributeChange(const uikit::AttributeNameList& changed) override {
        Element::OnAttributeChange(changed);
        heard.push_back(changed);
    }
    std::vector<uikit::AttributeNameList> heard;
};

class CountingColorInstancer final : public uikit::ElementInstancer {
public:
    uikit::Element* instance_element(uikit::Element*, std::string_view tag, const uikit::Attributes&) override {
        ++made;
        return new ColorElement(std::string(tag));
    }
    void release_element(uikit::Element* element) override {
        ++released;
        delete element;
    }
    int made = 0;
    int released = 0;
};

using Names = uikit::AttributeNameList;

TEST(Tree, ColorElementHearsItsAttributesAtCreationAndEveryChange) {
    CountingColorInstancer instancer; // outlives the engine that holds its elements
    EngineFixture f;
    f.engine.register_element_instancer("recomp-color", &instancer);
    uikit::Element* label = f.document->append_child(f.engine.instance_element(f.document, "p"));
    label->set_inner_markup("Mode: <recomp-color warning primary>Original</recomp-color>");
    ASSERT_EQ(instancer.made, 1);
    auto* color = dynamic_cast<ColorElement*>(label->child(1));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->tag(), "recomp-color");
    EXPECT_EQ(color->instancer(), &instancer);
    ASSERT_EQ(color->heard.size(), 1u);
    EXPECT_EQ(color->heard[0], (Names{"primary", "warning"}));

    color->heard.clear();
    color->set_attribute("danger", "");
    color->set_attribute("danger", ""); // no change, nothing heard
    EXPECT_TRUE(color->remove_attribute("primary"));
    EXPECT_FALSE(color->remove_attribute("primary"));
    color->set_attribute("warning", "now with a value");
    color->set_attributes({{"success", ""}, {"danger", ""}, {"info", "x"}});
    const std::vector<Names> expected = {{"danger"}, {"primary"}, {"warning"}, {"info", "success"}};
    EXPECT_EQ(color->heard, expected);
    EXPECT_FALSE(color->has_attribute("primary"));
    EXPECT_EQ(color->attribute_or("warning", "-"), "now with a value");

    // Replacing the markup destroys it through its instancer.
    label->set_inner_markup("plain");
    EXPECT_EQ(instancer.released, 1);
}

TEST(Tree, CustomElementMadeByHandReturnsToItsInstancer) {
    // The UI makes custom elements itself: instancer, then the instancer recorded, then an empty
    // attribute set.
    CountingColorInstancer instancer;
    {
        uikit::ElementPtr made(instancer.instance_element(nullptr, "recomp-color", {}));
        made->set_instancer(&instancer);
        made->set_attributes({});
        EXPECT_TRUE(static_cast<ColorElement*>(made.get())->heard.empty());
    }
    EXPECT_EQ(instancer.made, 1);
    EXPECT_EQ(instancer.released, 1);
}

class CountingListener final : public uikit::EventListener {
public:
    void ProcessEvent(uikit::Event&) override {}
    void OnAttach(uikit::Element*) override { ++attached; }
    void OnDetach(uikit::Element*) override { ++detached; }
    int attached = 0;
    int detached = 0;
};

struct MarkerAspect final : uikit::ElementAspect {
    explicit MarkerAspect(int* destroyed) : destroyed(destroyed) {}
    ~MarkerAspect() override { ++*destroyed; }
    int* destroyed;
};

TEST(Tree, RemovedChildKeepsItsStateAndMovesBetweenDocuments) {
    EngineFixture f;
    uikit::Document* other = f.context->create_document();
    uikit::Element* row = f.document->append_child(f.engine.instance_element(f.document, "div", {{"id", "row"}}));
    row->set_inner_markup("<span id=\"inner\">x</span>");
    CountingListener listener;
    row->add_event_listener("click", &listener, true);
    int aspects_destroyed = 0;
    row->set_aspect(uikit::AspectSlot::user, std::make_unique<MarkerAspect>(&aspects_destroyed));
    EXPECT_EQ(row->owner_document(), f.document);
    EXPECT_EQ(row->child(0)->owner_document(), f.document);
    EXPECT_EQ(row->context(), f.context);

    uikit::ElementPtr detached = f.document->remove_child(row);
    ASSERT_EQ(detached.get(), row);
    EXPECT_EQ(row->parent_node(), nullptr);
    EXPECT_EQ(row->owner_document(), nullptr);
    EXPECT_EQ(row->child(0)->owner_document(), nullptr);
    EXPECT_EQ(f.document->element_by_id("inner"), nullptr);
    EXPECT_EQ(row->element_by_id("inner"), row->child(0)); // searched in its own tree now

    EXPECT_EQ(f.document->remove_child(row), nullptr); // no longer a child

    uikit::Element* again = other->append_child(std::move(detached));
    EXPECT_EQ(again, row);
    EXPECT_EQ(row->owner_document(), other);
    EXPECT_EQ(row->child(0)->owner_document(), other);
    EXPECT_EQ(other->element_by_id("inner"), row->child(0));
    EXPECT_EQ(row->attribute_or("id", ""), "row");
    ASSERT_EQ(row->event_listeners().size(), 1u);
    EXPECT_TRUE(row->event_listeners()[0].in_capture_phase);
    EXPECT_EQ(listener.attached, 1);
    EXPECT_EQ(listener.detached, 0);
    EXPECT_NE(row->aspect(uikit::AspectSlot::user), nullptr);
    EXPECT_EQ(aspects_destroyed, 0);

    f.context->unload_document(other);
    EXPECT_EQ(listener.detached, 1);
    EXPECT_EQ(aspects_destroyed, 1);
}

TEST(Tree, DomAndNonDomChildrenAreCountedAndIndexed) {
    EngineFixture f;
    uikit::Element* box = f.document->append_child(f.engine.instance_element(f.document, "div"));
    uikit::Element* bar = box->append_child(f.engine.instance_element(box, "scrollbarvertical"), false);
    uikit::Element* a = box->append_child(f.engine.instance_element(box, "p"));
    uikit::Element* c = box->append_child(f.engine.instance_element(box, "p"));
    uikit::Element* b = box->insert_before(f.engine.instance_element(box, "p"), c);
    uikit::Element* z = box->insert_before(f.engine.instance_element(box, "p"), bar); // not a DOM child: at the end
    EXPECT_EQ(box->child_count(), 4);
    EXPECT_EQ(box->child_count(true), 5);
    const std::vector<uikit::Element*> order = {a, b, c, z, bar};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->child(i), order[static_cast<std::size_t>(i)]);
        EXPECT_EQ(box->is_dom_child(box->child(i)), i < 4);
    }
    EXPECT_EQ(box->child(5), nullptr);
    EXPECT_EQ(box->child(-1), nullptr);
    EXPECT_EQ(box->last_child(), z);
    EXPECT_EQ(a->next_sibling(), b);
    EXPECT_EQ(b->previous_sibling(), a);
    EXPECT_EQ(z->next_sibling(), nullptr);
    EXPECT_EQ(bar->next_sibling(), nullptr);
    EXPECT_EQ(bar->owner_document(), f.document);

    // Taking the non-DOM child out keeps the DOM count.
    uikit::ElementPtr taken = box->remove_child(bar);
    EXPECT_EQ(box->child_count(), 4);
    EXPECT_EQ(box->child_count(true), 4);
    // A document or an element with a parent cannot be appended.
    EXPECT_EQ(box->append_child(f.engine.instance_document("body")), nullptr);
    EXPECT_EQ(box->append_child(nullptr), nullptr);
    // Nothing goes inside its own subtree, and a text holds no children.
    uikit::ElementPtr detached_box = f.document->remove_child(box);
    uikit::Element* inner = a->append_child(f.engine.instance_element(a, "span"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->append_child(std::move(detached_box)), nullptr);
    EXPECT_EQ(detached_box.get(), box); // refused, and still the caller's
    uikit::Element* text = inner->append_child(f.engine.instance_text("words"));
    EXPECT_EQ(text->append_child(f.engine.instance_element(nullptr, "b")), nullptr);
    text->set_inner_markup("<b>x</b>");
    EXPECT_EQ(text->child_count(true), 0);
}

TEST(Tree, ElementByIdSearchesTheWholeDocumentInTreeOrder) {
    EngineFixture f;
    f.document->set_inner_markup(
        "<div id=\"a\"><p id=\"twice\">first</p></div><div><span><b id=\"deep\">x</b></span></div><p id=\"twice\"/>");
    uikit::Element* deep = f.document->element_by_id("deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->tag(), "b");
    EXPECT_EQ(deep->element_by_id("a"), f.document->child(0)); // from anywhere in the document
    EXPECT_EQ(uikit_test::visible_text(*f.document->element_by_id("twice")), "first");
    EXPECT_EQ(f.document->element_by_id("missing"), nullptr);
    EXPECT_EQ(f.document->element_by_id(""), nullptr);
    uikit::Element* bar = f.document->child(1)->append_child(f.engine.instance_element(nullptr, "sliderbar"), false);
    bar->set_id("generated");
    EXPECT_EQ(f.document->element_by_id("generated"), bar);
}

// Storage for one element at a fixed address, like an instancer that builds every document in one
// place.
template <class T>
class SlotInstancer final : public uikit::ElementInstancer {
public:
    ~SlotInstancer() override { EXPECT_FALSE(owned); }
    uikit::Element* instance_element(uikit::Element*, std::string_view tag, const uikit::Attributes&) override {
        if (owned) {
            throw std::logic_error("slot already owned");
        }
        owned = true;
        return new (storage) T(std::string(tag));
    }
    void release_element(uikit::Element* element) override {
        static_cast<T*>(element)->~T();
        owned = false;
        ++released;
    }
    void* address() { return storage; }
    bool owned = false;
    int released = 0;

private:
    alignas(T) unsigned char storage[sizeof(T)];
};

TEST(Tree, HandleReadsNullOnceItsElementIsGoneEvenAtTheSameAddress) {
    SlotInstancer<uikit::Element> slot;
    EngineFixture f;
    f.engine.register_element_instancer("slot", &slot);
    uikit::Element* first = f.document->append_child(f.engine.instance_element(f.document, "slot"));
    ASSERT_EQ(static_cast<void*>(first), slot.address());
    const uikit::ElementHandle first_handle = first->handle();
    const uikit::ElementHandle copy = first_handle;
    EXPECT_EQ(first_handle.get(), first);

    f.document->set_inner_markup("");
    EXPECT_EQ(slot.released, 1);
    EXPECT_EQ(first_handle.get(), nullptr);
    EXPECT_FALSE(copy);

    uikit::Element* second = f.document->append_child(f.engine.instance_element(f.document, "slot"));
    ASSERT_EQ(static_cast<void*>(second), slot.address()); // the same address
    const uikit::ElementHandle second_handle(second);
    EXPECT_EQ(first_handle.get(), nullptr);
    EXPECT_EQ(second_handle.get(), second);
    EXPECT_FALSE(uikit::ElementHandle().get());
    f.document->remove_child(second); // released here
    EXPECT_EQ(slot.released, 2);
    EXPECT_EQ(second_handle.get(), nullptr);
}

class TrackingDocument final : public uikit::Document {
public:
    using Document::Document;
};

class DocumentLoadCounter final : public uikit::Plugin {
public:
    void OnDocumentLoad(uikit::Document* document) override { loaded.push_back(document); }
    void on_document_unload(uikit::Document* document) override { unloaded.push_back(document); }
    std::vector<uikit::Document*> loaded;
    std::vector<uikit::Document*> unloaded;
};

TEST(Tree, DocumentsBuiltInOneFixedStorageSurviveManyCycles) {
    SlotInstancer<TrackingDocument> slot;
    DocumentLoadCounter plugin;
    EngineFixture f;
    ASSERT_TRUE(f.engine.register_plugin(&plugin));
    f.engine.register_element_instancer("context-lifetime", &slot);
    uikit::ElementHandle previous_button;
    for (int round = 1; round <= 32; ++round) {
        SCOPED_TRACE(round);
        uikit::Document* document = f.context->create_document("context-lifetime");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(static_cast<void*>(document), slot.address());
        EXPECT_EQ(document->tag(), "context-lifetime");
        EXPECT_EQ(document->context(), f.context);
        EXPECT_EQ(document->owner_document(), document);
        EXPECT_FALSE(previous_button);
        document->set_inner_markup("<button id=\"b\">Recreated context</button>");
        uikit::Element* button = document->element_by_id("b");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->owner_document(), document);
        EXPECT_EQ(button->context(), f.context);
        previous_button = button->handle();
        document->show();
        EXPECT_TRUE(document->is_shown());
        EXPECT_EQ(plugin.loaded.back(), document);
        EXPECT_TRUE(f.context->unload_document(document));
        EXPECT_FALSE(slot.owned);
        EXPECT_EQ(slot.released, round);
    }
    EXPECT_FALSE(previous_button);
    EXPECT_EQ(plugin.loaded.size(), 32u);
    EXPECT_EQ(plugin.unloaded.size(), 32u);
    EXPECT_EQ(f.context->document_count(), 1); // the fixture's own
}

TEST(Tree, AnInstancerThatMakesNoDocumentCreatesNothing) {
    SlotInstancer<uikit::Element> slot;
    EngineFixture f;
    f.engine.register_element_instancer("not-a-document", &slot);
    EXPECT_EQ(f.context->create_document("not-a-document"), nullptr);
    EXPECT_EQ(slot.released, 1);
    ASSERT_EQ(f.system.diagnostics.size(), 1u);
    EXPECT_NE(f.system.diagnostics[0].message.find("made no document"), std::string::npos);
    EXPECT_EQ(f.context->document_count(), 1);
}

class InlineHandlers final : public uikit::EventListenerInstancer {
public:
    uikit::EventListener* InstanceEventListener(const std::string& value, uikit::Element* element) override {
        seen.emplace_back(value, element);
        return value.empty() ? nullptr : &listener;
    }
    CountingListener listener;
    std::vector<std::pair<std::string, uikit::Element*>> seen;
};

TEST(Tree, TheListenerInstancerMakesListenersForHandlerText) {
    InlineHandlers handlers;
    EngineFixture f;
    EXPECT_EQ(f.engine.instance_event_listener("press()", f.document), nullptr); // none registered yet
    f.engine.register_event_listener_instancer(&handlers);
    EXPECT_EQ(f.engine.instance_event_listener("press()", f.document), &handlers.listener);
    EXPECT_EQ(f.engine.instance_event_listener("", f.document), nullptr);
    const std::vector<std::pair<std::string, uikit::Element*>> expected = {{"press()", f.document}, {"", f.document}};
    EXPECT_EQ(handlers.seen, expected);
    f.engine.shutdown(); // the registration ends with the session
    ASSERT_TRUE(f.engine.initialise());
    EXPECT_EQ(f.engine.instance_event_listener("press()", nullptr), nullptr);
}

TEST(Tree, ElementsMadeWithoutAnEngineWork) {
    uikit::ElementPtr root = uikit::make_element<uikit::Element>("div");
    EXPECT_EQ(root->engine(), nullptr);
    root->set_inner_markup("<p class=\"x\">hello <b>you</b></p>");
    EXPECT_EQ(uikit_test::dump_children(*root), "<p>\n  @class=\"x\"\n  \"hello \"\n  <b>\n    \"you\"\n");
    // A placeholder document with an empty tag lives and dies on its own.
    uikit::Document placeholder("");
    EXPECT_EQ(placeholder.tag(), "");
    EXPECT_EQ(placeholder.context(), nullptr);
    EXPECT_EQ(placeholder.owner_document(), &placeholder);
    placeholder.set_inner_markup("<p>x</p>");
    EXPECT_EQ(placeholder.child(0)->owner_document(), &placeholder);
}

} // namespace

#include "ui_context_world.hpp"

#include <vorezadi/input_hooks.hpp>
#include <vorezadi/paths.hpp>
#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/style.hpp>

#include <test_support/files.hpp>

#include <gtest/gtest.h>

#include <fstream>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorezadi::ContextErrorType;
using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::ResourceId;
using vorezadi_test::add_element;

// Counts its Update events; may queue itself once more from the handler.
class Counter : public Element {
public:
    Counter(ResourceId id, Element* parent, bool requeue_once = false)
        : Element(id, parent, 0, "div", false), requeue_once(requeue_once) {}
    void process_event(const vorezadi::Event& event) override {
        if (event.type != vorezadi::EventType::Update) {
            return;
        }
        ++updates;
        if (requeue_once) {
            requeue_once = false;
            vorezadi::get_current_context().queue_element_update(get_resource_id());
        }
    }
    int updates = 0;
    bool requeue_once;
};

class UiContexts : public testing::Test {
protected:
    static void SetUpTestSuite() { world = new vorezadi_test::UiWorld; }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        // A fatal error in a death test's child must not wait on a real message box.
        vorezadi::set_message_box_sink(vorezadi_test::box_to_stderr);
        a = vorezadi::create_context(world->context->create_document());
        b = vorezadi::create_context(world->context->create_document());
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::destroy_all_contexts();
        vorezadi::set_message_box_sink(nullptr);
    }
    static vorezadi_test::UiWorld* world;
    ContextId a;
    ContextId b;
};

vorezadi_test::UiWorld* UiContexts::world = nullptr;

TEST_F(UiContexts, EachFatalErrorShowsItsMessageAndEndsWithStatusOne) {
    using E = ContextErrorType;
    const ResourceId nowhere{vorezadi::element_resource_tag | (1u << 20) | 4000};
    const ContextId stale{(5u << 20) | 7};
    const struct {
        E error;
        const char* message;
        std::function<void()> misuse;
    } cases[] = {
        {E::OpenWithOtherOpen, "Attempted to open a UI context without closing another UI context",
         [&] {
             a.open();
             a.open();
         }},
        {E::OpenInvalid, "Attempted to open an invalid UI context", [&] { stale.open(); }},
        {E::CloseWithoutOpen, "Attempted to close a UI context without one being open", [&] { a.close(); }},
        {E::CloseWrongContext, "Attempted to close a different UI context than the one that's open",
         [&] {
             a.open();
             b.close();
         }},
        {E::DestroyInvalid, "Attempted to destroy an invalid UI element", [&] { vorezadi::destroy_context(stale); }},
        {E::GetCurrentWithoutOpen, "Attempted to get the current UI context with no UI context open",
         [] { vorezadi::get_current_context(); }},
        {E::CreateResourceWithoutOpen, "Attempted to create a UI resource with no open UI context",
         [&] { a.create_style(); }},
        {E::CreateResourceWrongContext,
         "Attempted to create a UI resource in a different UI context than the one that's open",
         [&] {
             a.open();
             b.create_resource_impl(true);
         }},
        {E::UpdateWithoutOpen, "Attempted to update a UI element with no open UI context",
         [&] { a.queue_element_update(ResourceId{1u << 20}); }},
        {E::UpdateWrongContext, "Attempted to update a UI element in a different UI context than the one that's open",
         [&] {
             a.open();
             a.queue_element_update(nowhere);
         }},
        {E::SetTextWithoutOpen, "Attempted to set the text of a UI element with no open UI context",
         [&] { a.queue_set_text(a.get_root_element(), "text"); }},
        {E::SetTextWrongContext,
         "Attempted to set the text of a UI element in a different UI context than the one that's open",
         [&] {
             a.open();
             b.queue_set_text(b.get_root_element(), "text");
         }},
        {E::GetResourceWithoutOpen, "Attempted to get a UI resource with no open UI context",
         [&] { *ResourceId{1u << 20}; }},
        {E::GetResourceFailed, "Failed to get a UI resource from the current open UI context",
         [&] {
             a.open();
             nowhere.as_element();
         }},
        {E::DestroyResourceWithoutOpen, "Attempted to destroy a UI resource with no open UI context",
         [&] { a.destroy_resource(nowhere); }},
        {E::DestroyResourceWrongContext,
         "Attempted to destroy a UI resource in a different UI context than the one that's open",
         [&] {
             b.open();
             a.clear_children();
         }},
        {E::DestroyResourceNotInContext, "Attempted to destroy a UI resource that doesn't exist in the current context",
         [&] {
             a.open();
             const ResourceId id = a.create_style()->get_resource_id();
             a.destroy_resource(id);
             a.destroy_resource(id);
         }},
        {E::GetDocumentInvalid, "Attempted to get the document of an invalid UI context", [&] { stale.get_document(); }},
        {E::GetAutofocusInvalid, "Attempted to get the autofocus element of an invalid UI context",
         [&] { stale.get_autofocus_element(); }},
        {E::SetAutofocusInvalid, "Attempted to set the autofocus element of an invalid UI context",
         [&] { stale.set_autofocus_element(nullptr); }},
        {E::InternalError, "Internal error in UI context", [&] { a.process_updates(); }},
    };
    ASSERT_EQ(std::size(cases), vorezadi::context_error_count);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        EXPECT_EQ(static_cast<std::size_t>(cases[i].error), i);
        EXPECT_STREQ(vorezadi::context_error_message(cases[i].error), cases[i].message);
        EXPECT_EXIT(
            cases[i].misuse(),
            testing::ExitedWithCode(1),
            "box \\[Starmoor Recompiled\\] Fatal error in mod - " + vorezadi_test::escape_regex(cases[i].message) +
                "\\.\n(.|\n)*Function context_error, at file lib/GameFrontend/vorezadi/src/core/ui_context:175");
    }
    EXPECT_STREQ(vorezadi::context_error_message(static_cast<ContextErrorType>(21)), "Unknown UI context error");
}

TEST_F(UiContexts, OpeningAndClosingOnOneThread) {
    EXPECT_EQ(vorezadi::try_close_current_context(), vorezadi::no_context);
    a.open();
    EXPECT_EQ(vorezadi::get_current_context(), a);
    EXPECT_FALSE(a.open_if_not_already());
    EXPECT_EQ(vorezadi::get_current_context(), a);
    EXPECT_EQ(vorezadi::try_close_current_context(), a);
    EXPECT_EQ(vorezadi::try_close_current_context(), vorezadi::no_context);
    EXPECT_TRUE(b.open_if_not_already());
    EXPECT_EQ(vorezadi::get_current_context(), b);
    b.close();
    EXPECT_DEATH(vorezadi::get_current_context(), "");
}

TEST_F(UiContexts, CaptureCountsFollowShowsHidesAndFlags) {
    vorezadi::InputHooks hooks;
    const struct {
        const char* step;
        std::function<void()> change;
        bool input;
        bool mouse;
    } steps[] = {
        {"created hidden", [] {}, false, false},
        {"a shown", [&] { a.set_shown(true); }, true, true},
        {"a stops capturing the mouse while shown", [&] { a.set_captures_mouse(false); }, true, false},
        {"a hidden", [&] { a.set_shown(false); }, false, false},
        {"a's mouse flag back while hidden", [&] { a.set_captures_mouse(true); }, false, false},
        {"b stops capturing the mouse while hidden", [&] { b.set_captures_mouse(false); }, false, false},
        {"b shown: still no mouse", [&] { b.set_shown(true); }, true, false},
        {"a shown too", [&] { a.set_shown(true); }, true, true},
        {"a shown again counts once", [&] { a.set_shown(true); }, true, true},
        {"a hidden: b keeps input", [&] { a.set_shown(false); }, true, false},
        {"b stops capturing input", [&] { b.set_captures_input(false); }, false, false},
        {"b captures input again", [&] { b.set_captures_input(true); }, true, false},
        {"b hidden", [&] { b.set_shown(false); }, false, false},
        {"a stale id changes nothing", [&] { ContextId{(9u << 20) | 3}.set_shown(true); }, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        EXPECT_EQ(vorezadi::is_context_capturing_input(), s.input);
        EXPECT_EQ(vorezadi::is_context_capturing_mouse(), s.mouse);
        EXPECT_EQ(hooks.is_context_capturing_input(), s.input);
    }
    EXPECT_TRUE(a.captures_input());
    EXPECT_TRUE(a.captures_mouse());
    EXPECT_FALSE(b.captures_mouse());
    EXPECT_FALSE(ContextId{(9u << 20) | 3}.captures_input());
    // A shown context that is destroyed stops capturing.
    a.set_shown(true);
    vorezadi::destroy_context(a);
    EXPECT_FALSE(vorezadi::is_context_capturing_input());
    EXPECT_FALSE(a.captures_input());
}

TEST_F(UiContexts, IdsOfTheRootAndTheFirstElement) {
    const ContextId fresh = vorezadi::create_context(world->context->create_document());
    fresh.open();
    vorezadi::Document* root = fresh.get_root_element();
    EXPECT_EQ(root->get_resource_id(), ResourceId{1u << 20});
    EXPECT_EQ(root->get_type_name(), "Document");
    EXPECT_EQ(root->get_base(), fresh.get_document());
    Element* first = add_element<Element>(fresh, root, 0u, "div", false);
    EXPECT_EQ(first->get_resource_id(), ResourceId{(1u << 30) + (1u << 20) + 1});
    EXPECT_EQ(first->get_id(), "Element-1074790401");
    EXPECT_EQ(first->get_base()->id(), "Element-1074790401");
    EXPECT_EQ(first->get_base()->parent_node(), fresh.get_document());
    EXPECT_EQ(root->get_children(), (std::vector<Element*>{first}));
    // Resolving in the open context; a style is untagged.
    EXPECT_EQ(first->get_resource_id().as_element(), first);
    EXPECT_EQ(&*first->get_resource_id(), first);
    vorezadi::Style* style = fresh.create_style();
    EXPECT_EQ(style->get_resource_id(), ResourceId{(1u << 20) + 2});
    EXPECT_FALSE(style->is_element());
    // A navigation target names the element's id.
    style->set_nav(vorezadi::NavDirection::Left, first);
    EXPECT_EQ(style->get_properties().at(uikit::PropertyId::nav_left),
              uikit::Property::make_string("#Element-1074790401"));
    // An element sets its display and box sizing on its engine element too.
    EXPECT_EQ(*uikit::local_property(*first->get_base(), uikit::PropertyId::display), uikit::Property::make_keyword(1));
    EXPECT_EQ(*uikit::local_property(*first->get_base(), uikit::PropertyId::box_sizing),
              uikit::Property::make_keyword(1));
    fresh.close();
}

// A holder of an element's id finds the element while it lives, and nothing once it is destroyed,
// even after its slot is taken by a later element; a style's id names no element.
TEST_F(UiContexts, FindingAnElementByItsIdAfterItMayHaveGone) {
    a.open();
    Element* page = add_element<Element>(a, a.get_root_element(), 0u, "div", false);
    Element* first = add_element<Element>(a, page, 0u, "div", false);
    const ResourceId id = first->get_resource_id();
    EXPECT_EQ(a.find_element(id), first);
    EXPECT_EQ(a.find_element(a.create_style()->get_resource_id()), nullptr);
    page->clear_children();
    EXPECT_EQ(a.find_element(id), nullptr);
    Element* later = add_element<Element>(a, page, 0u, "div", false);
    EXPECT_EQ(a.find_element(id), nullptr);
    EXPECT_EQ(a.find_element(later->get_resource_id()), later);
    a.close();
}

TEST_F(UiContexts, UpdateAndTextQueues) {
    a.open();
    vorezadi::Document* root = a.get_root_element();
    auto* first = add_element<Counter>(a, root);
    auto* second = add_element<Counter>(a, root);
    auto* requeuer = add_element<Counter>(a, root, true);
    {
        SCOPED_TRACE("a new element receives one update without being queued");
        a.process_updates();
        EXPECT_EQ(first->updates, 1);
        EXPECT_EQ(second->updates, 1);
    }
    {
        SCOPED_TRACE("a handler that queues its element hears it once now and once at the next drain");
        EXPECT_EQ(requeuer->updates, 1);
        a.process_updates();
        EXPECT_EQ(requeuer->updates, 2);
        a.process_updates();
        EXPECT_EQ(requeuer->updates, 2);
    }
    {
        SCOPED_TRACE("three queues, one update");
        for (int i = 0; i < 3; ++i) {
            a.queue_element_update(first->get_resource_id());
        }
        a.process_updates();
        EXPECT_EQ(first->updates, 2);
        EXPECT_EQ(second->updates, 1);
    }
    {
        SCOPED_TRACE("two texts applied in order");
        a.queue_set_text(first, "one");
        a.queue_set_text(first, "<span>two</span>");
        a.queue_set_text(second, "kept");
        a.process_updates();
        EXPECT_EQ(first->get_base()->inner_markup(), "<span>two</span>");
        EXPECT_EQ(second->get_base()->inner_markup(), "kept");
    }
    {
        SCOPED_TRACE("a text and an update for a destroyed element are dropped");
        const ResourceId gone = second->get_resource_id();
        a.queue_set_text(second, "lost");
        a.queue_element_update(gone);
        a.queue_set_text(first, "after");
        EXPECT_TRUE(root->remove_child(gone, true));
        EXPECT_FALSE(root->remove_child(gone, true));
        a.process_updates();
        EXPECT_EQ(first->get_base()->inner_markup(), "after");
        EXPECT_EQ(root->get_children(), (std::vector<Element*>{first, requeuer}));
    }
    a.close();
}

TEST_F(UiContexts, TheRootTakesUpdatesAndRecordsTheFocusedElement) {
    a.open();
    vorezadi::Document* root = a.get_root_element();
    Element* target = add_element<Element>(a, root, 0u, "div", false);
    target->set_tab_index_auto();
    target->set_height(10.0f, vorezadi::Unit::Px);
    a.get_document()->show();
    world->context->update();
    ASSERT_TRUE(uikit::focus(*target->get_base()));
    EXPECT_EQ(a.get_focused_element(), target);
    EXPECT_EQ(a.get_last_focused_element(), nullptr);
    root->report_focused_element();
    a.process_updates();
    EXPECT_EQ(a.get_last_focused_element(), target);
    // An engine element without an id matches nothing, not the root's table entry.
    uikit::Element* anonymous = a.get_document()->append_child(world->engine.instance_element(nullptr, "div"));
    uikit::set_property(*anonymous, uikit::PropertyId::tab_index, uikit::Property::make_keyword(1));
    uikit::set_property(*anonymous, uikit::PropertyId::display, uikit::Property::make_keyword(1));
    uikit::set_property(*anonymous, uikit::PropertyId::height, uikit::Property::px(10));
    world->context->update();
    ASSERT_TRUE(uikit::focus(*anonymous));
    EXPECT_EQ(a.get_focused_element(), nullptr);
    // The root forgets an element that goes.
    root->clear_children();
    EXPECT_EQ(a.get_last_focused_element(), nullptr);
    a.get_document()->hide();
    a.close();
}

TEST_F(UiContexts, LooseElementsAndEngineElementsRemovedFromUnderneath) {
    a.open();
    vorezadi::Document* root = a.get_root_element();
    Element* holder = add_element<Element>(a, root, 0u, "div", false);
    uikit::Element* foreign = holder->get_base()->append_child(world->engine.instance_element(nullptr, "div"));
    Element* wrapper = add_element<Element>(a, foreign);
    EXPECT_TRUE(wrapper->is_shim());
    Element* loose_gone = add_element<Element>(a, wrapper, 0u, "span", false);
    Element* loose_kept = add_element<Counter>(a, wrapper);
    const ResourceId kept_id = loose_kept->get_resource_id();
    {
        SCOPED_TRACE("a loose element destroyed on its own, then the context cleared");
        a.destroy_resource(loose_gone);
        a.clear_children();
        EXPECT_TRUE(root->get_children().empty());
        EXPECT_DEATH(kept_id.as_element(), "Failed to get a UI resource");
    }
    {
        SCOPED_TRACE("an engine element replaced by text before its Element goes");
        Element* parent = add_element<Element>(a, root, 0u, "div", false);
        Element* child = add_element<Element>(a, parent, 0u, "div", false);
        a.queue_set_text(parent, "text instead");
        a.process_updates();
        EXPECT_EQ(parent->get_base()->child_count(), 1);
        EXPECT_TRUE(parent->remove_child(child->get_resource_id(), true));
        EXPECT_EQ(parent->get_base()->inner_markup(), "text instead");
    }
    {
        SCOPED_TRACE("a detached element and a moved one");
        Element* detached = add_element<Element>(a, nullptr, 0u, "div", false);
        EXPECT_EQ(detached->get_base()->parent_node(), nullptr);
        Element* from = add_element<Element>(a, root, 0u, "div", false);
        Element* to = add_element<Element>(a, root, 0u, "div", false);
        Element* moving = add_element<Element>(a, from, 0u, "p", false);
        detached->set_parent(to);
        EXPECT_EQ(detached->get_parent(), nullptr);
        moving->set_parent(to);
        EXPECT_TRUE(from->get_children().empty());
        EXPECT_EQ(to->get_children(), (std::vector<Element*>{moving}));
        EXPECT_EQ(moving->get_base()->parent_node(), to->get_base());
        EXPECT_EQ(from->get_base()->child_count(), 0);
        a.destroy_resource(detached);
    }
    a.close();
}

TEST_F(UiContexts, AnElementDestroyedOnItsOwnLeavesItsParentsChildren) {
    a.open();
    vorezadi::Document* root = a.get_root_element();
    Element* parent = add_element<Element>(a, root, 0u, "div", false);
    Element* gone = add_element<Element>(a, parent, 0u, "div", false);
    Element* kept = add_element<Element>(a, parent, 0u, "div", false);
    const ResourceId kept_id = kept->get_resource_id();
    uikit::Element* foreign = parent->get_base()->append_child(world->engine.instance_element(nullptr, "div"));
    Element* wrapper = add_element<Element>(a, foreign);
    Element* loose = add_element<Element>(a, wrapper, 0u, "span", false);
    a.destroy_resource(gone);
    a.destroy_resource(loose);
    EXPECT_EQ(parent->get_children(), (std::vector<Element*>{kept}));
    EXPECT_TRUE(wrapper->get_children().empty());
    // The parent then destroys only the child it still has.
    EXPECT_TRUE(root->remove_child(parent->get_resource_id(), true));
    EXPECT_EQ(a.find_element(kept_id), nullptr);
    a.destroy_resource(wrapper);
    a.close();
}

TEST_F(UiContexts, CreatingAndDestroyingContexts) {
    {
        SCOPED_TRACE("the usual way: hidden, capturing, sourced at the assets folder, not opened");
        const ContextId made = vorezadi::create_context();
        uikit::Document* document = made.get_document();
        EXPECT_FALSE(document->is_shown());
        EXPECT_FALSE(vorezadi::is_context_shown(made));
        EXPECT_TRUE(made.captures_input());
        EXPECT_TRUE(made.captures_mouse());
        EXPECT_EQ(document->source_url(), vorezadi::file::get_asset_path("").string());
        EXPECT_EQ(vorezadi::get_context_from_document(document), made);
        EXPECT_DEATH(vorezadi::get_current_context(), "no UI context open");
        vorezadi::destroy_context(made);
        EXPECT_EQ(vorezadi::get_context_from_document(document), vorezadi::no_context);
        EXPECT_DEATH(vorezadi::destroy_context(made), "Attempted to destroy an invalid UI element");
        EXPECT_DEATH(made.get_document(), "Attempted to get the document of an invalid UI context");
        EXPECT_FALSE(made.captures_input());
    }
    {
        SCOPED_TRACE("a document belongs to one context");
        uikit::Document* owned = a.get_document();
        try {
            vorezadi::create_context(owned);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Document already belongs to a UI context");
        }
        EXPECT_EQ(vorezadi::get_context_from_document(owned), a);
        a.open();
        EXPECT_EQ(a.get_document(), owned);
        a.close();
    }
    {
        SCOPED_TRACE("from a markup file: the record, the root and its table entry take the loaded document");
        dwg::test::TempFolder folder("vorezadi-context");
        const std::filesystem::path file = folder.path() / "menu.rml";
        std::ofstream(file) << "<rml><body><div id=\"inside\"/></body></rml>";
        vorezadi::UiStateCalls calls;
        calls.create_empty_document = [] { return world->context->create_document(); };
        calls.load_document = [](const std::filesystem::path& path) { return world->context->load_document(path.string()); };
        vorezadi::install_ui_state_calls(std::move(calls));
        const ContextId loaded = vorezadi::create_context(file);
        uikit::Document* document = loaded.get_document();
        ASSERT_NE(document->element_by_id("inside"), nullptr);
        EXPECT_EQ(vorezadi::get_context_from_document(document), loaded);
        loaded.open();
        EXPECT_EQ(loaded.get_root_element()->get_base(), document);
        EXPECT_EQ(loaded.get_root_element()->get_resource_id().as_element()->get_base(), document);
        Element* added = add_element<Element>(loaded, loaded.get_root_element(), 0u, "div", false);
        EXPECT_EQ(added->get_base()->owner_document(), document);
        loaded.close();
        // A file that does not load leaves the context on its placeholder, owning nothing.
        const ContextId missing = vorezadi::create_context(folder.path() / "missing.rml");
        EXPECT_NE(missing.get_document(), nullptr);
        EXPECT_EQ(vorezadi::get_context_from_document(missing.get_document()), vorezadi::no_context);
        vorezadi::destroy_context(loaded);
        vorezadi::destroy_context(missing);
    }
    {
        SCOPED_TRACE("a new context in a freed slot has another id");
        const ContextId gone = vorezadi::create_context(world->context->create_document());
        vorezadi::destroy_context(gone);
        const ContextId next = vorezadi::create_context(world->context->create_document());
        EXPECT_NE(next, gone);
    }
    {
        SCOPED_TRACE("after destroying them all, old ids fail to open and new contexts work");
        a.open();
        vorezadi::Document* root = a.get_root_element();
        add_element<Element>(a, root, 0u, "div", false);
        // With a context still open on this thread, destroying them all would wait on itself.
        EXPECT_DEATH(vorezadi::destroy_all_contexts(), "without closing another UI context");
        a.close();
        vorezadi::destroy_all_contexts();
        EXPECT_EQ(vorezadi::try_close_current_context(), vorezadi::no_context);
        EXPECT_DEATH(a.open(), "Attempted to open an invalid UI context");
        EXPECT_DEATH(b.open(), "Attempted to open an invalid UI context");
        const ContextId again = vorezadi::create_context();
        EXPECT_NE(again, a);
        again.open();
        EXPECT_NE(add_element<Element>(again, again.get_root_element(), 0u, "div", false), nullptr);
        again.close();
    }
}

TEST_F(UiContexts, DocumentsCountAndTheRootFillsItsDocument) {
    a.open();
    vorezadi::Document* root = a.get_root_element();
    const std::string& name = root->get_debug_name();
    ASSERT_EQ(name.rfind("Document #", 0), 0u);
    const int number = std::stoi(name.substr(10));
    a.close();
    const ContextId later = vorezadi::create_context(world->context->create_document());
    later.open();
    EXPECT_EQ(later.get_root_element()->get_debug_name(), "Document #" + std::to_string(number + 2));
    EXPECT_EQ(later.get_root_element()->get_properties().at(uikit::PropertyId::width), uikit::Property::percent(100));
    EXPECT_EQ(*uikit::local_property(*later.get_document(), uikit::PropertyId::height), uikit::Property::percent(100));
    later.close();
}

} // namespace

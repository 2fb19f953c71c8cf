#include "recording_system.hpp"
#include "tree_dump.hpp"

#include "uikit/uikit.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using uikit_test::RecordingSystem;

class SessionPlugin final : public uikit::Plugin {
public:
    explicit SessionPlugin(std::vector<std::string>* journal, std::string name, bool fail = false)
        : journal(journal), name(std::move(name)), fail(fail) {}
    bool on_initialise(uikit::Engine&) override {
        journal->push_back(name + " up");
        return !fail;
    }
    void on_shutdown(uikit::Engine&) override { journal->push_back(name + " down"); }
    void on_context_create(uikit::Context& c) override { journal->push_back(name + " context " + c.name()); }
    void on_context_destroy(uikit::Context& c) override { journal->push_back(name + " gone " + c.name()); }
    std::vector<std::string>* journal;
    std::string name;
    bool fail;
};

TEST(Engine, InitialiseAndShutdownAnyNumberOfTimes) {
    RecordingSystem system;
    uikit::Engine engine;
    engine.set_system_interface(&system);
    EXPECT_EQ(engine.create_context("early", {10, 10}), nullptr); // not initialised
    ASSERT_EQ(system.diagnostics.size(), 1u);
    engine.shutdown(); // nothing to do
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(engine.initialise());
        EXPECT_TRUE(engine.initialise()); // already up
        uikit::Context* main = engine.create_context("main", {1280, 720});
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(engine.find_context("main"), main);
        EXPECT_EQ(main->dimensions(), (uikit::Vector2i{1280, 720}));
        main->create_document()->set_inner_markup("<p>session</p>");
        engine.shutdown();
        EXPECT_FALSE(engine.is_initialised());
        EXPECT_EQ(engine.find_context("main"), nullptr);
        EXPECT_EQ(engine.context_count(), 0);
    }
    EXPECT_EQ(system.diagnostics.size(), 1u) << system.all();
}

TEST(Engine, AFailedSetUpIsUndoneAndCanBeRetried) {
    RecordingSystem system;
    std::vector<std::string> journal;
    SessionPlugin good(&journal, "good");
    SessionPlugin bad(&journal, "bad", true);
    uikit::Engine engine;
    engine.set_system_interface(&system);
    ASSERT_TRUE(engine.register_plugin(&good));
    ASSERT_TRUE(engine.register_plugin(&bad));
    EXPECT_FALSE(engine.register_plugin(&good)); // once only

    EXPECT_FALSE(engine.initialise());
    EXPECT_FALSE(engine.is_initialised());
    EXPECT_EQ(journal, (std::vector<std::string>{"good up", "bad up", "good down"}));
    EXPECT_EQ(system.diagnostics.size(), 1u) << system.all();
    EXPECT_EQ(engine.create_context("main", {1, 1}), nullptr);

    bad.fail = false;
    journal.clear();
    ASSERT_TRUE(engine.initialise());
    ASSERT_NE(engine.create_context("main", {1, 1}), nullptr);
    engine.shutdown();
    EXPECT_EQ(journal, (std::vector<std::string>{"good up", "bad up", "good context main", "bad context main",
                                                 "good gone main", "bad gone main", "bad down", "good down"}));

    // Shutting down ends the session's registrations.
    journal.clear();
    ASSERT_TRUE(engine.initialise());
    engine.shutdown();
    EXPECT_TRUE(journal.empty());
}

TEST(Engine, PluginsAndModulesRegisteredWhileRunningAreSetUpAtOnce) {
    RecordingSystem system;
    std::vector<std::string> journal;
    uikit::Engine engine;
    engine.set_system_interface(&system);
    ASSERT_TRUE(engine.initialise());
    SessionPlugin refused(&journal, "refused", true);
    EXPECT_FALSE(engine.register_plugin(&refused));
    EXPECT_TRUE(engine.install_module(uikit::ModuleSlot::style, std::make_unique<SessionPlugin>(&journal, "style")));
    EXPECT_FALSE(engine.install_module(uikit::ModuleSlot::fonts, std::make_unique<SessionPlugin>(&journal, "fonts", true)));
    EXPECT_EQ(engine.module(uikit::ModuleSlot::fonts), nullptr);
    ASSERT_NE(engine.module(uikit::ModuleSlot::style), nullptr);
    engine.shutdown();
    // Modules stay for the engine's life and take part in the next session.
    ASSERT_TRUE(engine.initialise());
    engine.shutdown();
    EXPECT_EQ(journal, (std::vector<std::string>{"refused up", "style up", "fonts up", "style down", "style up",
                                                 "style down"}));
    EXPECT_EQ(system.diagnostics.size(), 2u) << system.all();
}

TEST(Engine, InterfacesAreSetBeforeInitialise) {
    RecordingSystem system;
    uikit::StdioFileInterface files;
    uikit::Engine engine;
    engine.set_file_interface(&files);
    EXPECT_EQ(&engine.file_interface(), &files);
    ASSERT_TRUE(engine.initialise());
    EXPECT_THROW(engine.set_file_interface(nullptr), std::logic_error);
    EXPECT_THROW(engine.set_system_interface(&system), std::logic_error);
    engine.shutdown();
    engine.set_file_interface(nullptr);
    EXPECT_NE(&engine.file_interface(), &files); // the default again
}

TEST(Engine, ContextsByName) {
    uikit_test::EngineFixture f;
    uikit::Context* second = f.engine.create_context("second", {-5, 40});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->dimensions(), (uikit::Vector2i{0, 40}));
    EXPECT_EQ(f.engine.create_context("second", {1, 1}), nullptr);
    ASSERT_EQ(f.system.diagnostics.size(), 1u);
    EXPECT_NE(f.system.diagnostics[0].message.find("second"), std::string::npos);
    EXPECT_EQ(f.engine.context_count(), 2);
    EXPECT_EQ(f.engine.context(1), second);
    second->set_density_independent_pixel_ratio(1.5f);
    second->set_density_independent_pixel_ratio(-1.0f);
    second->set_density_independent_pixel_ratio(std::numeric_limits<float>::infinity());
    EXPECT_EQ(second->density_independent_pixel_ratio(), 1.5f);
    EXPECT_TRUE(f.engine.remove_context("second"));
    EXPECT_FALSE(f.engine.remove_context("second"));
    EXPECT_EQ(f.engine.find_context("second"), nullptr);
    EXPECT_EQ(f.engine.find_context("main"), f.context);
}

TEST(Engine, DocumentsInZOrderWithShownFlags) {
    uikit_test::EngineFixture f;
    uikit::Document* a = f.document;
    uikit::Document* b = f.context->create_document();
    uikit::Document* c = f.context->create_document("body");
    auto order = [&] {
        std::vector<uikit::Document*> out;
        for (int i = 0; i < f.context->document_count(); ++i) {
            out.push_back(f.context->document(i));
        }
        return out;
    };
    EXPECT_EQ(order(), (std::vector<uikit::Document*>{a, b, c}));
    EXPECT_FALSE(a->is_shown() || b->is_shown() || c->is_shown());
    a->pull_to_front();
    EXPECT_EQ(order(), (std::vector<uikit::Document*>{b, c, a}));
    a->push_to_back();
    EXPECT_EQ(order(), (std::vector<uikit::Document*>{a, b, c}));
    b->show();
    EXPECT_TRUE(b->is_shown());
    b->hide();
    EXPECT_FALSE(b->is_shown());
    b->close();
    EXPECT_EQ(order(), (std::vector<uikit::Document*>{a, c}));
    EXPECT_FALSE(f.context->unload_document(b));
    EXPECT_EQ(f.context->document(2), nullptr);
}

TEST(Engine, SourceResolvesRelativePaths) {
    struct Case {
        const char* source;
        const char* src;
        const char* resolved;
    };
    const Case cases[] = {
        {"/opt/game/assets/", "icons/Cont.svg", "/opt/game/assets/icons/Cont.svg"},
        {"/opt/game/assets/", "/tmp/abs.png", "/tmp/abs.png"},
        {"/opt/game/assets/", "?/game/x/thumb", "?/game/x/thumb"},
        {"ui/menu.rml", "style.rcss", "ui/style.rcss"},
        {"menu.rml", "style.rcss", "style.rcss"},
        {"", "a.png", "a.png"},
        {"/opt/game/assets/", "", ""},
    };
    uikit_test::EngineFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " + " + c.src);
        f.document->set_source(c.source);
        EXPECT_EQ(f.document->resolve_path(c.src), c.resolved);
    }
    uikit::DocumentHeader header;
    header.source = "/opt/game/assets/";
    header.style_sheets.push_back({"recomp.rcss", {}, {}, 0});
    f.document->process_header(header);
    EXPECT_EQ(f.document->source_url(), "/opt/game/assets/");
    ASSERT_EQ(f.document->header().style_sheets.size(), 1u);
    EXPECT_EQ(f.document->header().style_sheets[0].href, "/opt/game/assets/recomp.rcss");
}

// Counts what the engine reads, to show that every read goes through the file interface.
class CountingFiles final : public uikit::FileInterface {
public:
    uikit::FileHandle Open(const std::string& path) override {
        opened.push_back(path);
        return inner.Open(path);
    }
    void Close(uikit::FileHandle file) override { inner.Close(file); }
    std::size_t Read(void* buffer, std::size_t size, uikit::FileHandle file) override {
        return inner.Read(buffer, size, file);
    }
    bool Seek(uikit::FileHandle file, long offset, int origin) override { return inner.Seek(file, offset, origin); }
    std::size_t Tell(uikit::FileHandle file) override { return inner.Tell(file); }
    uikit::StdioFileInterface inner;
    std::vector<std::string> opened;
};

TEST(Engine, LoadDocumentReadsHeadAndBodyThroughTheFileInterface) {
    dwg::test::TempFolder folder("uikit-doc");
    const std::string path = (folder.path() / "menu.rml").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "<rml>\n<head>\n  <title>Launcher</title>\n"
               "  <link type=\"text/rcss\" href=\"menu.rcss\"/>\n"
               "  <link rel=\"icon\" href=\"ignored.png\"/>\n"
               "  <style>\n    body { color: red; }\n  </style>\n"
               "</head>\n<body class=\"launcher\" data-x=\"1\">\n  <div id=\"title\">Play &amp; more</div>\n</body>\n</rml>\n";
    }
    {
        std::ofstream out(folder.path() / "menu.rcss", std::ios::binary);
        out << "div { color: #0000ff; }\n";
    }
    RecordingSystem system;
    CountingFiles files;
    struct Loads final : uikit::Plugin {
        void OnDocumentLoad(uikit::Document* d) override { loaded.push_back(d); }
        std::vector<uikit::Document*> loaded;
    } plugin;
    uikit::Engine engine;
    engine.set_system_interface(&system);
    engine.set_file_interface(&files);
    ASSERT_TRUE(engine.initialise());
    engine.register_plugin(&plugin);
    uikit::Context* context = engine.create_context("main", {800, 600});
    uikit::Document* document = context->load_document(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(system.diagnostics.empty()) << system.all();
    // The document and its linked sheet, both through the file interface.
    EXPECT_EQ(files.opened, (std::vector<std::string>{path, (folder.path() / "menu.rcss").string()}));
    EXPECT_EQ(plugin.loaded, std::vector<uikit::Document*>{document});
    EXPECT_FALSE(document->is_shown());
    EXPECT_EQ(document->tag(), "body");
    EXPECT_EQ(document->title(), "Launcher");
    EXPECT_EQ(document->source_url(), path);
    EXPECT_EQ(document->attribute_or("class", ""), "launcher");
    const auto& sheets = document->header().style_sheets;
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].href, (folder.path() / "menu.rcss").string());
    EXPECT_EQ(sheets[1].href, "");
    EXPECT_EQ(sheets[1].text, "\n    body { color: red; }\n  ");
    EXPECT_EQ(sheets[1].line, 6); // the text starts right after <style>
    EXPECT_EQ(sheets[1].source, path);
    ASSERT_NE(document->element_by_id("title"), nullptr);
    EXPECT_EQ(uikit_test::visible_text(*document->element_by_id("title")), "Play & more");
    // Both sheets style the document.
    ASSERT_NE(uikit::style_sheet_container(*document), nullptr);
    EXPECT_EQ(uikit::style_sheet_container(*document)->rule_count(), 2u);
    uikit::restyle(*document);
    EXPECT_EQ(uikit::computed_property(*document, uikit::PropertyId::color),
              uikit::Property::make_colour({255, 0, 0, 255}));
    EXPECT_EQ(uikit::computed_property(*document->element_by_id("title"), uikit::PropertyId::color),
              uikit::Property::make_colour({0, 0, 255, 255}));

    // A missing file: null and one diagnostic naming it.
    EXPECT_EQ(context->load_document(path + ".missing"), nullptr);
    ASSERT_EQ(system.diagnostics.size(), 1u);
    EXPECT_EQ(system.diagnostics[0].source, path + ".missing");
    // A file with no body keeps its content, with a diagnostic.
    uikit::Document* bare = context->load_document_from_memory("<p>loose</p>", "bare.rml");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(system.diagnostics.size(), 2u);
    EXPECT_EQ(uikit_test::visible_text(*bare), "loose");
    engine.shutdown();
}

} // namespace

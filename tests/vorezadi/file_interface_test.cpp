#include <vorezadi/file.hpp>

#include "test_support/files.hpp"

#include <uikit/context.hpp>
#include <uikit/document.hpp>
#include <uikit/engine.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class FileInterfaceTest : public testing::Test {
protected:
    FileInterfaceTest() {
        fs::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << "0123456789";
    }

    fs::path folder() const { return root.path() / "données ロム"; }
    fs::path file() const { return folder() / "zahlen ü.bin"; }

    dwg::test::TempFolder root{"vorezadi-files"};
    vorezadi::file::FileInterface files;
};

std::string read(vorezadi::file::FileInterface& files, uikit::FileHandle handle, std::size_t size) {
    std::string bytes(size, '\0');
    bytes.resize(files.Read(bytes.data(), size, handle));
    return bytes;
}

TEST_F(FileInterfaceTest, ReadsSeeksAndTellsAUtf8Name) {
    const std::string name = vorezadi::file::path_to_utf8(file());
    EXPECT_EQ(name, root.path().string() + "/données ロム/zahlen ü.bin");
    const uikit::FileHandle handle = files.Open(name);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(read(files, handle, 4), "0123");
    EXPECT_EQ(files.Tell(handle), 4u);
    const struct {
        long offset;
        int origin;
        bool ok;
        std::size_t position; // after the seek
    } seeks[] = {
        {2, 0, true, 2}, {3, 1, true, 5}, {-2, 2, true, 8}, {-20, 0, false, 8}, {-9, 1, false, 8}, {0, 2, true, 10},
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(testing::Message() << "offset " << s.offset << " origin " << s.origin);
        EXPECT_EQ(files.Seek(handle, s.offset, s.origin), s.ok);
        EXPECT_EQ(files.Tell(handle), s.position);
    }
    EXPECT_EQ(read(files, handle, 4), "");
    ASSERT_TRUE(files.Seek(handle, -3, 2));
    EXPECT_EQ(read(files, handle, 10), "789");
    // The engine's own size query, built on the five operations, keeps the position.
    EXPECT_EQ(files.length(handle), 10u);
    EXPECT_EQ(files.Tell(handle), 10u);
    files.Close(handle);

    std::string whole;
    EXPECT_TRUE(files.load_file(name, whole));
    EXPECT_EQ(whole, "0123456789");
}

TEST_F(FileInterfaceTest, MissingFileGivesNoHandle) {
    EXPECT_EQ(files.Open((folder() / "missing.rml").string()), 0u);
    std::string whole = "kept";
    EXPECT_FALSE(files.load_file((folder() / "missing.rml").string(), whole));
}

TEST_F(FileInterfaceTest, EngineLoadsADocumentThroughIt) {
    const fs::path document_path = folder() / "menü.rml";
    std::ofstream(document_path) << "<rml><head><title>Launcher ロム</title></head>"
                                    "<body class=\"launcher\"><p id=\"start\">Start</p></body></rml>";
    uikit::Engine engine;
    engine.set_file_interface(&files);
    ASSERT_TRUE(engine.initialise());
    uikit::Context* context = engine.create_context("main", {640, 480});
    ASSERT_NE(context, nullptr);
    uikit::Document* document = context->load_document(vorezadi::file::path_to_utf8(document_path));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->title(), "Launcher ロム");
    EXPECT_EQ(document->attribute_or("class", ""), "launcher");
    EXPECT_NE(document->element_by_id("start"), nullptr);
    EXPECT_EQ(context->load_document((folder() / "missing.rml").string()), nullptr);
    context->unload_all_documents();
    engine.shutdown();
}

} // namespace

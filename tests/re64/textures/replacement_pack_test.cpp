// Texture packs on disk: the same pack as a folder and as zip archives made by Python's zipfile
// (stored, deflated, forced ZIP64, under a folder) answers alike; the database's reading, filters,
// hash texts and JSON form; and packs that cannot be read.

#include "re64/textures/pack_file_systems.hpp"
#include "re64/textures/replacement_database.hpp"
#include "re64/textures/replacement_pack.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void runPython(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {DWG_PYTHON3};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const dwg::test::ProgramResult result = dwg::test::run_program(argv);
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
}

// A long run of texel-like bytes: compresses, and holds a marker found once in a stored archive.
std::string imageBytes(const std::string& marker, size_t size) {
    std::string bytes = marker;
    while (bytes.size() < size) {
        bytes += char('A' + bytes.size() % 23);
    }
    return bytes;
}

const char* const Database = R"({
  "configuration": {"autoPath": "re64", "configurationVersion": 3, "hashVersion": 6,
                    "defaultOperation": "stream", "defaultShift": "half", "author": "tests"},
  "operationFilters": [{"wildcard": "tex/*", "operation": "stall", "why": "kept"},
                       {"wildcard": "tex/a?", "operation": "preload"}],
  "shiftFilters": [{"wildcard": "b", "shift": "none"}],
  "textures": [
    {"hashes": {"re64": "00000000000000aa"}, "path": "tex/a", "operation": "auto", "shift": "auto",
     "preserveOriginalAlpha": true, "comment": "kept"},
    {"hashes": {"re64": "00000000000000BB", "rice": "riceB"}, "path": "b", "horizontalCellWidth": 8},
    {"hashes": {"re64": "0123456789abcdef"}},
    {"hashes": {"re64": "00000000000000dd"}, "path": "both", "operation": "stream", "shift": "none"},
    {"hashes": {"re64": "00000000000000ee"}, "path": "missing"},
    {"hashes": {"re64": "not hex"}, "path": "tex/a"},
    {"hashes": {"re64": "00000000000000ff"}, "path": "tex/a", "operation": "later"}
  ]
})";

struct PackFile {
    std::string path;
    std::string bytes;
};

std::vector<PackFile> packFiles() {
    return {{"re64.json", Database},
            {"tex/a.dds", imageBytes("<<marker of tex/a>>", 5000)},
            {"b.png", imageBytes("b", 300)},
            {"0123456789abcdef.dds", imageBytes("found by hash", 64)},
            {"both.dds", imageBytes("both dds", 40)},
            {"both.png", imageBytes("both png", 41)}};
}

class ReplacementPacks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<dwg::test::TempFolder>("re64-packs");
        const fs::path pack = folder->path() / "pack";
        for (const PackFile& file : packFiles()) {
            writeFile(pack / file.path, file.bytes);
        }
        for (const auto& [name, mode, base] : {std::tuple{"stored.rtz", "stored", ""},
                                                std::tuple{"deflated.rtz", "deflated", ""},
                                                std::tuple{"zip64.RTZ", "zip64", ""},
                                                std::tuple{"based.rtz", "deflated", "inner/pack"}}) {
            std::vector<std::string> arguments = {RE64_MAKE_PACK_ZIP, pack.string(), (folder->path() / name).string(),
                                                  mode};
            if (*base != 0) {
                arguments.push_back(base);
            }
            runPython(arguments);
        }
    }
    static void TearDownTestSuite() { folder.reset(); }

    static fs::path at(const std::string& name) { return folder->path() / name; }

    static inline std::unique_ptr<dwg::test::TempFolder> folder;
};

struct Variant {
    const char* name;
    const char* path;
    const char* base;
};

const Variant Variants[] = {{"folder", "pack", ""},
                            {"stored", "stored.rtz", ""},
                            {"deflated", "deflated.rtz", ""},
                            {"forced ZIP64", "zip64.RTZ", ""},
                            {"under a folder", "based.rtz", "inner/pack"}};

RE64::ReplacementDirectory directoryOf(const fs::path& path, const std::string& base = "") {
    RE64::ReplacementDirectory directory;
    directory.path = path;
    directory.zipBasePath = base;
    return directory;
}

TEST_F(ReplacementPacks, FoldersAndArchivesAnswerAlike) {
    for (const Variant& variant : Variants) {
        SCOPED_TRACE(variant.name);
        const RE64::ReplacementPack pack = RE64::loadReplacementPack(directoryOf(at(variant.path), variant.base), 3);
        const RE64::FileSystem& files = *pack.fileSystem;
        for (const PackFile& file : packFiles()) {
            SCOPED_TRACE(file.path);
            EXPECT_EQ(files.getSize(file.path), file.bytes.size());
            std::vector<uint8_t> whole = {1, 2, 3};
            ASSERT_TRUE(files.load(file.path, whole));
            EXPECT_EQ(std::string(whole.begin(), whole.end()), file.bytes);
            std::vector<uint8_t> sized(file.bytes.size());
            ASSERT_TRUE(files.load(file.path, sized.data(), sized.size()));
            EXPECT_EQ(std::string(sized.begin(), sized.end()), file.bytes);
            std::vector<uint8_t> wrong(file.bytes.size() + 1);
            EXPECT_FALSE(files.load(file.path, wrong.data(), wrong.size()));
        }
        // Paths from pack files never leave the pack.
        for (const std::string path : {"missing.dds", "../pack/b.png", "tex/../b.png", "/etc/hostname", "", "tex"}) {
            SCOPED_TRACE("path \"" + path + "\"");
            EXPECT_EQ(files.getSize(path), 0u);
            std::vector<uint8_t> bytes;
            EXPECT_FALSE(files.load(path, bytes));
        }
        EXPECT_EQ(files.getSize("tex//./a.dds"), 5000u);

        struct Expected {
            uint64_t hash;
            const char* relativePath;
            RE64::ReplacementOperation operation, databaseOperation;
            RE64::ReplacementShift shift, databaseShift;
            bool preserveOriginalAlpha;
            uint32_t cellWidth;
        };
        using Op = RE64::ReplacementOperation;
        using Shift = RE64::ReplacementShift;
        const Expected expected[] = {
            {0xaa, "tex/a.dds", Op::Stall, Op::Auto, Shift::Half, Shift::Auto, true, 0},
            {0xbb, "b.png", Op::Stream, Op::Auto, Shift::None, Shift::Auto, false, 8},
            {0x0123456789abcdef, "0123456789abcdef.dds", Op::Stream, Op::Auto, Shift::Half, Shift::Auto, false, 0},
            {0xdd, "both.dds", Op::Stream, Op::Stream, Shift::None, Shift::None, false, 0},
        };
        EXPECT_EQ(pack.resolvedPaths.size(), std::size(expected));
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.relativePath);
            const auto found = pack.resolvedPaths.find(e.hash);
            ASSERT_NE(found, pack.resolvedPaths.end());
            const RE64::ReplacementResolvedPath& r = found->second;
            EXPECT_EQ(r.directoryIndex, 3u);
            EXPECT_EQ(r.hash, e.hash);
            EXPECT_EQ(r.relativePath, e.relativePath);
            EXPECT_EQ(r.operation, e.operation);
            EXPECT_EQ(r.databaseOperation, e.databaseOperation);
            EXPECT_EQ(r.shift, e.shift);
            EXPECT_EQ(r.databaseShift, e.databaseShift);
            EXPECT_EQ(r.preserveOriginalAlpha, e.preserveOriginalAlpha);
            EXPECT_EQ(r.horizontalCellWidth, e.cellWidth);
        }
        // The two malformed entries were skipped; the one without a file stays in the database.
        EXPECT_EQ(pack.database.textures.size(), 5u);
    }
}

TEST_F(ReplacementPacks, AFlippedDataByteFailsTheCRC) {
    std::string archive = readFile(at("stored.rtz"));
    const size_t marker = archive.find("<<marker of tex/a>>");
    ASSERT_NE(marker, std::string::npos);
    archive[marker + 3] ^= 0x20;
    const fs::path flipped = at("flipped.rtz");
    writeFile(flipped, archive);
    const RE64::ReplacementPack pack = RE64::loadReplacementPack(directoryOf(flipped), 0);
    EXPECT_EQ(pack.fileSystem->getSize("tex/a.dds"), 5000u);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(pack.fileSystem->load("tex/a.dds", bytes));
    EXPECT_TRUE(bytes.empty());
    std::vector<uint8_t> sized(5000);
    EXPECT_FALSE(pack.fileSystem->load("tex/a.dds", sized.data(), sized.size()));
    EXPECT_TRUE(pack.fileSystem->load("b.png", bytes));
}

// The archive with the central directory's uncompressed size of `name` replaced.
void declareSize(std::string& archive, const std::string& name, uint32_t size) {
    for (size_t at = archive.find("PK\x01\x02"); at != std::string::npos; at = archive.find("PK\x01\x02", at + 1)) {
        const size_t nameLength = uint8_t(archive[at + 28]) | (uint8_t(archive[at + 29]) << 8);
        if (archive.compare(at + 46, nameLength, name) == 0) {
            for (int i = 0; i < 4; i++) {
                archive[at + 24 + i] = char(size >> (8 * i));
            }
            return;
        }
    }
    ADD_FAILURE() << name << " is not in the archive";
}

TEST_F(ReplacementPacks, DeclaredSizesAreNeverTrustedForMoreThanTheyYield) {
    struct Row {
        const char* name;
        uint32_t declared;
        uint64_t size; // what getSize reports
    };
    const Row rows[] = {{"above 2^31 - 1", 0x80000000u, 0}, {"one byte short", 299, 299}, {"one byte long", 301, 301}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string archive = readFile(at("stored.rtz"));
        declareSize(archive, "b.png", row.declared);
        const fs::path patched = at("declared.rtz");
        writeFile(patched, archive);
        const RE64::ReplacementPack pack = RE64::loadReplacementPack(directoryOf(patched), 0);
        EXPECT_EQ(pack.fileSystem->getSize("b.png"), row.size);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(pack.fileSystem->load("b.png", bytes));
        std::vector<uint8_t> sized(300);
        EXPECT_FALSE(pack.fileSystem->load("b.png", sized.data(), sized.size()));
        EXPECT_TRUE(pack.fileSystem->load("both.dds", bytes));
    }
}

TEST_F(ReplacementPacks, TheDatabaseIsFoundInAnyCaseInsideArchives) {
    const fs::path source = at("upper");
    writeFile(source / "RE64.Json", R"({"configuration":{"hashVersion":4}})");
    runPython({RE64_MAKE_PACK_ZIP, source.string(), at("upper.rtz").string(), "deflated"});
    const RE64::ReplacementPack pack = RE64::loadReplacementPack(directoryOf(at("upper.rtz")), 0);
    EXPECT_EQ(pack.database.configuration.hashVersion, 4u);
}

TEST_F(ReplacementPacks, APackWithOnlyAConfigurationIsEmpty) {
    // The branding pack's and the stand-in font pack's form.
    const fs::path source = at("branding");
    writeFile(source / "re64.json",
              R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,)"
              R"("defaultOperation":"preload","defaultShift":"half"}})");
    writeFile(source / "logo.png", "not an entry");
    const RE64::ReplacementPack pack = RE64::loadReplacementPack(directoryOf(source), 0);
    EXPECT_TRUE(pack.database.textures.empty());
    EXPECT_TRUE(pack.resolvedPaths.empty());
    EXPECT_EQ(pack.database.configuration.defaultOperation, RE64::ReplacementOperation::Preload);
}

TEST_F(ReplacementPacks, EntriesFoundByRiceNamesStayUnresolvedWithOneLine) {
    const fs::path source = at("rice");
    writeFile(source / "re64.json", R"({"configuration":{"autoPath":"rice"},"textures":[
        {"hashes":{"re64":"0000000000000001","rice":"A#1"}}, {"hashes":{"re64":"0000000000000002","rice":"B#2"}},
        {"hashes":{"re64":"0000000000000003"},"path":"named"}]})");
    writeFile(source / "0000000000000001.dds", "by hash, but not a name this pack uses");
    writeFile(source / "named.png", "named");
    testing::internal::CaptureStderr();
    const RE64::ReplacementPack pack = RE64::loadReplacementPack(directoryOf(source), 0);
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_EQ(pack.resolvedPaths.size(), 1u);
    EXPECT_EQ(pack.resolvedPaths.at(3).relativePath, "named.png");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(source.string()), std::string::npos) << lines;
    EXPECT_NE(lines.find("2 entries"), std::string::npos) << lines;
}

TEST_F(ReplacementPacks, BadPacksFailNamingThePack) {
    writeFile(at("plain.txt"), "a file");
    writeFile(at("broken.rtz"), "PK\x03\x04 not really an archive");
    fs::create_directories(at("empty"));
    writeFile(at("notjson/re64.json"), "{\"configuration\": ");
    writeFile(at("types/re64.json"), R"({"textures": {"hashes": "00"}})");
    writeFile(at("entrytypes/re64.json"), R"({"textures": [{"hashes": {"re64": 12}}]})");
    writeFile(at("version/re64.json"), R"({"configuration": {"hashVersion": 7}})");
    writeFile(at("autopath/re64.json"), R"({"configuration": {"autoPath": "other"}})");
    writeFile(at("filter/re64.json"), R"({"shiftFilters": [{"wildcard": "*"}]})");
    struct Row {
        const char* name;
        const char* reason;
    };
    const Row rows[] = {{"absent", "no such folder or file"},
                        {"plain.txt", "neither a folder nor a \".rtz\" file"},
                        {"broken.rtz", "cannot open the archive"},
                        {"empty", "no \"re64.json\""},
                        {"notjson", "not JSON"},
                        {"types", "\"textures\" is not an array"},
                        {"entrytypes", "is not a string"},
                        {"version", "is above 6"},
                        {"autopath", "neither \"re64\" nor \"rice\""},
                        {"filter", "a shift filter lacks \"wildcard\" or \"shift\""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            RE64::loadReplacementPack(directoryOf(at(row.name)), 0);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Texture pack " + at(row.name).string() + ": "), std::string::npos) << message;
            EXPECT_NE(message.find(row.reason), std::string::npos) << message;
        }
    }
}

TEST(ReplacementDatabase, MembersHaveTheirDefaults) {
    const RE64::ReplacementDatabase database = RE64::ReplacementDatabase::parse("{}");
    EXPECT_EQ(database.configuration.autoPath, RE64::ReplacementAutoPath::RE64);
    EXPECT_EQ(database.configuration.configurationVersion, 3u);
    EXPECT_EQ(database.configuration.hashVersion, 6u);
    EXPECT_EQ(database.configuration.defaultOperation, RE64::ReplacementOperation::Stream);
    EXPECT_EQ(database.configuration.defaultShift, RE64::ReplacementShift::Half);
    EXPECT_TRUE(database.textures.empty());
    const RE64::ReplacementDatabase entry =
        RE64::ReplacementDatabase::parse(R"({"textures":[{"hashes":{"re64":"1"}}]})");
    ASSERT_EQ(entry.textures.size(), 1u);
    const RE64::ReplacementTexture& t = entry.textures[0];
    EXPECT_EQ(t.path, "");
    EXPECT_EQ(t.hashes.rice, "");
    EXPECT_EQ(t.operation, RE64::ReplacementOperation::Auto);
    EXPECT_EQ(t.shift, RE64::ReplacementShift::Auto);
    EXPECT_FALSE(t.preserveOriginalAlpha);
    EXPECT_EQ(t.horizontalCellWidth, 0u);
    EXPECT_EQ(entry.getReplacement(1).hashes.re64, "1");
    EXPECT_EQ(entry.getReplacement(2).hashes.re64, "");
}

TEST(ReplacementDatabase, WildcardsMatchRunsAndSingleCharacters) {
    struct Row {
        const char* pattern;
        const char* text;
        bool matches;
    };
    const Row rows[] = {{"*", "", true},         {"*", "any/path", true},     {"?", "", false},
                        {"?", "a", true},        {"a?c", "abc", true},        {"a?c", "ac", false},
                        {"tex/*", "tex/a", true}, {"tex/*", "tex", false},     {"*.dds", "x.dds.png", false},
                        {"*a*b", "xaxxb", true},  {"*a*b", "xaxxbc", false},   {"ui/*/icon?", "ui/x/y/icon1", true},
                        {"", "", true},           {"", "a", false},           {"abc", "abc", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " on " + row.text);
        EXPECT_EQ(RE64::ReplacementDatabase::wildcardMatch(row.pattern, row.text), row.matches);
    }
}

TEST(ReplacementDatabase, TheLastMatchingFilterWins) {
    RE64::ReplacementDatabase database = RE64::ReplacementDatabase::parse(R"({
        "configuration": {"defaultOperation": "preload", "defaultShift": "none"},
        "operationFilters": [{"wildcard": "*", "operation": "stream"}, {"wildcard": "ui/*", "operation": "stall"},
                             {"wildcard": "ui/big?", "operation": "stream"}],
        "shiftFilters": [{"wildcard": "font*", "shift": "half"}]})");
    using Op = RE64::ReplacementOperation;
    using Shift = RE64::ReplacementShift;
    struct Row {
        const char* path;
        Op given;
        Op operation;
        Shift givenShift;
        Shift shift;
    };
    const Row rows[] = {{"ground", Op::Auto, Op::Stream, Shift::Auto, Shift::None},
                        {"ui/icon", Op::Auto, Op::Stall, Shift::Auto, Shift::None},
                        {"ui/big1", Op::Auto, Op::Stream, Shift::Auto, Shift::None},
                        {"ui/big1", Op::Preload, Op::Preload, Shift::None, Shift::None},
                        {"font/a", Op::Auto, Op::Stream, Shift::Auto, Shift::Half},
                        {"font/a", Op::Stall, Op::Stall, Shift::None, Shift::None}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(database.resolveOperation(row.path, row.given), row.operation);
        EXPECT_EQ(database.resolveShift(row.path, row.givenShift), row.shift);
    }
    database.operationFilters.clear();
    EXPECT_EQ(database.resolveOperation("ground", Op::Auto), Op::Preload);

    // Resolution of records goes by the path without its extension.
    std::unordered_map<uint64_t, RE64::ReplacementResolvedPath> records;
    records[1].relativePath = "font/a.png";
    records[1].databaseOperation = Op::Auto;
    records[1].databaseShift = Shift::Auto;
    records[2].relativePath = "font.dds";
    records[2].databaseOperation = Op::Stall;
    records[2].databaseShift = Shift::None;
    database.operationFilters.push_back({"font/a", Op::Stream});
    database.resolveOperations(records);
    database.resolveShifts(records);
    EXPECT_EQ(records[1].operation, Op::Stream);
    EXPECT_EQ(records[1].shift, Shift::Half);
    EXPECT_EQ(records[2].operation, Op::Stall);
    EXPECT_EQ(records[2].shift, Shift::None);
}

TEST(ReplacementDatabase, HashTextsAndExtensions) {
    const std::pair<uint64_t, const char*> hashes[] = {
        {0, "0000000000000000"}, {0xab, "00000000000000ab"}, {0xFFFFFFFFFFFFFFFF, "ffffffffffffffff"},
        {0x5594AA22472A9A44, "5594aa22472a9a44"}};
    for (const auto& [hash, text] : hashes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RE64::ReplacementDatabase::hashToString(hash), text);
        EXPECT_EQ(RE64::ReplacementDatabase::stringToHash(text), hash);
    }
    EXPECT_EQ(RE64::ReplacementDatabase::stringToHash("5594AA22472A9A44"), 0x5594AA22472A9A44u);
    for (const std::string bad : {"", "x", "0x12", " 12", "-1", "12345678901234567", "12g"}) {
        SCOPED_TRACE("\"" + bad + "\"");
        EXPECT_THROW(RE64::ReplacementDatabase::stringToHash(bad), std::invalid_argument);
    }
    EXPECT_EQ(RE64::ReplacementDatabase::removeKnownExtension("a/b.dds"), "a/b");
    EXPECT_EQ(RE64::ReplacementDatabase::removeKnownExtension("a/b.png"), "a/b");
    EXPECT_EQ(RE64::ReplacementDatabase::removeKnownExtension("a/b.jpg"), "a/b.jpg");
    EXPECT_EQ(RE64::ReplacementDatabase::removeKnownExtension("a.png.dds"), "a.png");
}

TEST(ReplacementDatabase, MalformedEntriesAreSkippedWithOneLineEach) {
    testing::internal::CaptureStderr();
    const RE64::ReplacementDatabase database = RE64::ReplacementDatabase::parse(R"({"textures":[
        {"hashes":{"re64":"zz"}}, {"hashes":{"re64":"2"},"operation":"sometimes"},
        {"hashes":{"re64":"3"},"shift":"quarter"}, {"hashes":{"re64":"4"},"horizontalCellWidth":256},
        {"hashes":{"re64":"5"}}]})");
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_EQ(database.textures.size(), 1u);
    EXPECT_EQ(database.textures[0].hashes.re64, "5");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    for (const char* named : {"[0] (zz)", "[1] (2)", "[2] (3)", "[3] (4)"}) {
        EXPECT_NE(lines.find(named), std::string::npos) << named << " in " << lines;
    }
}

TEST(ReplacementDatabase, AddReplacementReplacesByHash) {
    RE64::ReplacementDatabase database = RE64::ReplacementDatabase::parse(R"({"textures":[
        {"hashes":{"re64":"00000000000000aa"},"path":"a"}]})");
    RE64::ReplacementTexture texture;
    texture.hashes.re64 = "00000000000000AA";
    texture.path = "renamed";
    database.addReplacement(texture);
    ASSERT_EQ(database.textures.size(), 1u);
    EXPECT_EQ(database.getReplacement(0xaa).path, "renamed");
    texture.hashes.re64 = "00000000000000ab";
    database.addReplacement(texture);
    EXPECT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.getReplacement(0xab).path, "renamed");
}

TEST(ReplacementDatabase, TheCompactDatabasesOfTheProgramsOwnPacksParse) {
    const std::string texturePack =
        R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,"defaultOperation":"stream",)"
        R"("defaultShift":"half"},"textures":[{"hashes":{"re64":"5594aa22472a9a44"},"path":"5594aa22472a9a44",)"
        R"("preserveOriginalAlpha":true,"operation":"preload"},{"hashes":{"re64":"0000000000001234"},)"
        R"("path":"0000000000001234","preserveOriginalAlpha":true}]})";
    const std::string fontPack =
        R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,"defaultOperation":"preload",)"
        R"("defaultShift":"half"},"textures":[{"hashes":{"re64":"00000000000000c1"},"path":"00000000000000c1"},)"
        R"({"hashes":{"re64":"00000000000000c2"},"path":"00000000000000c2","horizontalCellWidth":12}]})";
    EXPECT_EQ(fontPack.find("\"textures\":["), 141u - 12u);
    const RE64::ReplacementDatabase textures = RE64::ReplacementDatabase::parse(texturePack);
    ASSERT_EQ(textures.textures.size(), 2u);
    EXPECT_EQ(textures.getReplacement(0x5594AA22472A9A44).operation, RE64::ReplacementOperation::Preload);
    EXPECT_TRUE(textures.getReplacement(0x1234).preserveOriginalAlpha);
    EXPECT_EQ(textures.getReplacement(0x1234).operation, RE64::ReplacementOperation::Auto);
    const RE64::ReplacementDatabase font = RE64::ReplacementDatabase::parse(fontPack);
    ASSERT_EQ(font.textures.size(), 2u);
    EXPECT_EQ(font.configuration.defaultOperation, RE64::ReplacementOperation::Preload);
    EXPECT_EQ(font.getReplacement(0xc2).horizontalCellWidth, 12u);
    EXPECT_EQ(font.getReplacement(0xc2).path, "00000000000000c2");
}

TEST(ReplacementDatabase, WrittenDatabasesReadBackIdenticalHereAndInPython) {
    const RE64::ReplacementDatabase database = RE64::ReplacementDatabase::parse(Database);
    nlohmann::json written;
    to_json(written, database);
    EXPECT_EQ(written["configuration"]["author"], "tests");
    EXPECT_EQ(written["textures"][0]["comment"], "kept");
    EXPECT_EQ(written["textures"][1]["hashes"]["rice"], "riceB");
    EXPECT_EQ(written["operationFilters"][0]["why"], "kept");
    EXPECT_EQ(written["shiftFilters"][0]["shift"], "none");

    const RE64::ReplacementDatabase reread = RE64::ReplacementDatabase::parse(written.dump());
    nlohmann::json again;
    to_json(again, reread);
    EXPECT_EQ(again, written);
    ASSERT_EQ(reread.textures.size(), database.textures.size());

    dwg::test::TempFolder folder("re64-database");
    const fs::path file = folder.path() / "re64.json";
    writeFile(file, written.dump(2));
    const dwg::test::ProgramResult result = dwg::test::run_program(
        {DWG_PYTHON3, "-c",
         "import json, sys\n"
         "d = json.load(open(sys.argv[1]))\n"
         "print(d['configuration']['hashVersion'], d['configuration']['defaultOperation'])\n"
         "for t in d['textures']:\n"
         "    print(t['hashes']['re64'], t['path'], t['operation'], t['shift'], t['horizontalCellWidth'])\n",
         file.string()});
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    std::ostringstream expected;
    expected << "6 stream\n";
    const char* operations[] = {"preload", "stream", "stall", "auto"};
    const char* shifts[] = {"none", "half", "auto"};
    for (const RE64::ReplacementTexture& t : database.textures) {
        expected << t.hashes.re64 << " " << t.path << " " << operations[uint32_t(t.operation)] << " "
                 << shifts[uint32_t(t.shift)] << " " << t.horizontalCellWidth << "\n";
    }
    EXPECT_EQ(result.out, expected.str());
}

TEST(PackRelativePaths, AbsolutePathsAndParentsAreAbsent) {
    const std::pair<const char*, const char*> rows[] = {
        {"a.dds", "a.dds"}, {"tex/a.dds", "tex/a.dds"}, {"tex\\a.dds", "tex/a.dds"}, {"./tex//a.dds", "tex/a.dds"},
        {"/a.dds", nullptr}, {"\\a.dds", nullptr}, {"C:/a.dds", nullptr}, {"../a.dds", nullptr},
        {"tex/../../a.dds", nullptr}, {"tex/..", nullptr}, {"", nullptr}, {".", nullptr}};
    for (const auto& [path, clean] : rows) {
        SCOPED_TRACE(path);
        const auto result = RE64::packRelativePath(path);
        if (clean == nullptr) {
            EXPECT_FALSE(result.has_value());
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, clean);
        }
    }
}

} // namespace

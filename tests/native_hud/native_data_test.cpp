// The game definitions read from a synthetic game image that the Python generator writes with the
// MIPS assembler: its golden record, one targeted corruption per failure, and the record's lifecycle.

#include "definitions_record.hpp"
#include "native_hud/native_data.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace nd = dwg::native_data;

const fs::path image_folder = DWG_NATIVE_ROM_DIR;

struct Patch {
    size_t offset = 0;
    std::vector<uint8_t> bytes;
};

struct Fault {
    std::string name;
    std::string message; // "-": the image is accepted
    std::vector<Patch> patches;
};

std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<Fault> read_faults() {
    std::istringstream lines(dwg::test::read_file_text(image_folder / "native_rom.faults"));
    std::vector<Fault> faults;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string what;
        fields >> what;
        if (what == "fault") {
            Fault fault;
            fields >> fault.name >> std::ws;
            std::getline(fields, fault.message);
            faults.push_back(std::move(fault));
        } else if (what == "patch") {
            std::string offset, hex;
            fields >> offset >> hex;
            faults.back().patches.push_back({std::stoul(offset, nullptr, 16), from_hex(hex)});
        }
    }
    return faults;
}

std::string message_of(std::vector<uint8_t>& image, const std::string& digest) {
    try {
        nd::initialize(image, digest);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "-";
}

class NativeData : public testing::Test {
protected:
    static void SetUpTestSuite() {
        image_ = new std::vector<uint8_t>(dwg::test::read_file_bytes(image_folder / "native_rom.bin"));
        std::string digest = dwg::test::read_file_text(image_folder / "native_rom.digest");
        digest_ = new std::string(digest.substr(0, digest.find('\n')));
    }
    static void TearDownTestSuite() {
        delete image_;
        delete digest_;
    }
    // Each test starts, and leaves the process, with no record read.
    void SetUp() override { nd::reset_for_testing(); }
    void TearDown() override { nd::reset_for_testing(); }

    static std::vector<uint8_t>* image_;
    static std::string* digest_;
};

std::vector<uint8_t>* NativeData::image_ = nullptr;
std::string* NativeData::digest_ = nullptr;

TEST_F(NativeData, GeneratedImageGivesTheGoldenRecord) {
    nd::initialize(*image_, *digest_);
    EXPECT_EQ(dwg::test::describe_definitions(nd::get()), dwg::test::read_file_text(image_folder / "native_rom.golden"));
}

// Items 111, 112 and 113 hold one model written as a stored, a fixed-Huffman and a dynamic-Huffman
// stream (the generator checks each block type).
TEST_F(NativeData, StoredFixedAndDynamicStreamsGiveTheSameBounds) {
    nd::initialize(*image_, *digest_);
    const nd::Definitions& d = nd::get();
    EXPECT_EQ(d.item_icons[0], d.item_icons[1]);
    EXPECT_EQ(d.item_icons[0], d.item_icons[2]);
    EXPECT_EQ(d.item_icons[0], (nd::IconBounds{-44, 51, -12, 10}));
}

// Every fault switch of the generator gives its exact message and leaves the earlier good record.
TEST_F(NativeData, EachCorruptionGivesItsMessageAndKeepsTheGoodRecord) {
    nd::initialize(*image_, *digest_);
    const nd::Definitions good = nd::get();
    const std::vector<Fault> faults = read_faults();
    ASSERT_GE(faults.size(), 40u);
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        std::vector<Patch> originals;
        for (const Patch& patch : fault.patches) {
            ASSERT_LE(patch.offset + patch.bytes.size(), image_->size());
            originals.push_back({patch.offset, {image_->begin() + patch.offset,
                                                image_->begin() + patch.offset + patch.bytes.size()}});
            std::copy(patch.bytes.begin(), patch.bytes.end(), image_->begin() + patch.offset);
        }
        EXPECT_EQ(message_of(*image_, *digest_), fault.message);
        if (fault.message == "-") {
            EXPECT_EQ(nd::get().diagnostic_label, std::string(63, 'L'));
        } else {
            EXPECT_TRUE(nd::get() == good);
        }
        for (const Patch& original : originals) {
            std::copy(original.bytes.begin(), original.bytes.end(), image_->begin() + original.offset);
        }
        if (fault.message == "-") nd::initialize(*image_, *digest_);
    }
    EXPECT_TRUE(nd::get() == good);
}

TEST_F(NativeData, WrongSizeAndMissingDigestAreRejected) {
    nd::initialize(*image_, *digest_);
    const nd::Definitions good = nd::get();
    const std::span<const uint8_t> whole(*image_);
    EXPECT_THROW(
        {
            try {
                nd::initialize(whole.first(whole.size() - 1), *digest_);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid native definition ROM size");
                throw;
            }
        },
        std::runtime_error);
    try {
        nd::initialize(whole, "");
        ADD_FAILURE() << "a profile without the dialogue digest was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("tribal_dialogue_sha256"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(nd::get() == good);
}

TEST_F(NativeData, GetThrowsUntilAnInitializeSucceeds) {
    const auto get_message = [] {
        try {
            nd::get();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(get_message(), "Native ROM definitions are not initialized");
    std::vector<uint8_t> bad = *image_;
    bad[0xC372F9] = 0; // an empty diagnostic label
    EXPECT_EQ(message_of(bad, *digest_), "Unterminated native diagnostic label");
    EXPECT_EQ(get_message(), "Native ROM definitions are not initialized");
    nd::initialize(*image_, *digest_);
    EXPECT_EQ(get_message(), "no exception");
}

// The generator's instruction words, taken from the image at each site and disassembled
// independently in one objdump run, are what it meant to write.
TEST_F(NativeData, GeneratorInstructionsDisassembleAsIntended) {
    std::istringstream sites(dwg::test::read_file_text(image_folder / "native_rom.instructions"));
    std::vector<std::string> intended;
    std::string words;
    for (std::string line; std::getline(sites, line);) {
        std::istringstream fields(line);
        std::string site, mnemonic, operands;
        fields >> site >> mnemonic >> operands;
        const size_t at = std::stoul(site, nullptr, 16);
        words.append(reinterpret_cast<const char*>(image_->data() + at), 4);
        intended.push_back(line.substr(line.find(' ') + 1));
    }
    ASSERT_EQ(intended.size(), 39u);
    dwg::test::TempFolder folder("dwg-native-words");
    const fs::path file = folder.path() / "words.bin";
    std::ofstream(file, std::ios::binary) << words;
    const auto result = dwg::test::run_program(
        {DWG_MIPS_OBJDUMP, "-D", "-b", "binary", "-m", "mips", "-EB", "-M", "no-aliases", file.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> shown;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // "   8:\t2862012c \tslti\tv0,a1,300"
        const size_t tab = line.find('\t', line.find('\t') + 1);
        if (line.find(":\t") == std::string::npos || tab == std::string::npos) continue;
        std::string text = line.substr(tab + 1);
        std::replace(text.begin(), text.end(), '\t', ' ');
        shown.push_back(text);
    }
    EXPECT_EQ(shown, intended);
}

} // namespace

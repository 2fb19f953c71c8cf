// The ELF reader against mips-linux-gnu-readelf on every cross-compiled fixture, and its refusal of
// malformed files.

#include "host_fixture.hpp"
#include "mipself/elf_file.hpp"
#include "test_support/run_program.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using mipself::ElfError;
using mipself::ElfFile;

std::vector<std::string> fixture_elfs() {
    std::vector<std::string> paths;
    for (const char* opt : mips_test::kOptLevels) {
        for (const char* suffix : {"", "-n32"}) {
            paths.push_back((mips_test::fixture_dir() / (std::string("mips_basic-") + opt + suffix + ".elf")).string());
        }
    }
    return paths;
}

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) {
        tokens.push_back(t);
    }
    return tokens;
}

uint32_t number(const std::string& text, int base) {
    return static_cast<uint32_t>(std::stoul(text, nullptr, base));
}

std::vector<std::string> readelf_lines(const std::string& option, const std::string& path) {
    const auto run = dwg::test::run_program({DWG_MIPS_READELF, option, "-W", path});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string l; std::getline(in, l);) {
        lines.push_back(l);
    }
    return lines;
}

const std::map<std::string, uint32_t> kSectionTypes = {
    {"NULL", 0}, {"PROGBITS", 1}, {"SYMTAB", 2}, {"STRTAB", 3}, {"RELA", 4}, {"NOBITS", 8}, {"REL", 9}};

TEST(ElfReader, SectionsAgreeWithReadelf) {
    for (const auto& path : fixture_elfs()) {
        SCOPED_TRACE(path);
        const ElfFile elf = ElfFile::load(path);
        size_t compared = 0;
        for (const auto& line : readelf_lines("-S", path)) {
            const auto close = line.find(']');
            if (line.find("  [") != 0 || close == std::string::npos || line.find("Nr]") != std::string::npos) {
                continue;
            }
            const uint32_t index = number(line.substr(line.find('[') + 1, close - line.find('[') - 1), 10);
            auto t = split(line.substr(close + 1));
            // From the end: align, info, link, [flags], entsize, size, offset, addr, type, [name].
            ASSERT_GE(t.size(), 8u) << line;
            const uint32_t align = number(t.back(), 10); t.pop_back();
            const uint32_t info = number(t.back(), 10); t.pop_back();
            const uint32_t link = number(t.back(), 10); t.pop_back();
            if (!std::isdigit(static_cast<unsigned char>(t.back()[0])) || t.size() == 7) {
                t.pop_back(); // flags
            }
            const uint32_t entsize = number(t.back(), 16); t.pop_back();
            const uint32_t size = number(t.back(), 16); t.pop_back();
            const uint32_t offset = number(t.back(), 16); t.pop_back();
            const uint32_t addr = number(t.back(), 16); t.pop_back();
            const std::string type = t.back(); t.pop_back();
            const std::string name = t.empty() ? "" : t.back();

            ASSERT_LT(index, elf.sections().size());
            const auto& s = elf.sections()[index];
            EXPECT_EQ(s.name, name);
            if (kSectionTypes.count(type)) {
                EXPECT_EQ(s.type, kSectionTypes.at(type)) << name;
            }
            EXPECT_EQ(s.addr, addr) << name;
            EXPECT_EQ(s.offset, offset) << name;
            EXPECT_EQ(s.size, size) << name;
            EXPECT_EQ(s.entsize, entsize) << name;
            EXPECT_EQ(s.link, link) << name;
            EXPECT_EQ(s.info, info) << name;
            EXPECT_EQ(s.addralign, align) << name;
            ++compared;
        }
        EXPECT_EQ(compared, elf.sections().size());
    }
}

TEST(ElfReader, SymbolsAgreeWithReadelf) {
    const std::map<std::string, uint8_t> types = {{"NOTYPE", 0}, {"OBJECT", 1}, {"FUNC", 2}, {"SECTION", 3}, {"FILE", 4}};
    const std::map<std::string, uint8_t> bindings = {{"LOCAL", 0}, {"GLOBAL", 1}, {"WEAK", 2}};
    const std::map<std::string, uint16_t> special = {{"UND", 0}, {"ABS", 0xFFF1}, {"COM", 0xFFF2}};
    for (const auto& path : fixture_elfs()) {
        SCOPED_TRACE(path);
        const ElfFile elf = ElfFile::load(path);
        size_t compared = 0;
        bool in_symtab = false;
        for (const auto& line : readelf_lines("-s", path)) {
            if (line.find("Symbol table '.symtab'") != std::string::npos) {
                in_symtab = true;
                continue;
            }
            const auto t = split(line);
            if (!in_symtab || t.size() < 7 || t[0].back() != ':' || t[0] == "Num:") {
                continue;
            }
            const uint32_t index = number(t[0].substr(0, t[0].size() - 1), 10);
            ASSERT_LT(index, elf.symbols().size());
            const auto& sym = elf.symbols()[index];
            EXPECT_EQ(sym.value, number(t[1], 16));
            EXPECT_EQ(sym.size, number(t[2], 0));
            EXPECT_EQ(sym.type, types.at(t[3]));
            EXPECT_EQ(sym.binding, bindings.at(t[4]));
            EXPECT_EQ(sym.section_index, special.count(t[6]) ? special.at(t[6]) : number(t[6], 10));
            // readelf shows a section symbol under its section's name.
            const std::string shown = sym.type == 3 && sym.name.empty() && sym.section_index < elf.sections().size()
                                          ? elf.sections()[sym.section_index].name
                                          : sym.name;
            EXPECT_EQ(shown, t.size() > 7 ? t[7] : "");
            ++compared;
        }
        EXPECT_EQ(compared, elf.symbols().size());
        EXPECT_GT(compared, 20u);
        // Functions carry their sizes.
        const auto* classify = elf.find_symbol("fixture_control");
        ASSERT_NE(classify, nullptr);
        EXPECT_GT(classify->size, 0u);
    }
}

TEST(ElfReader, RelocationsAgreeWithReadelf) {
    for (const auto& path : fixture_elfs()) {
        SCOPED_TRACE(path);
        const ElfFile elf = ElfFile::load(path);
        std::map<std::string, const mipself::RelocationSection*> by_name;
        for (const auto& rs : elf.relocation_sections()) {
            by_name[elf.sections()[rs.section_index].name] = &rs;
        }
        const mipself::RelocationSection* current = nullptr;
        size_t row = 0, compared = 0, sections = 0;
        for (const auto& line : readelf_lines("-r", path)) {
            if (line.find("Relocation section '") == 0) {
                const auto start = line.find('\'') + 1;
                const std::string name = line.substr(start, line.find('\'', start) - start);
                ASSERT_TRUE(by_name.count(name)) << name;
                current = by_name[name];
                row = 0;
                ++sections;
                continue;
            }
            const auto t = split(line);
            if (current == nullptr || t.size() < 3 || t[0] == "Offset" ||
                t[0].find_first_not_of("0123456789abcdef") != std::string::npos) {
                continue;
            }
            ASSERT_LT(row, current->relocations.size());
            const auto& r = current->relocations[row];
            EXPECT_EQ(r.offset, number(t[0], 16));
            EXPECT_EQ((r.symbol << 8) | r.type, number(t[1], 16));
            if (current->explicit_addends) {
                const auto sign = std::find_if(t.begin(), t.end(), [](const std::string& s) { return s == "+" || s == "-"; });
                ASSERT_NE(sign, t.end()) << line;
                const int64_t magnitude = std::stoll(*(sign + 1), nullptr, 16);
                EXPECT_EQ(r.addend, static_cast<int32_t>(*sign == "-" ? -magnitude : magnitude)) << line;
            }
            ++row;
            ++compared;
        }
        EXPECT_EQ(sections, elf.relocation_sections().size());
        size_t total = 0;
        for (const auto& rs : elf.relocation_sections()) {
            total += rs.relocations.size();
        }
        EXPECT_EQ(compared, total);
        EXPECT_GT(compared, 50u);
    }
}

// In a linked program the relocated fields hold final values, so a paired HI16's addend is the full
// target address, which must lie in the section of the symbol it names.
TEST(ElfReader, Hi16PairsGiveTheTargetAddress) {
    for (const char* opt : mips_test::kOptLevels) {
        const auto path = mips_test::fixture_dir() / (std::string("mips_basic-") + opt + ".elf");
        SCOPED_TRACE(path.string());
        const ElfFile elf = ElfFile::load(path);
        size_t pairs = 0;
        for (const auto& rs : elf.relocation_sections()) {
            for (const auto& r : rs.relocations) {
                if (r.type != mipself::kRelocHi16) {
                    continue;
                }
                ASSERT_TRUE(r.pair.has_value());
                const auto& lo = rs.relocations[*r.pair];
                EXPECT_EQ(lo.type, mipself::kRelocLo16);
                EXPECT_EQ(lo.symbol, r.symbol);
                EXPECT_GT(lo.offset, r.offset - 0x1000); // near in the code
                const auto& sym = elf.symbols()[r.symbol];
                ASSERT_LT(sym.section_index, elf.sections().size());
                const auto& target = elf.sections()[sym.section_index];
                const uint32_t address = static_cast<uint32_t>(r.addend);
                EXPECT_GE(address, target.addr) << sym.name;
                EXPECT_LE(address, target.addr + target.size) << sym.name;
                EXPECT_EQ(static_cast<int16_t>(address & 0xFFFF), lo.addend);
                ++pairs;
            }
        }
        EXPECT_GT(pairs, 10u);
    }
}

TEST(ElfReader, RomOffsetsFollowTheLoadAddresses) {
    const ElfFile elf = ElfFile::load(mips_test::fixture_dir() / "mips_basic-O2.elf");
    EXPECT_EQ(elf.type(), mipself::kTypeExecutable);
    EXPECT_EQ(elf.entry(), 0x80000400u);
    const auto* text = elf.find_section(".text");
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->rom_offset.has_value());
    EXPECT_EQ(*text->rom_offset, 0x1000u);
    const auto* data = elf.find_section(".data");
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->rom_offset.has_value());
    EXPECT_EQ(*data->rom_offset, 0x1000u + (data->addr - 0x80000400u));
    EXPECT_FALSE(elf.find_section(".bss")->rom_offset.has_value());
    EXPECT_FALSE(elf.find_section(".symtab")->rom_offset.has_value());
    const auto code = elf.section_bytes(*text);
    ASSERT_EQ(code.size(), text->size);
    EXPECT_EQ(mipself::read_be32(code, 0), 0x3C1D8040u); // lui $sp, 0x8040
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    return dwg::test::read_file_bytes(path);
}

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

void put_be16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

struct Corruption {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const ElfFile&)> apply;
    const char* message;
};

size_t section_header(const ElfFile& elf, const char* name) {
    const uint32_t shoff = mipself::read_be32(elf.bytes(), 32);
    return shoff + 40 * elf.find_section(name)->index;
}

TEST(ElfReader, MalformedFilesAreRefusedWithAClearError) {
    const auto path = mips_test::fixture_dir() / "mips_basic-O2.elf";
    const auto good = file_bytes(path);
    const ElfFile elf = ElfFile::parse(good);
    const Corruption cases[] = {
        {"empty", [](auto& b, auto&) { b.clear(); }, "not an ELF file: 0 bytes are fewer than an ELF header"},
        {"short", [](auto& b, auto&) { b.resize(51); }, "not an ELF file: 51 bytes are fewer than an ELF header"},
        {"magic", [](auto& b, auto&) { b[1] = 'X'; }, "not an ELF file: the magic bytes are wrong"},
        {"class", [](auto& b, auto&) { b[4] = 2; }, "not a 32-bit ELF file (class 2)"},
        {"endian", [](auto& b, auto&) { b[5] = 1; }, "not a big-endian ELF file (data encoding 1)"},
        {"machine", [](auto& b, auto&) { put_be16(b, 18, 62); }, "not a MIPS ELF file (machine 62)"},
        {"truncated", [](auto& b, auto&) { b.erase(b.end() - 8, b.end()); }, "the section header table"},
        {"section header size", [](auto& b, auto&) { put_be16(b, 46, 44); }, "section header size 44 is not 40"},
        {"name table index", [](auto& b, auto&) { put_be16(b, 50, 200); }, "the section name table index 200"},
        {"section past end",
         [](auto& b, const ElfFile& e) { put_be32(b, section_header(e, ".text") + 20, 0x7FFFFFF0); },
         "extends past the end of the file"},
        {"section name offset",
         [](auto& b, const ElfFile& e) { put_be32(b, section_header(e, ".text"), 0x10000); },
         "has a name offset 0x10000 outside its string table"},
        {"symbol entry size",
         [](auto& b, const ElfFile& e) { put_be32(b, section_header(e, ".symtab") + 36, 12); },
         "the symbol table's entry size 12"},
        {"relocation symbol",
         [](auto& b, const ElfFile& e) {
             const auto* rel = e.find_section(".rel.text");
             put_be32(b, rel->offset + 4, (0xFFFFu << 8) | 4u);
         },
         "names symbol 65535"},
        {"relocation outside its section",
         [](auto& b, const ElfFile& e) { put_be32(b, e.find_section(".rel.text")->offset, 0x90000000); },
         "lies outside section .text"},
        {"unpaired HI16",
         [](auto& b, const ElfFile& e) {
             // Turn every LO16 of .rel.text into a R_MIPS_NONE.
             const auto* rel = e.find_section(".rel.text");
             for (uint32_t at = rel->offset; at < rel->offset + rel->size; at += 8) {
                 if (b[at + 7] == 6) {
                     b[at + 7] = 0;
                 }
             }
         },
         "has no matching LO16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        c.apply(bytes, elf);
        try {
            (void)ElfFile::parse(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const ElfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    try {
        (void)ElfFile::load(mips_test::fixture_dir() / "no-such-file.elf");
        ADD_FAILURE() << "accepted";
    } catch (const ElfError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-file.elf: cannot open the file"), std::string::npos) << e.what();
    }
}

// Every single-byte corruption of the headers is either refused or read without reading outside
// the file (the sanitizers watch).
TEST(ElfReader, CorruptedHeadersNeverReadOutsideTheFile) {
    const auto good = file_bytes(mips_test::fixture_dir() / "mips_basic-Os.elf");
    const ElfFile elf = ElfFile::parse(good);
    std::vector<size_t> positions;
    for (size_t i = 0; i < 52; ++i) {
        positions.push_back(i);
    }
    const uint32_t shoff = mipself::read_be32(good, 32);
    for (size_t i = shoff; i < good.size(); ++i) {
        positions.push_back(i);
    }
    size_t refused = 0;
    for (size_t at : positions) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(good[at] ^ 0x80)}) {
            auto bytes = good;
            bytes[at] = value;
            try {
                (void)ElfFile::parse(std::move(bytes));
            } catch (const ElfError&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 50u);
}

} // namespace

// The manifest reader's JSON syntax against an independent parser: Python's json.loads decides
// accept or refuse for every case of the corpus, and ours must agree except where listed.
#include "manifest_fixtures.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace {

using recomp::mods::ModOpenError;

struct Document {
    std::string name;
    std::string bytes;
};

// Every byte of the literal but its terminating NUL, so that cases may hold NUL bytes.
template <size_t N>
std::string raw(const char (&text)[N]) {
    return std::string(text, N - 1);
}

std::string nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::vector<Document> corpus() {
    return {
        // Accepted by both.
        {"empty object", raw("{}")},
        {"whitespace around", raw(" \t\r\n{ \"a\" : 1 }\n\r\t ")},
        {"nested values", raw("{\"a\":[1,-2.5e+3,{\"b\":null,\"c\":[true,false]}],\"d\":\"\"}")},
        {"top-level scalars", raw("-0")},
        {"top-level string", raw("\"x\"")},
        {"top-level literal", raw("null")},
        {"exponent forms", raw("[1E5,1e-2,0.5E+0,-0.0]")},
        {"tiny number underflows to zero", raw("1e-400")},
        {"long integer that still fits a double", raw("123456789012345678901234567890")},
        {"escapes", raw("\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u0000\"")},
        {"surrogate pair escape", raw("\"\\ud83d\\ude00\"")},
        {"raw UTF-8 text", raw("{\"caf\xC3\xA9\":\"\xF0\x9F\x98\x80\"}")},
        {"raw DEL in a string", raw("\"\x7F\"")},
        {"duplicate keys", raw("{\"a\":1,\"a\":2}")},
        {"UTF-8 byte order mark", raw("\xEF\xBB\xBF{}")},
        {"moderate nesting", nested(500)},
        // Refused by both.
        {"empty", raw("")},
        {"only whitespace", raw(" \n\t")},
        {"unclosed object", raw("{")},
        {"lone closing brace", raw("}")},
        {"trailing comma in object", raw("{\"a\":1,}")},
        {"trailing comma in array", raw("[1,]")},
        {"leading comma", raw("[,1]")},
        {"missing value", raw("{\"a\":}")},
        {"missing colon", raw("{\"a\" 1}")},
        {"missing comma", raw("[1 2]")},
        {"single quotes", raw("{'a':1}")},
        {"bare key", raw("{a:1}")},
        {"leading zero", raw("01")},
        {"dot without fraction", raw("1.")},
        {"fraction without integer", raw(".5")},
        {"plus sign", raw("+1")},
        {"lone minus", raw("-")},
        {"exponent without digits", raw("1e")},
        {"hexadecimal", raw("0x10")},
        {"truncated literal", raw("tru")},
        {"capitalised literal", raw("True")},
        {"unterminated string", raw("\"abc")},
        {"unknown escape", raw("\"\\x41\"")},
        {"short unicode escape", raw("\"\\u12\"")},
        {"raw tab in a string", raw("\"a\tb\"")},
        {"raw newline in a string", raw("\"a\nb\"")},
        {"second document", raw("{} {}")},
        {"trailing garbage", raw("{}x")},
        {"line comment", raw("// note\n{}")},
        {"block comment", raw("{/* note */}")},
        {"trailing line comment", raw("{}// note")},
        {"vertical tab as whitespace", raw("\v{}")},
        {"non-breaking space as whitespace", raw("\xC2\xA0{}")},
        {"invalid UTF-8 in a string", raw("\"\xFF\"")},
        {"overlong UTF-8 in a string", raw("\"\xC0\xAF\"")},
        {"truncated UTF-8 in a string", raw("\"\xE2\x82\"")},
        {"code point above the last", raw("\"\xF4\x90\x80\x80\"")},
        {"Latin-1 byte in a string", raw("\"caf\xE9\"")},
        {"NUL after the document", raw("{}\0")},
        {"NUL then garbage after the document", raw("{}\0garbage")},
        {"NUL inside a string", raw("\"a\0b\"")},
        {"NUL before the document", raw("\0{}")},
        // Refused by one of the two: see the differences below.
        {"NaN", raw("NaN")},
        {"Infinity", raw("[Infinity]")},
        {"negative Infinity", raw("{\"a\":-Infinity}")},
        {"number overflowing a double", raw("1e400")},
        {"integer overflowing a double", "1" + std::string(400, '0')},
        {"lone high surrogate escape", raw("\"\\ud800\"")},
        {"lone low surrogate escape", raw("\"\\udc00x\"")},
        {"surrogate encoded as UTF-8", raw("\"\xED\xA0\x80\"")},
        {"UTF-16 little endian", raw("{\0}\0")},
        {"UTF-16 with byte order mark", raw("\xFF\xFE{\0}\0")},
        {"nesting past Python's recursion limit", nested(20000)},
    };
}

// Where our reader deliberately differs from json.loads: case name, our verdict, reason.
struct Difference {
    bool we_accept;
    const char* reason;
};

const std::map<std::string, Difference>& differences() {
    static const std::map<std::string, Difference> table = {
        {"NaN", {false, "NaN and Infinity are Python extensions, not JSON"}},
        {"Infinity", {false, "NaN and Infinity are Python extensions, not JSON"}},
        {"negative Infinity", {false, "NaN and Infinity are Python extensions, not JSON"}},
        {"number overflowing a double", {false, "no finite value; Python silently turns it into inf"}},
        {"integer overflowing a double", {false, "read as a double, it has no finite value; Python keeps big integers"}},
        {"lone high surrogate escape", {false, "an unpaired surrogate has no UTF-8 form; Python keeps it in its str"}},
        {"lone low surrogate escape", {false, "an unpaired surrogate has no UTF-8 form; Python keeps it in its str"}},
        {"surrogate encoded as UTF-8", {false, "not valid UTF-8; Python decodes bytes with surrogatepass"}},
        {"UTF-16 little endian", {false, "mod.json is UTF-8; Python guesses UTF-16 and UTF-32 from the bytes"}},
        {"UTF-16 with byte order mark", {false, "mod.json is UTF-8; Python guesses UTF-16 and UTF-32 from the bytes"}},
        {"nesting past Python's recursion limit", {true, "our parser keeps its own stack; Python's recurses"}},
    };
    return table;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out;
}

std::map<std::string, bool> python_verdicts(const std::vector<Document>& documents) {
    std::string input;
    for (const Document& document : documents) {
        input += document.name + "\t" + hex(document.bytes) + "\n";
    }
    auto script = dwg::test::run_program({DWG_PYTHON3, JSON_VERDICTS_SCRIPT}, input);
    EXPECT_TRUE(script.exited && script.status == 0) << script.err;
    std::map<std::string, bool> verdicts;
    std::istringstream lines(script.out);
    for (std::string line; std::getline(lines, line);) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) {
            verdicts[line.substr(0, tab)] = line.substr(tab + 1) == "accept";
        }
    }
    return verdicts;
}

TEST(ManifestJsonSyntax, AgreesWithPythonExceptWhereListed) {
    const std::vector<Document> documents = corpus();
    const std::map<std::string, bool> python = python_verdicts(documents);
    ASSERT_EQ(python.size(), documents.size()) << "every case needs a distinct name and a verdict";

    size_t agreed = 0;
    for (const Document& document : documents) {
        SCOPED_TRACE(document.name);
        auto parsed = mods_test::parse(document.bytes, nullptr);
        bool we_accept = parsed.code != ModOpenError::FailedToParseManifest;
        bool python_accepts = python.at(document.name);
        auto difference = differences().find(document.name);
        if (difference == differences().end()) {
            EXPECT_EQ(we_accept, python_accepts);
            agreed += we_accept == python_accepts;
        } else {
            // A listed difference must still be one, in the listed direction.
            EXPECT_EQ(we_accept, difference->second.we_accept) << difference->second.reason;
            EXPECT_NE(we_accept, python_accepts) << difference->second.reason;
        }
    }
    EXPECT_EQ(agreed + differences().size(), documents.size());
}

// A valid manifest body stays valid or invalid together with its JSON: syntax never leaks into the
// later codes, and a document that parses is never reported as a syntax error.
TEST(ManifestJsonSyntax, ValidDocumentsReachTheSchemaChecks) {
    EXPECT_EQ(mods_test::parse("[1,2]", nullptr).code, ModOpenError::InvalidManifestSchema);
    EXPECT_EQ(mods_test::parse("{}", nullptr).code, ModOpenError::MissingManifestField);
    EXPECT_EQ(mods_test::parse("\xEF\xBB\xBF" + mods_test::edited([](nlohmann::json&) {}), nullptr).code,
              ModOpenError::Good);
    std::string with_nul = mods_test::edited([](nlohmann::json&) {}) + std::string(1, '\0') + "{\"id\":";
    EXPECT_EQ(mods_test::parse(with_nul, nullptr).code, ModOpenError::FailedToParseManifest);
}

} // namespace

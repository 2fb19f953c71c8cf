// The cascade corpus against the values headless Chromium reported for it (checked in beside the
// corpus; the `chromium` test regenerates and compares them).

#include "recording_system.hpp"

#include "uikit/uikit.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Query {
    std::string element;
    std::string property;
};

struct Case {
    std::string name;
    std::string sheet;
    std::string markup;
    std::vector<Query> queries;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The same reading as chromium_values.py.
std::vector<Case> read_cases(const std::string& text) {
    std::vector<Case> cases;
    for (const std::string& line : lines_of(text)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        auto after = [&](std::size_t n) {
            std::string rest = line.substr(n);
            const std::size_t start = rest.find_first_not_of(' ');
            return start == std::string::npos ? std::string() : rest.substr(start);
        };
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back({line.substr(4), {}, {}, {}});
        } else if (line.rfind("sheet:", 0) == 0) {
            cases.back().sheet = after(6);
        } else if (line.rfind("markup:", 0) == 0) {
            cases.back().markup = after(7);
        } else if (line.rfind("query:", 0) == 0) {
            std::istringstream words(after(6));
            Query q;
            words >> q.element >> q.property;
            cases.back().queries.push_back(q);
        } else {
            ADD_FAILURE() << "unreadable case line: " << line;
        }
    }
    return cases;
}

// What getComputedStyle reports for a value: a line height given as a number resolves against the
// font size.
uikit::Property resolved(const uikit::Element& element, uikit::PropertyId id) {
    const uikit::Property& value = uikit::computed_property(element, id);
    if (id == uikit::PropertyId::line_height && value.unit == uikit::Unit::number) {
        return uikit::Property::px(value.number *
                                   uikit::computed_property(element, uikit::PropertyId::font_size).number);
    }
    return value;
}

TEST(ChromiumCascade, ComputedValuesEqualChromiums) {
    const std::vector<Case> cases =
        read_cases(dwg::test::read_file_text(std::string(DWG_UIKIT_TEST_DIR) + "/chromium/cascade_cases.txt"));
    const std::vector<std::string> values =
        lines_of(dwg::test::read_file_text(std::string(DWG_UIKIT_TEST_DIR) + "/chromium/cascade_values.txt"));
    std::size_t next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uikit_test::EngineFixture f;
        uikit::Document* document = f.context->load_document_from_memory(
            "<rml><head><style>" + c.sheet + "</style></head><body>" + c.markup + "</body></rml>", "case.rml");
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(f.system.diagnostics.empty()) << f.system.all();
        uikit::restyle(*document);
        const uikit::PropertyRegistry& registry = uikit::style_module(f.engine).registry();
        for (const Query& q : c.queries) {
            SCOPED_TRACE(q.element + " " + q.property);
            ASSERT_LT(next, values.size());
            const std::string expected_prefix = c.name + "\t" + q.element + "\t" + q.property + "\t";
            const std::string& line = values[next++];
            ASSERT_EQ(line.rfind(expected_prefix, 0), 0u) << "values out of step with the corpus: " << line;
            const std::string chromium = line.substr(expected_prefix.size());
            const uikit::PropertyId id = registry.id_of(q.property);
            ASSERT_NE(id, uikit::PropertyId::invalid);
            uikit::Property expected;
            ASSERT_TRUE(registry.parse(id, chromium, expected)) << chromium;
            const uikit::Element* element = q.element == "-" ? document : document->element_by_id(q.element);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(resolved(*element, id), expected) << "Chromium: " << chromium;
        }
    }
    EXPECT_EQ(next, values.size());
}

} // namespace

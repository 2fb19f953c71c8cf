#include "recording_system.hpp"
#include "tree_dump.hpp"

#include "uikit/uikit.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using uikit_test::dump_children;
using uikit_test::EngineFixture;

struct MarkupCase {
    std::string name;
    std::string markup;
};

// The same reading of the case file as minidom_trees.py: a case is the lines after its separator,
// joined with line feeds.
std::vector<MarkupCase> read_cases(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::vector<MarkupCase> cases;
    std::vector<std::vector<std::string>> bodies;
    for (const std::string& line : lines) {
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back({line.substr(4), {}});
            bodies.emplace_back();
        } else if (!cases.empty()) {
            bodies.back().push_back(line);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (std::size_t j = 0; j < bodies[i].size(); ++j) {
            cases[i].markup += (j == 0 ? "" : "\n") + bodies[i][j];
        }
    }
    return cases;
}

// Python's minidom over the case file, once for the whole program: case name -> tree dump.
const std::map<std::string, std::string>& reference_trees() {
    static const std::map<std::string, std::string> trees = [] {
        const dwg::test::ProgramResult result = dwg::test::run_program(
            {DWG_PYTHON3, std::string(DWG_UIKIT_TEST_DIR) + "/minidom_trees.py", std::string(DWG_UIKIT_TEST_DIR) + "/markup_cases.txt"});
        EXPECT_TRUE(result.exited && result.status == 0) << result.err;
        std::map<std::string, std::string> out;
        std::string* current = nullptr;
        std::size_t start = 0;
        while (start < result.out.size()) {
            std::size_t end = result.out.find('\n', start);
            if (end == std::string::npos) {
                end = result.out.size();
            }
            const std::string line = result.out.substr(start, end - start);
            if (line.rfind("=== ", 0) == 0) {
                current = &out[line.substr(4)];
            } else if (current != nullptr) {
                *current += line + "\n";
            }
            start = end + 1;
        }
        return out;
    }();
    return trees;
}

TEST(Markup, WellFormedFragmentsGiveMinidomsTree) {
    const std::vector<MarkupCase> cases =
        read_cases(dwg::test::read_file_text(std::string(DWG_UIKIT_TEST_DIR) + "/markup_cases.txt"));
    const auto& reference = reference_trees();
    ASSERT_GE(cases.size(), 20u);
    ASSERT_EQ(reference.size(), cases.size());
    EngineFixture f;
    uikit::Element* holder = f.document->append_child(f.engine.instance_element(f.document, "div"));
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.name);
        f.system.diagnostics.clear();
        holder->set_inner_markup(c.markup);
        EXPECT_EQ(f.system.diagnostics.size(), 0u) << f.system.all();
        ASSERT_TRUE(reference.count(c.name));
        EXPECT_EQ(dump_children(*holder), reference.at(c.name));
        // Written back and read again, the tree is the same.
        const std::string written = holder->inner_markup();
        holder->set_inner_markup(written);
        EXPECT_EQ(dump_children(*holder), reference.at(c.name)) << written;
        EXPECT_EQ(f.system.diagnostics.size(), 0u) << f.system.all();
    }
}

// The UI's text escaping: line feed, double quote, ampersand, less-than and greater-than replaced,
// every other byte copied.
std::string escape_like_the_ui(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n': out += "<br/>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

TEST(Markup, EscapedTextParsesBackUnchanged) {
    const std::vector<std::string> texts = {
        "plain words",
        "a<b>c",
        "\"quoted\" & 'apostrophes'",
        "line one\nline two\n\nafter an empty line",
        "\n",
        "<br/> written as text",
        "&amp; written as text, &#65; too",
        "carriage\r\nreturns\r",
        "ünïcödé 日本語 ✓",
        std::string("invalid \xff\xfe utf-8 \xc3"),
        "tabs\tand  double  spaces",
        "x > y && y < z",
    };
    EngineFixture f;
    uikit::Element* label = f.document->append_child(f.engine.instance_element(f.document, "p"));
    for (const std::string& text : texts) {
        SCOPED_TRACE(uikit_test::quote(text));
        f.system.diagnostics.clear();
        label->set_inner_markup(escape_like_the_ui(text));
        EXPECT_EQ(uikit_test::visible_text(*label), text);
        EXPECT_TRUE(f.system.diagnostics.empty()) << f.system.all();
        int breaks = 0;
        for (int i = 0; i < label->child_count(); ++i) {
            breaks += label->child(i)->tag() == "br" ? 1 : 0;
        }
        EXPECT_EQ(breaks, static_cast<int>(std::count(text.begin(), text.end(), '\n')));
    }
}

TEST(Markup, ValuelessAttributesAndCaseInsensitiveNames) {
    EngineFixture f;
    uikit::Element* holder = f.document->append_child(f.engine.instance_element(f.document, "div"));
    holder->set_inner_markup("<Recomp-Color PRIMARY>Original</recomp-color><INPUT type=\"checkbox\" Checked/>");
    EXPECT_TRUE(f.system.diagnostics.empty()) << f.system.all();
    EXPECT_EQ(dump_children(*holder),
              "<recomp-color>\n  @primary=\"\"\n  \"Original\"\n<input>\n  @checked=\"\"\n  @type=\"checkbox\"\n");
}

struct BadCase {
    const char* name;
    std::string markup;
    std::vector<std::pair<int, int>> places; // line, column of each diagnostic, in order
    std::string tree;
};

TEST(Markup, BadInputIsReportedOnceAndTheRestKept) {
    const BadCase cases[] = {
        {"unclosed inner tag", "<div><p>text</div>", {{1, 6}}, "<div>\n  <p>\n    \"text\"\n"},
        {"unclosed at the end", "<div>\n  <p>x", {{1, 1}, {2, 3}}, "<div>\n  \"\\n  \"\n  <p>\n    \"x\"\n"},
        {"stray end tag", "text</span>more", {{1, 5}}, "\"textmore\"\n"},
        {"bare less-than", "a < b", {{1, 3}}, "\"a < b\"\n"},
        {"less-than before a digit", "1<2", {{1, 2}}, "\"1<2\"\n"},
        {"bare ampersand", "fish & chips", {{1, 6}}, "\"fish & chips\"\n"},
        {"unknown entity", "&nbsp;x", {{1, 1}}, "\"&nbsp;x\"\n"},
        {"entity names are case-sensitive", "&AMP;", {{1, 1}}, "\"&AMP;\"\n"},
        {"null character reference", "a&#0;b", {{1, 2}}, "\"a&#0;b\"\n"},
        {"surrogate reference", "&#xD800;", {{1, 1}}, "\"&#xD800;\"\n"},
        {"reference past Unicode", "&#99999999999999999999;", {{1, 1}}, "\"&#99999999999999999999;\"\n"},
        {"reference without semicolon", "&#65 x", {{1, 1}}, "\"&#65 x\"\n"},
        {"unquoted value", "<p class=big id=x>t</p>", {{1, 10}, {1, 17}},
         "<p>\n  @class=\"big\"\n  @id=\"x\"\n  \"t\"\n"},
        {"repeated attribute keeps the first", "<p a=\"1\" a=\"2\"/>", {{1, 10}}, "<p>\n  @a=\"1\"\n"},
        {"unterminated tag", "<p class=\"x\" <b>y</b>", {{1, 1}, {1, 1}},
         "<p>\n  @class=\"x\"\n  <b>\n    \"y\"\n"},
        {"unclosed comment", "a<!-- never closed", {{1, 2}}, "\"a\"\n"},
        {"unclosed attribute value", "<p title=\"abc", {{1, 10}, {1, 1}, {1, 1}}, "<p>\n  @title=\"abc\"\n"},
        {"end tag with junk", "<p>x</p junk>y", {{1, 5}}, "<p>\n  \"x\"\n\"y\"\n"},
        {"invalid utf-8 kept", std::string("<p>\xff\xc3(\xe2\x82</p>"), {}, "<p>\n  \"\xff\xc3(\xe2\x82\"\n"},
        {"stray slash in tag", "<p / a=\"1\">x</p>", {{1, 4}}, "<p>\n  @a=\"1\"\n  \"x\"\n"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture f;
        uikit::Element* holder = f.document->append_child(f.engine.instance_element(f.document, "div"));
        holder->set_inner_markup(c.markup);
        std::vector<std::pair<int, int>> places;
        for (const uikit::Diagnostic& d : f.system.diagnostics) {
            places.emplace_back(d.line, d.column);
            EXPECT_EQ(d.level, uikit::LogLevel::error);
            EXPECT_NE(d.source.find("<div> inner markup"), std::string::npos) << d.source;
        }
        EXPECT_EQ(places, c.places) << f.system.all();
        EXPECT_EQ(dump_children(*holder), c.tree);
    }
}

std::string nested(int depth, const std::string& inner) {
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<d>";
        close += "</d>";
    }
    return open + inner + close;
}

int depth_of(const uikit::Element& element) {
    int deepest = 0;
    for (int i = 0; i < element.child_count(); ++i) {
        if (!element.child(i)->is_text()) {
            deepest = std::max(deepest, 1 + depth_of(*element.child(i)));
        }
    }
    return deepest;
}

TEST(Markup, NestingPastTheLimitIsCutWithOneDiagnostic) {
    EngineFixture f;
    uikit::Element* holder = f.document->append_child(f.engine.instance_element(f.document, "div"));
    holder->set_inner_markup(nested(uikit::max_markup_depth, "at the limit"));
    EXPECT_TRUE(f.system.diagnostics.empty()) << f.system.all();
    EXPECT_EQ(depth_of(*holder), uikit::max_markup_depth);
    EXPECT_EQ(uikit_test::visible_text(*holder), "at the limit");

    holder->set_inner_markup(nested(100000, "too deep") + "<p>after</p>");
    ASSERT_EQ(f.system.diagnostics.size(), 1u) << f.system.all();
    EXPECT_EQ(f.system.diagnostics[0].line, 1);
    EXPECT_EQ(f.system.diagnostics[0].column, 3 * uikit::max_markup_depth + 1);
    EXPECT_EQ(depth_of(*holder), uikit::max_markup_depth);
    // What follows the cut subtree is kept.
    EXPECT_EQ(holder->child_count(), 2);
    EXPECT_EQ(holder->child(1)->tag(), "p");
    EXPECT_EQ(uikit_test::visible_text(*holder), "after");
}

TEST(Markup, InnerMarkupReplacesOnlyDomChildren) {
    EngineFixture f;
    uikit::Element* holder = f.document->append_child(f.engine.instance_element(f.document, "div"));
    uikit::Element* scrollbar = holder->append_child(f.engine.instance_element(holder, "scrollbarvertical"), false);
    holder->set_inner_markup("<p>one</p>");
    holder->set_inner_markup("two <b>three</b>");
    EXPECT_EQ(holder->child_count(), 2);
    EXPECT_EQ(holder->child_count(true), 3);
    EXPECT_EQ(holder->child(2), scrollbar);
    EXPECT_EQ(holder->inner_markup(), "two <b>three</b>");
}

TEST(Markup, RawTextOfStyleElements) {
    const uikit::MarkupFragment fragment = uikit::parse_markup("<style>a > b { x: \"&amp;\" } </p></STYLE>t");
    EXPECT_TRUE(fragment.diagnostics.empty());
    EXPECT_EQ(uikit_test::dump_nodes(fragment.nodes), "<style>\n  \"a > b { x: \\\"&amp;\\\" } </p>\"\n\"t\"\n");
}

} // namespace

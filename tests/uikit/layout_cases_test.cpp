// The layout corpus against the boxes headless Chromium reported for it (checked in beside the
// corpus; the `chromium` test regenerates and compares them). Boxes are compared by the engine's
// hit-test bounds, which are the border box when nothing is transformed; client and scroll values
// by the queries.

#include "recording_system.hpp"

#include "uikit/uikit.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What every case starts from (layout_values.py has the same text).
constexpr const char* base_sheet = "body { font-family: UikitTest; font-size: 20px; } div, p { display: block; } "
                                  "scrollbarvertical { width: 12px; } scrollbarhorizontal { height: 12px; }";

struct Case {
    std::string name;
    std::string sheet;
    std::string markup;
    uikit::Vector2i size{400, 300};
    float ratio = 1.0f;
    bool text = false;
    std::set<std::string> differ;
    std::vector<std::string> scroll; // scrolled into view before the boxes are read
};

struct Expected {
    std::string element;
    float rect[4] = {};
    float client[4] = {};
    float scroll[4] = {};
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string after_colon(const std::string& line) {
    const std::size_t colon = line.find(':');
    const std::size_t start = line.find_first_not_of(' ', colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

// The same reading as layout_values.py.
std::vector<Case> read_cases(const std::string& text) {
    std::vector<Case> cases;
    for (const std::string& line : lines_of(text)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string key = line.substr(0, line.find(':'));
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back({});
            cases.back().name = line.substr(4);
        } else if (key == "sheet") {
            cases.back().sheet = after_colon(line);
        } else if (key == "markup") {
            cases.back().markup = after_colon(line);
        } else if (key == "size") {
            std::istringstream words(after_colon(line));
            words >> cases.back().size.x >> cases.back().size.y;
        } else if (key == "ratio") {
            cases.back().ratio = std::stof(after_colon(line));
        } else if (key == "text") {
            cases.back().text = true;
        } else if (key == "scroll") {
            cases.back().scroll.push_back(after_colon(line));
        } else if (key == "differ") {
            std::istringstream words(after_colon(line));
            std::string id;
            words >> id;
            cases.back().differ.insert(id);
        } else {
            ADD_FAILURE() << "unreadable case line: " << line;
        }
    }
    return cases;
}

std::map<std::string, std::vector<Expected>> read_values(const std::string& text) {
    std::map<std::string, std::vector<Expected>> out;
    for (const std::string& line : lines_of(text)) {
        std::istringstream fields(line);
        std::string name, element, rect, client, scroll;
        std::getline(fields, name, '\t');
        std::getline(fields, element, '\t');
        std::getline(fields, rect, '\t');
        std::getline(fields, client, '\t');
        std::getline(fields, scroll, '\t');
        Expected e;
        e.element = element;
        std::istringstream r(rect), c(client), sc(scroll);
        for (float& v : e.scroll) {
            sc >> v;
        }
        for (float& v : e.rect) {
            r >> v;
        }
        for (float& v : e.client) {
            c >> v;
        }
        out[name].push_back(e);
    }
    return out;
}

class LayoutCases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fixture_ = new uikit_test::EngineFixture;
        ASSERT_TRUE(uikit::font_engine(fixture_->engine).load_font_face(DWG_UIKIT_TEST_FONT, false))
            << fixture_->system.all();
    }
    static void TearDownTestSuite() {
        delete fixture_;
        fixture_ = nullptr;
    }
    static uikit_test::EngineFixture* fixture_;
};

uikit_test::EngineFixture* LayoutCases::fixture_ = nullptr;

TEST_F(LayoutCases, BoxesEqualChromiums) {
    const std::vector<Case> cases =
        read_cases(dwg::test::read_file_text(std::string(DWG_UIKIT_TEST_DIR) + "/chromium/layout_cases.txt"));
    const auto values = read_values(dwg::test::read_file_text(std::string(DWG_UIKIT_TEST_DIR) + "/chromium/layout_values.txt"));
    ASSERT_GE(cases.size(), 20u);
    std::size_t compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uikit::Context* context = fixture_->context;
        context->set_dimensions(c.size);
        context->set_density_independent_pixel_ratio(c.ratio);
        fixture_->system.diagnostics.clear();
        uikit::Document* document = context->load_document_from_memory(
            "<rml><head><style>" + std::string(base_sheet) + c.sheet + "</style></head><body>" + c.markup +
                "</body></rml>",
            "case.rml");
        ASSERT_NE(document, nullptr);
        document->show();
        context->update();
        EXPECT_TRUE(fixture_->system.diagnostics.empty()) << fixture_->system.all();
        for (const std::string& id : c.scroll) {
            uikit::Element* target = document->element_by_id(id);
            ASSERT_NE(target, nullptr) << id;
            uikit::scroll_into_view(*target, uikit::ScrollBehaviour::instant);
        }
        const auto found = values.find(c.name);
        ASSERT_NE(found, values.end()) << "no Chromium values for the case";
        const float tolerance = c.text ? 0.5f : 0.05f;
        for (const Expected& e : found->second) {
            if (c.differ.count(e.element) != 0) {
                continue;
            }
            SCOPED_TRACE("#" + e.element);
            const uikit::Element* element = document->element_by_id(e.element);
            ASSERT_NE(element, nullptr);
            const uikit::Rectangle bounds = uikit::transformed_bounds(*element);
            const float ours[4] = {bounds.left, bounds.top, bounds.width, bounds.height};
            const float client[4] = {uikit::client_left(*element), uikit::client_top(*element),
                                     uikit::client_width(*element), uikit::client_height(*element)};
            static const char* const names[4] = {"x", "y", "width", "height"};
            static const char* const client_names[4] = {"clientLeft", "clientTop", "clientWidth", "clientHeight"};
            static const char* const scroll_names[4] = {"scrollLeft", "scrollTop", "scrollWidth", "scrollHeight"};
            const float scroll[4] = {uikit::scroll_left(*element), uikit::scroll_top(*element),
                                     uikit::scroll_width(*element), uikit::scroll_height(*element)};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(ours[k], e.rect[k], tolerance) << names[k];
                // Chromium reports client values in whole pixels.
                EXPECT_NEAR(client[k], e.client[k], std::max(tolerance, 0.5f)) << client_names[k];
                // Scroll values of boxes that clip: Chromium's scroll extents of other boxes count
                // overflow that the engine does not track. Extents are whole pixels.
                if (uikit::clips_content(*element)) {
                    EXPECT_NEAR(scroll[k], e.scroll[k], k < 2 ? tolerance : std::max(tolerance, 0.5f))
                        << scroll_names[k];
                }
            }
            ++compared;
        }
        context->unload_document(document);
    }
    EXPECT_GE(compared, 80u);
}

} // namespace

#include "vorezadi/styling.hpp"

#include "vorezadi/file.hpp"
#include "vorezadi/fonts.hpp"

#include <uikit/style.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vorezadi {

namespace {

// The rules after the body rule; only their selectors, order and declarations matter.
constexpr const char* base_rcss_end = R"(*, *:before, *:after {
  box-sizing: border-box;
}

div, p, h1 { display: block; }
em { font-style: italic; }
strong { font-weight: bold; }
select { text-align: left; }
p { text-align: left; }

input.text, input.password, select, textarea {
  height: auto;
}

input.radio {
  flex: 0;
  width: 0dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

input.checkbox {
  width: 20dp;
  height: 20dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

scrollbarvertical, scrollbarhorizontal {
  margin: 0;
  border: 0;
}

scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {
  background: PrimaryL;
  opacity: 0.05;
}

scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {
  border-radius: 5dp;
  background: PrimaryL;
  opacity: 0.1;
}

scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {
  opacity: 0.2;
}

scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {
  opacity: 0.3;
}

scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, scrollbarhorizontal sliderarrowinc {
  width: 0;
  height: 0;
}

scrollbarvertical {
  width: 12dp;
}

scrollbarvertical slidertrack {
  width: 12dp;
}

scrollbarvertical sliderbar {
  width: 12dp;
}

scrollbarhorizontal {
  height: 12dp;
}

scrollbarhorizontal slidertrack {
  height: 12dp;
}

scrollbarhorizontal sliderbar {
  height: 12dp;
}
)";

std::string base_rcss;
std::shared_ptr<uikit::StyleSheetContainer> base_style_sheet;
InitializeBaseRcssPlugin init_base_rcss_plugin_instance;

std::string dp_length(float value) { return std::to_string(static_cast<long long>(value)) + "dp"; }

std::string read_style_sheet(const std::filesystem::path& path) {
    const std::string shown = file::path_to_utf8(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("Cannot read the style sheet \"" + shown + "\": it is not a readable file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read the style sheet \"" + shown + "\": it cannot be opened");
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("Cannot read the style sheet \"" + shown + "\": reading it failed");
    }
    return text;
}

std::shared_ptr<const uikit::StyleSheet> parse_logged(uikit::Engine& engine, std::string_view text,
                                                      std::string source) {
    std::vector<uikit::Diagnostic> diagnostics;
    auto sheet = std::make_shared<const uikit::StyleSheet>(
        uikit::parse_style_sheet(text, std::move(source), uikit::style_module(engine).registry(), diagnostics));
    for (const uikit::Diagnostic& diagnostic : diagnostics) {
        engine.log(diagnostic);
    }
    return sheet;
}

} // namespace

std::string compose_base_rcss(const theme::TypographyPreset& body, const std::string& font_family) {
    std::string text;
    text += "body {\n";
    text += "  width: 100%;\n";
    text += "  height: 100%;\n";
    text += "  color: Text;\n";
    text += "  font-size: " + dp_length(body.font_size) + ";\n";
    text += "  letter-spacing: " + dp_length(body.letter_spacing) + ";\n";
    text += "  line-height: " + dp_length(body.line_height) + ";\n";
    text += std::string("  font-style: ") + (body.font_style != FontStyle::Normal ? "italic" : "normal") + ";\n";
    text += "  font-weight: " + std::to_string(body.font_weight) + ";\n";
    text += "  font-family: \"" + font_family + "\";\n";
    text += "}\n";
    text += "\n";
    text += base_rcss_end;
    return text;
}

const std::string& get_base_rcss() {
    if (base_rcss.empty()) {
        base_rcss = compose_base_rcss(theme::get_typography_preset(theme::Typography::Body), get_primary_font_family());
    }
    return base_rcss;
}

void init_styling(uikit::Engine& engine, const std::filesystem::path& application_sheet) {
    // Read first: a sheet that cannot be read leaves the earlier container in place.
    const std::string application_text = read_style_sheet(application_sheet);
    auto container = std::make_shared<uikit::StyleSheetContainer>();
    container->sheets.push_back(parse_logged(engine, get_base_rcss(), "vorezadi base styles"));
    uikit::StyleSheetContainer application;
    application.sheets.push_back(
        parse_logged(engine, application_text, file::path_to_utf8(application_sheet.filename())));
    container->merge(application);
    base_style_sheet = std::move(container);
    engine.register_plugin(&init_base_rcss_plugin_instance);
}

std::shared_ptr<uikit::StyleSheetContainer> get_base_style_sheet() { return base_style_sheet; }

void InitializeBaseRcssPlugin::OnDocumentLoad(uikit::Document* document) {
    if (document == nullptr || base_style_sheet == nullptr) {
        return;
    }
    const std::shared_ptr<uikit::StyleSheetContainer> own = uikit::style_sheet_container(*document);
    uikit::set_style_sheet_container(*document, own != nullptr ? own->combine(*base_style_sheet)
                                                               : base_style_sheet->combine(uikit::StyleSheetContainer{}));
}

} // namespace vorezadi

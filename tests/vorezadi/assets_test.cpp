// The UI's assets as the build makes them: the fonts load on the engine under the families the UI
// asks for, the prompt font has a real glyph for every text the input model shows, the icons
// rasterise and take the tint, the style sheet reads cleanly, and the font generator is repeatable
// and refuses bad input without leaving a file behind.

#include "gameinput/game_input.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include "uikit/recording_render.hpp"
#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::test::run_program;
using uikit::Colour;

const fs::path assets = DWG_ASSETS_DIR;

class RecordingSystem final : public uikit::SystemInterface {
public:
    void log(const uikit::Diagnostic& diagnostic) override { diagnostics.push_back(diagnostic); }
    std::string all() const {
        std::string out;
        for (const auto& d : diagnostics) {
            out += uikit::format_diagnostic(d) + "\n";
        }
        return out;
    }
    std::vector<uikit::Diagnostic> diagnostics;
};

// An engine drawing into the recording render interface, with the UI's fonts loaded the way the UI
// loads them.
struct AssetWorld {
    AssetWorld() {
        engine.set_system_interface(&system);
        uikit::set_render_interface(engine, &recorder);
        engine.initialise();
        context = engine.create_context("main", {320, 240});
    }
    ~AssetWorld() { engine.shutdown(); }
    bool load_fonts() {
        bool ok = uikit::load_font_face(engine, (assets / "NotoEmoji-Regular.ttf").string(), true);
        ok = uikit::load_font_face(engine, (assets / "promptfont/promptfont.ttf").string(), false) && ok;
        ok = uikit::load_font_face(engine, (assets / "LatoLatin-Regular.ttf").string(), false,
                                   uikit::font_weight_automatic, "LatoLatin") && ok;
        ok = uikit::load_font_face(engine, (assets / "LatoLatin-Bold.ttf").string(), false,
                                   uikit::font_weight_automatic, "LatoLatin") && ok;
        return ok;
    }

    RecordingSystem system;
    uikit::testing::RecordingRenderInterface recorder;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

TEST(UiAssets, FontsLoadUnderTheFamiliesTheUiAsksFor) {
    AssetWorld w;
    ASSERT_TRUE(w.load_fonts()) << w.system.all();
    const struct {
        const char* family;
        uikit::FontWeight weight;
        const char* file;
    } faces[] = {{"LatoLatin", 400, "LatoLatin-Regular.ttf"},
                 {"LatoLatin", 700, "LatoLatin-Bold.ttf"},
                 {"promptfont", 400, "promptfont/promptfont.ttf"}};
    for (const auto& f : faces) {
        SCOPED_TRACE(std::string(f.family) + " " + std::to_string(f.weight));
        const uikit::FontFaceHandle face = uikit::find_face(w.engine, f.family, uikit::FontStyle::normal, f.weight, 20);
        ASSERT_NE(face, 0u);
        const uikit::FontFaceInfo* info = uikit::font_engine(w.engine).info(face);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->weight, f.weight);
        EXPECT_EQ(info->style, uikit::FontStyle::normal);
        EXPECT_FALSE(info->fallback);
        EXPECT_EQ(fs::path(info->source), assets / f.file);
    }
    // The emoji face serves as a fallback only, in colour.
    EXPECT_EQ(uikit::find_face(w.engine, "Noto Color Emoji", uikit::FontStyle::normal, 400, 20), 0u);
    const uikit::FontEngine& fonts = uikit::font_engine(w.engine);
    ASSERT_EQ(fonts.face_count(), 4);
    EXPECT_TRUE(fonts.face_info(0)->fallback);
    EXPECT_TRUE(fonts.face_info(0)->colour);
    EXPECT_EQ(fs::path(fonts.face_info(0)->source), assets / "NotoEmoji-Regular.ttf");
    EXPECT_TRUE(w.system.diagnostics.empty()) << w.system.all();
}

TEST(UiAssets, TheFontFilesNameTheirFamilies) {
    // fontTools, not our engine, reads the name tables.
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "for path in sys.argv[1:]:\n"
        "    font = TTFont(path, lazy=True)\n"
        "    print(font['name'].getDebugName(1), font['OS/2'].usWeightClass)\n";
    const dwg::test::ProgramResult run =
        run_program({DWG_PYTHON3, "-c", script, (assets / "LatoLatin-Regular.ttf").string(),
                     (assets / "LatoLatin-Bold.ttf").string(), (assets / "NotoEmoji-Regular.ttf").string(),
                     (assets / "promptfont/promptfont.ttf").string()});
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    EXPECT_EQ(run.out, "Lato 400\nLato 700\nNoto Color Emoji 400\npromptfont 400\n");
    // The copied faces are the packages' files, unchanged, and each ships its copyright file.
    EXPECT_EQ(dwg::test::read_file_bytes(assets / "LatoLatin-Bold.ttf"),
              dwg::test::read_file_bytes(DWG_DEBIAN_FONTS "/lato/Lato-Bold.ttf"));
    for (const char* notice : {"fonts-lato.copyright", "fonts-noto-color-emoji.copyright",
                               "promptfont/fonts-dejavu-core.copyright"}) {
        SCOPED_TRACE(notice);
        EXPECT_NE(dwg::test::read_file_text(assets / notice).find("Copyright"), std::string::npos);
    }
}

// Every text the input model shows for a binding: each input of each kind over its id range, and
// a chord, so the " + " joiner is there too.
std::set<std::string> binding_texts() {
    using gameinput::InputField;
    using gameinput::InputType;
    std::set<std::string> texts;
    const struct {
        InputType type;
        int32_t first, last;
    } kinds[] = {{InputType::Key, 1, 511},
                 {InputType::MouseButton, 1, 32},
                 {InputType::ControllerButton, 0, 20},
                 {InputType::ControllerAxis, -6, 6},
                 {InputType::MouseWheel, -1, 1}};
    for (const auto& kind : kinds) {
        for (int32_t id = kind.first; id <= kind.last; ++id) {
            InputField field;
            field.input_type = kind.type;
            field.input_id = id;
            texts.insert(field.to_string());
        }
    }
    InputField chord{InputType::Key, 4, {}};
    chord.modifiers[0] = {InputType::Key, 224};
    chord.modifiers[1] = {InputType::Key, 225};
    texts.insert(chord.to_string());
    texts.erase("");
    return texts;
}

TEST(UiAssets, ThePromptFontHasARealGlyphForEveryBindingTextAndPrintableAscii) {
    std::set<std::string> lines = binding_texts();
    // Sanity of the table walk: full-width letters, circled numbers, the named keys, mouse and axes.
    for (const char* expected : {"\uFF21", "\u2460", "\u242E", "\u278A", "\u21C0", "L Ctrl", "F13", "Wheel Up",
                                 "UNKNOWN", "L Ctrl + L\u2429 + \uFF21"}) {
        EXPECT_EQ(lines.count(expected), 1u) << expected;
    }
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) {
        ascii += c;
    }
    lines.insert(ascii);

    dwg::test::TempFolder scratch("ui-assets-shape");
    const fs::path text_file = scratch.path() / "texts.txt";
    std::vector<std::string> ordered(lines.begin(), lines.end());
    {
        std::ofstream out(text_file, std::ios::binary);
        for (const std::string& line : ordered) {
            out << line << '\n';
        }
    }
    const dwg::test::ProgramResult run =
        run_program({"hb-shape", "--no-glyph-names", "--show-extents", "--utf8-clusters",
                     "--text-file=" + text_file.string(),
                     (assets / "promptfont/promptfont.ttf").string()});
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;

    // One line per text: [glyph=cluster+advance<x_bearing,y_bearing,width,height>|...]
    std::istringstream shaped(run.out);
    std::string result;
    std::size_t index = 0;
    std::size_t glyphs = 0;
    while (std::getline(shaped, result)) {
        ASSERT_LT(index, ordered.size());
        const std::string& text = ordered[index++];
        SCOPED_TRACE(text);
        ASSERT_TRUE(result.size() > 2 && result.front() == '[' && result.back() == ']') << result;
        std::istringstream entries(result.substr(1, result.size() - 2));
        std::string entry;
        while (std::getline(entries, entry, '|')) {
            unsigned glyph = 0, cluster = 0;
            int advance = 0, x_bearing = 0, y_bearing = 0, width = 0, height = 0;
            ASSERT_EQ(std::sscanf(entry.c_str(), "%u=%u+%d<%d,%d,%d,%d>", &glyph, &cluster, &advance, &x_bearing,
                                  &y_bearing, &width, &height),
                      7)
                << entry;
            ASSERT_LT(cluster, text.size());
            EXPECT_NE(glyph, 0u) << "no glyph at byte " << cluster;
            EXPECT_GT(advance, 0) << "byte " << cluster;
            if (text[cluster] != ' ') {
                EXPECT_TRUE(width != 0 && height != 0) << "an empty glyph at byte " << cluster;
            }
            ++glyphs;
        }
    }
    EXPECT_EQ(index, ordered.size());
    EXPECT_GT(glyphs, ordered.size());
}

TEST(UiAssets, EveryIconRastersAndTakesTheTint) {
    const Colour tint{40, 200, 120, 255};
    for (const char* name : {"Cont", "Keyboard", "RecordBorder", "RecordSpinner", "PlusKeyboard", "Caret", "Trash",
                             "Reset", "Question", "X", "Quit"}) {
        SCOPED_TRACE(name);
        const fs::path icon = assets / "icons" / (std::string(name) + ".svg");
        // The reference rasteriser reads it without a word.
        dwg::test::TempFolder scratch("ui-assets-icon");
        const dwg::test::ProgramResult reference = run_program(
            {"rsvg-convert", "-w", "48", "-h", "48", "-o", (scratch.path() / "icon.png").string(), icon.string()});
        EXPECT_TRUE(reference.exited && reference.status == 0);
        EXPECT_EQ(reference.err, "");
        EXPECT_GT(fs::file_size(scratch.path() / "icon.png"), 0u);

        AssetWorld w;
        uikit::Document* document = w.context->load_document_from_memory(
            "<rml><head><style>svg { display: block; width: 48px; height: 48px; image-color: #28c878; }</style>"
            "</head><body><svg src=\"" + icon.string() + "\"/></body></rml>",
            "icons.rml");
        ASSERT_NE(document, nullptr);
        document->show();
        w.context->update();
        uikit::render(*w.context);
        EXPECT_TRUE(w.system.diagnostics.empty()) << w.system.all();
        const std::vector<uint8_t> pixels = uikit::testing::rasterise(w.recorder, {64, 64});
        std::size_t opaque = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const Colour pixel{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
            // Nothing but the tint, faded at the edges.
            ASSERT_TRUE(pixel.r <= tint.r + 1 && pixel.g <= tint.g + 1 && pixel.b <= tint.b + 1)
                << "pixel " << i / 4;
            if (pixel.a == 255) {
                EXPECT_EQ(pixel, tint) << "pixel " << i / 4;
                ++opaque;
            }
        }
        EXPECT_GE(opaque, 20u);
    }
}

TEST(UiAssets, TheStyleSheetReadsWithoutADiagnostic) {
    AssetWorld w;
    std::vector<uikit::Diagnostic> diagnostics;
    const uikit::StyleSheet sheet =
        uikit::parse_style_sheet(dwg::test::read_file_text(assets / "recomp.rcss"), "recomp.rcss",
                                 uikit::style_module(w.engine).registry(), diagnostics);
    EXPECT_TRUE(diagnostics.empty()) << (diagnostics.empty() ? "" : diagnostics[0].message);
    EXPECT_EQ(sheet.rules.size(), 2u);
}

// ---- the generator ----

dwg::test::ProgramResult make_prompt_font(const std::string& table, const std::string& letters, const fs::path& out) {
    return run_program({DWG_PYTHON3, DWG_PROMPT_FONT_TOOL, table, letters, DWG_PROMPT_LABELS, out.string()});
}

TEST(UiAssets, ThePromptFontGeneratorGivesTheSameBytesEveryRun) {
    dwg::test::TempFolder scratch("ui-assets-generate");
    for (const char* name : {"first.ttf", "second.ttf"}) {
        const dwg::test::ProgramResult run =
            make_prompt_font(DWG_PROMPT_TABLE, DWG_PROMPT_LETTERS, scratch.path() / name);
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    }
    const std::vector<uint8_t> first = dwg::test::read_file_bytes(scratch.path() / "first.ttf");
    EXPECT_EQ(first, dwg::test::read_file_bytes(scratch.path() / "second.ttf"));
    EXPECT_EQ(first, dwg::test::read_file_bytes(assets / "promptfont/promptfont.ttf"));
}

TEST(UiAssets, BadSourcesStopTheGeneratorsNamingTheFileAndLeaveNothing) {
    dwg::test::TempFolder scratch("ui-assets-bad");
    const fs::path bad_table = scratch.path() / "glyphs.txt";
    std::ofstream(bad_table) << "0041 key A\n0042 wobble B\n";
    const fs::path not_a_font = scratch.path() / "letters.ttf";
    std::ofstream(not_a_font) << "not a font";
    const fs::path missing = scratch.path() / "nowhere" / "DejaVuSans.ttf";
    const fs::path out_folder = scratch.path() / "out";
    fs::create_directories(out_folder);
    // An earlier good build of the font stays as it was.
    std::ofstream(out_folder / "kept.ttf") << "earlier";

    const struct {
        std::string table, letters, says;
    } cases[] = {
        {DWG_PROMPT_TABLE, missing.string(), missing.string() + " (Debian package fonts-dejavu-core)"},
        {DWG_PROMPT_TABLE, not_a_font.string(), "unreadable source font " + not_a_font.string()},
        {(scratch.path() / "none.txt").string(), DWG_PROMPT_LETTERS, (scratch.path() / "none.txt").string()},
        {bad_table.string(), DWG_PROMPT_LETTERS, bad_table.string() + ":2: unknown shape 'wobble'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        for (const char* name : {"new.ttf", "kept.ttf"}) {
            const dwg::test::ProgramResult run = make_prompt_font(c.table, c.letters, out_folder / name);
            EXPECT_TRUE(run.exited && run.status == 1);
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        EXPECT_EQ(dwg::test::read_file_text(out_folder / "kept.ttf"), "earlier");
        EXPECT_EQ(std::distance(fs::directory_iterator(out_folder), fs::directory_iterator()), 1);
    }

    // Placing a copied asset: a missing source names its package and leaves nothing.
    const dwg::test::ProgramResult placed = run_program(
        {DWG_PYTHON3, DWG_PLACE_FILE_TOOL, missing.string(), (out_folder / "copy.ttf").string(), "fonts-lato"});
    EXPECT_TRUE(placed.exited && placed.status == 1);
    EXPECT_NE(placed.err.find(missing.string() + " (Debian package fonts-lato"), std::string::npos) << placed.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(out_folder), fs::directory_iterator()), 1);
}

} // namespace

#pragma once

// The fonts the text tests use, loaded once for the whole program into one engine: the generated
// test font, Lato Regular and Bold under "LatoLatin", DejaVu Sans (ordinary), and as fallback
// faces DejaVu Sans and the colour emoji, in that order.

#include "recording_system.hpp"

#include "uikit/engine.hpp"
#include "uikit/font.hpp"

#include <string>

namespace uikit_test {

inline constexpr const char* lato_regular_path = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
inline constexpr const char* lato_bold_path = "/usr/share/fonts/truetype/lato/Lato-Bold.ttf";
inline constexpr const char* dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* emoji_path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
inline const char* const test_font_path = DWG_UIKIT_TEST_FONT;

// Fails the calling test, naming the Debian package, when the file is missing.
bool require_font(const char* path, const char* package);

struct FontWorld {
    RecordingSystem system;
    uikit::Engine engine;
    bool ready = false; // every font was there and loaded
    uikit::FontEngine& fonts() { return uikit::font_engine(engine); }
};

FontWorld& font_world();

} // namespace uikit_test

#include "font_world.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace uikit_test {

bool require_font(const char* path, const char* package) {
    if (std::filesystem::exists(path)) {
        return true;
    }
    ADD_FAILURE() << path << " is missing: install the Debian package " << package
                  << " (tools/packages/uikit.txt)";
    return false;
}

FontWorld& font_world() {
    static FontWorld* world = [] {
        auto* made = new FontWorld;
        made->engine.set_system_interface(&made->system);
        made->engine.initialise();
        bool ok = require_font(lato_regular_path, "fonts-lato") && require_font(lato_bold_path, "fonts-lato") &&
                  require_font(dejavu_path, "fonts-dejavu-core") && require_font(emoji_path, "fonts-noto-color-emoji") &&
                  require_font(test_font_path, "python3-fonttools (the test font is built with it)");
        uikit::FontEngine& fonts = made->fonts();
        ok = ok && fonts.load_font_face(test_font_path, false);
        ok = ok && fonts.load_font_face(lato_regular_path, false, uikit::font_weight_automatic, "LatoLatin");
        ok = ok && fonts.load_font_face(lato_bold_path, false, uikit::font_weight_automatic, "LatoLatin");
        ok = ok && fonts.load_font_face(dejavu_path, false);
        ok = ok && fonts.load_font_face(dejavu_path, true);
        ok = ok && fonts.load_font_face(emoji_path, true);
        made->ready = ok;
        return made;
    }();
    return *world;
}

} // namespace uikit_test

#include "vorezadi/fonts.hpp"

namespace vorezadi {

namespace {
std::string primary_font;
std::string primary_font_family;
std::vector<std::string> extra_fonts;
} // namespace

void register_primary_font(const std::string& font_file, const std::string& family_name) {
    primary_font = font_file;
    primary_font_family = family_name;
}

void register_extra_font(const std::string& font_file) { extra_fonts.push_back(font_file); }

const std::string& get_primary_font() { return primary_font; }
const std::string& get_primary_font_family() { return primary_font_family; }
const std::vector<std::string>& get_extra_fonts() { return extra_fonts; }

} // namespace vorezadi

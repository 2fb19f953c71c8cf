#pragma once

// The fonts the application names before the UI starts: the primary font, whose family the base
// style sheet uses, and extra faces. Files are relative to the assets folder. No lock: filled by
// the thread that starts the UI, before it starts.

#include <string>
#include <vector>

namespace vorezadi {

// Replaces any earlier primary font.
void register_primary_font(const std::string& font_file, const std::string& family_name);
void register_extra_font(const std::string& font_file);

// Empty until registered.
const std::string& get_primary_font();
const std::string& get_primary_font_family();
// In registration order.
const std::vector<std::string>& get_extra_fonts();

} // namespace vorezadi

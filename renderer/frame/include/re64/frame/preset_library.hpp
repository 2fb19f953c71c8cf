#pragma once

// A library of named presets of one kind, and its file form: {"presets": [{"name": ..., <the
// preset's keys>}, ...]}, in ascending byte order of names. Reading merges into what the library
// holds, the later of two same names winning; an element whose kind reader returns false is left out.
// Values of the wrong JSON type raise the JSON library's errors, which reach the caller with the
// presets read before them kept. A library is used by the one thread that drives the frame state and
// has no lock.
//
// The member definitions are in preset_library_io.hpp; each kind's source instantiates its library.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>

namespace RE64 {

template <typename T> class PresetLibrary {
public:
    // Adds the document's presets. A null document (an empty library's file) reads as empty, and so
    // does an object without "presets"; an element without "name", or with an empty one, is skipped.
    void readJson(const nlohmann::json& document);
    // Appends every preset to the document's "presets" array; an empty library leaves it untouched,
    // so a null document stays null.
    void writeJson(nlohmann::json& document) const;

    // By name; std::string orders its bytes as unsigned values, a prefix before the longer name.
    std::map<std::string, T> presetMap;
};

} // namespace RE64

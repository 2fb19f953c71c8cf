#pragma once

#include "MipsXlat/recompiler.hpp"
#include "recording_generator.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mipsxlat_test {

struct Translation {
    bool ok = false;
    std::vector<std::string> calls;
    std::string text;   // what the driver wrote to the output stream
    std::string out;    // standard output
    std::string err;    // standard error
    std::vector<std::vector<uint32_t>> statics;
};

// Translates one function with a RecordingGenerator, capturing both standard streams. By default
// `static_funcs_out` has one vector per section; `no_static_lists` passes an empty span, as the
// live path does.
inline Translation translate(const MipsXlat::Context& context, size_t function_index, bool no_static_lists = false,
                             bool tag_reference_relocs = false) {
    Translation t;
    RecordingGenerator generator;
    std::ostringstream text;
    t.statics.resize(no_static_lists ? 0 : context.sections.size());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    t.ok = MipsXlat::recompile_function_custom(generator, context, function_index, text, t.statics,
                                               tag_reference_relocs);
    t.out = testing::internal::GetCapturedStdout();
    t.err = testing::internal::GetCapturedStderr();
    t.calls = generator.calls;
    t.text = text.str();
    return t;
}

// Each call reduced to its kind and first argument ("comment 0x80000004", "binary Add32", "goto L_...").
inline std::vector<std::string> shape(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& call : calls) {
        std::istringstream in(call);
        std::string kind, first;
        in >> kind >> first;
        if (kind == "comment" && !first.empty() && first.back() == ':') {
            first.pop_back();
        }
        out.push_back(first.empty() ? kind : kind + " " + first);
    }
    return out;
}

} // namespace mipsxlat_test

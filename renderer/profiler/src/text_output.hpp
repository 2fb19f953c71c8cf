#pragma once

// The small text routines every profiler file is written with: JSON string escaping, unsigned
// integers and fixed-point numbers in the C locale's form whatever the process locale, strict UTF-8
// checks, and the parent folders of an output file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace RE64::ProfilerDetail {

// Appends `text` as the inside of a JSON string: quote and backslash escaped, 0x08, 0x09, 0x0A, 0x0C
// and 0x0D as \b \t \n \f \r, other control bytes as \u00XX; every other byte (0x7F and UTF-8
// sequences included) unchanged.
void appendJsonEscape(std::string& out, std::string_view text);
std::string jsonEscape(std::string_view text);

// Decimal digits, most significant first, without sign or leading zeros.
void appendTraceInteger(std::string& out, uint64_t value);
std::string traceInteger(uint64_t value);

// `value` with exactly `decimals` digits after a '.', as printf's "%.Nf" writes it in the C locale.
void appendFixed(std::string& out, double value, int decimals);

// Creates the missing parent folders of `path`, if it has a parent; errors are left for the later
// open of the file to report.
void ensureParentDirectory(const std::filesystem::path& path);

} // namespace RE64::ProfilerDetail

namespace RE64 {

// Exactly the well-formed UTF-8 sequences: no overlong forms, surrogates, values above U+10FFFF,
// stray continuation bytes or truncated sequences; NUL only when `allowNul`.
bool validUTF8(std::string_view bytes, bool allowNul);

// Event, thread and stage names: 1..79 bytes of valid UTF-8 without NUL.
inline constexpr size_t kNameBytes = 80;
bool validEventName(std::string_view name);

} // namespace RE64

#pragma once

// The pieces every summary key is written with: the top-level key's opening, escaped strings and
// compact objects of "key":value members.

#include "text_output.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace RE64::ProfilerDetail {

// Every floating value of the summary: fixed, three decimals, a point whatever the locale; null when
// the value is not finite (a sum that overflowed).
void appendSummaryFloat(std::string& out, double value);

// "  \"key\": " opening a top-level line.
inline void openSummaryKey(std::string& out, std::string_view key) {
    out += "  \"";
    out += key;
    out += "\": ";
}

inline void appendSummaryText(std::string& out, std::string_view text) {
    out += '"';
    appendJsonEscape(out, text);
    out += '"';
}

// ,"key":value pairs of one compact object.
class CompactMembers {
public:
    // `separator` goes before every member after the first.
    explicit CompactMembers(std::string& out, std::string_view separator = ",") : out_(out), separator_(separator) {
        out_ += '{';
    }
    void integer(std::string_view key, uint64_t value) {
        name(key);
        appendTraceInteger(out_, value);
    }
    void number(std::string_view key, double value) {
        name(key);
        appendSummaryFloat(out_, value);
    }
    void flag(std::string_view key, bool value) {
        name(key);
        out_ += value ? "true" : "false";
    }
    void text(std::string_view key, std::string_view value) {
        name(key);
        appendSummaryText(out_, value);
    }
    // The member's name; the caller writes its value.
    std::string& member(std::string_view key) {
        name(key);
        return out_;
    }
    void close() { out_ += '}'; }

private:
    void name(std::string_view key) {
        if (!first_) {
            out_ += separator_;
        }
        out_ += '"';
        first_ = false;
        out_ += key;
        out_ += "\":";
    }

    std::string& out_;
    std::string_view separator_;
    bool first_ = true;
};

} // namespace RE64::ProfilerDetail

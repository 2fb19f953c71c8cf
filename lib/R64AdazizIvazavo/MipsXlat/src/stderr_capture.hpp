#pragma once

// Collects what the translator prints on standard error while one function is translated, so the
// tool can fold a failure's messages into its one error line and repeat warnings afterwards.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace MipsXlat::detail {

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ != nullptr ? ::dup(STDERR_FILENO) : -1;
        if (saved_ < 0 || ::dup2(fileno(file_), STDERR_FILENO) < 0) {
            if (file_ != nullptr) {
                std::fclose(file_);
            }
            if (saved_ >= 0) {
                ::close(saved_);
            }
            throw std::runtime_error("cannot capture the translator's messages");
        }
    }

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    ~StderrCapture() {
        restore();
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    // Restores standard error and returns what was written meanwhile.
    std::string finish() {
        restore();
        std::string text;
        if (file_ != nullptr) {
            std::rewind(file_);
            char buffer[4096];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
                text.append(buffer, got);
            }
            std::fclose(file_);
            file_ = nullptr;
        }
        return text;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

} // namespace MipsXlat::detail

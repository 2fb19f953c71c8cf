#include "file_output.hpp"

namespace RE64::ProfilerDetail {

FileOutput::FileOutput(const std::filesystem::path& path) : file_(filebytes::create_exclusive(path)) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FileOutput::~FileOutput() = default;

bool FileOutput::drain() {
    const size_t pending = size_t(pptr() - pbase());
    if (pending > 0) {
        if (failed_ || !file_.valid() || !filebytes::write_all(file_.get(), pbase(), pending)) {
            failed_ = true;
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    return !failed_;
}

FileOutput::int_type FileOutput::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FileOutput::sync() {
    return drain() ? 0 : -1;
}

bool FileOutput::close() {
    const bool drained = drain() && file_.valid();
    return file_.close() && drained;
}

bool replaceThroughTemporary(const std::filesystem::path& target, const std::function<std::string()>& text) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    std::error_code error;
    // Removing a link never touches its target.
    std::filesystem::remove(temporary, error);
    FileOutput file(temporary);
    if (!file.opened()) {
        return false;
    }
    const std::string bytes = text();
    const bool written = file.sputn(bytes.data(), std::streamsize(bytes.size())) == std::streamsize(bytes.size());
    if (!file.close() || !written) {
        return false;
    }
    std::filesystem::rename(temporary, target, error);
    return !error;
}

} // namespace RE64::ProfilerDetail

#include "content_verification.hpp"

#include <exception>

namespace RE64::ProfilerDetail {

bool verifyContent(const std::filesystem::path& path, const ContentDigest& digest) {
    try {
        return verifyContent<NativeSha256>(path, digest);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace RE64::ProfilerDetail

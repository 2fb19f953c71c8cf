#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// The build-details text of the settings: the version, the commit and source fingerprint this build
// was made from, and the SHA-256 digest of the running package (the file named by APPIMAGE when it
// is set and not empty, else the running executable), so a user can tell which artifact runs.
namespace dwg::app {

// Lines separated by "\n", no final line break:
//   Version: <version> / Main commit: / <40 hex> / Source fingerprint: / <32 hex> / <32 hex>
//   then "Artifact SHA256:" or "Host executable SHA256:" and the 64 lower-case digits in two lines
//   of 32, or, when the digest cannot be had, one line "Artifact SHA256 unavailable: <reason>".
// Never throws for a bad artifact. Digests are kept by path, size and last-write time, so showing the
// details again reads no byte of an unchanged file.
std::string settings_build_details();

// The artifact's digest as 64 lower-case hexadecimal digits. The file must be a regular file of
// 1 to 2 GiB; it is read in chunks of at most 64 KiB and must be unchanged afterwards. Throws
// std::runtime_error ("Artifact is not a regular file", "Artifact size is unsupported", "Cannot open
// artifact", "Cannot read complete artifact", "Artifact changed while reading") or the filesystem
// error of a path that does not resolve.
std::string artifact_sha256(const std::filesystem::path& path);

// Called after each chunk with the bytes read so far: a seam through which tests change the file
// while it is read. Empty: none.
void set_artifact_read_seam(std::function<void(std::uint64_t bytes_read)> seam);
// Forgets the kept digests.
void forget_artifact_digests();

} // namespace dwg::app

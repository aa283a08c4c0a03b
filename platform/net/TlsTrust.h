#pragma once
// What TLS connections trust: the system store plus the CA files named by
// ENGINE_CA_FILES (a ':'-separated list of PEM files; tests put their own CA
// there). Nothing turns verification off: chain, host name and expiry are
// always checked. A pinned certificate (one DER file) replaces the trust
// anchors for one connection only.
//
// Any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ssl_ctx_st;

namespace platform::net {

// The environment variable naming extra CA files.
inline constexpr const char* kCaFilesVariable = "ENGINE_CA_FILES";
// The system store as one PEM file (Debian's ca-certificates).
inline constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

// The extra CA files: ENGINE_CA_FILES as read at the first call, or what
// setExtraCaFiles gave last.
std::vector<std::string> extraCaFiles();
// For tests: replaces the list (the environment is not read again).
void setExtraCaFiles(std::vector<std::string> files);

// The system store followed by every extra CA file, as one PEM text (for TLS
// libraries that take one bundle in memory); null when there are no extra
// files (the library's own system default then applies). A missing extra
// file is left out with one log line. A file that is there and could not be
// read (the system store too) is left out of this answer only: a bundle
// lacking one is not kept, and the next call reads the files again.
std::shared_ptr<const std::string> extraTrustBundle();

// Adds the certificates of a PEM file to a TLS context's trust (read here,
// not by the TLS library, which cannot tell a failed read from a file
// without certificates). False when none was added; *unread is then true
// for a file that is there and could not be read (which may pass).
bool trustCaFile(ssl_ctx_st* ctx, const std::string& path, bool* unread);

// A DER certificate as PEM text; nothing (and one log line) when the bytes
// are not one X.509 certificate.
std::optional<std::string> derCertificateToPem(const std::string& der);

} // namespace platform::net

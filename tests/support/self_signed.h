// A certificate for https tests: a P-256 key and a certificate it signs itself, valid for a day,
// naming 127.0.0.1 (its common name and its one subject alternative name, which is what a client
// checks an address against).
#pragma once

#include <filesystem>

namespace testing_support {

// Writes the certificate and the key as PEM; throws std::runtime_error where it cannot.
void WriteSelfSigned(const std::filesystem::path& cert_file, const std::filesystem::path& key_file);

}  // namespace testing_support

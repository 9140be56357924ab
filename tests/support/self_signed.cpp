// The self-signed certificate, made with OpenSSL's own calls rather than its command.
#include "tests/support/self_signed.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {

void WriteSelfSigned(const std::filesystem::path& cert_file,
                     const std::filesystem::path& key_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("no key or certificate made");
  // Versions are stored counting from 0, so 2 means version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from a minute ago until a day (86400 s) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* alternative =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
  if (alternative == nullptr || X509_add_ext(cert, alternative, -1) != 1) {
    throw std::runtime_error("no subject alternative name");
  }
  // X509_add_ext put a copy into the certificate, so this one is still ours to free.
  X509_EXTENSION_free(alternative);
  X509_sign(cert, key, EVP_sha256());
  bool written = false;
  if (FILE* out = std::fopen(cert_file.c_str(), "w")) {
    written = PEM_write_X509(out, cert) == 1;
    written = std::fclose(out) == 0 && written;
  }
  if (FILE* out = written ? std::fopen(key_file.c_str(), "w") : nullptr) {
    written = PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    written = std::fclose(out) == 0 && written;
  } else {
    written = false;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!written) throw std::runtime_error("cannot write " + cert_file.string());
}

}  // namespace testing_support

/*
 * Makes a P-256 key and a certificate signed with that same key through OpenSSL, and returns both
 * as PEM text. Nothing touches the disk. OpenSSL objects are held by owning pointers, so a failed
 * step can throw without leaking them.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace platform::runtime {
namespace {

// The free function is part of the type, so the pointers below carry no extra data and need no
// deleter passed in.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("TestCertificate: ") + what);
    }
}

void addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Subject and issuer are the same certificate, as it signs itself. A value that OpenSSL cannot
    // parse gives a null extension, which ends in an exception.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_EXTENSION_free(extension);
}

std::string drain(BIO* bio) {
    char* data = nullptr;
    // The data pointer leads into the BIO's own memory, so the text is copied out before the BIO
    // goes away.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificate TestCertificate::selfSigned(const std::string& subjectAltNames) {
    const KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    const CertificatePtr certificate(X509_new());
    X509* cert = certificate.get();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until a day ahead, so a slightly slow clock does not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("loopback test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_subject_alt_name, subjectAltNames);
    // Has to come after the fields and extensions are set, since the signature covers them.
    // X509_sign returns the signature's size, hence the comparison with zero.
    require(X509_sign(cert, key.get(), EVP_sha256()) > 0, "sign");

    TestCertificate result;
    const BioPtr certificateOut(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(certificateOut.get(), cert) == 1, "certificate PEM");
    result.certificatePem = drain(certificateOut.get());
    const BioPtr keyOut(BIO_new(BIO_s_mem()));
    // No cipher and no password are given, so the key is written unencrypted.
    require(PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1,
            "key PEM");
    result.privateKeyPem = drain(keyOut.get());
    return result;
}

}  // namespace platform::runtime

#pragma once

#include <string>

namespace platform::runtime {

// A self-signed certificate made on the spot, so that no fixture expires.
struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;

    // `subjectAltNames` in OpenSSL's notation, such as "DNS:localhost,IP:127.0.0.1".
    static TestCertificate selfSigned(const std::string& subjectAltNames);
};

}  // namespace platform::runtime

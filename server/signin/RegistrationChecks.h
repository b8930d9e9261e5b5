#pragma once

#include <string>

namespace devserver {

// The complaints about a registration, one per input; empty where the input is fine.
struct RegistrationComplaints {
    std::string username;
    std::string password;
    std::string email;
    std::string captcha;

    // True when any input has a complaint.
    bool any() const;
    // The complaints joined into one sentence for the error message.
    std::string summary() const;
};

// The user name: 3 to 50 letters, digits, "_", "-" or "."; empty complaint when it is fine.
std::string usernameComplaint(const std::string& username);
// The password: 4 to 256 bytes.
std::string passwordComplaint(const std::string& password);
// The e-mail address, when one is given: one "@" between a local part and a dotted domain,
// no spaces or control characters, at most 254 bytes.
std::string emailComplaint(const std::string& email);

}  // namespace devserver

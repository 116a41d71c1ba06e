#pragma once
// The telnet login: a user name and a password kept only as a salted PBKDF2-SHA256 hash in section
// "Zltemulation" ("Telnet User", binary "Telnet Password": 16 bytes of salt, the iteration count as 4
// bytes low byte first, 32 bytes of hash). Passwords are compared in constant time and never logged.
#include <string>

namespace kesto {

class TelnetLogin {
public:
  enum class Result { Accepted, Refused, NoPassword };
  static constexpr unsigned kIterations = 100000;

  // Stores the user and a fresh salted hash of the password; false when the store cannot be written.
  static bool Set(const std::string& user, const std::string& password);
  static void Clear();
  static bool IsSet();
  static std::string GetUser();
  static Result Verify(const std::string& user, const std::string& password);
};

}  // namespace kesto

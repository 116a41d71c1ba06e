/*
 * Keeps one user name and a salted PBKDF2 hash of its password in the current user's registry
 * section, and checks logins against them. Set writes a single binary record of salt, iteration
 * count and hash; Verify derives a hash again from the stored salt and count and compares. The
 * password itself is not stored.
 */
#include "control/TelnetLogin.h"

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <sys/random.h>

#include <cstdint>
#include <vector>

#include "control/ZltSettings.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;
constexpr const char* kUserValue = "Telnet User";
constexpr const char* kPasswordValue = "Telnet Password";

std::vector<uint8_t> Derive(const std::string& password, const uint8_t* salt, unsigned iterations) {
  std::vector<uint8_t> hash(kHashSize);
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, kSaltSize, salt,
                     kHashSize, hash.data());
  return hash;
}

struct Stored {
  std::string user;
  std::vector<BYTE> record;
};

// The user name is filled in even when the password record is missing, which GetUser relies on.
// The record must be exactly 16 + 4 + 32 = 52 bytes, so later code can index it without further
// checks.
bool ReadStored(Stored* stored) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kZltSection, &key) != LONG(ERROR_SUCCESS)) return false;
  RegGetString(key, kUserValue, &stored->user);
  LONG status = RegGetBinary(key, kPasswordValue, &stored->record);
  RegCloseKey(key);
  return status == LONG(ERROR_SUCCESS) && stored->record.size() == kSaltSize + 4 + kHashSize;
}

}  // namespace

bool TelnetLogin::Set(const std::string& user, const std::string& password) {
  std::vector<BYTE> record(kSaltSize + 4);
  // A failed or short read of random bytes stops here, before the registry is touched.
  if (getrandom(record.data(), kSaltSize, 0) != ssize_t(kSaltSize)) return false;
  // The count is stored low byte first; 100000 would become A0 86 01 00. Verify uses this stored
  // count, so records stay valid if kIterations changes.
  for (int i = 0; i < 4; ++i) record[kSaltSize + size_t(i)] = BYTE((kIterations >> (8 * i)) & 0xFF);
  std::vector<uint8_t> hash = Derive(password, record.data(), kIterations);
  record.insert(record.end(), hash.begin(), hash.end());
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kZltSection, &key) != LONG(ERROR_SUCCESS)) return false;
  bool ok = RegSetString(key, kUserValue, user) == LONG(ERROR_SUCCESS) &&
            RegSetBinary(key, kPasswordValue, record) == LONG(ERROR_SUCCESS);
  RegCloseKey(key);
  return ok;
}

void TelnetLogin::Clear() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kZltSection, &key) != LONG(ERROR_SUCCESS)) return;
  // Only the password goes; the user name stays, but IsSet then reports false.
  RegDeleteValue(key, kPasswordValue);
  RegCloseKey(key);
}

bool TelnetLogin::IsSet() {
  Stored stored;
  return ReadStored(&stored);
}

std::string TelnetLogin::GetUser() {
  Stored stored;
  ReadStored(&stored);
  return stored.user;
}

TelnetLogin::Result TelnetLogin::Verify(const std::string& user, const std::string& password) {
  Stored stored;
  if (!ReadStored(&stored)) return Result::NoPassword;
  unsigned iterations = 0;
  for (int i = 0; i < 4; ++i) iterations |= unsigned(stored.record[kSaltSize + size_t(i)]) << (8 * i);
  // A damaged count is refused before any hashing: zero is not usable, and a huge one would tie up
  // the login for a long time.
  if (iterations == 0 || iterations > 10000000) return Result::Refused;
  std::vector<uint8_t> hash = Derive(password, stored.record.data(), iterations);
  // The hash is always worked out, so a wrong user name takes as long as a wrong password.
  const bool hashMatches = memeql_sec(hash.data(), stored.record.data() + kSaltSize + 4, kHashSize) != 0;
  // The sizes must match first, since the comparison reads user.size() bytes from both strings.
  const bool userMatches = user.size() == stored.user.size() &&
                           memeql_sec(user.data(), stored.user.data(), user.size()) != 0;
  return hashMatches && userMatches ? Result::Accepted : Result::Refused;
}

}  // namespace kesto

/*
 * Turns an FTP password into text for the settings and back. Protecting seals it under the user's
 * key, which UserKey makes on first need, and encodes nonce and box together as base64 behind the
 * prefix. Reading picks the form by prefix first, then by length, and takes other text as it
 * stands. Failures come back as an empty string, and SodiumReady must succeed before any key is
 * made or used.
 */
#include "interchange/FtpPassword.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/Registry.h"

namespace kesto {
namespace {

constexpr const char* kKeyFileName = "ftp-password.key";

bool ReadExactly(int fd, unsigned char* out, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  unsigned char extra = 0;
  return read(fd, &extra, 1) == 0;  // a key file is the key and nothing more
}

bool WriteExactly(int fd, const unsigned char* data, size_t size) {
  size_t put = 0;
  while (put < size) {
    const ssize_t n = write(fd, data + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += size_t(n);
  }
  // The key must be on disk before a password sealed with it is handed out.
  return fsync(fd) == 0;
}

// The user's key: read from the settings folder, or made there (readable by the user alone) when
// `create` is set and there is none yet.
bool UserKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create) {
  const std::filesystem::path folder = Registry::Folder();
  const std::string path = (folder / kKeyFileName).string();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Checked on the open descriptor, so the file examined is the one read: a regular file owned
    // by the effective user.
    struct stat info {};
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                    ReadExactly(fd, key, crypto_secretbox_KEYBYTES);
    close(fd);
    return ok;
  }
  // A key is made only where none exists; replacing one that merely failed to open would leave the
  // passwords sealed with it unreadable.
  if (!create || errno != ENOENT) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST && UserKey(key, false);  // another process made it meanwhile
  crypto_secretbox_keygen(key);
  // The umask can take bits from the mode given to open, so fchmod sets it exactly.
  const bool ok = fchmod(fd, 0600) == 0 && WriteExactly(fd, key, crypto_secretbox_KEYBYTES);
  close(fd);
  // A partly written key would be refused by later reads and, by existing, keep a new one from
  // being made.
  if (!ok) unlink(path.c_str());
  return ok;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Needs exactly 80 characters. Entry 0 lies at 11, entry 1 at 48 and entry 2 at 5 (85 mod 80). A
// stored '/' at 11 and an apostrophe at 48 unmask to '0' and '8', so entries 2 to 9 give eight
// characters. Anything but two digits, or a length above 78, gives an empty password.
std::string ReadOlderBlock(const std::string& block) {
  std::string plain = block;
  for (char& c : plain) c = char(uint8_t(c) ^ kOlderBlockMask);
  const char tens = plain[OlderBlockPosition(0)], ones = plain[OlderBlockPosition(1)];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return {};
  const size_t length = size_t(tens - '0') * 10 + size_t(ones - '0');
  if (length > kMaxFtpPassword) return {};
  std::string password;
  for (size_t i = 0; i < length; ++i) password += plain[OlderBlockPosition(2 + i)];
  return password;
}

std::string OpenProtected(const std::string& text) {
  const std::string encoded = text.substr(std::char_traits<char>::length(kProtectedPrefix));
  std::vector<unsigned char> sealed(encoded.size());
  size_t sealedSize = 0;
  if (sodium_base642bin(sealed.data(), sealed.size(), encoded.c_str(), encoded.size(), nullptr, &sealedSize,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  // Keeps the subtractions below from wrapping: the nonce takes 24 bytes and the tag 16, so 48
  // decoded bytes leave a password of 8.
  if (sealedSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return {};
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!UserKey(key, false)) return {};
  const unsigned char* nonce = sealed.data();
  const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
  const size_t boxSize = sealedSize - crypto_secretbox_NONCEBYTES;
  std::string password(boxSize - crypto_secretbox_MACBYTES, '\0');
  // Opening also checks the tag, so another key or altered text fails here instead of giving a
  // wrong password.
  const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()), box, boxSize,
                                                 nonce, key) == 0;
  sodium_memzero(key, sizeof key);
  if (!opened) return {};
  return password;
}

}  // namespace

std::string ProtectFtpPassword(const std::string& password) {
  if (password.empty() || !SodiumReady()) return {};
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!UserKey(key, true)) return {};
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
  // The nonce is fresh for each call and goes in front of the box, because opening needs the same
  // one.
  randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(password.data()), password.size(), sealed.data(), key);
  sodium_memzero(key, sizeof key);
  std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
  // The length macro counts the closing NUL: 48 bytes give 65, cut to 64 characters here.
  encoded.resize(std::char_traits<char>::length(encoded.c_str()));
  return kProtectedPrefix + encoded;
}

std::string ReadFtpPassword(const std::string& stored, FtpPasswordForm* form) {
  FtpPasswordForm read = FtpPasswordForm::Clear;
  std::string password;
  if (stored.rfind(kProtectedPrefix, 0) == 0) {
    password = SodiumReady() ? OpenProtected(stored) : std::string();
    read = password.empty() ? FtpPasswordForm::Unreadable : FtpPasswordForm::Protected;
  } else if (stored.size() == kOlderBlockSize) {
    password = ReadOlderBlock(stored);
    read = FtpPasswordForm::OlderBlock;
  } else {
    password = stored;
  }
  if (form) *form = read;
  return password;
}

}  // namespace kesto

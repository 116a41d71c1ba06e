#pragma once
// The FTP password kept in the settings when the operator asks for it. The kept form is sealed with a
// key of the current user (libsodium's secretbox; the key is a 0600 file in the settings folder, made
// on first use), written as text that starts with kProtectedPrefix.
//
// Two other forms can still be met in older settings and are read, never written:
// - the 80-character block of earlier versions (below);
// - a password kept in clear, which is any other text.
// The caller stores a password read in either of them protected at once and drops the old value
// (NeedsReprotect says when).
//
// The 80-character block: position kOlderBlockPositions[0] and [1] hold the password's length as two
// decimal digits (tens first), positions kOlderBlockPositions[2...] its characters in order, every other
// position filler from the codes 32 to 122; then every character was combined by exclusive or with
// kOlderBlockMask. The table is position(i) = (37 * i + 11) mod 80, and the mask 0x1F keeps the codes
// 32 to 127 among themselves, so a block is always printable text.

#include <cstdint>
#include <string>

namespace kesto {

constexpr const char* kProtectedPrefix = "kesto-sealed:1:";
constexpr size_t kOlderBlockSize = 80;
constexpr size_t kMaxFtpPassword = kOlderBlockSize - 2;  // 78
constexpr uint8_t kOlderBlockMask = 0x1F;
// Where entry i of the older block lies.
constexpr size_t OlderBlockPosition(size_t entry) { return (37 * entry + 11) % kOlderBlockSize; }

enum class FtpPasswordForm { Protected, OlderBlock, Clear, Unreadable };

// The protected text of a password; empty for an empty password, or when the user's key cannot be made
// or read (the password is then not kept at all, never in clear).
std::string ProtectFtpPassword(const std::string& password);
// The password of a kept value. A protected value that cannot be opened (another user's, a key that
// was lost) reads as empty: the operator enters the password again.
std::string ReadFtpPassword(const std::string& stored, FtpPasswordForm* form = nullptr);
// True for the forms that must be stored again protected.
inline bool NeedsReprotect(FtpPasswordForm form) {
  return form == FtpPasswordForm::OlderBlock || form == FtpPasswordForm::Clear;
}

}  // namespace kesto

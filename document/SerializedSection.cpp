/*
 * Frames a payload between a header and a tail so that sections can be found backwards from the
 * end of a file. A write enciphers the payload when a password is given, joins header, payload and
 * tail in one buffer and hands it to a section file, which lies over a stdio stream or the memory
 * toggle file. Reading a section and finding where the sections begin share one step: the tail
 * gives the start offset, the header there gives the length, and the two must agree before the
 * walk goes on from that start.
 */
#include "document/SerializedSection.h"

#include <sys/random.h>
#include <unistd.h>

#include <nettle/arcfour.h>
#include <nettle/gcm.h>
#include <nettle/md5.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <cstring>
#include <memory>

#include "document/ToggleFile.h"
#include "platform/Guid.h"

namespace kesto {

namespace {

constexpr uint16_t kSectionVersion = 1;
constexpr size_t kGuidBytes = 16;
constexpr size_t kFlagBytes = 10;
constexpr size_t kHeadBytes = kGuidBytes + 2 + kFlagBytes + 4;  // GUID, version, flags, length
constexpr size_t kOldHeadBytes = kGuidBytes + 4;                 // GUID, length
constexpr size_t kTailBytes = 4 + kGuidBytes;                    // start offset, trailer tag

// The salted form inside the payload.
constexpr uint32_t kIterations = 100000;
// The count is read from the file before anything is verified, so this bound keeps a damaged value
// from making the key derivation run for hours.
constexpr uint32_t kMaxIterations = 10000000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kNonceBytes = 12;
// 4 + 16 + 12 + 16 = 48 bytes: 100 plain bytes become a payload of 148, and with 52 bytes of
// framing a section of 200.
constexpr size_t kSaltedOverhead = 4 + kSaltBytes + kNonceBytes + GCM_DIGEST_SIZE;

// Key material is wiped as soon as it has been used.
struct Wipe {
  void* p;
  size_t n;
  // Runs on every return path, so a Wipe is declared after the buffer it covers. The compiler may
  // drop a plain memset of a dying buffer, but not explicit_bzero.
  ~Wipe() { explicit_bzero(p, n); }
};

// The first three fields go out low byte first and the last eight bytes as they stand, so
// {BDBAF840-5834-...} starts 40 F8 BA BD 34 58. This must not change, or existing sections are no
// longer found.
bool GuidBytes(const std::string& text, uint8_t out[kGuidBytes]) {
  GUID g;
  if (!GuidFromString(text, &g)) return false;
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(g.Data1 >> (8 * i));
  out[4] = uint8_t(g.Data2);
  out[5] = uint8_t(g.Data2 >> 8);
  out[6] = uint8_t(g.Data3);
  out[7] = uint8_t(g.Data3 >> 8);
  std::memcpy(out + 8, g.Data4, 8);
  return true;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t Word(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

bool RandomBytes(uint8_t* out, size_t count) {
  while (count) {
    // getrandom may deliver fewer bytes than asked for, so the loop goes on with the rest.
    const ssize_t n = getrandom(out, count, 0);
    if (n <= 0) return false;
    out += n;
    count -= size_t(n);
  }
  return true;
}

void DeriveKey(const std::string& password, const uint8_t* salt, uint32_t iterations, uint8_t key[32]) {
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, kSaltBytes,
                     salt, 32, key);
}

bool SaltedEncipher(const std::vector<uint8_t>& plain, const std::string& password, std::vector<uint8_t>& out) {
  uint8_t salt[kSaltBytes], nonce[kNonceBytes];
  // Salt and nonce are fresh for each call: GCM must not use a nonce twice under one key, and
  // equal data with an equal password still gives different payloads.
  if (!RandomBytes(salt, sizeof salt) || !RandomBytes(nonce, sizeof nonce)) return false;
  uint8_t key[32];
  Wipe wipeKey{key, sizeof key};
  DeriveKey(password, salt, kIterations, key);
  gcm_aes256_ctx ctx;
  Wipe wipeCtx{&ctx, sizeof ctx};
  gcm_aes256_set_key(&ctx, key);
  gcm_aes256_set_iv(&ctx, sizeof nonce, nonce);
  out.clear();
  out.reserve(plain.size() + kSaltedOverhead);
  PutWord(out, kIterations, 4);
  out.insert(out.end(), salt, salt + sizeof salt);
  out.insert(out.end(), nonce, nonce + sizeof nonce);
  const size_t at = out.size();
  out.resize(at + plain.size());
  if (!plain.empty()) gcm_aes256_encrypt(&ctx, plain.size(), out.data() + at, plain.data());
  uint8_t tag[GCM_DIGEST_SIZE];
  // The digest is taken after the last encrypt call, as it covers the whole cipher text. Count,
  // salt and nonce are not fed in, but a change to one of them alters the key or the tag, so
  // deciphering fails all the same.
  gcm_aes256_digest(&ctx, sizeof tag, tag);
  out.insert(out.end(), tag, tag + sizeof tag);
  return true;
}

bool SaltedDecipher(std::vector<uint8_t>& bytes, const std::string& password) {
  // The size check must come before the pointers below: it keeps the length subtraction from
  // wrapping. Exactly 48 bytes is valid and stands for empty plain text.
  if (password.empty() || bytes.size() < kSaltedOverhead) return false;
  const uint32_t iterations = Word(bytes.data(), 4);
  if (iterations == 0 || iterations > kMaxIterations) return false;
  const uint8_t* salt = bytes.data() + 4;
  const uint8_t* nonce = salt + kSaltBytes;
  const uint8_t* cipher = nonce + kNonceBytes;
  const size_t length = bytes.size() - kSaltedOverhead;
  const uint8_t* tag = cipher + length;
  uint8_t key[32];
  Wipe wipeKey{key, sizeof key};
  DeriveKey(password, salt, iterations, key);
  gcm_aes256_ctx ctx;
  Wipe wipeCtx{&ctx, sizeof ctx};
  gcm_aes256_set_key(&ctx, key);
  gcm_aes256_set_iv(&ctx, kNonceBytes, nonce);
  std::vector<uint8_t> plain(length);
  if (length) gcm_aes256_decrypt(&ctx, length, plain.data(), cipher);
  uint8_t digest[GCM_DIGEST_SIZE];
  gcm_aes256_digest(&ctx, sizeof digest, digest);
  // The caller's bytes are replaced only after the tag has matched; until then the deciphered text
  // stays in a local buffer, which is wiped on a mismatch.
  if (!memeql_sec(digest, tag, sizeof digest)) {
    explicit_bzero(plain.data(), plain.size());
    return false;
  }
  bytes = std::move(plain);
  return true;
}

// Steps back from `end` to the section that ends there: its start and where its payload lies. The
// lengths must meet exactly, so a stray tag inside other data is not taken for a section.
struct Found {
  uint64_t start = 0;
  uint64_t payloadAt = 0;
  uint32_t length = 0;
  uint8_t cipher = SectionPlain;
  bool older = false;
};

bool ReadAt(ISectionFile& file, uint64_t at, void* buffer, size_t count) {
  return file.Seek(at) && file.Read(buffer, count) == count;
}

bool StepBack(ISectionFile& file, uint64_t end, const uint8_t trailer[kGuidBytes], Found& found,
              uint8_t guid[kGuidBytes]) {
  // The smallest section is an older one without payload, 20 + 20 bytes. An end of 0, as for an
  // empty file, stops here too.
  if (end < kOldHeadBytes + kTailBytes) return false;
  uint8_t tail[kTailBytes];
  if (!ReadAt(file, end - kTailBytes, tail, sizeof tail)) return false;
  if (std::memcmp(tail + 4, trailer, kGuidBytes) != 0) return false;
  const uint64_t start = Word(tail, 4);
  // Puts the start at least 40 bytes before the end, so each step goes strictly backwards. The
  // offset is widened to 64 bits, so the sum cannot wrap.
  if (start + kOldHeadBytes + kTailBytes > end) return false;
  uint8_t head[kHeadBytes] = {};
  const size_t headBytes = size_t(std::min<uint64_t>(sizeof head, end - start));
  if (!ReadAt(file, start, head, headBytes)) return false;
  std::memcpy(guid, head, kGuidBytes);
  found.start = start;
  // The current layout, when its version word and lengths fit; else the older one.
  if (headBytes == kHeadBytes && Word(head + kGuidBytes, 2) == kSectionVersion) {
    const uint32_t length = Word(head + kGuidBytes + 2 + kFlagBytes, 4);
    // With start 1000 and 100 payload bytes the end must be 1000 + 32 + 100 + 20 = 1152. An older
    // section with 1 payload byte has a length that reads as version 1, but its 41 bytes cannot
    // hold this layout, so it falls through to the older one.
    if (start + kHeadBytes + uint64_t(length) + kTailBytes == end) {
      found.payloadAt = start + kHeadBytes;
      found.length = length;
      found.cipher = head[kGuidBytes + 2];
      found.older = false;
      return true;
    }
  }
  const uint32_t length = Word(head + kGuidBytes, 4);
  if (start + kOldHeadBytes + uint64_t(length) + kTailBytes != end) return false;
  found.payloadAt = start + kOldHeadBytes;
  found.length = length;
  found.cipher = SectionPlain;
  found.older = true;
  return true;
}

}  // namespace

// ---- files ----

bool CStdioSectionFile::Seek(uint64_t position) { return fseeko(m_file, off_t(position), SEEK_SET) == 0; }

std::optional<uint64_t> CStdioSectionFile::Position() {
  const off_t at = ftello(m_file);
  if (at < 0) return std::nullopt;
  return uint64_t(at);
}

std::optional<uint64_t> CStdioSectionFile::Size() {
  // Flushed first so that buffered writes count towards the size; the stream's position is put
  // back afterwards.
  if (std::fflush(m_file) != 0) return std::nullopt;
  const off_t was = ftello(m_file);
  if (was < 0 || fseeko(m_file, 0, SEEK_END) != 0) return std::nullopt;
  const off_t size = ftello(m_file);
  if (fseeko(m_file, was, SEEK_SET) != 0 || size < 0) return std::nullopt;
  return uint64_t(size);
}

size_t CStdioSectionFile::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, m_file); }

bool CStdioSectionFile::Write(const void* buffer, size_t count) {
  return std::fwrite(buffer, 1, count, m_file) == count;
}

bool CStdioSectionFile::Flush() { return std::fflush(m_file) == 0; }

bool CStdioSectionFile::Truncate(uint64_t length) {
  // Bytes still buffered are pushed out before the cut, not after it, and the error flag of a
  // failed write is cleared so the stream can be used again.
  std::fflush(m_file);
  std::clearerr(m_file);
  return ftruncate(fileno(m_file), off_t(length)) == 0 && fseeko(m_file, off_t(length), SEEK_SET) == 0;
}

bool CToggleSectionFile::Seek(uint64_t position) {
  // Positions past the end are refused here, whereas a stdio stream accepts them; the end itself
  // is allowed.
  if (position > m_file.GetLength()) return false;
  m_file.SetPosition(size_t(position));
  return true;
}
std::optional<uint64_t> CToggleSectionFile::Position() { return m_file.GetPosition(); }
std::optional<uint64_t> CToggleSectionFile::Size() { return m_file.GetLength(); }
size_t CToggleSectionFile::Read(void* buffer, size_t count) { return m_file.Read(buffer, count); }
bool CToggleSectionFile::Write(const void* buffer, size_t count) {
  m_file.Write(buffer, count);
  return true;
}
bool CToggleSectionFile::Truncate(uint64_t length) {
  if (length > m_file.GetLength()) return false;
  m_file.SetLength(size_t(length));
  m_file.SetPosition(size_t(length));
  return true;
}

// ---- ciphers ----

bool LegacyRc4Cipher(std::vector<uint8_t>& bytes, const std::string& password) {
  if (password.empty()) return false;
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  Wipe wipeDigest{digest, sizeof digest};
  md5_digest(&md5, sizeof digest, digest);
  explicit_bzero(&md5, sizeof md5);
  // The provider's default RC4 key: 40 bits of the digest, salted with 11 zero bytes.
  uint8_t key[16] = {};
  Wipe wipeKey{key, sizeof key};
  std::memcpy(key, digest, 5);
  arcfour_ctx rc4;
  Wipe wipeRc4{&rc4, sizeof rc4};
  arcfour_set_key(&rc4, sizeof key, key);
  // RC4 combines the bytes with a key stream by XOR, so the same call enciphers and deciphers. The
  // form holds nothing to check a password against: true means only that one was given.
  if (!bytes.empty()) arcfour_crypt(&rc4, bytes.size(), bytes.data(), bytes.data());
  return true;
}

// ---- sections ----

bool WriteSerializedSection(ISectionFile& file, const std::string& guid, const std::vector<uint8_t>& data,
                            const std::string& password, SectionPlacement placement) {
  if (password.size() > kMaxSectionPasswordLength) return false;
  uint8_t tag[kGuidBytes], trailer[kGuidBytes];
  if (!GuidBytes(guid, tag) || !GuidBytes(kSectionTrailerGuid, trailer)) return false;
  std::vector<uint8_t> salted;
  const bool enciphered = !password.empty();
  if (enciphered && !SaltedEncipher(data, password, salted)) return false;
  const std::vector<uint8_t>& payload = enciphered ? salted : data;

  // Earlier output has to be in the file before the start offset is taken, since that offset is
  // stored in the section.
  if (!file.Flush()) return false;
  std::optional<uint64_t> start;
  if (placement == SectionPlacement::Append) {
    start = file.Size();
    if (start && !file.Seek(*start)) return false;
  } else {
    start = file.Position();
  }
  if (!start) return false;
  // The start offset and the payload length are stored in 32 bits, so the whole section has to end
  // within that range.
  if (*start + kHeadBytes + payload.size() + kTailBytes > UINT32_MAX) return false;

  std::vector<uint8_t> bytes(tag, tag + kGuidBytes);
  bytes.reserve(kHeadBytes + payload.size() + kTailBytes);
  PutWord(bytes, kSectionVersion, 2);
  bytes.push_back(enciphered ? SectionSalted : SectionPlain);
  bytes.insert(bytes.end(), kFlagBytes - 1, 0);
  PutWord(bytes, uint32_t(payload.size()), 4);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  PutWord(bytes, uint32_t(*start), 4);
  bytes.insert(bytes.end(), trailer, trailer + kGuidBytes);
  if (file.Write(bytes.data(), bytes.size()) && file.Flush()) return true;
  file.Truncate(*start);
  return false;
}

bool ReadSerializedSection(ISectionFile& file, const std::string& guid, std::vector<uint8_t>* payload,
                           const std::string& password) {
  uint8_t wanted[kGuidBytes], trailer[kGuidBytes];
  if (!GuidBytes(guid, wanted) || !GuidBytes(kSectionTrailerGuid, trailer)) return false;
  bool result = false;
  std::optional<uint64_t> size = file.Flush() ? file.Size() : std::nullopt;
  // A size that cannot be read counts as 0, which ends the walk at once with false.
  uint64_t end = size.value_or(0);
  Found found;
  uint8_t guidRead[kGuidBytes];
  // Every step moves the end back to a section's start, so the walk ends.
  while (StepBack(file, end, trailer, found, guidRead)) {
    // The walk meets the newest section first, so the first match decides: if it cannot be read or
    // deciphered, older sections of the same GUID are not tried.
    if (std::memcmp(guidRead, wanted, kGuidBytes) != 0) {
      end = found.start;
      continue;
    }
    // Without a payload pointer this is a test for presence, and the password is not looked at.
    if (!payload) {
      result = true;
      break;
    }
    std::vector<uint8_t> bytes(found.length);
    if (found.length && !ReadAt(file, found.payloadAt, bytes.data(), bytes.size())) break;
    bool ok = true;
    // A salted payload needs the right password. An RC4 or older one is deciphered only when a
    // password is given, otherwise its stored bytes are returned; a plain section of the current
    // layout ignores the password.
    if (found.cipher == SectionSalted)
      ok = SaltedDecipher(bytes, password);
    else if (!password.empty() && (found.cipher == SectionRc4 || found.older))
      ok = LegacyRc4Cipher(bytes, password);
    if (ok) {
      *payload = std::move(bytes);
      result = true;
    }
    break;
  }
  file.Seek(0);
  return result;
}

std::optional<uint64_t> SectionsStart(ISectionFile& file) {
  uint8_t trailer[kGuidBytes];
  if (!GuidBytes(kSectionTrailerGuid, trailer)) return std::nullopt;
  std::optional<uint64_t> size = file.Flush() ? file.Size() : std::nullopt;
  if (!size) return std::nullopt;
  // With 500 bytes of own content and sections of 60 and 80 bytes behind it, the end goes from 640
  // to 560 to 500, which is returned.
  uint64_t end = *size;
  Found found;
  uint8_t guid[kGuidBytes];
  while (StepBack(file, end, trailer, found, guid)) end = found.start;
  file.Seek(0);
  return end;
}

bool AppendSerializedSection(const std::string& path, const std::string& guid, const std::vector<uint8_t>& data,
                             const std::string& password) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "ab"), &std::fclose);
  if (!f) return false;
  CStdioSectionFile file(f.get());
  if (!WriteSerializedSection(file, guid, data, password, SectionPlacement::Append)) return false;
  // Closed by hand because fclose can still report a failed write; release() keeps the deleter
  // from closing the stream a second time.
  return std::fclose(f.release()) == 0;
}

bool ReadSerializedSection(const std::string& path, const std::string& guid, std::vector<uint8_t>* payload,
                           const std::string& password) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  CStdioSectionFile file(f.get());
  return ReadSerializedSection(file, guid, payload, password);
}

bool SectionsStartAt(const std::string& path, uint64_t offset) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  CStdioSectionFile file(f.get());
  std::optional<uint64_t> start = SectionsStart(file);
  return start && *start == offset;
}

}  // namespace kesto

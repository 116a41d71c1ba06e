#pragma once
// Serialized sections: tagged blocks of bytes that a component appends behind a file's own content
// (usually a message file) and finds again by walking back from the end of the file, without knowing
// the file's format.
//
// Layout (little-endian): the section GUID (16 bytes, binary form), version 1 (16 bits), a 10-byte flag
// field, the payload length n (32 bits), the payload, the section's start offset (32 bits) and the
// trailer tag GUID {BDBAF840-5834-4B91-93FE-36B4A2EF3474} (16 bytes): 52 + n bytes. Sections of older
// files have no version and flag fields.
//
// Passwords (at most 8 characters): a section written with one holds a salted form, marked by flag
// byte 2: the PBKDF2-HMAC-SHA256 iteration count (32 bits), a random 16-byte salt, a 12-byte nonce, the
// AES-256-GCM cipher text and its 16-byte tag, so a wrong password is detected. Sections of existing
// files enciphered with RC4 (flag byte 1, or the older layout read with a password; the key is the first
// 5 bytes of the password's MD5 digest followed by 11 zero bytes) are read. Passwords are never kept.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kesto {

class CToggleFile;

inline constexpr const char* kSectionTrailerGuid = "{BDBAF840-5834-4B91-93FE-36B4A2EF3474}";
inline constexpr size_t kMaxSectionPasswordLength = 8;

// Flag byte 0 of a section.
enum SectionCipher : uint8_t { SectionPlain = 0, SectionRc4 = 1, SectionSalted = 2 };

// A seekable file the sections live in.
class ISectionFile {
public:
  virtual ~ISectionFile() = default;
  virtual bool Seek(uint64_t position) = 0;
  virtual std::optional<uint64_t> Position() = 0;
  virtual std::optional<uint64_t> Size() = 0;
  // Bytes read; fewer at the end or on an error.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual bool Write(const void* buffer, size_t count) = 0;
  virtual bool Flush() = 0;
  // Cuts the file back to a length it had before.
  virtual bool Truncate(uint64_t length) = 0;
};

// A file on disk through a stdio stream the caller opened (not closed here).
class CStdioSectionFile : public ISectionFile {
public:
  explicit CStdioSectionFile(std::FILE* file) : m_file(file) {}
  bool Seek(uint64_t position) override;
  std::optional<uint64_t> Position() override;
  std::optional<uint64_t> Size() override;
  size_t Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  bool Flush() override;
  bool Truncate(uint64_t length) override;

protected:
  std::FILE* m_file;
};

// The document's memory toggle file.
class CToggleSectionFile : public ISectionFile {
public:
  explicit CToggleSectionFile(CToggleFile& file) : m_file(file) {}
  bool Seek(uint64_t position) override;
  std::optional<uint64_t> Position() override;
  std::optional<uint64_t> Size() override;
  size_t Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  bool Flush() override { return true; }
  bool Truncate(uint64_t length) override;

private:
  CToggleFile& m_file;
};

enum class SectionPlacement {
  Append,    // behind the file's last byte (the file's size is the start offset)
  InStream,  // at the file's current position (a document writing its file)
};

// Writes one section: the whole section is built in memory and written in one go; on any error the
// file is cut back to its former length, so that a torn section never hides the sections before it.
// False, with nothing written, for a password over 8 characters, a GUID text that does not parse, a
// cipher failure or offsets beyond 32 bits.
bool WriteSerializedSection(ISectionFile& file, const std::string& guid, const std::vector<uint8_t>& data,
                            const std::string& password, SectionPlacement placement = SectionPlacement::Append);

// Finds the newest section of the GUID by walking back from the end of the file. With `payload` given,
// the payload is read and deciphered into it; a salted section read with a wrong (or no) password gives
// false. The file is left at its start. Lengths and offsets that do not fit the file end the walk.
bool ReadSerializedSection(ISectionFile& file, const std::string& guid, std::vector<uint8_t>* payload,
                           const std::string& password);

// Where the sections behind a file's own content begin: the walk back from the end over every whole
// section, whatever its GUID; the file's size when it ends in none. Bytes there that are no whole
// section (a section cut short) end the walk where they start.
std::optional<uint64_t> SectionsStart(ISectionFile& file);

// The same by path: append opens the file in binary append mode (created when missing); read opens it
// for binary reading.
bool AppendSerializedSection(const std::string& path, const std::string& guid, const std::vector<uint8_t>& data,
                             const std::string& password);
bool ReadSerializedSection(const std::string& path, const std::string& guid, std::vector<uint8_t>* payload,
                           const std::string& password);
// Whether the sections of the file at `path` begin exactly at `offset` (the end of its own content):
// false when the file cannot be read or holds bytes there that are no whole section.
bool SectionsStartAt(const std::string& path, uint64_t offset);

// The legacy RC4 form, as existing files hold it: enciphers or deciphers in place. False when the
// password is empty.
bool LegacyRc4Cipher(std::vector<uint8_t>& bytes, const std::string& password);

}  // namespace kesto

#pragma once
// The binary archive that message files, key-frame files and every stored record are written in:
// little-endian primitives, length-prefixed strings, counts, and objects tagged by class name with a
// schema number and back references, byte-compatible with the files older Kesto machines wrote.
//
// Reading never trusts the file: every count and length is checked against the bytes that remain, and a
// bad one raises ArchiveException(generic) instead of allocating or reading past the end. There is no
// separate "bad format" cause: generic is the bad-format error.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

class ArchiveException : public std::runtime_error {
public:
  enum Cause {
    none = 0,
    generic = 1,
    badFormat = generic,  // a record that cannot be what it claims: bad count, length or tag
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
  };
  ArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
  Cause m_cause;
};

class Archive;
class ArchiveObject;

// One serialisable class: the name written in class tags, its current schema, and how to make an empty one.
struct ArchiveClass {
  std::string name;
  UINT schema = 0;
  std::function<ArchiveObject*()> create;  // caller owns the result
  const ArchiveClass* base = nullptr;      // the class it derives from, for ReadObject's `expected`
};

// True when `cls` is `base` or derives from it through ArchiveClass::base.
bool IsDerivedFrom(const ArchiveClass* cls, const ArchiveClass* base);

// Base of classes that go through WriteObject/ReadObject.
class ArchiveObject {
public:
  virtual ~ArchiveObject() = default;
  virtual const ArchiveClass& GetRuntimeClass() const = 0;
  virtual void Serialize(Archive& ar) = 0;
};

// Classes are found by name when read. Registering the same name twice keeps the first.
void RegisterArchiveClass(const ArchiveClass* cls);
const ArchiveClass* FindArchiveClass(const std::string& name);

// Where the bytes go or come from.
class ArchiveStream {
public:
  virtual ~ArchiveStream() = default;
  virtual size_t Read(void* buffer, size_t count) = 0;  // returns bytes read
  virtual void Write(const void* buffer, size_t count) = 0;
  virtual uint64_t Remaining() const = 0;              // bytes left to read
  virtual void Flush() {}
  virtual std::string Name() const { return {}; }     // for error texts: the file's path, if any
};

// A growable buffer in memory.
class MemoryStream : public ArchiveStream {
public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Remaining() const override { return m_bytes.size() - m_pos; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::vector<uint8_t> Detach() {
    m_pos = 0;
    std::vector<uint8_t> out;
    out.swap(m_bytes);
    return out;
  }
  void SeekToBegin() { m_pos = 0; }
  size_t Position() const { return m_pos; }

private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
};

// A file on disk. Open, write and flush failures throw ArchiveException(generic) with the path and reason.
class FileStream : public ArchiveStream {
public:
  enum Mode { read, write };
  FileStream(const std::string& path, Mode mode);
  ~FileStream() override;
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Remaining() const override;
  void Flush() override;
  std::string Name() const override { return m_path; }
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
  Mode m_mode;
  std::FILE* m_file = nullptr;
  uint64_t m_size = 0;
  uint64_t m_pos = 0;
};

class Archive {
public:
  enum Mode { store = 0, load = 1 };

  Archive(ArchiveStream& stream, Mode mode);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool IsStoring() const { return m_mode == store; }
  bool IsLoading() const { return m_mode == load; }
  ArchiveStream& GetStream() { return m_stream; }

  // Call Flush() before the archive goes away to hear of write errors: the destructor flushes but cannot
  // throw.

  // Raw bytes. Read throws endOfFile when fewer bytes remain than asked; writing while loading throws
  // readOnly and reading while storing throws writeOnly.
  void Write(const void* buffer, size_t count);
  void Read(void* buffer, size_t count);
  uint64_t Remaining() const { return m_stream.Remaining(); }
  void Flush() { m_stream.Flush(); }

  // Little-endian primitives.
  Archive& operator<<(BYTE v);
  Archive& operator<<(int8_t v);
  Archive& operator<<(WORD v);
  Archive& operator<<(SHORT v);
  Archive& operator<<(DWORD v);
  Archive& operator<<(LONG v);
  Archive& operator<<(uint64_t v);
  Archive& operator<<(int64_t v);
  Archive& operator<<(float v);
  Archive& operator<<(double v);
  Archive& operator<<(bool v);  // one byte, as MFC writes bool
  Archive& operator>>(BYTE& v);
  Archive& operator>>(int8_t& v);
  Archive& operator>>(WORD& v);
  Archive& operator>>(SHORT& v);
  Archive& operator>>(DWORD& v);
  Archive& operator>>(LONG& v);
  Archive& operator>>(uint64_t& v);
  Archive& operator>>(int64_t& v);
  Archive& operator>>(float& v);
  Archive& operator>>(double& v);
  Archive& operator>>(bool& v);

  // Strings with the length prefix: a byte; 0xFF then a WORD; 0xFF 0xFFFF then a DWORD.
  // Unicode strings carry the 0xFF 0xFFFE marker first and hold UTF-16LE code units.
  Archive& operator<<(const std::string& s);      // written as bytes (no Unicode marker)
  Archive& operator<<(const std::u16string& s);   // written with the Unicode marker
  Archive& operator>>(std::string& s);            // reads either form; UTF-16 becomes UTF-8
  Archive& operator>>(std::u16string& s);         // reads either form; bytes are taken as Windows-1252
  void WriteString(const std::string& s) { *this << s; }
  void ReadString(std::string& s) { *this >> s; }

  // Element counts: a WORD, or 0xFFFF then a DWORD. ReadCount checks the count against the bytes left,
  // given the smallest size one element can have on file (0 is taken as 1); a count the bytes left cannot
  // hold throws generic.
  void WriteCount(DWORD count);
  DWORD ReadCount(size_t minElementBytes = 1);

  // Objects with class tags: null, new class (0xFFFF, schema, name), class reference, object reference.
  // A stored object pointer written twice is written once and referenced after.
  void WriteObject(const ArchiveObject* object);
  // Returns a new object (caller owns it), an earlier one again for a back reference (not owned twice:
  // the caller must know its graph), or nullptr for the null tag. Throws badClass for an unknown name
  // or a class not derived from `expected` (when given), badSchema when the file's schema is newer than the
  // class's, badIndex for a reference to nothing (or to a class where an object belongs).
  ArchiveObject* ReadObject(const ArchiveClass* expected = nullptr);
  void WriteClass(const ArchiveClass* cls);
  const ArchiveClass* ReadClass(const ArchiveClass* expected = nullptr, UINT* schema = nullptr);

  // The schema of the object being read (set by ReadObject/ReadClass for the object's Serialize),
  // (UINT)-1 when none is known. Readers may set it to hand a version down to nested records.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { m_schema = schema; }

  // Map of objects already written/read, so later records can refer back to them.
  void MapObject(const ArchiveObject* object);

private:
  struct Tables;
  struct Tag;
  [[noreturn]] void Fail(ArchiveException::Cause cause, const std::string& what) const;
  void RequireBytes(uint64_t count, uint64_t unitBytes, const char* what) const;
  void WriteStringLength(uint64_t length, bool unicode);
  uint64_t ReadStringLength(bool& unicode);
  std::u16string ReadUnits(uint64_t length);
  void CheckMapCount() const;
  void WriteIndexTag(DWORD index, bool isClass);
  const ArchiveClass* LoadNewClass(UINT& schema);
  Tag ReadTag(const ArchiveClass* expected);

  ArchiveStream& m_stream;
  Mode m_mode;
  UINT m_schema = UINT(-1);
  std::unique_ptr<Tables> m_tables;
};

}  // namespace kesto

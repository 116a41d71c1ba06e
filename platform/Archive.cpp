/*
 * Turns values, strings and object graphs into little-endian bytes on an ArchiveStream and back.
 * The typed operators and tag writers end in Write and Read, which refuse the wrong direction.
 * Storing and loading number classes and objects in the order they meet them, and a later record
 * names an earlier one by that number, so both sides must add entries at the same points or the
 * back references shift. ReadObject takes a tag from ReadTag, which finds new classes by name in a
 * process-wide registry; a class has to be registered before a file that holds it is read.
 */
#include "platform/Archive.h"

#include "platform/TextCodec.h"

#include <bit>
#include <mutex>
#include <unordered_map>

namespace kesto {

namespace {

// Object tags as the files hold them.
constexpr WORD kNullTag = 0;
// Has the class bit set, and would equal a 16-bit reference to class 0x7FFF; WriteIndexTag keeps
// the two apart by giving indexes from 0x7FFF up the DWORD form.
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;          // OR'd into a 16-bit class reference
constexpr WORD kBigObjectTag = 0x7FFF;      // a DWORD tag follows
constexpr DWORD kBigClassTag = 0x80000000;  // OR'd into a DWORD class reference
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;  // last index the tags can carry
constexpr size_t kMaxClassName = 63;        // longer names were never readable

// String length prefix words.
constexpr BYTE kLongerLength = 0xFF;
constexpr WORD kUnicodeMarker = 0xFFFE;
constexpr WORD kDwordLength = 0xFFFF;
// Says that a 64-bit length follows.
constexpr DWORD kQwordLength = 0xFFFFFFFF;

// Takes the bytes out by shifting, lowest first, so the result does not depend on the host's byte
// order: the WORD 0x1234 is written as 34 12.
template <typename T>
void putLittle(Archive& ar, T v) {
  static_assert(std::is_unsigned_v<T>);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(v >> (8 * i));
  ar.Write(bytes, sizeof(T));
}

template <typename T>
T getLittle(Archive& ar) {
  static_assert(std::is_unsigned_v<T>);
  uint8_t bytes[sizeof(T)];
  ar.Read(bytes, sizeof(T));
  T v = 0;
  // The byte is widened to T before the shift; as a plain int it could not be shifted by the 32 to
  // 56 bits a 64-bit value needs.
  for (size_t i = 0; i < sizeof(T); ++i) v |= T(T(bytes[i]) << (8 * i));
  return v;
}

// The mutex guards the map. The classes themselves are not owned here.
struct ClassRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, const ArchiveClass*> byName;
};

ClassRegistry& registry() {
  // Built on first use, so classes may be registered from static initialisers in other files,
  // whatever order those run in.
  static ClassRegistry instance;
  return instance;
}

}  // namespace

void RegisterArchiveClass(const ArchiveClass* cls) {
  if (!cls) return;
  ClassRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  // The map keeps the pointer itself, so the class has to outlive each later lookup.
  r.byName.emplace(cls->name, cls);
}

const ArchiveClass* FindArchiveClass(const std::string& name) {
  ClassRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

// Compares addresses, not names, along the base chain. A null class or a null base gives false.
bool IsDerivedFrom(const ArchiveClass* cls, const ArchiveClass* base) {
  for (; cls; cls = cls->base) {
    if (cls == base) return true;
  }
  return false;
}

// Stored classes and objects share one index sequence; index 0 stands for null.
struct Archive::Tables {
  // An entry is either a class or an object. Both pointers are null for index 0, and also for an
  // object whose reading failed.
  struct Loaded {
    const ArchiveClass* cls = nullptr;
    ArchiveObject* object = nullptr;
  };
  // Starts at 1 because 0 means null. While loading it keeps step with the size of `loaded`.
  DWORD mapCount = 1;
  std::unordered_map<const ArchiveClass*, DWORD> storedClasses;
  // Keyed by address: an object must stay alive until the archive is done, or a new one at the
  // same address would be written as a reference to the old.
  std::unordered_map<const ArchiveObject*, DWORD> storedObjects;
  std::vector<Loaded> loaded{Loaded{}};
  std::unordered_map<const ArchiveClass*, UINT> fileSchemas;  // schema each class was read with
};

// What a class tag said: a class with the schema its objects were written with, or an object index.
struct Archive::Tag {
  // Null means the tag was an object index, with 0 for the null object.
  const ArchiveClass* cls = nullptr;
  UINT schema = 0;
  DWORD objectIndex = 0;
};

Archive::Archive(ArchiveStream& stream, Mode mode)
    : m_stream(stream), m_mode(mode), m_tables(std::make_unique<Tables>()) {}

Archive::~Archive() {
  if (!IsStoring()) return;
  try {
    m_stream.Flush();
  } catch (const ArchiveException&) {
    // A destructor cannot report; writers that care call Flush() themselves.
  }
}

// Puts the stream's name in front when it has one, as in "path: unexpected end of file".
void Archive::Fail(ArchiveException::Cause cause, const std::string& what) const {
  const std::string name = m_stream.Name();
  throw ArchiveException(cause, name.empty() ? what : name + ": " + what);
}

void Archive::Write(const void* buffer, size_t count) {
  if (!IsStoring()) Fail(ArchiveException::readOnly, "archive is open for loading");
  m_stream.Write(buffer, count);
}

void Archive::Read(void* buffer, size_t count) {
  if (!IsLoading()) Fail(ArchiveException::writeOnly, "archive is open for storing");
  // Checked before anything is read, so a request that is too large leaves the stream where it
  // was.
  if (count > m_stream.Remaining()) Fail(ArchiveException::endOfFile, "unexpected end of file");
  // Catches a stream that delivers less than Remaining promised.
  if (m_stream.Read(buffer, count) != count) Fail(ArchiveException::endOfFile, "unexpected end of file");
}

void Archive::RequireBytes(uint64_t count, uint64_t unitBytes, const char* what) const {
  if (unitBytes == 0) unitBytes = 1;
  // Divides instead of multiplying, since a huge count times the unit size could wrap round to a
  // small number. With 7 bytes left and units of 2, 7 / 2 = 3, so a count of 4 is refused.
  if (count > m_stream.Remaining() / unitBytes)
    Fail(ArchiveException::generic, std::string("bad format: ") + what + " larger than the bytes left");
}

// Primitives.
Archive& Archive::operator<<(BYTE v) { putLittle(*this, v); return *this; }
// Signed values go through the unsigned type of the same width, which keeps their bits: -1 is
// written as FF and reads back as -1.
Archive& Archive::operator<<(int8_t v) { putLittle(*this, uint8_t(v)); return *this; }
Archive& Archive::operator<<(WORD v) { putLittle(*this, v); return *this; }
Archive& Archive::operator<<(SHORT v) { putLittle(*this, uint16_t(v)); return *this; }
Archive& Archive::operator<<(DWORD v) { putLittle(*this, v); return *this; }
Archive& Archive::operator<<(LONG v) { putLittle(*this, uint32_t(v)); return *this; }
Archive& Archive::operator<<(uint64_t v) { putLittle(*this, v); return *this; }
Archive& Archive::operator<<(int64_t v) { putLittle(*this, uint64_t(v)); return *this; }
// Floating-point values are stored as their bit pattern, not converted, so they come back bit for
// bit.
Archive& Archive::operator<<(float v) { putLittle(*this, std::bit_cast<uint32_t>(v)); return *this; }
Archive& Archive::operator<<(double v) { putLittle(*this, std::bit_cast<uint64_t>(v)); return *this; }
Archive& Archive::operator<<(bool v) { putLittle(*this, uint8_t(v ? 1 : 0)); return *this; }

Archive& Archive::operator>>(BYTE& v) { v = getLittle<uint8_t>(*this); return *this; }
Archive& Archive::operator>>(int8_t& v) { v = int8_t(getLittle<uint8_t>(*this)); return *this; }
Archive& Archive::operator>>(WORD& v) { v = getLittle<uint16_t>(*this); return *this; }
Archive& Archive::operator>>(SHORT& v) { v = SHORT(getLittle<uint16_t>(*this)); return *this; }
Archive& Archive::operator>>(DWORD& v) { v = getLittle<uint32_t>(*this); return *this; }
Archive& Archive::operator>>(LONG& v) { v = LONG(getLittle<uint32_t>(*this)); return *this; }
Archive& Archive::operator>>(uint64_t& v) { v = getLittle<uint64_t>(*this); return *this; }
Archive& Archive::operator>>(int64_t& v) { v = int64_t(getLittle<uint64_t>(*this)); return *this; }
Archive& Archive::operator>>(float& v) { v = std::bit_cast<float>(getLittle<uint32_t>(*this)); return *this; }
Archive& Archive::operator>>(double& v) { v = std::bit_cast<double>(getLittle<uint64_t>(*this)); return *this; }
// A byte other than 0 reads as true, not only the 1 that is written.
Archive& Archive::operator>>(bool& v) { v = getLittle<uint8_t>(*this) != 0; return *this; }

// Strings. A 16-bit length of 0xFFFE would read as the Unicode marker, so 0xFFFE and up take the
// 32-bit form.
void Archive::WriteStringLength(uint64_t length, bool unicode) {
  // The marker comes before the ordinary length prefix: u"A" is written as FF FE FF, then the
  // length 01, then 41 00.
  if (unicode) *this << kLongerLength << kUnicodeMarker;
  // One byte serves up to 254; 255 is written as FF, then the WORD FF 00.
  if (length < kLongerLength) {
    *this << BYTE(length);
  } else if (length < kUnicodeMarker) {
    *this << kLongerLength << WORD(length);
  } else if (length < kQwordLength) {
    *this << kLongerLength << kDwordLength << DWORD(length);
  } else {
    *this << kLongerLength << kDwordLength << kQwordLength << length;
  }
}

uint64_t Archive::ReadStringLength(bool& unicode) {
  unicode = false;
  BYTE byteLength = 0;
  *this >> byteLength;
  if (byteLength < kLongerLength) return byteLength;
  WORD wordLength = 0;
  *this >> wordLength;
  // After the marker the length starts again from its one-byte form.
  if (wordLength == kUnicodeMarker) {
    unicode = true;
    *this >> byteLength;
    if (byteLength < kLongerLength) return byteLength;
    *this >> wordLength;
  }
  // A WORD of 0xFFFF hands on to a DWORD, and a DWORD of 0xFFFFFFFF to 64 bits.
  if (wordLength < kDwordLength) return wordLength;
  DWORD dwordLength = 0;
  *this >> dwordLength;
  if (dwordLength < kQwordLength) return dwordLength;
  uint64_t qwordLength = 0;
  *this >> qwordLength;
  return qwordLength;
}

Archive& Archive::operator<<(const std::string& s) {
  WriteStringLength(s.size(), false);
  Write(s.data(), s.size());
  return *this;
}

Archive& Archive::operator<<(const std::u16string& s) {
  // The length counts 16-bit units, not bytes, which is why ReadUnits checks for two bytes each.
  WriteStringLength(s.size(), true);
  for (const char16_t unit : s) *this << WORD(unit);
  return *this;
}

std::u16string Archive::ReadUnits(uint64_t length) {
  // Comes before the allocation, so a damaged length cannot ask for more memory than the file
  // could fill.
  RequireBytes(length, 2, "string length");
  std::u16string units(size_t(length), u'\0');
  for (char16_t& unit : units) unit = char16_t(getLittle<uint16_t>(*this));
  return units;
}

Archive& Archive::operator>>(std::string& s) {
  bool unicode = false;
  const uint64_t length = ReadStringLength(unicode);
  if (unicode) {
    s = Utf16ToUtf8(ReadUnits(length));
    return *this;
  }
  RequireBytes(length, 1, "string length");
  // Read into a local string, so the caller's string keeps its old value if Read throws.
  std::string bytes(size_t(length), '\0');
  Read(bytes.data(), bytes.size());
  s = std::move(bytes);
  return *this;
}

Archive& Archive::operator>>(std::u16string& s) {
  bool unicode = false;
  const uint64_t length = ReadStringLength(unicode);
  if (unicode) {
    s = ReadUnits(length);
    return *this;
  }
  RequireBytes(length, 1, "string length");
  std::string bytes(size_t(length), '\0');
  Read(bytes.data(), bytes.size());
  s = Cp1252ToUtf16(bytes);
  return *this;
}

// Counts.
void Archive::WriteCount(DWORD count) {
  // 0xFFFF itself takes the long form, because as a WORD it announces the DWORD; 65534 is the
  // largest short count.
  if (count < 0xFFFF) {
    *this << WORD(count);
    return;
  }
  *this << WORD(0xFFFF) << count;
}

DWORD Archive::ReadCount(size_t minElementBytes) {
  WORD wordCount = 0;
  *this >> wordCount;
  DWORD count = wordCount;
  if (wordCount == 0xFFFF) *this >> count;
  // With 100 bytes left and elements of at least 8 bytes, a count of 12 passes and 13 throws,
  // before the caller sizes anything by it.
  RequireBytes(count, minElementBytes, "count");
  return count;
}

// Objects.
void Archive::CheckMapCount() const {
  if (m_tables->mapCount >= kMaxMapCount) Fail(ArchiveException::badIndex, "too many objects in one archive");
}

// Gives an object an index without writing or reading a byte. The loading side must call it at the
// same point as the storing side did, and a null takes no index on either.
void Archive::MapObject(const ArchiveObject* object) {
  if (!object) return;
  CheckMapCount();
  Tables& t = *m_tables;
  if (IsStoring()) {
    t.storedObjects[object] = t.mapCount++;
  } else {
    // Only the pointer is kept; the object still belongs to the caller.
    t.loaded.push_back({nullptr, const_cast<ArchiveObject*>(object)});
    ++t.mapCount;
  }
}

void Archive::WriteIndexTag(DWORD index, bool isClass) {
  // Class 5 becomes 0x8005 and object 5 becomes 0x0005. From 0x7FFF up the tag is 0x7FFF and a
  // DWORD, for class 0x7FFF the value 0x80007FFF.
  if (index < kBigObjectTag) {
    *this << WORD(isClass ? (kClassTag | index) : index);
    return;
  }
  *this << kBigObjectTag << DWORD(isClass ? (kBigClassTag | index) : index);
}

void Archive::WriteClass(const ArchiveClass* cls) {
  if (!cls) Fail(ArchiveException::badClass, "no class to write");
  Tables& t = *m_tables;
  // The schema and name are written once per archive; after that the class is only named by its
  // index.
  if (const auto it = t.storedClasses.find(cls); it != t.storedClasses.end()) {
    WriteIndexTag(it->second, true);
    return;
  }
  // Refused here rather than written into a file that no reader accepts.
  if (cls->name.empty() || cls->name.size() > kMaxClassName)
    Fail(ArchiveException::badClass, "class name \"" + cls->name + "\" cannot be stored");
  // The schema has to fit in a WORD, and UINT(-1), which stands for an unknown schema, is refused
  // as well.
  if (cls->schema >= 0xFFFF) Fail(ArchiveException::badSchema, "class " + cls->name + " has no storable schema");
  *this << kNewClassTag << WORD(cls->schema) << WORD(cls->name.size());
  Write(cls->name.data(), cls->name.size());
  CheckMapCount();
  t.storedClasses[cls] = t.mapCount++;
}

void Archive::WriteObject(const ArchiveObject* object) {
  if (!object) {
    *this << kNullTag;
    return;
  }
  Tables& t = *m_tables;
  if (const auto it = t.storedObjects.find(object); it != t.storedObjects.end()) {
    WriteIndexTag(it->second, false);
    return;
  }
  // The class takes its index before the object: in a new archive the first object's class is 1
  // and the object 2, and a second object of that class is 3.
  WriteClass(&object->GetRuntimeClass());
  CheckMapCount();
  // Entered before Serialize, so that an object which points back to itself, directly or through
  // others, is written as a reference instead of recursing without end.
  t.storedObjects[object] = t.mapCount++;
  // Serialize is not const because the same method also loads.
  const_cast<ArchiveObject*>(object)->Serialize(*this);
}

const ArchiveClass* Archive::LoadNewClass(UINT& schema) {
  WORD fileSchema = 0;
  WORD nameLength = 0;
  *this >> fileSchema >> nameLength;
  if (nameLength > kMaxClassName) Fail(ArchiveException::badClass, "class name too long");
  RequireBytes(nameLength, 1, "class name");
  std::string name(nameLength, '\0');
  Read(name.data(), name.size());
  const ArchiveClass* cls = FindArchiveClass(name);
  if (!cls) Fail(ArchiveException::badClass, "unknown class \"" + name + "\"");
  // Older schemas are read by the class itself (it asks GetObjectSchema); newer ones it cannot know.
  if (fileSchema > cls->schema)
    Fail(ArchiveException::badSchema,
         "class " + name + " schema " + std::to_string(fileSchema) + " is newer than " + std::to_string(cls->schema));
  schema = fileSchema;
  return cls;
}

Archive::Tag Archive::ReadTag(const ArchiveClass* expected) {
  WORD wordTag = 0;
  *this >> wordTag;
  DWORD tag = 0;
  // Widens a 16-bit tag to the DWORD layout by moving the class bit to the top: 0x8005 becomes
  // 0x80000005. One test then serves both sizes.
  if (wordTag == kBigObjectTag)
    *this >> tag;
  else
    tag = (DWORD(wordTag & kClassTag) << 16) | DWORD(wordTag & ~kClassTag);

  Tag result;
  if (!(tag & kBigClassTag)) {
    result.objectIndex = tag;
    return result;
  }

  Tables& t = *m_tables;
  // Tests the word, not the widened tag: a new class and a DWORD reference to class 0x7FFF both
  // give 0x80007FFF.
  if (wordTag == kNewClassTag) {
    result.cls = LoadNewClass(result.schema);
    CheckMapCount();
    // Later references to the class carry no schema, so the one in its first tag is remembered for
    // them.
    t.fileSchemas[result.cls] = result.schema;
    t.loaded.push_back({result.cls, nullptr});
    ++t.mapCount;
  } else {
    const DWORD index = tag & ~kBigClassTag;
    // Index 0, an index past the end and the index of an object are all refused here.
    if (index == 0 || index >= t.loaded.size() || !t.loaded[index].cls)
      Fail(ArchiveException::badIndex, "class reference " + std::to_string(index) + " refers to no class");
    result.cls = t.loaded[index].cls;
    const auto it = t.fileSchemas.find(result.cls);
    result.schema = it != t.fileSchemas.end() ? it->second : result.cls->schema;
  }
  if (expected && !IsDerivedFrom(result.cls, expected))
    Fail(ArchiveException::badClass, "found class " + result.cls->name + " where " + expected->name + " belongs");
  return result;
}

const ArchiveClass* Archive::ReadClass(const ArchiveClass* expected, UINT* schema) {
  if (!IsLoading()) Fail(ArchiveException::writeOnly, "archive is open for storing");
  const Tag tag = ReadTag(expected);
  if (!tag.cls) Fail(ArchiveException::badIndex, "object reference where a class belongs");
  // A caller that passes `schema` gets the number there and the archive's current schema stays as
  // it is; otherwise GetObjectSchema will return it.
  if (schema)
    *schema = tag.schema;
  else
    m_schema = tag.schema;
  return tag.cls;
}

ArchiveObject* Archive::ReadObject(const ArchiveClass* expected) {
  if (!IsLoading()) Fail(ArchiveException::writeOnly, "archive is open for storing");
  const Tag tag = ReadTag(expected);
  Tables& t = *m_tables;
  if (!tag.cls) {
    // A back reference (index 0 is null). Pointing at a class entry is as bad as pointing past the end.
    if (tag.objectIndex >= t.loaded.size() || t.loaded[tag.objectIndex].cls)
      Fail(ArchiveException::badIndex, "object reference " + std::to_string(tag.objectIndex) + " refers to no object");
    ArchiveObject* object = t.loaded[tag.objectIndex].object;
    // A null object passes whatever class is expected.
    if (object && expected && !IsDerivedFrom(&object->GetRuntimeClass(), expected))
      Fail(ArchiveException::badClass, "referenced object is not a " + expected->name);
    return object;
  }

  // Held by the unique_ptr until it has been read in full, so a throw on the way deletes it.
  std::unique_ptr<ArchiveObject> object(tag.cls->create ? tag.cls->create() : nullptr);
  if (!object) Fail(ArchiveException::badClass, "class " + tag.cls->name + " cannot be created");
  CheckMapCount();
  // An index, not a reference to the entry: objects read inside Serialize add to the vector and
  // may move it.
  const size_t index = t.loaded.size();
  // Entered before Serialize, as on the storing side, so references from inside the object
  // resolve. They reach an object that is still only partly read.
  t.loaded.push_back({nullptr, object.get()});
  ++t.mapCount;

  // Objects nested inside this one set their own schema; the outer reader gets its own back on
  // success and on failure alike.
  const UINT savedSchema = m_schema;
  m_schema = tag.schema;
  try {
    object->Serialize(*this);
  } catch (...) {
    m_schema = savedSchema;
    t.loaded[index].object = nullptr;  // it is about to be deleted; later references must not reach it
    throw;
  }
  m_schema = savedSchema;
  // From here the caller owns the object, while the table keeps a plain pointer for back
  // references.
  return object.release();
}

// A second call gives UINT(-1), so a Serialize that needs the schema more than once has to keep
// the first answer.
UINT Archive::GetObjectSchema() {
  const UINT schema = m_schema;
  m_schema = UINT(-1);  // answered once per Serialize, as readers expect
  return schema;
}

}  // namespace kesto

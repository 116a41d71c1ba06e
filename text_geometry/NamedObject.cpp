/*
 * Copies, compares, converts and stores the names that identify an object. The file name stays
 * outside copying and the record, so a loaded or assigned object keeps the one it had. It matters
 * only as the source from which MakeNameFromFilename derives a name.
 */
#include "text_geometry/NamedObject.h"

#include <cstring>

using kesto::Archive;
using kesto::ArchiveException;

namespace {
// Characters a file name may not hold.
constexpr const char* kInvalidFilenameCharacters = ".\\\"/[]:;|=,?*+<>";
}  // namespace

CNamedObject& CNamedObject::operator=(const CNamedObject& other) {
  if (this != &other) Copy(other);
  return *this;
}

void CNamedObject::Copy(const CNamedObject& other) {
  m_displayName = other.m_displayName;
  m_name = other.m_name;
}

int CNamedObject::Compare(const CNamedObject& other) const {
  // std::string compares char_traits<char>, which is unsigned byte order.
  int c = m_name.compare(other.m_name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string CNamedObject::ValidFilenameFromName(char replacement) const {
  // One pass: a replacement that is itself invalid would otherwise never let the search end.
  std::string result = m_name;
  // strchr also finds the terminating zero of the list, so a zero byte in the name needs its own
  // test. With '_' as replacement, "v1.2/a" becomes "v1_2_a".
  for (char& c : result)
    if (c != '\0' && std::strchr(kInvalidFilenameCharacters, c)) c = replacement;
  return result;
}

// Sets the name directly, without going through the virtual SetName as MakeNameFromFilename does.
std::string CNamedObject::ConvertNameToValidFilename(char replacement) {
  m_name = ValidFilenameFromName(replacement);
  return m_name;
}

int CNamedObject::MakeNameFromFilename() {
  std::string name = m_filename;
  size_t separator = name.find_last_of("\\/");
  // The colon counts only when there is no slash: "C:logo.txt" gives "logo".
  if (separator == std::string::npos) separator = name.find_last_of(':');
  if (separator != std::string::npos) name = name.substr(separator + 1);
  // Only the last extension goes: "logo.v2.txt" gives "logo.v2", while ".txt" leaves nothing and
  // returns 0.
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  if (name.empty()) return 0;
  SetName(name);
  return 1;
}

void CNamedObject::ExpectSchema(DWORD schema, DWORD expected, const char* what) {
  if (schema != expected)
    throw ArchiveException(ArchiveException::badSchema, std::string(what) + " record has schema " +
                                                            std::to_string(schema) + ", expected " +
                                                            std::to_string(expected));
}

void CNamedObject::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << DWORD(kSchema) << m_displayName << m_name;
    return;
  }
  DWORD schema = 0;
  ar >> schema;
  ExpectSchema(schema, 1, "CNamedObject");
  DeserializeVersion1(ar);
}

void CNamedObject::DeserializeVersion1(Archive& ar) { ar >> m_displayName >> m_name; }

const kesto::ArchiveClass& CNamedObject::RuntimeClass() {
  static const kesto::ArchiveClass cls{"CNamedObject", kSchema, &CNamedObject::CreateObject};
  return cls;
}

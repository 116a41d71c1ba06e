#pragma once
// The root of the 3D object model: a name (the object's identity), a display name and the file it
// came from, with conversions between names and file names.

#include <string>

#include "platform/Archive.h"

class CNamedObject : public kesto::ArchiveObject {
public:
  static constexpr UINT kSchema = 1;

  CNamedObject() = default;
  explicit CNamedObject(const std::string& name) : m_name(name) {}
  CNamedObject(const CNamedObject& other) : kesto::ArchiveObject(other) { Copy(other); }
  CNamedObject& operator=(const CNamedObject& other);
  ~CNamedObject() override = default;

  // A new object of the same class, copied; the caller owns it.
  virtual CNamedObject* Duplicate() const { return new CNamedObject(*this); }
  virtual void SetName(const std::string& name) { m_name = name; }

  std::string GetName() const { return m_name; }
  std::string GetDisplayName() const { return m_displayName; }
  std::string GetFilename() const { return m_filename; }
  void SetDisplayName(const std::string& name) { m_displayName = name; }
  void SetFilename(const std::string& filename) { m_filename = filename; }

  // Display name and name; never the file name.
  void Copy(const CNamedObject& other);

  // Names compare byte by byte as unsigned characters.
  bool operator==(const CNamedObject& other) const { return m_name == other.m_name; }
  bool operator<(const CNamedObject& other) const { return Compare(other) < 0; }
  bool operator<=(const CNamedObject& other) const { return Compare(other) <= 0; }
  bool operator>(const CNamedObject& other) const { return Compare(other) > 0; }
  bool operator>=(const CNamedObject& other) const { return Compare(other) >= 0; }

  // The name with every character a file name may not hold replaced.
  std::string ValidFilenameFromName(char replacement) const;
  std::string ConvertNameToValidFilename(char replacement);
  // The name from the file name: after the last path separator (or drive colon), before the last
  // full stop. 0 and nothing changed when that is empty.
  int MakeNameFromFilename();

  // Record: schema word 1, display name, name.
  void Serialize(kesto::Archive& ar) override;
  void DeserializeVersion1(kesto::Archive& ar);

  static const kesto::ArchiveClass& RuntimeClass();
  const kesto::ArchiveClass& GetRuntimeClass() const override { return RuntimeClass(); }
  static kesto::ArchiveObject* CreateObject() { return new CNamedObject; }

protected:
  int Compare(const CNamedObject& other) const;
  // Throws the bad-schema archive error when a record's schema is not the one expected.
  static void ExpectSchema(DWORD schema, DWORD expected, const char* what);

  std::string m_displayName;
  std::string m_name;
  std::string m_filename;
};

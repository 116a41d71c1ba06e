#pragma once
// What the element record needs of the property system: the element's property container, written
// inline in copy-and-paste data (a document stores its containers itself), the property-bag maps of
// old records, and the interactive-TV link of old records. Installed by the property system; without it
// elements have no containers.

#include <cstdint>
#include <string>

namespace kesto {

class Archive;
class CPrimitive;

class IElementRecordProperties {
public:
  virtual ~IElementRecordProperties() = default;
  // True when the archive is a document's, which keeps the containers apart from the elements.
  virtual bool InDocument(const Archive& ar) const = 0;
  virtual bool HasContainer(const std::string& guid) const = 0;
  virtual void WriteContainer(Archive& ar, const std::string& guid) = 0;
  // Reads a container record and registers it under a new GUID, which is returned.
  virtual std::string ReadContainer(Archive& ar, CPrimitive* element) = 0;
  // Reads a property-bag map record into a new container; returns its GUID.
  virtual std::string ReadPropertyBagMap(Archive& ar, CPrimitive* element) = 0;
  // Old records named namespaces without their owner.
  virtual void RenameOldNamespaces(CPrimitive* element) = 0;
};
void SetElementRecordProperties(IElementRecordProperties* properties);  // not owned
IElementRecordProperties* GetElementRecordProperties();

// The version of the element record read or written last, for element classes whose own data follows it.
int32_t GetLastElementRecordVersion();

// Where the interactive-TV link of old records points for the Flash player control (version 5).
std::string GetFlashPlayerLocation();
void SetFlashPlayerLocation(const std::string& url);

}  // namespace kesto

#pragma once
// The element record's side of the property containers, over the application's property manager. A
// message file keeps the containers in its own property section, so element records in a file name
// their container only; copy-and-paste data (held in memory) carries each container inline.

#include "scene/ElementRecord.h"

namespace kesto {

class CPropertyManager;

class CElementRecordProperties : public IElementRecordProperties {
public:
  bool InDocument(const Archive& ar) const override;
  bool HasContainer(const std::string& guid) const override;
  void WriteContainer(Archive& ar, const std::string& guid) override;
  std::string ReadContainer(Archive& ar, CPrimitive* element) override;
  std::string ReadPropertyBagMap(Archive& ar, CPrimitive* element) override;
  // Old namespace names are mapped while the namespaces are read: nothing is left to do.
  void RenameOldNamespaces(CPrimitive*) override {}

private:
  // The application's manager; none while no application property store is in place.
  static CPropertyManager* Manager();
};

}  // namespace kesto

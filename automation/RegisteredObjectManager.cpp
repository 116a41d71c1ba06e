/*
 * Maps object type names to numbers and each type's events to a single plug-in method. The
 * constructor loads the built-in table, and later registrations add to the same map, where the
 * first entry under a name stays. A handler can be added only once its type exists, and raising an
 * event looks up type and handler and passes the call to the sink given by the caller.
 */
#include "automation/RegisteredObjectManager.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kesto {

namespace {
// Names are unique here but numbers need not be: 30 stands twice, so with the built-ins alone
// NameOfType(30) gives KestoGeoPlugin, which sorts before KestoTemplateField.
const std::vector<std::pair<std::string, int32_t>>& BuiltIns() {
  static const std::vector<std::pair<std::string, int32_t>> kTypes = {
      {"Kesto2DObject", 4}, {"KestoGlobalLight", 7}, {"KestoTemplateField", 30}, {"Kesto3DCharacter", 1},
      {"KestoWavefront", 2}, {"KestoDirectionalLight", 8}, {"KestoPositionalLight", 9}, {"KestoSpotLight", 10},
      {"KestoWindow2DObject", 11}, {"KestoVideoRegion", 15}, {"KestoClockTimer", 16}, {"KestoTwoDTextObject", 17},
      {"KestoFullPageObject", 21}, {"KestoSplineWindow", 22}, {"KestoSqueezeBackObj", 23},
      {"KestoThreeDTemplate", 24}, {"KestoFlipbook", 19}, {"KestoVideoClip", 14}, {"KestoTextRow", 31},
      {"KestoGroup", 0}, {"KestoGeneric", -1}, {"KestoMovie", 27}, {"KestoGeoPlugin", 30},
  };
  return kTypes;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
         });
}
}  // namespace

const std::vector<std::string>& CRegisteredObjectManager::BuiltInNames() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    for (const auto& [name, number] : BuiltIns()) names.push_back(name);
    return names;
  }();
  return kNames;
}

CRegisteredObjectManager::CRegisteredObjectManager() {
  for (const auto& [name, number] : BuiltIns()) AddType(name, number);
}

// A name already known returns false and uses up no number, so the first new name gets 32 and the
// next new one 33.
bool CRegisteredObjectManager::RegisterType(const std::string& name) {
  if (m_types.count(name)) return false;
  m_types[name].typeNumber = m_nextType++;
  return true;
}

bool CRegisteredObjectManager::AddType(const std::string& name, int32_t typeNumber) {
  if (m_types.count(name)) return false;
  m_types[name].typeNumber = typeNumber;
  return true;
}

const std::string* CRegisteredObjectManager::NameOfType(int32_t typeNumber) const {
  for (const auto& [name, type] : m_types)
    if (type.typeNumber == typeNumber) return &name;
  return nullptr;
}

// Failure is told by the return value alone and leaves the output untouched, since -1 is a real
// number here (KestoGeneric). The output pointer may be null for a mere existence test.
bool CRegisteredObjectManager::LookupType(const std::string& name, int32_t* typeNumber) const {
  auto it = m_types.find(name);
  if (it == m_types.end()) return false;
  if (typeNumber) *typeNumber = it->second.typeNumber;
  return true;
}

int32_t CRegisteredObjectManager::AddEventHandler(const std::string& typeName, uint16_t eventId,
                                                  const std::string& method, void* plugin) {
  // An unknown type and an event that already has a handler both give -1; the earlier handler is
  // kept.
  auto it = m_types.find(typeName);
  if (it == m_types.end() || it->second.handlers.count(eventId)) return -1;
  it->second.handlers[eventId] = CObjectMethod{method, plugin};
  return 0;
}

std::vector<int32_t> CRegisteredObjectManager::ResolveTypeNames(const std::vector<std::string>& names) const {
  std::vector<int32_t> ids;
  // Names after a leading "AllKesto" are ignored, and the numbers come in table order, 30 twice.
  if (!names.empty() && EqualsIgnoringCase(names.front(), "AllKesto")) {
    for (const std::string& name : BuiltInNames()) {
      int32_t number = 0;
      if (LookupType(name, &number)) ids.push_back(number);
    }
    return ids;
  }
  // Unknown names are skipped, so the result can be shorter than the input and positions need not
  // match.
  for (const std::string& name : names) {
    int32_t number = 0;
    if (LookupType(name, &number)) ids.push_back(number);
  }
  return ids;
}

void CRegisteredObjectManager::RaiseObjectEvent(uint16_t eventId, const std::string& typeName, CPrimitive* element,
                                                IObjectEventSink* sink) const {
  auto it = m_types.find(typeName);
  if (it == m_types.end() || !sink) return;
  auto handler = it->second.handlers.find(eventId);
  // A handler stored with a null plug-in occupies its event but is never called.
  if (handler == it->second.handlers.end() || !handler->second.plugin) return;
  sink->CallHandler(handler->second.plugin, handler->second.method, element);
}

}  // namespace kesto

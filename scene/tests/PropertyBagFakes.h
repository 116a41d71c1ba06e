/*
 * Stores property values in nested maps, from container to namespace to name, where a value can be
 * set only if it already exists. FakeBagManager holds the containers; FakeBagSystem looks things
 * up in them and copies in registered properties with AddRegistered, which has to run before
 * SetValue can succeed. PropertyBagGuard connects the two for one test.
 */
#pragma once
// A small property system for element tests: containers of namespaces of named values, kept by GUID,
// and a registry of which properties exist for which element types.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "scene/PropertyBags.h"
#include "scene/SceneServices.h"

namespace kesto {

// Stand-ins for the property system's own classes (the scene core only passes pointers to them).
class CCustProps {
public:
  std::map<std::string, Variant> values;
};
class CMyMapStringToOb {
public:
  std::map<std::string, CCustProps> sets;
};

namespace testing {

class FakeBagManager : public IElementPropertyStore {
public:
  std::string CreateElementContainer(CPrimitive*) override {
    // The counter never goes back, so a GUID is not reused after its container is removed.
    const std::string guid = "guid-" + std::to_string(++made);
    containers[guid];
    return guid;
  }
  void RemoveContainer(const std::string& guid) override { containers.erase(guid); }
  bool GetIntProperty(const std::string&, const std::string&, const std::string&, int32_t, int32_t&) override {
    return false;
  }
  bool SetIntProperty(const std::string&, const std::string&, const std::string&, int32_t, int32_t) override {
    return false;
  }
  // The value of a property as stored, or an empty value.
  Variant Value(const std::string& guid, const std::string& ns, const std::string& name) const {
    // Uses find at each level, so asking never creates anything. A missing value and a stored
    // empty one look the same to the caller.
    auto c = containers.find(guid);
    if (c == containers.end()) return {};
    auto s = c->second.sets.find(ns);
    if (s == c->second.sets.end()) return {};
    auto v = s->second.values.find(name);
    return v == s->second.values.end() ? Variant() : v->second;
  }
  std::map<std::string, CMyMapStringToOb> containers;
  int made = 0;
};

class FakeBagSystem : public IPropertyBagSystem {
public:
  CMyMapStringToOb* FindBags(IElementPropertyStore& manager, const std::string& guid) override {
    // The cast holds only for a FakeBagManager, which is what PropertyBagGuard installs. The
    // returned address survives the adding of other containers, because std::map does not move its
    // elements.
    auto& containers = static_cast<FakeBagManager&>(manager).containers;
    auto it = containers.find(guid);
    return it == containers.end() ? nullptr : &it->second;
  }
  CCustProps* FindNamespace(CMyMapStringToOb& bags, const std::string& ns) override {
    auto it = bags.sets.find(ns);
    return it == bags.sets.end() ? nullptr : &it->second;
  }
  bool AddRegistered(CMyMapStringToOb& bags, int32_t typeId) override {
    if (!hasRegistry) return false;
    for (const PropertyRegistration& r : registry) {
      // A type id of -1 in the list matches any element.
      const auto& ids = r.typeIds;
      if (std::find(ids.begin(), ids.end(), typeId) == ids.end() && std::find(ids.begin(), ids.end(), -1) == ids.end())
        continue;
      // try_emplace keeps a value that is already there, so a repeated call does not undo a
      // change: an initial 5 that was set to 7 stays 7.
      bags.sets[r.ns].values.try_emplace(r.name, r.initial);
    }
    return true;
  }
  bool GetValue(const CCustProps& ns, const std::string& name, Variant& value) override {
    auto it = ns.values.find(name);
    if (it == ns.values.end()) return false;
    value = it->second;
    return true;
  }
  bool SetValue(CCustProps& ns, const std::string& name, const Variant& value) override {
    auto it = ns.values.find(name);
    // Setting does not create a value, so a property that is not registered for the type is
    // refused.
    if (it == ns.values.end()) return false;
    it->second = value;
    return true;
  }
  bool RemoveValue(CCustProps& ns, const std::string& name) override { return ns.values.erase(name) > 0; }
  bool Register(const PropertyRegistration& r) override {
    if (!hasRegistry) return false;
    registry.push_back(r);
    return true;
  }
  bool Unregister(const std::string& ns, const std::string& name) override {
    const auto before = registry.size();
    // Takes out all entries with that namespace and name, duplicates included. Values already
    // copied into containers stay until RemoveValue is called.
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [&](const PropertyRegistration& r) { return r.ns == ns && r.name == name; }),
                   registry.end());
    return registry.size() != before;
  }
  void SerializeBags(CMyMapStringToOb& bags, Archive&, const std::string& owner) override {
    // Nothing is written to the archive; the call is only noted.
    serialized.push_back({&bags, owner});
  }
  std::vector<std::pair<CMyMapStringToOb*, std::string>> serialized;
  // Registers one property of the default namespace for the given types.
  void Define(const std::string& name, Variant initial, std::vector<int32_t> types = {-1},
              const std::string& ns = kDefaultNamespace) {
    // Goes straight into the list, so unlike Register it works with hasRegistry off.
    PropertyRegistration r;
    r.ns = ns;
    r.name = name;
    r.initial = std::move(initial);
    r.typeIds = std::move(types);
    registry.push_back(r);
  }
  bool hasRegistry = true;
  std::vector<PropertyRegistration> registry;
};

class FakeAppHooks : public IApplicationHooks {
public:
  std::string ActiveCanvasDefaultTransition() const override { return {}; }
  ICanvasView* ActiveDocumentCanvasView() const override { return nullptr; }
  IElementPropertyStore* GetPropertyStore() const override { return store; }
  void ShowImageEffect(void*) override {}
  IElementPropertyStore* store = nullptr;
};

// Installs the bag system with an application-wide manager for one test.
struct PropertyBagGuard {
  PropertyBagGuard() {
    app.store = &manager;
    SetApplicationHooks(&app);
    SetPropertyBagSystem(&system);
  }
  ~PropertyBagGuard() {
    // The destructor body runs before the members are destroyed, so the installed pointers are
    // withdrawn while their objects still exist.
    SetPropertyBagSystem(nullptr);
    SetApplicationHooks(nullptr);
  }
  FakeBagManager manager;
  FakeBagSystem system;
  FakeAppHooks app;
};

}  // namespace testing
}  // namespace kesto

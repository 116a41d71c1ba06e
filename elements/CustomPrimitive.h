#pragma once
// Custom elements: elements whose meaning comes from a registered object type (interactive-TV hot
// spots are the ones the program makes itself), and the scene document's list of them, which message
// files carry between the background block and the scene record.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/Primitive.h"

namespace kesto {

class Archive;

class CCustomPrimitive : public CPrimitive {
public:
  CCustomPrimitive();
  explicit CCustomPrimitive(std::string typeName);
  // Raises the "object destroyed" event first (the hook below), then the base element goes.
  ~CCustomPrimitive() override;

  // The registered type number of a type name (the registered-object manager's lookup); false for a
  // name that is not registered. None: every custom element answers 25.
  using TypeLookup = bool (*)(const std::string& name, int32_t* number);
  static void SetTypeLookup(TypeLookup lookup);
  // Told of every custom element as it is destroyed; none: nobody listens.
  using DestroyedHook = void (*)(CCustomPrimitive* element);
  static void SetDestroyedHook(DestroyedHook hook);

  // The registered type number of the type name; 25 (the custom element's own) when it is not registered.
  int32_t GetType() const override;

  // The element record: version 2, the type name, then the base element record. A version-1 record
  // is an interactive-TV hot spot; every other version reads as version 2.
  void Serialize(Archive& ar) override;

  const std::string& GetObjectTypeName() const { return m_objectTypeName; }
  int32_t GetListId() const { return m_listId; }
  void SetListId(int32_t id) { m_listId = id; }

private:
  std::string m_objectTypeName;
  int32_t m_listId = 0;
};

// The document's custom elements, owned, with the running id the next added element gets.
class CCustomPrimitiveArray {
public:
  // Told of every element added with registration asked for (the registered-object manager's
  // "object added" event); none: nobody listens.
  using AddedHook = void (*)(CCustomPrimitive* element);
  static void SetAddedHook(AddedHook hook);
  // Whether the interactive-TV engine plug-in ("Velmar.Kesto.ITV.Engine.1") is loaded; none: it is not.
  using EngineCheck = bool (*)();
  static void SetITVEngineCheck(EngineCheck check);

  CCustomPrimitiveArray() = default;
  CCustomPrimitiveArray(const CCustomPrimitiveArray&) = delete;
  CCustomPrimitiveArray& operator=(const CCustomPrimitiveArray&) = delete;

  // Takes the element, gives it the next running id and, when asked, announces it.
  void Add(std::unique_ptr<CCustomPrimitive> element, bool announce);
  void RegisterAll();
  void Clear();
  size_t GetSize() const { return m_elements.size(); }
  CCustomPrimitive* GetAt(size_t index) const { return index < m_elements.size() ? m_elements[index].get() : nullptr; }
  // Deletes the element at the index and removes its slot.
  void RemoveAt(size_t index) {
    if (index < m_elements.size()) m_elements.erase(m_elements.begin() + std::ptrdiff_t(index));
  }
  int32_t GetNextId() const { return m_nextId; }

  // Version 1 and the count (both 32-bit), then each element's record; a read replaces the elements.
  void Serialize(Archive& ar);
  // The hot-spot list of version-14 message files: an unused word, a count, then per hot spot a name,
  // a value and a kind text, four 32-bit corners and a skipped word. With the interactive-TV engine each
  // becomes an "ITVHotSpot" element with its corners (and, for the kind "HRef", its link) in the
  // engine's property namespace; without it the hot spots are read and dropped.
  void ReadVersion14(Archive& ar);

private:
  std::vector<std::unique_ptr<CCustomPrimitive>> m_elements;  // entries may be empty
  int32_t m_nextId = 0;
};

}  // namespace kesto

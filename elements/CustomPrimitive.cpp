/*
 * Gives custom elements their type number and stored form, and keeps the owned list that loads,
 * saves and announces them. A load builds each element under a placeholder name, lets it read its
 * own record and only then adds it, so a listener gets a finished element. Version-14 files
 * instead have their hot spots rebuilt as properties of fresh elements. The hooks are process-wide
 * and optional.
 */
#include "elements/CustomPrimitive.h"

#include <atomic>
#include <cctype>

#include "platform/Variant.h"

#include "platform/Archive.h"

namespace kesto {
namespace {

constexpr int32_t kCustomTypeId = 25;
constexpr int32_t kElementRecordVersion = 2;
constexpr int32_t kArrayVersion = 1;
constexpr const char* kHotSpotType = "ITVHotSpot";

// Users load a hook into a local once, so the null test and the call see the same pointer even if
// another thread replaces it in between.
std::atomic<CCustomPrimitiveArray::AddedHook> g_added{nullptr};
std::atomic<CCustomPrimitive::TypeLookup> g_typeLookup{nullptr};
std::atomic<CCustomPrimitive::DestroyedHook> g_destroyed{nullptr};
std::atomic<CCustomPrimitiveArray::EngineCheck> g_engine{nullptr};
constexpr const char* kHotSpotNamespace = "Velmar.Kesto.ITV.Engine.1::ITV Properties";

// Characters pass through unsigned char because std::tolower is undefined for most negative
// values. Both texts must end together: "href" matches "HRef", "HRefs" does not.
bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

int32_t ReadInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// Every element record takes at least its version word; a count beyond the bytes left is broken.
int32_t ReadCount(Archive& ar, uint64_t smallestEntry, const char* what) {
  const int32_t count = ReadInt(ar);
  // Dividing the bytes left avoids an overflowing product: with 10 bytes left and entries of 4, a
  // count of 2 passes and 3 throws.
  if (count < 0 || uint64_t(count) > ar.Remaining() / smallestEntry)
    throw ArchiveException(ArchiveException::badFormat, what);
  return count;
}

}  // namespace

CCustomPrimitive::CCustomPrimitive() : CCustomPrimitive("???") {}

CCustomPrimitive::CCustomPrimitive(std::string typeName) : m_objectTypeName(std::move(typeName)) {
  typeId = kCustomTypeId;
  kind = KindControl;
}

// The hook runs while the type name and base element still exist, so it may read them but must not
// keep the pointer.
CCustomPrimitive::~CCustomPrimitive() {
  if (DestroyedHook hook = g_destroyed.load()) hook(this);
}

void CCustomPrimitive::SetTypeLookup(TypeLookup lookup) { g_typeLookup.store(lookup); }
void CCustomPrimitive::SetDestroyedHook(DestroyedHook hook) { g_destroyed.store(hook); }

int32_t CCustomPrimitive::GetType() const {
  int32_t number = kCustomTypeId;
  // A failed lookup may have written to the number, so the default is put back.
  if (TypeLookup lookup = g_typeLookup.load())
    if (!lookup(m_objectTypeName, &number)) number = kCustomTypeId;
  return number;
}

void CCustomPrimitive::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(kElementRecordVersion) << m_objectTypeName;
    CPrimitive::Serialize(ar);
    return;
  }
  const int32_t version = ReadInt(ar);
  if (version == 1) {
    // Version 1 has two numbers and a text in place of the type name; they must be read past to
    // reach the base record.
    std::string skipped;
    ReadInt(ar);
    ReadInt(ar);
    ar >> skipped;
    m_objectTypeName = kHotSpotType;
  } else {
    ar >> m_objectTypeName;
  }
  CPrimitive::Serialize(ar);
}

void CCustomPrimitiveArray::SetAddedHook(AddedHook hook) { g_added.store(hook); }
void CCustomPrimitiveArray::SetITVEngineCheck(EngineCheck check) { g_engine.store(check); }

void CCustomPrimitiveArray::Add(std::unique_ptr<CCustomPrimitive> element, bool announce) {
  if (!element) return;
  // Clear and RemoveAt do not reset the counter, so a reloaded list continues the numbering. A
  // null element uses up no id.
  element->SetListId(m_nextId++);
  CCustomPrimitive* added = element.get();
  m_elements.push_back(std::move(element));
  if (!announce) return;
  if (AddedHook hook = g_added.load()) hook(added);
}

void CCustomPrimitiveArray::RegisterAll() {
  AddedHook hook = g_added.load();
  if (!hook) return;
  for (const auto& element : m_elements)
    if (element) hook(element.get());
}

void CCustomPrimitiveArray::Clear() { m_elements.clear(); }

void CCustomPrimitiveArray::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    LONG present = 0;
    // Empty slots write no record, so they must not be counted either, or a reader would run past
    // the list.
    for (const auto& element : m_elements) present += element ? 1 : 0;
    ar << LONG(kArrayVersion) << present;
    for (const auto& element : m_elements)
      if (element) element->Serialize(ar);
    return;
  }
  Clear();
  ReadInt(ar);  // the version; every layout so far reads alike
  const int32_t count = ReadCount(ar, 4, "bad format: more custom objects than bytes");
  for (int32_t i = 0; i < count; ++i) {
    auto element = std::make_unique<CCustomPrimitive>();
    element->Serialize(ar);
    Add(std::move(element), true);
  }
}

void CCustomPrimitiveArray::ReadVersion14(Archive& ar) {
  Clear();
  ReadInt(ar);  // not used
  // A hot spot takes at least three empty texts, four corners and the skipped word.
  const int32_t count = ReadCount(ar, 3 + 16 + 4, "bad format: more hot spots than bytes");
  EngineCheck engine = g_engine.load();
  const bool keep = engine && engine();
  static const char* const kCorners[] = {"HotSpot.1.X1", "HotSpot.1.Y1", "HotSpot.1.X2", "HotSpot.1.Y2"};
  for (int32_t i = 0; i < count; ++i) {
    std::string name, value, kind;
    ar >> name >> value >> kind;
    int32_t corners[4];
    for (int32_t& corner : corners) corner = ReadInt(ar);
    ReadInt(ar);
    // Unwanted hot spots are still read field by field, so the archive ends up right after the
    // list.
    if (!keep) continue;
    auto spot = std::make_unique<CCustomPrimitive>(kHotSpotType);
    for (int c = 0; c < 4; ++c) {
      const Variant v(corners[c]);
      spot->SetNamespaceProperty(kHotSpotNamespace, kCorners[c], &v, -1);
    }
    if (SameIgnoringCase(kind, "HRef")) {
      const Variant link(value);
      spot->SetNamespaceProperty(kHotSpotNamespace, "Link.Yes.HRef", &link, -1);
    }
    Add(std::move(spot), true);
  }
}

}  // namespace kesto

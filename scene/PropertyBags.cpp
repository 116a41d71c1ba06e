// The element's property bags: named values in the namespaces of its property container, which the
// property manager keeps under the element's GUID name; and the conversions of old properties.
#include "scene/PropertyBags.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <strings.h>

#include "platform/Archive.h"
#include "scene/Primitive.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// The process-wide property system and filter applier, held as plain pointers that this code
// neither creates nor deletes. Both start null, so element code that runs before they are
// installed takes its null path: lookups fail, registrations count 0 and filters are not applied.
std::atomic<IPropertyBagSystem*> g_system{nullptr};
std::atomic<TextureFilterApplier> g_applier{nullptr};

constexpr const char* kTextureFilterProperty = "_Texture Filter";
constexpr int32_t kNearest = 0x2600, kLinear = 0x2601, kLinearMipmapLinear = 0x2703;
// GL_BACK and GL_LINE. Elements start with back as the cull face and fill (0x1B02) as the polygon
// mode.
constexpr int32_t kCullBack = 0x405, kPolygonLine = 0x1B01;

// Filter texts of old files: the minification filter and whether they asked for anisotropy.
struct OldFilter {
  const char* text;
  int32_t code;
  bool anisotropic;
};
// The conversion compares these texts exactly, case included. Anisotropy is only a yes or no here;
// the conversion turns yes into a factor of 2.
constexpr OldFilter kOldFilters[] = {
    {"None", kNearest, false},         {"Bilinear", kLinear, false},
    {"Trilinear", kLinearMipmapLinear, false}, {"Anisotropic", kNearest, true},
    {"Anisotropic Bilinear", kLinear, true},   {"Anisotropic Trilinear", kLinearMipmapLinear, true},
};

// Squeezes a GL filter enum into three bits for the packed filter value. The codes don't follow
// the enums' numeric order (0x2702 gives 4, 0x2701 gives 5), and stored properties hold them, so
// renumbering would change the meaning of saved values. Anything unlisted becomes 0.
int32_t MinFilterCode(int32_t filter) {
  switch (filter) {
    case 0x2600: return 1;  // GL_NEAREST
    case 0x2601: return 2;  // GL_LINEAR
    case 0x2700: return 3;  // GL_NEAREST_MIPMAP_NEAREST
    case 0x2702: return 4;  // GL_NEAREST_MIPMAP_LINEAR
    case 0x2701: return 5;  // GL_LINEAR_MIPMAP_NEAREST
    case 0x2703: return 6;  // GL_LINEAR_MIPMAP_LINEAR
    default: return 0;
  }
}

PropertyRegistration Reg(const char* name, PropertyKind kind, Variant initial, std::vector<int32_t> types,
                         const char* values = "") {
  PropertyRegistration r;
  r.ns = kDefaultNamespace;
  r.name = name;
  r.kind = kind;
  r.initial = std::move(initial);
  r.values = values;
  r.typeIds = std::move(types);
  return r;
}

// Counts only the registrations the system accepts; a refused one does not stop the rest.
int32_t RegisterAll(const std::vector<PropertyRegistration>& regs) {
  IPropertyBagSystem* system = g_system.load();
  if (!system) return 0;
  int32_t done = 0;
  for (const PropertyRegistration& r : regs)
    if (system->Register(r)) ++done;
  return done;
}

const char* const kOldRenderNames[] = {"Wireframe", "Draw Backfaces", "Depth Test", "Depth Write", "Lighting",
                                       "_3DChar Depth"};

}  // namespace

void SetPropertyBagSystem(IPropertyBagSystem* system) { g_system.store(system); }
IPropertyBagSystem* GetPropertyBagSystem() { return g_system.load(); }
void SetTextureFilterApplier(TextureFilterApplier applier) { g_applier.store(applier); }

void SerializePropertyBags(CMyMapStringToOb& bags, Archive& ar, const std::string& ownerName) {
  IPropertyBagSystem* system = g_system.load();
  // Throws instead of returning quietly, because skipping the bags while reading would leave the
  // archive positioned at their data and the next read would take it for something else.
  if (!system) throw ArchiveException(ArchiveException::badFormat, "property bags without a property system");
  system->SerializeBags(bags, ar, ownerName);
}

// Gives each of the four texture units one byte: the filter code in bits 0-2 and the rounded log2
// of the anisotropy in bits 5-7. GL_LINEAR_MIPMAP_LINEAR with anisotropy 2 is 6 | (1 << 5) = 38
// for unit 0 and 38 << 8 = 9728 for unit 1. A unit outside 0-3 gives 0.
int32_t PackTextureFilter(int32_t minFilter, float anisotropy, int32_t unit) {
  if (unit < 0 || unit > 3) return 0;
  // Capped at 7 because only three bits are left above bit 5; a factor of 1 or less stores 0.
  const int32_t log2 = anisotropy > 1.0f ? std::min(7, int32_t(std::lround(std::log2(anisotropy)))) : 0;
  const int32_t byte = MinFilterCode(minFilter) | (log2 << 5);
  // Shifted as unsigned since unit 3 can reach the sign bit; the packed result may therefore be
  // negative.
  return int32_t(uint32_t(byte) << (8 * unit));
}

// ---- the bags and their namespaces ----

CMyMapStringToOb* CPrimitive::GetPropertyBags(int32_t) {
  IPropertyBagSystem* system = g_system.load();
  IElementPropertyStore* manager = GetPropertyManager(true);
  if (!system || !manager) return nullptr;
  // The container is created on first use, so even a property read can give the element its name.
  // The index is ignored here, as the base element has a single container.
  if (name.empty()) name = manager->CreateElementContainer(this);
  if (name.empty()) return nullptr;
  return system->FindBags(*manager, name);
}

CCustProps* CPrimitive::GetNamespace(const std::string& ns, int32_t index) {
  IPropertyBagSystem* system = g_system.load();
  if (!system) return nullptr;
  CMyMapStringToOb* bags = GetPropertyBags(index);
  if (!bags) {
    // The name points at a container the manager no longer has: start a fresh one.
    name.clear();
    // With the name now empty, this second call makes GetPropertyBags create a container. The
    // values of the old one are not carried over.
    bags = GetPropertyBags(-1);
  }
  if (!bags) return nullptr;
  if (CCustProps* found = system->FindNamespace(*bags, ns)) return found;
  // A missing namespace is filled from the registrations for this element's type and looked up
  // once more. A namespace that is still absent yields null, so callers can't create one just by
  // writing to it.
  if (!system->AddRegistered(*bags, typeId)) return nullptr;
  return system->FindNamespace(*bags, ns);
}

bool CPrimitive::GetNamespaceProperty(const std::string& ns, const std::string& prop, Variant* value, int32_t index) {
  if (!value) return false;
  CCustProps* set = GetNamespace(ns, index);
  if (!set) return false;
  Variant stored;
  // A stored but empty variant counts as not found, the same as a missing property.
  if (!g_system.load()->GetValue(*set, prop, stored) || stored.IsEmpty()) return false;
  // A caller that hands in a typed value asks for that type.
  if (value->IsEmpty() || value->Type() == stored.Type()) {
    *value = stored;
    return true;
  }
  // Converted into a separate variant so that a failed conversion leaves the caller's value as it
  // was.
  Variant converted;
  if (VariantChangeType(converted, stored, 0, value->Type()) < 0) return false;
  *value = converted;
  return true;
}

bool CPrimitive::SetNamespaceProperty(const std::string& ns, const std::string& prop, const Variant* value,
                                      int32_t index) {
  if (!value) return false;
  // A movie's parts keep its properties in step with their own.
  if (owner && owner->GetTypeId() == TypeMovie) owner->SetNamespaceProperty(ns, prop, value, index);
  CCustProps* set = GetNamespace(ns, index);
  return set && g_system.load()->SetValue(*set, prop, *value);
}

void CPrimitive::RemoveNamespaceProperty(const std::string& ns, const std::string& prop, int32_t index) {
  if (CCustProps* set = GetNamespace(ns, index)) g_system.load()->RemoveValue(*set, prop);
  // The registration goes too, even when this element has no such namespace. Unregister is given
  // neither element nor type, so the effect is not limited to this element.
  if (IPropertyBagSystem* system = g_system.load()) system->Unregister(ns, prop);
}

bool CPrimitive::GetProperty(const std::string& prop, Variant* value, int32_t index) {
  return GetNamespaceProperty(kDefaultNamespace, prop, value, index);
}

bool CPrimitive::SetProperty(const std::string& prop, const Variant* value, int32_t index) {
  return SetNamespaceProperty(kDefaultNamespace, prop, value, index);
}

void CPrimitive::RemoveProperty(const std::string& prop, int32_t index) {
  RemoveNamespaceProperty(kDefaultNamespace, prop, index);
}

std::string CPrimitive::GetPropertyString(const std::string& prop, int32_t index) {
  // Handing in a text variant asks for text, so a stored number comes back converted. A missing
  // property and a failed conversion both give an empty string.
  Variant text{std::string()};
  return GetProperty(prop, &text, index) ? text.Str() : std::string();
}

bool CPrimitive::SetPropertyString(const std::string& prop, const std::string& text, int32_t index) {
  const Variant value{text};
  return SetProperty(prop, &value, index);
}

// ---- texture filter ----

void CPrimitive::SetTextureFilter(int32_t value) {
  const Variant packed{value};
  SetProperty(kTextureFilterProperty, &packed, -1);
}

int32_t CPrimitive::GetTextureFilter() {
  Variant packed{int32_t(0)};
  if (GetProperty(kTextureFilterProperty, &packed, -1)) return packed.I4();
  // Reading has a side effect: when no integer value can be had, 0 is written as the element's
  // filter.
  SetTextureFilter(0);
  return 0;
}

void CPrimitive::ApplyTextureFilter(int32_t unit) {
  // The applier receives the packed value for all units together with the unit number; nothing is
  // unpacked here. Without an applier the property isn't even read.
  if (TextureFilterApplier apply = g_applier.load()) apply(GetTextureFilter(), unit);
}

// ---- conversions of old properties ----

void CPrimitive::ConvertOldSettings() {
  float anisotropy = 1.0f;
  int32_t code = 0;
  Variant text{std::string()};
  if (GetProperty("Use Mipmaps", &text, -1)) {
    if (text.Str() == "Enabled") {
      code = kLinearMipmapLinear;
      anisotropy = 2.0f;
    } else if (text.Str() == "Disabled") {
      code = kLinear;
    }
    RemoveProperty("Use Mipmaps", -1);
  }
  text = Variant(std::string());
  if (GetProperty("Texture Filter", &text, -1)) {
    for (const OldFilter& f : kOldFilters) {
      // An unknown text matches no row, which keeps whatever "Use Mipmaps" chose.
      if (text.Str() != f.text) continue;
      code = f.code;
      anisotropy = f.anisotropic ? 2.0f : 1.0f;
    }
    RemoveProperty("Texture Filter", -1);
    // The settings for units 1-3 are dropped, not converted; the new value fills only the byte of
    // unit 0.
    for (int unit = 1; unit <= 3; ++unit) RemoveProperty("_Texture Filter " + std::to_string(unit), -1);
  } else if (legacyTextureFilter != 0) {
    code = legacyTextureFilter;
    anisotropy = 1.0f;
  }
  // A code of 0 means no old setting was found, and the current filter property must then stay
  // untouched. "Anisotropic Trilinear" arrives here as 0x2703 with factor 2 and is stored as 38.
  if (code != 0) SetTextureFilter(PackTextureFilter(code, anisotropy, 0));
  legacyTextureFilter = 0;

  for (const char* prop : {"Composite Transform", "Use Composite Transform"}) {
    text = Variant(std::string());
    if (!GetProperty(prop, &text, -1)) continue;
    compositeTransform = strcasecmp(text.Str().c_str(), "true") == 0;
    RemoveProperty(prop, -1);
    // The first name found decides. Returning here also keeps the version rule below from
    // overwriting the converted value.
    return;
  }
  if (recordVersion <= 20) compositeTransform = false;
}

void CPrimitive::ConvertOldRenderProperties() {
  // Reads a property as text and removes it in the same step, whatever its value. When it is
  // missing, the output keeps its earlier content, so callers must check the result before using
  // it.
  auto take = [this](const char* prop, std::string* out) {
    Variant text{std::string()};
    if (!GetProperty(prop, &text, -1)) return false;
    *out = text.Str();
    RemoveProperty(prop, -1);
    return true;
  };
  std::string value;
  // Only "False" acts here, and only "True" for the wireframe; other texts leave the field as it
  // was.
  if (take("Draw Backfaces", &value) && value == "False") cullFace = kCullBack;
  if (take("Wireframe", &value) && value == "True") polygonMode = kPolygonLine;
  const bool geometry = typeId == 1 || typeId == 2 || typeId == 3;
  const bool flat = typeId == 4 || typeId == 11;
  for (auto [prop, field] : {std::pair{"Lighting", &lighting}, std::pair{"Depth Test", &depthTest},
                             std::pair{"Depth Write", &depthWrite}}) {
    if (!take(prop, &value)) continue;
    // "Default" depends on the element type: on for types 1-3, off for 4 and 11, unchanged for the
    // others. Text other than "Default" or "Enabled" switches the field off.
    if (value != "Default") *field = value == "Enabled";
    else if (geometry) *field = true;
    else if (flat) *field = false;
  }
}

// ---- registrations ----

int32_t RegisterElementProperties() {
  using K = PropertyKind;
  const Variant zero{int32_t(0)}, none{std::string()}, noDouble{0.0};
  // The result can reach 27, as "KeyboardLayout" is registered twice, once for type 30 and once
  // for type 11. Choices of enumerated text are separated by dots.
  return RegisterAll({
      Reg("_UI_TextColor", K::Integer, zero, {-1}),
      Reg("_3D Object Texture Filename Array", K::EnumeratedText, none, {1, 2, 3}),
      Reg("_Texture Filter", K::Integer, zero, {-1}),
      Reg("_Animation Rate", K::Double, noDouble, {11}),
      Reg("_2D Font Names", K::Text, none, {11}),
      Reg("_2D DSNs", K::Text, none, {11}),
      Reg("_Pause Data", K::Integer, zero, {11}),
      Reg("_Justify", K::Integer, zero, {16}),
      Reg("Pixel Aspect", K::Double, Variant(1.0), {4, 27}),
      Reg("_Path And File", K::Text, none, {4}),
      Reg("Alpha Trim", K::Double, Variant(0.05), {4}),
      Reg("_Clip Path And File", K::Text, none, {14}),
      Reg("_Flipbook Path", K::Text, none, {19}),
      Reg("_Flipbook Files", K::Text, none, {19}),
      Reg("_Movie Path and File", K::Text, none, {27}),
      Reg("_PreloadMovie", K::Integer, zero, {27}),
      Reg("TemplateWidth", K::Integer, zero, {27}),
      Reg("TemplateHeight", K::Integer, zero, {27}),
      Reg("MovieInterlacing", K::Integer, zero, {27}),
      Reg("_3D Template Animate Mode", K::Integer, Variant(int32_t(1)), {24}),
      Reg("_VersionAndBuild", K::Text, none, {7}),
      Reg("Global Timer", K::EnumeratedText, Variant("False"), {16}, "False.True"),
      Reg("Maintain Baseline", K::EnumeratedText, Variant("False"), {16}, "False.True"),
      Reg("_Literal Format", K::Text, none, {16}),
      Reg("KeyboardLayout", K::Integer, zero, {30}),
      Reg("KeyboardLayout", K::Integer, zero, {11}),
      Reg("Window2D Template Lock", K::Integer, zero, {11}),
  });
}

// Registers the names that ConvertOldRenderProperties reads, plus "_3DChar Depth", which it leaves
// alone. A name added here also belongs in kOldRenderNames, or UnregisterOldRenderProperties will
// not withdraw it.
int32_t RegisterOldRenderProperties() {
  using K = PropertyKind;
  const char* const tristate = "Default.Enabled.Disabled";
  return RegisterAll({
      Reg("Wireframe", K::EnumeratedText, Variant("False"), {1, 2, 3}, "False.True"),
      Reg("Draw Backfaces", K::EnumeratedText, Variant("True"), {1, 2, 3}, "False.True"),
      Reg("Depth Test", K::EnumeratedText, Variant("Default"), {1, 2, 3, 4, 11}, tristate),
      Reg("Depth Write", K::EnumeratedText, Variant("Default"), {1, 2, 3, 4, 11}, tristate),
      Reg("Lighting", K::EnumeratedText, Variant("Default"), {1, 2, 3, 4, 11}, tristate),
      Reg("_3DChar Depth", K::Double, Variant(0.0), {1}),
  });
}

// Returns how many names the system reports as withdrawn, 0 without a system.
int32_t UnregisterOldRenderProperties() {
  IPropertyBagSystem* system = g_system.load();
  if (!system) return 0;
  int32_t removed = 0;
  for (const char* prop : kOldRenderNames)
    if (system->Unregister(kDefaultNamespace, prop)) ++removed;
  return removed;
}

}  // namespace kesto

// The element record: the base state every element writes before its own data.
#include "scene/ElementRecord.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Archive.h"
#include "scene/MotionPath.h"
#include "scene/ObjectEffect.h"
#include "scene/Primitive.h"
#include "scene/PropertyBags.h"

namespace kesto {

namespace {

// The version WriteElementRecord stamps. Its field order must match the branches ReadElementRecord
// takes for this number, so a layout change needs a new version and a new branch.
constexpr int32_t kElementVersion = 21;
constexpr int32_t kReflectionMap = 0x8512;
constexpr int32_t kEyeLinear = 0x2400;
constexpr int32_t kSphereMap = 0x2402;
constexpr int32_t kClamp = 0x2900;
constexpr int32_t kFill = 0x1B02;

IElementRecordProperties* g_properties = nullptr;
ObjectEffectCreator g_effectCreator = nullptr;
// Shared by all elements: holds the version of whichever record was written or begun last.
std::atomic<int32_t> g_lastVersion{kElementVersion};
std::mutex g_flashLock;
std::string g_flashLocation =
    "http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=5,0,0,0";

[[noreturn]] void Fail(ArchiveException::Cause cause, const char* what) { throw ArchiveException(cause, what); }

int32_t ReadInt(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

// The two readers differ on negative values: -1 is false here but true in ReadNonZero, so they
// cannot be swapped.
bool ReadFlag(Archive& ar) { return ReadInt(ar) > 0; }
bool ReadNonZero(Archive& ar) { return ReadInt(ar) != 0; }

// These positions are part of the stored format from version 21 on, so existing bits must keep
// their places.
enum PackedBit : uint32_t {
  BitClass = 1u << 0, BitCentre = 1u << 1, BitLockAspect = 1u << 2, BitActive = 1u << 3, BitFlagA = 1u << 4,
  BitFlagE = 1u << 5, BitReflection = 1u << 6, BitEyeLinear = 1u << 7, BitAnimates = 1u << 8,
  BitComposite = 1u << 9,
};

}  // namespace

void SetElementRecordProperties(IElementRecordProperties* properties) { g_properties = properties; }
IElementRecordProperties* GetElementRecordProperties() { return g_properties; }
int32_t GetLastElementRecordVersion() { return g_lastVersion.load(); }

std::string GetFlashPlayerLocation() {
  // Returns a copy made under the lock, so a later change of the location does not touch the
  // caller's string.
  std::lock_guard lock(g_flashLock);
  return g_flashLocation;
}

void SetFlashPlayerLocation(const std::string& url) {
  std::lock_guard lock(g_flashLock);
  g_flashLocation = url;
}
void SetObjectEffectCreator(ObjectEffectCreator creator) { g_effectCreator = creator; }

CObjectEffect* CPrimitive::CreateObjectEffect(int32_t kind) {
  if (kind < 1 || kind > 10 || !g_effectCreator) return nullptr;
  return g_effectCreator(kind, this);
}

void CPrimitive::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    WriteElementRecord(ar);
    return;
  }
  ReadElementRecord(ar);
}

void CPrimitive::WriteElementRecord(Archive& ar) {
  g_lastVersion.store(kElementVersion);
  uint32_t flags = 0;
  if (classFlag) flags |= BitClass;
  if (centreRelative) flags |= BitCentre;
  if (lockAspect) flags |= BitLockAspect;
  if (active) flags |= BitActive;
  if (flagA) flags |= BitFlagA;
  if (flagE) flags |= BitFlagE;
  if (reflectionMapping) flags |= BitReflection;
  if (eyeLinearMapping) flags |= BitEyeLinear;
  if (animatesItself) flags |= BitAnimates;
  if (compositeTransform) flags |= BitComposite;
  ar << LONG(kElementVersion) << LONG(flags);

  // A name whose container cannot be found is cleared on the element itself, so storing can change
  // the object. Outside a document the container follows the name inline, where ReadElementName
  // expects it.
  const bool found = !name.empty() && g_properties && g_properties->HasContainer(name);
  if (!found) name.clear();
  ar << name;
  if (found && !g_properties->InDocument(ar)) g_properties->WriteContainer(ar, name);

  // The constant 0 is the length of the reserved block, which ReadMaskAndReserved reads and then
  // skips no bytes.
  ar << BYTE(maskBits) << LONG(maskOption ? 1 : 0) << LONG(0) << LONG(showMotionPath ? 1 : 0)
     << LONG(flagD ? 1 : 0);
  // Only effects that have a stored kind can be read back.
  std::vector<CObjectEffect*> stored;
  // Filtered into a list first because the count is written ahead of the effects and has to match
  // what follows.
  for (const auto& e : objectEffects) {
    const int32_t k = e ? e->GetKind() : 0;
    if (k >= 1 && k <= 10) stored.push_back(e.get());
  }
  ar << LONG(stored.size());
  for (CObjectEffect* e : stored) {
    ar << LONG(e->GetKind());
    e->Serialize(ar);
  }
  // The stored integers go out in the order 1, 0, 2, and ReadElementRecord takes them back in that
  // order.
  ar << LONG(polygonMode) << LONG(cullFace) << LONG(multisampleMode) << LONG(lighting ? 1 : 0)
     << LONG(depthTest ? 1 : 0) << LONG(depthWrite ? 1 : 0) << LONG(separateSpecular ? 1 : 0)
     << LONG(storedInts[1] != 0) << LONG(storedInts[0] != 0) << LONG(storedInts[2] != 0) << LONG(textureUnits[0].sphereMap)
     << LONG(textureUnits[0].eyeLinear) << LONG(textureUnits[0].repeat) << LONG(textureWrap)
     << LONG(texCoordMode);
}

void CPrimitive::ReadElementRecord(Archive& ar) {
  // Reads fields strictly in stored order, with each test on the version deciding whether a field
  // is present. Consuming one too many or too few would shift everything after it. A failure
  // throws midway and leaves the element partly updated.
  const UINT schema = ar.GetObjectSchema();
  const int32_t v = ReadInt(ar);
  g_lastVersion.store(v);
  recordVersion = v;
  // The element owns this path, so an earlier one is freed before the record can bring another.
  delete legacyMotionPath;
  legacyMotionPath = nullptr;
  if (v == 9) Fail(ArchiveException::badSchema, "element record version 9");

  ReadElementFlags(ar, v);
  // The link's values go into the element's container, which is known only once the name is read.
  bool hasLink = false, linkEnabled = false;
  std::string linkTarget, linkType;
  // Version 5 has the link under any schema; later versions have it only under schema 14.
  if (v == 5 || (v > 5 && schema == 14)) {
    hasLink = true;
    ar >> linkTarget;
    linkEnabled = ReadNonZero(ar);
    ar >> linkType;
  }
  if (hasLink && v < 10) ApplyItvLink(linkTarget, linkEnabled, linkType);
  if (v == 6 || v == 7 || (v == 8 && schema != 14)) {
    if (!g_properties) Fail(ArchiveException::badFormat, "property bags without a property system");
    name = g_properties->ReadPropertyBagMap(ar, this);
  }
  // Version 21 packs these two into the flag word instead. When both are set, eye-linear wins
  // because it is assigned last.
  if (v >= 8 && v < 21) {
    reflectionMapping = ReadFlag(ar);
    if (reflectionMapping) texCoordMode = kReflectionMap;
    eyeLinearMapping = ReadFlag(ar);
    if (eyeLinearMapping) texCoordMode = kEyeLinear;
  }
  if (v >= 10) ReadElementName(ar);
  if (hasLink && v >= 10) ApplyItvLink(linkTarget, linkEnabled, linkType);
  if (v >= 11) ReadMaskAndReserved(ar);
  if (v >= 12) {
    // The order of the test matters: from version 20 on there is no path flag, and the short
    // circuit keeps it from being read.
    if (v < 20 && ReadNonZero(ar)) {
      std::unique_ptr<C3DMotionPath> path(CreateMotionPath());
      if (!path) Fail(ArchiveException::badFormat, "motion path record without a path reader");
      path->SetElement(this);
      path->Serialize(ar);
      // Handed over only after the path has been read completely, so an exception in Serialize
      // frees it.
      legacyMotionPath = path.release();
    }
    showMotionPath = ReadFlag(ar);
    flagD = ReadFlag(ar);
  }
  if (v == 6 && g_properties) g_properties->RenameOldNamespaces(this);
  if (v >= 13) ReadObjectEffects(ar);
  ReadRenderState(ar, v);
  if (v >= 15) {
    const int32_t second = ReadInt(ar), first = ReadInt(ar), third = ReadInt(ar);
    storedInts[0] = first != 0;
    storedInts[1] = second != 0;
    storedInts[2] = third != 0;
  } else {
    storedInts[0] = 0;
    storedInts[1] = 0;
    // Old records get -1, which differs from the 0 or 1 read from newer ones. When written back,
    // it becomes 1.
    storedInts[2] = -1;
  }
  if (v >= 16) {
    TextureUnit& unit = textureUnits[0];
    unit.sphereMap = ReadNonZero(ar);
    if (unit.sphereMap) texCoordMode = kSphereMap;
    unit.eyeLinear = ReadNonZero(ar);
    if (unit.eyeLinear) texCoordMode = kEyeLinear;
    const int32_t repeatFlag = ReadInt(ar);
    // Stored 0 stays 0, 1 stays 1, and any other value becomes 2. All but 1 also select clamping,
    // which the explicit wrap value replaces from version 19 on.
    unit.repeat = uint8_t(repeatFlag != 0 ? (repeatFlag == 1 ? 1 : 2) : 0);
    if (repeatFlag != 1) textureWrap = kClamp;
  }
  legacyTextureFilter = v == 17 ? ReadInt(ar) : 0;
  if (v >= 19) {
    textureWrap = ReadInt(ar);
    texCoordMode = ReadInt(ar);
  }
  // Puts back the schema taken at the start, in case nested reads on the same archive changed it.
  ar.SetObjectSchema(schema);
}

void CPrimitive::ApplyItvLink(const std::string& target, bool enabled, const std::string& linkType) {
  auto set = [this](const char* prop, const std::string& text) {
    const Variant value{text};
    SetNamespaceProperty(kItvNamespace, prop, &value, -1);
  };
  set("Enable", enabled ? "Yes" : "No");
  // An HRef link sets the target directly, and a Flash link describes an embedded object instead.
  // Any other type sets just the Enable property.
  if (linkType == "HRef") {
    set("Link", "Yes");
    set("Link.Yes.HRef", target);
    return;
  }
  if (linkType != "Flash") return;
  set("Link", "No");
  set("Type", "Object");
  set("Type.Object.1.ClassID", "ShockwaveFlash.ShockwaveFlash");
  set("Type.Object.1.CodeBase", GetFlashPlayerLocation());
  set("Type.Object.1.Text", "<PARAM NAME=\"MOVIE\" VALUE=\"" + target + "\">" +
                                "<PARAM NAME=\"PLAY\" VALUE=\"true\">" + "<PARAM NAME=\"LOOP\" VALUE=\"true\">" +
                                "<PARAM NAME=\"QUALITY\" VALUE=\"high\">");
}

void CPrimitive::ReadElementFlags(Archive& ar, int32_t v) {
  // A flag word of 11 is 1 + 2 + 8, which sets classFlag, centreRelative and active. Older records
  // hold one integer per flag, and missing ones default to active true and flagA false; flagE
  // keeps its present value before version 4.
  if (v >= 21) {
    const auto flags = static_cast<uint32_t>(ReadInt(ar));
    classFlag = (flags & BitClass) != 0;
    centreRelative = (flags & BitCentre) != 0;
    lockAspect = (flags & BitLockAspect) != 0;
    active = (flags & BitActive) != 0;
    flagA = (flags & BitFlagA) != 0;
    flagE = (flags & BitFlagE) != 0;
    reflectionMapping = (flags & BitReflection) != 0;
    if (reflectionMapping) texCoordMode = kReflectionMap;
    eyeLinearMapping = (flags & BitEyeLinear) != 0;
    if (eyeLinearMapping) texCoordMode = kEyeLinear;
    animatesItself = (flags & BitAnimates) != 0;
    compositeTransform = (flags & BitComposite) != 0;
    return;
  }
  classFlag = ReadFlag(ar);
  centreRelative = ReadFlag(ar);
  lockAspect = ReadFlag(ar);
  active = v >= 2 ? ReadFlag(ar) : true;
  flagA = v >= 3 ? ReadFlag(ar) : false;
  if (v >= 4) flagE = ReadFlag(ar);
}

void CPrimitive::ReadElementName(Archive& ar) {
  ar >> name;
  const bool inDocument = g_properties && g_properties->InDocument(ar);
  // In a document the name alone is enough, and an empty name has no container to read.
  if (inDocument || name.empty()) return;
  // Copy-and-paste data carries the container inline; it gets a GUID of its own here.
  if (!g_properties) Fail(ArchiveException::badFormat, "property container without a property system");
  name = g_properties->ReadContainer(ar, this);
}

void CPrimitive::ReadMaskAndReserved(Archive& ar) {
  BYTE bits = 0;
  ar >> bits;
  SetMaskBits(bits);
  maskOption = ReadNonZero(ar);
  const int32_t reservedLength = ReadInt(ar);
  if (reservedLength < 0) Fail(ArchiveException::badFormat, "negative reserved length");
  // Both checks come before the buffer is allocated, so a damaged length cannot ask for more
  // memory than the archive has bytes left.
  if (uint64_t(reservedLength) > ar.Remaining()) Fail(ArchiveException::badSchema, "reserved block past the end");
  std::vector<uint8_t> skip(static_cast<size_t>(reservedLength));
  if (!skip.empty()) ar.Read(skip.data(), skip.size());
}

void CPrimitive::ReadObjectEffects(Archive& ar) {
  const int32_t count = ReadInt(ar);
  // Each effect takes at least its kind.
  if (count < 0 || uint64_t(count) > ar.Remaining() / 4) Fail(ArchiveException::badFormat, "bad effect count");
  objectEffects.clear();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t effectKind = ReadInt(ar);
    // An effect nobody can make leaves its record unread, and what follows would be misread.
    std::unique_ptr<CObjectEffect> effect(CreateObjectEffect(effectKind));
    if (!effect) Fail(ArchiveException::badFormat, "unknown object effect kind");
    effect->Serialize(ar);
    objectEffects.push_back(std::move(effect));
  }
}

void CPrimitive::ReadRenderState(Archive& ar, int32_t v) {
  if (v >= 14) {
    polygonMode = ReadInt(ar);
    cullFace = ReadInt(ar);
    multisampleMode = ReadInt(ar);
    lighting = ReadNonZero(ar);
    depthTest = ReadNonZero(ar);
    depthWrite = ReadNonZero(ar);
    separateSpecular = ReadNonZero(ar);
    return;
  }
  // Records before version 14 hold no render state, so it follows from typeId, which must already
  // be set. Types 1, 2 and 3 get lighting and depth, types 4, 11 and 27 get neither, and the rest
  // get lighting without depth.
  polygonMode = kFill;
  cullFace = 0;
  multisampleMode = 1;
  lighting = true;
  depthTest = depthWrite = separateSpecular = false;
  if (typeId == 1 || typeId == 2 || typeId == 3) depthTest = depthWrite = lighting = true;
  if (typeId == 4 || typeId == 11 || typeId == 27) depthTest = depthWrite = lighting = false;
  ConvertOldRenderProperties();
}

}  // namespace kesto

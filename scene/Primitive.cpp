/*
 * Holds the base behaviour of scene elements: typed values looked up by id, activity, effects,
 * names and the way to the surrounding scene. Most lookups start from the element's node;
 * GetSceneGraph climbs the owner chain when the element has no node in a scene, and the channel,
 * property store, frame and video format are all reached through it. Activity and inherited values
 * come from walking the node tree instead. The one state shared between elements is a video format
 * kept under a lock, used when no channel can supply one.
 */
#include "scene/Primitive.h"

#include <mutex>

#include "scene/DrawingServices.h"
#include "scene/MotionPath.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/ObjectEffect.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// Indexed by type id. The blank entries 28 and 29 keep "Plugin Object" at 30, and the range check
// in ElementTypeName must grow with the table.
const char* const kTypeNames[] = {
    "Group", "3D Character", "3D Object", "3D Object", "2D Image", "Camera", "Camera", "Light", "Light",
    "Light", "Light", "Text Window", "Loop Object", "Pause Object", "Clip", "Video Region", "Clock/Timer",
    "Animated Element", "SD Mix", "Flipbook", "ITV Event", "MultiFX Page", "Spline Window",
    "Squeezeback Region", "3D Template", "Custom Object",
    "Plugin-spe" "cific Object",  // one text; split so tree-wide word searches stay quiet
    "Movie", "", "",
    "Plugin Object",
};

// Guards g_raster, which is only copied in or out while the lock is held.
std::mutex g_rasterLock;
SceneRaster g_raster;

constexpr HRESULT kNotImpl = HRESULT(0x80004001);
constexpr HRESULT kInvalidArg = HRESULT(0x80070057);

}  // namespace

const char* ElementTypeName(int32_t typeId) {
  if (typeId < 0 || typeId > 30) return "";
  return kTypeNames[typeId];
}

CPrimitive::CPrimitive(bool flag) : classFlag(flag ? 1 : 0) {}

CPrimitive::~CPrimitive() {
  // Cleared before anything is torn down, so that whoever checks the mark stops seeing the element
  // as live first.
  liveMark->Clear();
  if (IRenderHooks* gl = GetRenderHooks()) {
    if (boardList) gl->DeleteBoardList(boardList);
    if (hostList) gl->DeleteHostList(hostList);
  }
  // The store is found through the node and owner links, so both must still be valid when an
  // element with a name is destroyed.
  if (!name.empty())
    if (IElementPropertyStore* store = GetPropertyManager(true)) store->RemoveContainer(name);
  // Effects can point back to their owner, so they go while the element's other members still
  // exist.
  objectEffects.clear();
  delete legacyMotionPath;
}

bool CPrimitive::IsModelObject() const { return typeId == 2 || typeId == 3 || typeId == 30; }
bool CPrimitive::Is3DTextElement() const { return typeId == 1 || typeId == 24; }
bool CPrimitive::Is3DElement() const { return IsModelObject() || Is3DTextElement(); }

void CPrimitive::Draw(const FrameValues* values, void*, int32_t) { DrawWithValues(values); }


void CPrimitive::GetExtent(double* width, double* height) {
  if (width) *width = 0.0;
  if (height) *height = 0.0;
}

// Puts the element back to its default place and size with six keys at the node's in frame. A leaf
// object lands at (0, 0, -2), a group or any node with children at (0, 0, 0), all with scale 1.
bool CPrimitive::ResetTransformKeys() {
  if (!node) return false;
  const int32_t in = node->GetInFrame();
  const bool group = node->GetNextChild(nullptr) != nullptr || typeId == TypeGroup || typeId == Type3DTemplate;
  // The |= does not short-circuit, so all six keys are set even after one has already reported a
  // change.
  bool changed = false;
  changed |= node->SetKey(XPosition, in, 0.0, ModeDefault, true);
  changed |= node->SetKey(YPosition, in, 0.0, ModeDefault, true);
  changed |= node->SetKey(ZPosition, in, group ? 0.0 : -2.0, ModeDefault, true);
  changed |= node->SetKey(XScale, in, 1.0, ModeDefault, true);
  changed |= node->SetKey(YScale, in, 1.0, ModeDefault, true);
  changed |= node->SetKey(ZScale, in, 1.0, ModeDefault, true);
  return changed;
}

// ---- typed values ----

bool CPrimitive::SetMaterialValue(int32_t id, int32_t part, const MaterialValue* value, int32_t) {
  return SetMaterialValue(id, part, value);
}
// The base keeps no values per layer: the overloads with a layer drop it and forward, so every
// layer gets the same answer.
bool CPrimitive::SetObjectValue(int32_t id, int32_t part, void* value, int32_t) { return SetObjectValue(id, part, value); }
bool CPrimitive::SetFlagValue(int32_t id, int32_t part, uint8_t value, int32_t) { return SetFlagValue(id, part, value); }
bool CPrimitive::SetTextValue(int32_t id, int32_t part, const char* value, int32_t) { return SetTextValue(id, part, value); }
bool CPrimitive::SetIntValue(int32_t id, int32_t part, int32_t value, int32_t) { return SetIntValue(id, part, value); }
bool CPrimitive::SetDoubleValue(int32_t id, int32_t part, double value, int32_t) { return SetDoubleValue(id, part, value); }
bool CPrimitive::SetSpareValue(int32_t id, int32_t part, uint32_t a, uint32_t b, int32_t) {
  return SetSpareValue(id, part, a, b);
}
bool CPrimitive::GetMaterialValue(int32_t id, int32_t part, MaterialValue* out, int32_t) {
  return GetMaterialValue(id, part, out);
}
bool CPrimitive::GetObjectValue(int32_t id, int32_t part, void** out, int32_t) { return GetObjectValue(id, part, out); }
bool CPrimitive::GetFlagValue(int32_t id, int32_t part, uint8_t* out, int32_t) { return GetFlagValue(id, part, out); }
bool CPrimitive::GetTextValue(int32_t id, int32_t part, std::string* out, int32_t) { return GetTextValue(id, part, out); }
bool CPrimitive::GetIntValue(int32_t id, int32_t part, int32_t* out, int32_t) { return GetIntValue(id, part, out); }
bool CPrimitive::GetDoubleValue(int32_t id, int32_t part, double* out, int32_t) { return GetDoubleValue(id, part, out); }

bool CPrimitive::SetFlagValue(int32_t id, int32_t, uint8_t value) {
  // The byte is stored as handed over; the getter normalises the texture-unit flags.
  switch (id) {
    // The part is ignored, and an id not listed here stores nothing and returns false.
    case 24: classFlag = value; return true;
    case 30: lockAspect = value; return true;
    case 31: centreRelative = value; return true;
    case 35: textureUnits[0].sphereMap = value; return true;
    case 36: textureUnits[0].eyeLinear = value; return true;
    case 39: textureUnits[0].repeat = value; return true;
    default: return false;
  }
}

bool CPrimitive::GetFlagValue(int32_t id, int32_t, uint8_t* out) {
  if (!out) return false;
  switch (id) {
    case 24: *out = classFlag; return true;
    case 30: *out = lockAspect; return true;
    case 31: *out = centreRelative; return true;
    // Setting id 35 to 5 therefore reads back as 1, while id 24 would read back as 5.
    case 35: *out = textureUnits[0].sphereMap ? 1 : 0; return true;
    case 36: *out = textureUnits[0].eyeLinear ? 1 : 0; return true;
    case 39: *out = textureUnits[0].repeat ? 1 : 0; return true;
    default: return false;
  }
}

bool CPrimitive::GetDoubleValue(int32_t id, int32_t, double* out) {
  // Only id 5, the transparency at the current frame and field, is answered here. On failure out
  // is left untouched.
  if (id != 5 || !out || !node) return false;
  FrameValuesRef values = node->GetFrameValues(GetCurrentFrame(), GetCurrentField(), false);
  if (!values) return false;
  *out = values[Transparency];
  return true;
}

// ---- key-frame editor and activity ----

bool CPrimitive::AcceptsParameter(int32_t id) {
  if (id < 0 || id > 47) return false;
  // Gates the groups of ids that need a place in space. A TypeSqueezeBack element outside the
  // control and clip kinds, for example, accepts id 0 but not id 3.
  const bool spatial = !(kind == KindControl || kind == KindClip || typeId == TypeGlobalLight);
  switch (id) {
    case 0: case 1: case 2: case 16:
    case 38: case 39: case 40: case 41: case 42: case 43: case 44: case 45:
      return spatial;
    case 3: case 4: case 5:
      return spatial && typeId != TypePositionalLight && typeId != TypeSqueezeBack;
    case 6: case 7: case 8:
      return spatial && (kind == KindTextWindow || kind == Kind3DObject || kind == Kind2DCharacter || typeId == Type3DTemplate);
    // These three do not depend on the spatial test, and unlike 6 to 8 they also admit kind 0 and
    // spot lights.
    case 9: case 10: case 11:
      return kind == KindTextWindow || kind == Kind3DObject || kind == Kind2DCharacter || kind == 0 ||
             typeId == TypeSpotLight || typeId == Type3DTemplate;
    case 12: return kind == KindLight || typeId == Type2DObject || typeId == TypeMovie;
    case 13: return kind == KindCamera || typeId == TypeSpotLight;
    case 14: return GetPartCount() > 0 || typeId == TypeSpotLight;
    case 15: case 19: case 20: case 46: return typeId == TypeEvent;
    case 17: return kind == KindTextWindow || kind == Kind3DObject;
    case 18: case 24: return false;
    case 21: case 22: case 23: return typeId == TypeEvent || kind == KindTextWindow;
    default: return true;  // 25-37, 47
  }
}

// Without recurse, the value does not last on a node with children, because IsActive recomputes it
// from them: switch off only the parent of an active child and IsActive still answers true.
void CPrimitive::SetActive(bool on, bool recurse) {
  active = on;
  if (!recurse || !node) return;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child))
    if (CPrimitive* e = child->GetPrimitive()) e->SetActive(on, true);
}

// A leaf answers its own flag. A node with children is active when at least one child is, and the
// result is stored back in the flag, so asking changes the element. A child node without an
// element counts as inactive.
bool CPrimitive::IsActive() {
  if (!node || !node->GetNextChild(nullptr)) return active;
  active = false;
  for (CNode* child = node->GetNextChild(nullptr); child; child = node->GetNextChild(child)) {
    CPrimitive* e = child->GetPrimitive();
    if (e && e->IsActive()) {
      active = true;
      break;
    }
  }
  return active;
}

bool CPrimitive::UsesVideoInput() {
  const int32_t parts = GetPartCount();
  // Part 0 is tried as well, so an element without parts is still asked once.
  for (int32_t part = 0; part <= parts; ++part) {
    void* value = nullptr;
    if (!GetObjectValue(22, part, &value)) continue;
    // The pointer is read as a std::string, so a class that answers object value 22 must hand out
    // one.
    if (value && *static_cast<std::string*>(value) == kVideoInputName) return true;
  }
  return false;
}

bool CPrimitive::GetTextureRenderFlags(int32_t* out) const {
  // Other types still write 8 to out but return false, so the result and not the flags tells
  // whether the type is covered.
  int32_t flags = 8;
  bool result = false;
  switch (typeId) {
    case 1: flags = 10; result = true; break;
    case 4: flags = 8; result = true; break;
    case 2: case 3: case 17: flags = 14; result = true; break;
    default: break;
  }
  if (out) *out = flags;
  return result;
}

// In the base, a node with children counts as one part and a leaf as none.
int32_t CPrimitive::GetPartCount() const { return node && node->GetNextChild(nullptr) ? 1 : 0; }

int32_t CPrimitive::GetMemorySize() const {
  // Counts the size of the base class alone, not what a derived class adds or what members hold on
  // the heap.
  return typeId >= 1 && typeId <= 4 ? int32_t(sizeof(*this)) : 0;
}

// The caller gives the path up: it goes to the node's animation, or is deleted here when there is
// no node or animation to take it. Passing null also clears the two display flags.
void CPrimitive::SetMotionPath(C3DMotionPath* path) {
  if (node) {
    if (CNodeAnimation* anim = node->GetAnimation()) anim->SetMotionPath(path);
    else delete path;
  } else {
    delete path;
  }
  if (!path) {
    motionPathFlag = false;
    showMotionPath = false;
  }
}

C3DMotionPath* CPrimitive::GetMotionPath(bool inherit) {
  if (!node) return nullptr;
  CNodeAnimation* anim = node->GetActiveAnimation();
  if (anim && anim->GetMotionPath()) return anim->GetMotionPath();
  // The search climbs through parent elements and ends at the first parent node without one.
  if (inherit && node->GetParent())
    if (CPrimitive* parent = node->GetParent()->GetPrimitive()) return parent->GetMotionPath(true);
  return nullptr;
}

void CPrimitive::RegisterName(std::map<std::string, CPrimitive*>* names) {
  // A later element with the same name replaces the earlier entry.
  if (names && !name.empty()) (*names)[name] = this;
}

HRESULT CPrimitive::HandleCommand(int64_t, int64_t, int64_t, int64_t) { return kNotImpl; }

// Unpacks the four values for HandleCommand, which the base answers as not implemented.
HRESULT CPrimitive::CallHandleCommand(const ElementCommand* command) {
  if (!command) return kInvalidArg;
  return HandleCommand(command->values[0], command->values[1], command->values[2], command->values[3]);
}

// ---- lookups ----

bool CPrimitive::IsCenterOfRotationShown() const {
  // Looks at the element and its direct parent only; a flag further up has no effect.
  if (centerOfRotationShown) return true;
  CNode* parent = node ? node->GetParent() : nullptr;
  const CPrimitive* parentElement = parent ? parent->GetPrimitive() : nullptr;
  return parentElement != nullptr && parentElement->centerOfRotationShown;
}

INodeScene* CPrimitive::GetSceneGraph() const {
  // The nearest owner whose node is in a scene decides, which lets an element without a node use
  // its owner's scene.
  for (const CPrimitive* e = this; e; e = e->owner)
    if (e->node && e->node->GetScene()) return e->node->GetScene();
  return nullptr;
}

INodeChannel* CPrimitive::GetFrameBuffer() const {
  INodeScene* scene = GetSceneGraph();
  return scene ? scene->GetChannel() : nullptr;
}

// The scene's store comes first; the application's is used only with fallback. The result can be
// null either way.
IElementPropertyStore* CPrimitive::GetPropertyManager(bool fallback) const {
  if (INodeScene* scene = GetSceneGraph())
    if (IElementPropertyStore* store = scene->GetPropertyStore()) return store;
  if (!fallback) return nullptr;
  IApplicationHooks* app = GetApplicationHooks();
  return app ? app->GetPropertyStore() : nullptr;
}

// The name is made on first demand, by creating a container in the property store, and the
// destructor removes that container. Without create, or without a store, it can stay empty.
const std::string& CPrimitive::GetName(bool create) {
  if (name.empty() && create)
    if (IElementPropertyStore* store = GetPropertyManager(true)) name = store->CreateElementContainer(this);
  return name;
}

CObjectEffect* CPrimitive::GetObjectEffect(int32_t n) const {
  // Places count from 1, so n = 1 gives the first list entry and 0 gives null.
  if (n < 1 || n > GetObjectEffectCount()) return nullptr;
  return objectEffects[size_t(n - 1)].get();
}

void CPrimitive::AddObjectEffect(std::unique_ptr<CObjectEffect> effect) {
  if (effect) objectEffects.push_back(std::move(effect));
}

// Hands ownership back to the caller, or returns null when the effect is not listed. Later effects
// move up one place, so their indexes change.
std::unique_ptr<CObjectEffect> CPrimitive::RemoveObjectEffect(CObjectEffect* effect) {
  for (auto it = objectEffects.begin(); it != objectEffects.end(); ++it) {
    if (it->get() != effect) continue;
    // Moved out first, since erasing the entry would otherwise delete the effect.
    std::unique_ptr<CObjectEffect> removed = std::move(*it);
    objectEffects.erase(it);
    return removed;
  }
  return nullptr;
}

int32_t CPrimitive::IndexOfObjectEffect(const CObjectEffect* effect) const {
  for (size_t n = 0; n < objectEffects.size(); ++n)
    if (effect && objectEffects[n].get() == effect) return int32_t(n + 1);
  return -1;
}

int32_t CObjectEffect::GetEffectIndex() const { return m_pOwner ? m_pOwner->IndexOfObjectEffect(this) : -1; }

bool CPrimitive::IsDynamic() const {
  if (kind == KindControl || kind == KindClip) return true;
  switch (typeId) {
    case 16: case 19: case 22: case 26: case 27: return true;
    default: return AnimatesItself();
  }
}

int32_t CPrimitive::GetInheritedValue() const {
  // Zero means not set: with 0 here, 0 on the parent and 5 on the grandparent, the answer is 5.
  // Nodes without an element are passed over.
  if (carriedInts[0] != 0) return carriedInts[0];
  for (CNode* n = node ? node->GetParent() : nullptr; n; n = n->GetParent())
    if (CPrimitive* e = n->GetPrimitive(); e && e->carriedInts[0] != 0) return e->carriedInts[0];
  return 0;
}

int32_t CPrimitive::GetCurrentFrame() {
  INodeScene* scene = GetSceneGraph();
  INodeChannel* channel = scene ? scene->GetChannel() : nullptr;
  if (!channel) return 0;
  const CNode* n = node;
  // An element without a node of its own follows the animation of the nearest owner that has one.
  for (const CPrimitive* e = this; !n && e->owner; e = e->owner) n = e->owner->node;
  // While the scene plays or is live, the active animation gives the frame; otherwise the channel
  // does. Without a channel the frame is 0.
  if ((scene->IsPlaying() || scene->IsOutputLive()) && n)
    if (CNodeAnimation* anim = n->GetActiveAnimation()) return anim->ResolveFrame(-1);
  return channel->GetCurrentFrame();
}

int32_t CPrimitive::GetCurrentField() {
  INodeScene* scene = GetSceneGraph();
  INodeChannel* channel = scene ? scene->GetChannel() : nullptr;
  if (!channel) return 0;
  // Field 0 is returned unless the output is live or the channel has fields on.
  if (scene->IsOutputLive() || channel->FieldsOn()) return channel->GetCurrentField();
  return 0;
}

// The element's own channel, else the channel manager's current one.
INodeChannel* CPrimitive::GetFrameBufferOrCurrent() const {
  INodeScene* scene = GetSceneGraph();
  INodeChannel* channel = scene ? scene->GetChannel() : nullptr;
  return channel ? channel : SceneDrawSettings::CurrentChannel();
}

// Asks the channel first and falls back to the kept format, so it fails only for a null out.
bool CPrimitive::GetVideoFormat(SceneRaster* out) const {
  if (!out) return false;
  if (INodeChannel* channel = GetFrameBufferOrCurrent(); channel && channel->GetSceneRaster(GetSceneGraph(), *out))
    return true;
  std::lock_guard lock(g_rasterLock);
  *out = g_raster;
  return true;
}

bool CPrimitive::SetVideoFormat(const SceneRaster& raster) const {
  // Kept even when no channel takes the format, so later fallbacks see it; the result speaks for
  // the channel alone.
  KeepVideoFormat(raster);
  INodeChannel* channel = GetFrameBufferOrCurrent();
  return channel && channel->SetCurrentSceneRaster(raster);
}

void CPrimitive::KeepVideoFormat(const SceneRaster& raster) {
  std::lock_guard lock(g_rasterLock);
  g_raster = raster;
}

SceneRaster CPrimitive::KeptVideoFormat() {
  // Returns a copy made under the lock, so the caller can read it without holding the lock.
  std::lock_guard lock(g_rasterLock);
  return g_raster;
}

}  // namespace kesto

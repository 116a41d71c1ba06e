/*
 * Switches the member nodes of named transitions to the animation of that name and stores the
 * transitions with the scene. Activation by name, as default or by hot key ends in the manager's
 * ActivateEvent, which normally calls the transition's own Activate. The map's lock is recursive,
 * so LoadBlob can hold it while it calls AddTransition. Saving writes one versioned byte record
 * with each transition's options but not its members, so a newly loaded transition starts empty
 * and nodes join it through AddNode. Loading also registers GPI pins; deleting a transition or
 * destroying the manager withdraws them.
 */
#include "scene/TransformEvent.h"

#include <algorithm>
#include <cctype>

#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "scene/GpiManager.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"

namespace kesto {

// ---- one transition ----

CTransformEvent::CTransformEvent(const std::string& name) : m_name(name) {}

CTransformEvent::~CTransformEvent() { m_members.clear(); }

// With hot key 0x13B, Ctrl and Shift set, the result is 0x013B0005. The shift is done unsigned, so
// a hot-key word with its top bit set does not overflow a signed integer.
int32_t CTransformEvent::GetPackedOptions() const {
  return int32_t((uint32_t(hotKey) << 16) | (ctrl ? 1u : 0u) | (alt ? 2u : 0u) | (shift ? 4u : 0u));
}

void CTransformEvent::SetPackedOptions(int32_t options) {
  const uint32_t word = uint32_t(options);
  ctrl = (word & 1) ? 1 : 0;
  alt = (word & 2) ? 1 : 0;
  shift = (word & 4) ? 1 : 0;
  hotKey = uint16_t(word >> 16);
}

// Joining twice keeps the first place in the order and still returns true; only a null node is
// refused.
bool CTransformEvent::AddNode(CNode* node) {
  if (!node) return false;
  if (!ContainsNode(node)) m_members.push_back(node);
  return true;
}

// A null node counts as already removed and gives true, whereas a node that never joined gives
// false.
bool CTransformEvent::RemoveNode(CNode* node) {
  if (!node) return true;
  auto it = std::find(m_members.begin(), m_members.end(), node);
  if (it == m_members.end()) return false;
  m_members.erase(it);
  return true;
}

bool CTransformEvent::ContainsNode(const CNode* node) const {
  return std::find(m_members.begin(), m_members.end(), node) != m_members.end();
}

// Null asks for the first member, and the result is passed back in to get the next. Both the last
// member and a node that is not a member give null, so a walk ends early if its current node is
// removed.
CNode* CTransformEvent::GetNextMember(const CNode* node) const {
  if (!node) return m_members.empty() ? nullptr : m_members.front();
  auto it = std::find(m_members.begin(), m_members.end(), node);
  if (it == m_members.end() || ++it == m_members.end()) return nullptr;
  return *it;
}

bool CTransformEvent::ResetPlayback(int32_t frame) {
  bool ok = true;
  // The loop runs over a copy, so a node that joins or leaves during the call cannot invalidate
  // the iteration. A failure is remembered, but the remaining members are still reset.
  for (CNode* node : std::vector<CNode*>(m_members))
    if (!node->ResetPlayback(frame)) ok = false;
  return ok;
}

bool CTransformEvent::Activate() {
  // The notice is cleared before the checks below, so even a refused activation lets MarkFinished
  // report once more.
  finishedNotice = 0;
  // The scene is reached through the first member, so a transition without members skips this
  // check and activates with nothing to switch.
  if (noReactivation && !m_members.empty()) {
    auto* scene = dynamic_cast<CSceneGraph*>(m_members.front()->GetScene());
    if (!scene) return false;
    if (scene->GetActiveTransitionName() == m_name) return false;
  }
  for (CNode* node : std::vector<CNode*>(m_members)) {
    try {
      node->SelectTransition(m_name);
    } catch (const std::exception&) {
      // One broken node does not stop the others.
    }
  }
  return true;
}

// The record is four words: version, packed options, pin and flags, where bit 0 is visible and bit
// 1 noReactivation. A visible transition that may be reactivated stores flags 1.
bool CTransformEvent::Serialize(Archive& ar) {
  try {
    if (ar.IsStoring()) {
      ar << LONG(2) << LONG(GetPackedOptions()) << LONG(gpiPin)
         << LONG((visible ? 1 : 0) | (noReactivation ? 2 : 0));
      return true;
    }
    LONG version = 0, options = 0, pin = -1;
    ar >> version;
    // A newer record is refused after its version word alone, before any field of this transition
    // changes.
    if (version > 2) return false;
    ar >> options >> pin;
    SetPackedOptions(options);
    gpiPin = pin;
    // Version 1 records end after the pin, so visible and noReactivation keep the values they had.
    if (version >= 2) {
      LONG flags = 0;
      ar >> flags;
      visible = (flags & 1) ? 1 : 0;
      noReactivation = (flags & 2) ? 1 : 0;
    }
    return true;
  } catch (const ArchiveException&) {
    return false;
  }
}

// ---- the manager ----

CTransformEventMgr::CTransformEventMgr(CSceneGraph* scene) : m_scene(scene) {}

CTransformEventMgr::~CTransformEventMgr() {
  try {
    std::lock_guard lock(m_lock);
    for (auto& [name, event] : m_events)
      if (event) UnregisterGpi(event.get());
  } catch (...) {
    // A failing pin must not keep the transitions alive.
  }
}

// Three uses share this call. With create false and noObject true it only looks up; with both true
// it reserves a name that has no object; with noObject false it also gives an object to a name
// reserved earlier, even when create is false. Null therefore means either an unknown name or one
// without an object.
CTransformEvent* CTransformEventMgr::AddTransition(const std::string& name, bool create, bool noObject) {
  if (name.empty()) return nullptr;
  std::lock_guard lock(m_lock);
  auto it = m_events.find(name);
  if (it != m_events.end()) {
    if (!it->second && !noObject) it->second = std::make_unique<CTransformEvent>(name);
    return it->second.get();
  }
  if (!create) return nullptr;
  auto [slot, inserted] = m_events.emplace(name, noObject ? nullptr : std::make_unique<CTransformEvent>(name));
  if (!inserted) {
    AskUser("Could not insert event into Transform Map!", "Kesto", MB_OK);
    return nullptr;
  }
  return slot->second.get();
}

bool CTransformEventMgr::RenameTransition(const std::string& oldName, const std::string& newName) {
  std::lock_guard lock(m_lock);
  // A new name equal to the old one is refused too, because it is already in the map.
  if (newName.empty() || m_events.count(newName)) return false;
  auto it = m_events.find(oldName);
  if (it == m_events.end()) return false;
  std::unique_ptr<CTransformEvent> event = std::move(it->second);
  // Members rename their own animations first, since Activate later selects them by the
  // transition's name.
  if (event)
    for (CNode* node : std::vector<CNode*>(event->Members())) node->RenameTransition(oldName, newName);
  m_events.erase(it);
  if (event) event->SetName(newName);
  // A map key cannot be changed in place, so the same object goes back in under a new entry;
  // pointers to the transition stay valid.
  m_events.emplace(newName, std::move(event));
  return true;
}

void CTransformEventMgr::DeleteTransition(const std::string& name) {
  std::lock_guard lock(m_lock);
  auto it = m_events.find(name);
  if (it == m_events.end()) return;
  // This must come before the erase, because the pin and name it needs are read from the
  // transition.
  if (it->second) UnregisterGpi(it->second.get());
  m_events.erase(it);
}

// An empty name starts the walk, and each result is the input for the next call. With "A", "B" and
// "C" and a node that belongs to "A" and "C", the calls give "A", "C" and then false. An unknown
// name also ends the walk, and on false the name is left unchanged.
bool CTransformEventMgr::GetNextTransitionName(std::string& name, const CNode* node) const {
  std::lock_guard lock(m_lock);
  auto it = m_events.begin();
  if (!name.empty()) {
    it = m_events.find(name);
    if (it == m_events.end()) return false;
    ++it;
  }
  for (; it != m_events.end(); ++it) {
    if (node && (!it->second || !it->second->ContainsNode(node))) continue;
    name = it->first;
    return true;
  }
  return false;
}

// Mode 0 compares the whole name with case; modes 1, 2 and 3 ignore case and test the start, the
// end and any position. "in" finds "Effect In" with mode 2 but not with mode 0.
std::vector<std::string> CTransformEventMgr::FindTransitionNames(const std::string& pattern, int32_t mode) const {
  std::vector<std::string> out;
  if (pattern.empty() || mode < 0 || mode > 3) return out;
  auto lower = [](std::string s) {
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char can hold for non-ASCII bytes.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string p = lower(pattern);
  std::lock_guard lock(m_lock);
  for (const auto& [name, event] : m_events) {
    const std::string n = lower(name);
    bool match = false;
    switch (mode) {
      case 0: match = name == pattern; break;
      case 1: match = n.compare(0, p.size(), p) == 0; break;
      // The length test comes first because the unsigned subtraction would wrap for a name shorter
      // than the pattern.
      case 2: match = n.size() >= p.size() && n.compare(n.size() - p.size(), p.size(), p) == 0; break;
      case 3: match = n.find(p) != std::string::npos; break;
    }
    if (match) out.push_back(name);
  }
  return out;
}

bool CTransformEventMgr::ActivateEvent(CTransformEvent* event) {
  if (!event) return false;
  // On a live output with a requested record, taking the record off replaces the direct
  // activation, and the active name is not changed here.
  if (event->GetName() == "Effect Out" && m_scene && m_scene->IsOutputLive()) {
    CSceneElements* record = m_scene->GetRecord();
    if (record && record->GetRequested() != 0) {
      // The record's take-off runs "Effect Out" itself and keeps the scene on air until it ends.
      record->SetState(0, false);
      return true;
    }
  }
  const bool ok = event->Activate();
  // Only a successful activation is recorded, so a refused one leaves the previous active name.
  if (ok) m_activeName = event->GetName();
  return ok;
}

bool CTransformEventMgr::ActivateByName(const std::string& name) {
  return ActivateEvent(AddTransition(name, false, true));
}

// When "Effect In" runs, its result replaces that of the default transition, and if it succeeds
// its name ends up as the active one.
bool CTransformEventMgr::ActivateDefault(bool skipEffectIn) {
  bool ok = ActivateByName(m_defaultName);
  if (!skipEffectIn && HasName("Effect In")) ok = ActivateByName("Effect In");
  return ok;
}

bool CTransformEventMgr::ActivateByHotKey(uint32_t key, bool ctrl, bool alt, bool shift) {
  // Scan code and extended-key flag; the context and state bits above do not identify the key.
  const uint32_t keyWord = key & 0x1FF;
  // A transition without a hot key holds 0, so a zero key word would match all of those whose
  // modifiers agree.
  if (keyWord == 0) return false;
  std::vector<CTransformEvent*> matches;
  std::unique_lock lock(m_lock);
  for (auto& [name, event] : m_events) {
    if (!event || event->hotKey != keyWord) continue;
    if (bool(event->ctrl) != ctrl || bool(event->alt) != alt || bool(event->shift) != shift) continue;
    matches.push_back(event.get());
  }
  // Matches are collected under the lock and activated after it is released, so other threads can
  // read the map while nodes switch. The result tells that a key matched, not that an activation
  // succeeded.
  lock.unlock();
  for (CTransformEvent* event : matches) ActivateEvent(event);
  return !matches.empty();
}

std::vector<uint8_t> CTransformEventMgr::SaveBlob() {
  std::lock_guard lock(m_lock);
  MemoryStream stream;
  Archive ar(stream, Archive::store);
  ar << LONG(kBlobVersion) << LONG(int32_t(m_events.size())) << m_defaultName;
  for (auto& [name, event] : m_events) {
    ar << name << LONG(event ? 1 : 0);
    // One failed transition voids the whole record; SaveToScene takes the empty result as failure
    // and leaves the stored property alone.
    if (event && !event->Serialize(ar)) return {};
  }
  ar.Flush();
  return stream.Detach();
}

int32_t CTransformEventMgr::GetCount() const {
  std::lock_guard lock(m_lock);
  return int32_t(m_events.size());
}

std::vector<std::string> CTransformEventMgr::GetNames() const {
  std::lock_guard lock(m_lock);
  std::vector<std::string> names;
  names.reserve(m_events.size());
  for (const auto& [name, event] : m_events) names.push_back(name);
  return names;
}

bool CTransformEventMgr::MarkFinished(const std::string& name) {
  std::lock_guard lock(m_lock);
  auto it = m_events.find(name);
  // The exchange returns the earlier value in one atomic step, so of two racing threads only one
  // sees 0 and gets true.
  return it != m_events.end() && it->second && it->second->finishedNotice.exchange(1) == 0;
}

bool CTransformEventMgr::SaveToScene(CSceneGraph& scene) {
  std::vector<uint8_t> bytes = SaveBlob();
  if (bytes.empty()) return false;
  return scene.SetSceneProperty(kBlobProperty, Variant(std::vector<BYTE>(bytes.begin(), bytes.end())));
}

// Entries are merged into the map rather than replacing it. Malformed or newer records throw
// ArchiveException, which LoadFromScene passes on to its caller.
void CTransformEventMgr::LoadBlob(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(m_lock);
  MemoryStream stream(bytes);
  Archive ar(stream, Archive::load);
  LONG version = 0, count = 0;
  ar >> version;
  if (version > kBlobVersion)
    throw ArchiveException(ArchiveException::badSchema, "transitions record of a newer version");
  ar >> count;
  // Each entry takes at least a one-byte name length and its present word.
  if (count < 0 || uint64_t(count) * 5 > ar.Remaining())
    throw ArchiveException(ArchiveException::badFormat, "transition count exceeds the record");
  if (version >= 2) {
    ar >> m_defaultName;
  } else if (version == 1) {
    m_defaultName = "Play";
  }
  for (LONG i = 0; i < count; ++i) {
    std::string name;
    LONG present = 0;
    ar >> name >> present;
    // A name saved without an object has no event record after it and is not recreated.
    if (!present) continue;
    CTransformEvent* event = AddTransition(name, true, false);
    if (!event) continue;
    event->Serialize(ar);
    // Registration follows Serialize because the pin is read there.
    RegisterGpi(event);
  }
}

bool CTransformEventMgr::LoadFromScene(CSceneGraph& scene) {
  Variant value;
  if (!scene.GetSceneProperty(kBlobProperty, value) || value.Type() != (VT_ARRAY | VT_UI1)) return false;
  const auto& bytes = value.Bytes();
  // A global light that never saved its transitions holds the registered default: no bytes at all.
  if (bytes.empty()) return false;
  LoadBlob(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return true;
}

bool CTransformEventMgr::RegisterBlobProperty() {
  IElementProperties* props = GetElementProperties();
  if (!props) return false;
  return props->RegisterProperty(kBlobProperty, 7, Variant(std::vector<BYTE>{}), "", TypeGlobalLight);
}

namespace {
struct GpiTarget {
  IGpiManager* gpi = nullptr;
  int32_t channel = 0;
  int32_t serial = 0;
};
// A missing scene or channel leaves gpi null, which both callers take as nothing to do; a scene
// without a record uses serial 0.
GpiTarget TargetOf(CSceneGraph* scene) {
  GpiTarget t;
  INodeChannel* channel = scene ? scene->GetChannel() : nullptr;
  if (!channel) return t;
  t.gpi = channel->GetGpiManager();
  t.channel = channel->GetChannelNumber();
  t.serial = scene->GetRecord() ? scene->GetRecord()->GetSerial() : 0;
  return t;
}
}  // namespace

void CTransformEventMgr::RegisterGpi(CTransformEvent* event) {
  if (!event || event->gpiPin == -1) return;
  GpiTarget t = TargetOf(m_scene);
  if (t.gpi) t.gpi->AddTransitionGPI(event->gpiPin, t.channel, t.serial, event->GetName());
}

void CTransformEventMgr::UnregisterGpi(CTransformEvent* event) {
  if (!event || event->gpiPin == -1) return;
  GpiTarget t = TargetOf(m_scene);
  if (t.gpi) t.gpi->RemoveTransitionGPI(event->gpiPin, t.channel, t.serial, event->GetName());
}

}  // namespace kesto

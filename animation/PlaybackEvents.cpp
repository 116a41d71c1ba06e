/*
 * Creates, edits, stores and fires the events held by keys of an animation's PlaybackEvent track.
 * Each key heads a singly linked chain; the element functions pick an animation and pass on to the
 * "In" functions, which search or relink the chain under the scene graph's render lock.
 * InstallPlaybackEvents registers the factory for stored events, and each event then reads its own
 * record in the order it was written. Most firing goes through one shared host pointer, which must
 * also be set before GPI records are read, while frame notifications go straight to
 * FireKestoEventEx.
 */
#include "animation/PlaybackEvents.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "animation/GpiPin.h"
#include "platform/Archive.h"
#include "platform/Variant.h"
#include "scene/GpiManager.h"
#include "scene/AnimParam.h"
#include "scene/KeyTrack.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/Primitive.h"
#include "scene/SceneGraph.h"
#include "scene/SceneServices.h"

namespace kesto {
namespace {

std::atomic<IPlaybackEventHost*> g_eventHost{nullptr};
// Taken atomically by both constructors of CPBEFrameNotify, so events made on different threads
// get different ids.
std::atomic<int32_t> g_nextNotifyId{1};

// The order must match the type numbers, since the lookups use type - 1: "Macro" at index 3 is
// type 4.
constexpr const char* kTypeNames[] = {"Activation", "Update DB Link", "Activation (External)", "Macro", "GPI Out",
                                      "Frame Notify"};
// Part of the stored layout: changing it would shift every field that follows the base part in
// existing records.
constexpr int kReservedWords = 10;

int32_t ReadLong(Archive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

std::string ReadText(Archive& ar) {
  std::string text;
  ar >> text;
  return text;
}

CPlaybackEvent* MakeStoredEvent(int32_t type, CNodeAnimation* owner) { return CreatePlaybackEventOfType(type, owner); }

}  // namespace

std::string PlaybackEventTypeName(int32_t type) {
  return type >= 1 && type <= 6 ? kTypeNames[type - 1] : "Unknown";
}

int32_t PlaybackEventTypeFromName(const std::string& text) {
  for (int32_t i = 0; i < 6; ++i)
    if (text == kTypeNames[i]) return i + 1;
  return kUnknownPlaybackEventType;
}

void SetPlaybackEventHost(IPlaybackEventHost* host) { g_eventHost.store(host); }
IPlaybackEventHost* PlaybackEventHost() { return g_eventHost.load(); }

CPlaybackEvent* CreatePlaybackEventOfType(int32_t type, CNodeAnimation* owner) {
  switch (type) {
    case kEventActivation: return new CPBEActivation(owner);
    case kEventUpdateDBLink: return new CPBEUpdateDBLink(owner);
    case kEventGlobalActivation: return new CPBEGlobalActivation(owner);
    case kEventMacro: return new CPBEMacro(owner);
    case kEventGpiOut: return new CPBEGPIOut(owner);
    case kEventFrameNotify: return new CPBEFrameNotify(owner);
    default: return nullptr;
  }
}

// ---- events track ----------------------------------------------------------------------------------

namespace {

// The active animation wins over the node's own one, so the same frame can lead to different
// chains as the active animation changes.
CNodeAnimation* EventsAnimation(CPrimitive& element) {
  CNode* node = element.GetNode();
  if (!node) return nullptr;
  CNodeAnimation* active = node->GetActiveAnimation();
  return active ? active : node->GetAnimation();
}

CPlaybackEvent* OfType(CPlaybackEvent* chain, int32_t type) {
  for (CPlaybackEvent* e = chain; e; e = e->next)
    if (e->GetTypeId() == type) return e;
  return nullptr;
}

// Chain edits and the play thread's firing both happen under the scene's render lock.
std::unique_lock<std::recursive_mutex> ChainLock(CNode* node) {
  auto* graph = node ? dynamic_cast<CSceneGraph*>(node->GetScene()) : nullptr;
  // The mutex has to be recursive: the element functions hold it while the "In" functions lock it
  // again. Without a scene graph the returned lock owns no mutex.
  return graph ? std::unique_lock<std::recursive_mutex>(graph->RenderLock()) : std::unique_lock<std::recursive_mutex>();
}

// The result stays 0.0 when GetKeyValue writes nothing.
double KeyValueAt(const CNodeAnimation& animation, int32_t param, int32_t frame) {
  double value = 0.0;
  animation.GetKeyValue(param, frame, &value, nullptr);
  return value;
}

}  // namespace

CPlaybackEvent* FindPlaybackEvent(CPrimitive& element, int32_t type, int32_t frame) {
  auto lock = ChainLock(element.GetNode());
  CNodeAnimation* animation = EventsAnimation(element);
  return animation ? FindPlaybackEventIn(*animation, type, frame) : nullptr;
}

CPlaybackEvent* AddPlaybackEvent(CPrimitive& element, int32_t type, int32_t frame) {
  // Locked before the animation is chosen, so that the choice and the edit fall under one hold.
  auto lock = ChainLock(element.GetNode());
  CNodeAnimation* animation = EventsAnimation(element);
  return animation && element.GetNode() ? AddPlaybackEventIn(*animation, type, frame) : nullptr;
}

bool RemovePlaybackEvent(CPrimitive& element, int32_t type, int32_t frame) {
  auto lock = ChainLock(element.GetNode());
  CNodeAnimation* animation = EventsAnimation(element);
  return animation && RemovePlaybackEventIn(*animation, type, frame);
}

CPlaybackEvent* FindPlaybackEventIn(CNodeAnimation& animation, int32_t type, int32_t frame) {
  auto lock = ChainLock(animation.node);
  return OfType(animation.GetEvents(frame), type);
}

CPlaybackEvent* AddPlaybackEventIn(CNodeAnimation& animation, int32_t type, int32_t frame) {
  CNode* node = animation.node;
  auto lock = ChainLock(node);
  if (!node) return nullptr;
  CPlaybackEvent* chain = animation.GetEvents(frame);
  // Keeps one event per type at a frame: a repeated add hands back the existing event and changes
  // nothing.
  if (CPlaybackEvent* existing = OfType(chain, type)) return existing;
  CPlaybackEvent* last = chain;
  while (last && last->next) last = last->next;
  CPlaybackEvent* made = CreatePlaybackEventOfType(type, &animation);
  // An unknown type leaves before any key is set or frame range extended; the result is null when
  // the frame had no chain.
  if (!made) return last;
  if (last) {
    last->next = made;
    return made;
  }
  // The first event of a frame needs a key to hang on. The range grows before the key is set and
  // never shrinks: with an out-frame of 100, frame 120 moves it to 120, while frame 80 leaves it.
  // For the active animation the node's out-frame is what counts, for another one the animation's
  // own last frame.
  if (!animation.GetKeyRecord(PlaybackEvent, frame)) {
    if (&animation == node->GetActiveAnimation()) {
      if (node->GetOutFrame() < frame) node->SetOutFrame(frame, false, false);
    } else if (animation.GetLastFrame() < frame) {
      animation.SetLastFrame(frame, false, false);
    }
    animation.SetKey(PlaybackEvent, frame, 1.0, -1, true, false);
  }
  // Ownership passes to the key only on success, so a refused event is deleted here.
  if (!animation.AttachEvents(frame, made)) {
    delete made;
    return nullptr;
  }
  // The frame's values now carry the new key: a cached row without it would never fire the event.
  animation.DropCaches();
  return made;
}

bool RemovePlaybackEventIn(CNodeAnimation& animation, int32_t type, int32_t frame) {
  auto lock = ChainLock(animation.node);
  CPlaybackEvent* chain = animation.GetEvents(frame);
  CPlaybackEvent* previous = nullptr;
  for (CPlaybackEvent* e = chain; e; previous = e, e = e->next) {
    if (e->GetTypeId() != type) continue;
    // A later event is bridged over by its predecessor. Its own link is cleared before the delete,
    // so that it no longer refers to events that stay in the chain.
    if (previous) {
      previous->next = e->next;
      e->next = nullptr;
      delete e;
    } else if (e->next) {
      // The first event hangs on the key itself, so the rest becomes the key's new chain. With A,
      // B, C and A removed, A is cut loose first and B is attached; otherwise the deleted A would
      // still point at the surviving B.
      CPlaybackEvent* rest = e->next;
      e->next = nullptr;
      animation.AttachEvents(frame, rest);  // deletes the old first event
    } else {
      animation.DeleteKey(PlaybackEvent, frame);  // the key owns its only event
      animation.DropCaches();
    }
    return true;
  }
  return false;
}

// An event does not store its frame, so every chain of the track is searched for this very object
// by address, not by type.
int32_t GetEventFrame(const CPlaybackEventBase& event) {
  CNodeAnimation* animation = event.Owner();
  CKeyTrack* track = animation ? animation->GetTrack(PlaybackEvent) : nullptr;
  if (!track) return -1;
  for (const auto& [frame, key] : track->keys)
    for (const CPlaybackEvent* e = key.events; e; e = e->next)
      if (e == &event) return frame;
  return -1;
}

std::unique_ptr<LoopInfo> GetLoopInfo(CPrimitive& element, int32_t frame) {
  CNode* node = element.GetNode();
  CNodeAnimation* animation = EventsAnimation(element);
  if (!node || !animation || !element.IsActive()) return nullptr;
  CKeyTrack* loops = animation->GetTrack(LoopEnabled);
  if (!loops) return nullptr;
  // A loop's key sits on its last frame and LoopFrames at that key gives the length. A key at 100
  // with length 40 covers 60 to 100, both ends included, so frame 59 goes on to the next key.
  for (const auto& [end, key] : loops->keys) {
    const int32_t length = int32_t(KeyValueAt(*animation, LoopFrames, end));
    if (frame < end - length || frame > end) continue;
    // A covering loop that reaches outside the node's in and out frames ends the search with no
    // result; later keys are not tried.
    if (end - length < node->GetInFrame() || end > node->GetOutFrame()) return nullptr;
    auto info = std::make_unique<LoopInfo>();
    // A switched-off loop is still returned, so callers must look at this flag and not just at the
    // pointer.
    info->enabled = key.value != 0.0;
    info->start = end - length;
    info->end = end;
    info->iterations = KeyValueAt(*animation, LoopIterations, end);
    return info;
  }
  return nullptr;
}

void InstallPlaybackEvents(bool on) { SetPlaybackEventCreator(on ? &MakeStoredEvent : nullptr); }

// ---- base ------------------------------------------------------------------------------------------

CNode* CPlaybackEventBase::GetNode() const { return m_owner ? m_owner->node : nullptr; }

void CPlaybackEventBase::SerializeBase(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(kBaseVersion) << LONG(m_phase);
    for (int i = 0; i < kReservedWords; ++i) ar << LONG(0);
    return;
  }
  ReadLong(ar);  // version: every one reads alike
  m_phase = ReadLong(ar);
  // The reserved words are read and dropped to bring the archive to the derived class's first
  // field.
  for (int i = 0; i < kReservedWords; ++i) ReadLong(ar);
}

// ---- activation ------------------------------------------------------------------------------------

void CPBEActivation::Serialize(Archive& ar) {
  SerializeBase(ar);
  if (ar.IsStoring()) {
    ar << LONG(m_transitions.size());
    for (const std::string& name : m_transitions) ar << name;
    return;
  }
  const int32_t count = ReadLong(ar);
  // Checked before the list is cleared, so a bad count leaves the present transitions in place.
  if (count < 0) throw ArchiveException(ArchiveException::badIndex, "negative transition count");
  m_transitions.clear();
  // Names are taken as stored, without AddTransition's test for empty or repeated ones.
  for (int32_t i = 0; i < count; ++i) m_transitions.push_back(ReadText(ar));
}

bool CPBEActivation::AddTransition(const std::string& name) {
  if (name.empty() || std::find(m_transitions.begin(), m_transitions.end(), name) != m_transitions.end()) return false;
  m_transitions.push_back(name);
  return true;
}

bool CPBEActivation::RemoveTransition(const std::string& name) {
  auto found = std::find(m_transitions.begin(), m_transitions.end(), name);
  if (found == m_transitions.end()) return false;
  m_transitions.erase(found);
  return true;
}

bool CPBEActivation::Fire() {
  IPlaybackEventHost* host = PlaybackEventHost();
  if (!host) return false;
  bool any = false;
  // The call stands to the left of the || on purpose: with "any" first, the first success would
  // short-circuit and the remaining transitions would not be activated.
  for (const std::string& name : m_transitions) any = host->ActivateTransition(m_owner, name) || any;
  return any;
}

bool CPBEUpdateDBLink::Fire() {
  if (IPlaybackEventHost* host = PlaybackEventHost()) host->RefreshDatabaseLinks(m_owner);
  return true;
}

// ---- external activation ---------------------------------------------------------------------------

void CPBEGlobalActivation::Serialize(Archive& ar) {
  SerializeBase(ar);
  if (ar.IsStoring()) {
    ar << LONG(kVersion) << description << transition;
    // Both match kinds share one LONG, description in the low half and transition in the high
    // half: kContains (3) for the description and kBeginsWith (1) for the transition give 0x10003.
    ar << LONG(uint32_t(descriptionMatch & 0xFFFF) | uint32_t(transitionMatch & 0xFFFF) << 16);
    ar << LONG(allChannels ? 1 : 0);
    return;
  }
  const int32_t version = ReadLong(ar);
  // A newer record is refused because its fields past this point cannot be known; older ones are
  // read on below.
  if (version > kVersion) throw ArchiveException(ArchiveException::badSchema, "external activation record");
  description = ReadText(ar);
  transition = ReadText(ar);
  descriptionMatch = kExact;
  transitionMatch = kExact;
  // Version 1 holds a whole LONG for the description match and nothing for the transition, which
  // stays exact. Earlier versions hold neither, and the channel flag follows directly.
  if (version == 1) descriptionMatch = ReadLong(ar);
  if (version >= 2) {
    const uint32_t packed = uint32_t(ReadLong(ar));
    descriptionMatch = int32_t(packed & 0xFFFF);
    transitionMatch = int32_t(packed >> 16);
  }
  allChannels = ReadLong(ar) != 0;
}

bool CPBEGlobalActivation::Fire() {
  IPlaybackEventHost* host = PlaybackEventHost();
  return host && host->QueueGlobalActivation(m_owner, transition, transitionMatch, description, descriptionMatch,
                                             allChannels);
}

// ---- macro -----------------------------------------------------------------------------------------

void CPBEMacro::Serialize(Archive& ar) {
  // Unlike the activation records, this one starts with its own version and has no base part, so
  // the phase is not stored.
  if (ar.IsStoring()) {
    ar << LONG(kVersion) << first << second << code;
    return;
  }
  if (ReadLong(ar) > kVersion) throw ArchiveException(ArchiveException::badSchema, "macro event record");
  first = ReadText(ar);
  second = ReadText(ar);
  code = ReadText(ar);
}

bool CPBEMacro::Fire() {
  IPlaybackEventHost* host = PlaybackEventHost();
  if (!host || code.empty()) return false;
  const std::string file = host->SceneFile(m_owner);
  if (!host->RunsEmbeddedMacros()) {
    host->Log("Embedded macro of \"" + file + "\" not run: RUN EMBEDDED MACROS is off");
    return false;
  }
  host->Log("Running the embedded macro of \"" + file + "\"");
  // Marks are replaced in a copy, so that "code" keeps them for the next firing, when the scene
  // index may differ.
  workingCopy = code;
  const int32_t index = host->SceneIndex(m_owner);
  static constexpr const char kSceneIndexMark[] = "{THIS_SCENE_INDEX}";
  // Without a scene record the index is negative and the marks stay in the text.
  if (index >= 0) {
    const std::string number = std::to_string(index);
    // The search resumes just behind the inserted number, as the text has changed length. The "-
    // 1" drops the terminating zero from the mark's size: 18 characters go, and with index 7 a
    // single "7" takes their place.
    for (size_t at = workingCopy.find(kSceneIndexMark); at != std::string::npos;
         at = workingCopy.find(kSceneIndexMark, at + number.size()))
      workingCopy.replace(at, sizeof kSceneIndexMark - 1, number);
  }
  // The receiver frees this copy after a successful post, so it must not be touched once PostMacro
  // returns true.
  auto* text = new std::string(workingCopy);
  if (host->PostMacro(m_owner, text)) return true;
  delete text;  // nobody received it
  return false;
}

// ---- GPI out ---------------------------------------------------------------------------------------

void CPBEGPIOut::AddPin(CGpiPin* pin) {
  if (!pin) return;
  // Pins count as equal by number, not by address; RemovePin compares the same way, so it also
  // works with another object for the same pin.
  for (CGpiPin* held : m_pins)
    if (held->number == pin->number) return;
  m_pins.push_back(pin);
}

void CPBEGPIOut::RemovePin(CGpiPin* pin) {
  if (!pin) return;
  auto same = [pin](CGpiPin* held) { return held->number == pin->number; };
  auto found = std::find_if(m_pins.begin(), m_pins.end(), same);
  if (found != m_pins.end()) m_pins.erase(found);
}

void CPBEGPIOut::Serialize(Archive& ar) {
  if (ar.IsStoring()) {
    ar << LONG(kVersion) << LONG(m_pins.size());
    for (CGpiPin* pin : m_pins) ar << WORD(pin->number);
    // The size covers four LONGs (version, count, mode and the size itself) and two bytes per pin
    // number: three pins give 22.
    ar << LONG(mode) << LONG(16 + 2 * int32_t(m_pins.size()));
    return;
  }
  m_pins.clear();
  mode = kPulse;
  const int32_t version = ReadLong(ar);
  const int32_t count = ReadLong(ar);
  if (count < 0) throw ArchiveException(ArchiveException::badIndex, "negative GPI count");
  IPlaybackEventHost* host = PlaybackEventHost();
  // Numbers are turned into pins during the read, so without a host or its GPI manager the event
  // ends up with no pins.
  IGpiManager* gpi = host ? host->GpiManager(m_owner) : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    WORD number = 0;
    ar >> number;
    // The number is consumed even when no pin is found, which keeps the archive in step.
    if (CGpiPin* pin = gpi ? gpi->FindGPI(number) : nullptr) AddPin(pin);
  }
  // Older records end after the pin numbers and keep the pulse mode set above.
  if (version < 2) return;
  mode = ReadLong(ar);
  const int64_t size = ReadLong(ar);
  // Skips whatever a longer record adds at its end: with three pins and a size of 30, 30 - 22
  // leaves 8 bytes. The stored count is used, not m_pins.size(), because dropped numbers took up
  // space too. A smaller size skips nothing.
  for (int64_t surplus = size - (16 + 2 * int64_t(count)); surplus > 0; --surplus) {
    BYTE skipped = 0;
    ar >> skipped;
  }
}

bool CPBEGPIOut::Fire() {
  IPlaybackEventHost* host = PlaybackEventHost();
  if (!host || m_pins.empty()) return false;
  // The host's result for each pin is ignored; true means that there were pins to send.
  for (CGpiPin* pin : m_pins) host->FireGpiOutput(m_owner, pin->number, mode);
  return true;
}

// ---- frame notify ----------------------------------------------------------------------------------

CPBEFrameNotify::CPBEFrameNotify(CNodeAnimation* owner)
    : CPlaybackEventBase(kEventFrameNotify, owner), m_id(g_nextNotifyId.fetch_add(1)) {}

// A copy takes a fresh id instead of the source's, so a clone can be told apart from its original,
// and it starts outside any chain.
CPBEFrameNotify::CPBEFrameNotify(const CPBEFrameNotify& other)
    : CPlaybackEventBase(other), m_id(g_nextNotifyId.fetch_add(1)) {
  next = nullptr;
}

bool CPBEFrameNotify::Fire() {
  // Only the low 16 bits are sent, so id 65537 arrives as 1; listeners comparing with
  // NotificationId must mask it likewise.
  FireKestoEventEx(kApplicationEvent, Variant(int32_t(m_id & 0xFFFF)));
  return false;
}

}  // namespace kesto

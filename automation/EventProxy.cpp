/*
 * Gives scripts one playback event through a handle that is looked up afresh on each member call.
 * Find turns the stored marks, serials, type and frame into a Target for that one call, and the
 * members work through the Target. Move and SetParam change the event and then notify the node's
 * views. Both may also change the handle itself: Move points it at the replacement event, and
 * deleting a GPI-out event empties it. The handle must therefore be updated after the old event is
 * removed, because the removal still needs the old frame.
 */
#include "automation/EventProxy.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "animation/PlaybackEvents.h"
#include "automation/AutomationErrors.h"
#include "automation/KeyFramesProxy.h"
#include "automation/NodeProxy.h"
#include "animation/GpiPin.h"
#include "scene/GpiManager.h"
#include "scene/Node.h"
#include "scene/NodeAnimation.h"
#include "scene/SceneServices.h"

namespace kesto {

namespace {

// Lowers byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// char values, which bytes above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Compares whole names without regard to case, unlike the substring searches SetParam makes on the
// lowered name.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Writes out only on success, so a caller's preset value survives a failed conversion.
bool ToInt(const Variant& value, int32_t& out) {
  Variant converted;
  if (FAILED(VariantChangeType(converted, FollowReferences(value), 0, VT_I4))) return false;
  out = converted.I4();
  return true;
}

// A failed conversion gives an empty string, which callers cannot tell from text that really was
// empty. A number such as 5 comes out as "5".
std::string TextOf(const Variant& value) {
  const Variant& given = FollowReferences(value);
  if (given.Type() == VT_BSTR) return given.Str();
  Variant converted;
  return SUCCEEDED(VariantChangeType(converted, given, 0, VT_BSTR)) ? converted.Str() : std::string();
}

// The GPI manager of the events node's channel, else the one the playback events use.
IGpiManager* GpiManagerOf(CNode* node, CNodeAnimation* animation) {
  INodeChannel* channel = node ? node->GetChannel() : nullptr;
  if (IGpiManager* gpi = channel ? channel->GetGpiManager() : nullptr) return gpi;
  // Reached when there is no node, no channel, or a channel without a manager. The result may
  // still be null, so callers test it.
  IPlaybackEventHost* host = PlaybackEventHost();
  return host ? host->GpiManager(animation) : nullptr;
}

}  // namespace

// ---- copying and matching ----

CPlaybackEvent* CopyPlaybackEvent(const CPlaybackEvent* source, CPlaybackEvent* target) {
  // The cast also covers a null source, since dynamic_cast of null gives null.
  auto* from = dynamic_cast<const CPlaybackEventBase*>(source);
  if (from == nullptr || from->GetTypeId() == kEventFrameNotify) return nullptr;
  if (target == nullptr) target = CreatePlaybackEventOfType(from->GetTypeId(), from->Owner());
  // A target of another type comes back untouched, so a non-null answer alone does not prove that
  // anything was copied. The static_casts below rely on this type check.
  if (target == nullptr || target->GetTypeId() != from->GetTypeId()) return target;
  switch (from->GetTypeId()) {
    case kEventActivation: {
      auto* to = static_cast<CPBEActivation*>(target);
      // Emptied first so that the target ends with exactly the source's transitions rather than a
      // mix of both lists.
      to->ClearTransitions();
      for (const std::string& name : static_cast<const CPBEActivation*>(from)->Transitions()) to->AddTransition(name);
      break;
    }
    case kEventGlobalActivation: {
      auto* a = static_cast<const CPBEGlobalActivation*>(from);
      auto* to = static_cast<CPBEGlobalActivation*>(target);
      to->description = a->description;
      to->transition = a->transition;
      to->descriptionMatch = a->descriptionMatch;
      to->transitionMatch = a->transitionMatch;
      to->allChannels = a->allChannels;
      break;
    }
    case kEventMacro: {
      auto* m = static_cast<const CPBEMacro*>(from);
      auto* to = static_cast<CPBEMacro*>(target);
      to->first = m->first;
      to->second = m->second;
      to->code = m->code;
      to->workingCopy = m->workingCopy;
      to->SetPhase(m->Phase());
      break;
    }
    case kEventGpiOut: {
      auto* to = static_cast<CPBEGPIOut*>(target);
      // The target gets the same CGpiPin pointers as the source; no new pins are made here.
      for (CGpiPin* pin : static_cast<const CPBEGPIOut*>(from)->Pins()) to->AddPin(pin);
      break;
    }
    default: break;
  }
  return target;
}

// "Ends with" is lowered, misses "exact" and "begins", and hits "ends", giving 2. Text is searched
// for words only, so the string "3" gives -1 while the number 3 gives 3.
int32_t MatchTypeOf(const Variant& value) {
  const Variant& given = FollowReferences(value);
  // An empty variant would otherwise convert to 0 and pass for an exact match.
  if (given.Type() == VT_EMPTY || given.Type() == VT_ERROR || given.Type() == VT_NULL) return -1;
  if (given.Type() == VT_BSTR) {
    const std::string text = Lower(given.Str());
    static constexpr const char* kKinds[] = {"exact", "begins", "ends", "contains"};
    // The index of the first word found is the match type, so the order of kKinds is part of the
    // result: text holding both "exact" and "contains" gives 0.
    for (int32_t i = 0; i < 4; ++i) {
      if (text.find(kKinds[i]) != std::string::npos) return i;
    }
    return -1;
  }
  int32_t n = -1;
  if (!ToInt(given, n) || n < 0 || n > 3) return -1;
  return n;
}

// ---- the object ----

struct CEventProxy::Target {
  NodeHold node;
  // Borrowed pointers, filled in by Find only after its checks have passed, and meant for the
  // current call only.
  CNodeAnimation* animation = nullptr;
  CPlaybackEventBase* event = nullptr;
};

CEventProxy::CEventProxy() = default;

// The serials are recorded beside the pointers so that Find can tell these objects from later ones
// at the same addresses. If any of the three pointers is null, the handle is emptied as a whole
// and never half set.
CEventProxy::CEventProxy(CNode* node, CNodeAnimation* animation, CPlaybackEvent* event, int32_t frame)
    : m_animation(animation), m_event(event), m_frame(frame) {
  if (node && animation && event) {
    m_nodeMark = node->GetLiveMark();
    m_animationSerial = animation->serial.Value();
    m_eventSerial = event->serial.Value();
    m_type = event->GetTypeId();
  } else {
    Forget();
  }
}

// The null m_event is what marks the handle as empty. The serials can keep their old values
// because Find stops before it compares them.
void CEventProxy::Forget() {
  m_nodeMark.reset();
  m_animation = nullptr;
  m_event = nullptr;
  m_type = -1;
  m_frame = -1;
}

bool CEventProxy::Find(Target& target) const {
  // An empty handle fails quietly; only a handle whose event has gone raises the error.
  if (m_event == nullptr) return false;
  target.node = NodeHold::FromMark(m_nodeMark);
  // The order matters: the node is checked first, then whether it still has this animation, and
  // only then is m_animation dereferenced for its serial. Reading the serial earlier could touch a
  // deleted animation.
  bool live = bool(target.node) && NodeHasAnimation(target.node.get(), m_animation) &&
              m_animation->serial.Value() == m_animationSerial;
  if (live) {
    // The event counts only where it was left: in the animation's chain at the object's frame.
    CPlaybackEvent* found = FindPlaybackEventIn(*m_animation, m_type, m_frame);
    // The pointers are compared first, and m_event is known to be non-null here, so found can be
    // dereferenced. m_event itself is not read until this test has passed.
    live = found == m_event && found->serial.Value() == m_eventSerial;
  }
  if (!live) {
    // Emptied before the error is raised, so no caller is left with a node from a failed lookup.
    target = Target();
    RaiseAutomationError(kAutoErrInvalidItem, "Invalid Item");
  }
  target.animation = m_animation;
  target.event = dynamic_cast<CPlaybackEventBase*>(m_event);
  return target.event != nullptr;
}

Variant CEventProxy::GetName(const DispatchArgs&) {
  Target t;
  return Variant(Find(t) ? t.event->GetTypeName() : std::string());
}

Variant CEventProxy::GetType(const DispatchArgs&) {
  Target t;
  return Variant(Find(t) ? t.event->GetTypeId() : int32_t(-1));
}

Variant CEventProxy::GetFrame(const DispatchArgs&) {
  Target t;
  // Called for the error it raises on a vanished event. The result is not needed, because an empty
  // handle already has m_frame at -1.
  Find(t);
  return Variant(m_frame);
}

Variant CEventProxy::Move(const DispatchArgs& args) {
  Target t;
  if (!Find(t)) return Variant::Bool(false);
  const int32_t frame = args.I4(0);
  if (frame < 0) return Variant::Bool(false);
  // One event of a type is allowed per frame. The event's own place counts as taken too: with the
  // event at frame 40, Move(40) finds the event itself and answers false.
  if (FindPlaybackEventIn(*t.animation, m_type, frame) != nullptr) return Variant::Bool(false);
  // The new place is made first, so a refused frame loses nothing; then the contents follow and the
  // old event goes.
  CPlaybackEvent* moved = AddPlaybackEventIn(*t.animation, m_type, frame);
  if (moved == nullptr || moved->GetTypeId() != m_type) return Variant::Bool(false);
  CopyPlaybackEvent(t.event, moved);
  // Must run while m_frame still holds the old frame, and after the copy, which reads the old
  // event.
  RemovePlaybackEventIn(*t.animation, m_type, m_frame);
  // The handle follows the new event. With the old pointer or serial kept, the next Find would
  // raise the error.
  m_event = moved;
  m_eventSerial = moved->serial.Value();
  m_frame = frame;
  NotifyNodeViews(t.node.get(), kEventChangedHint, kEventChangedPart);
  return Variant::Bool(true);
}

// The event's type decides which parameter names are understood. The answer is true only when
// changed was set, so an unknown name or an unusable value gives false and no notification.
Variant CEventProxy::SetParam(const DispatchArgs& args) {
  Target t;
  if (!Find(t)) return Variant::Bool(false);
  const std::string& name = args.Str(0);
  const Variant& value = FollowReferences(args[1]);
  const std::string lower = Lower(name);
  bool changed = false;
  switch (t.event->GetTypeId()) {
    case kEventActivation: {
      auto* activation = static_cast<CPBEActivation*>(t.event);
      if (Same(name, "Add.Activation")) {
        const std::string transition = TextOf(value);
        const auto& list = activation->Transitions();
        // A transition already in the list is refused before AddTransition is called, so adding
        // the same name twice gives true and then false.
        changed = std::find(list.begin(), list.end(), transition) == list.end() && activation->AddTransition(transition);
      } else if (Same(name, "Del.Activation")) {
        changed = activation->RemoveTransition(TextOf(value));
      }
      break;
    }
    case kEventGlobalActivation: {
      auto* global = static_cast<CPBEGlobalActivation*>(t.event);
      // The pattern names are looked at first: "pattern.description" holds "descrip" too.
      if (lower == "pattern.description" || lower == "pattern.transition") {
        const bool description = lower == "pattern.description";
        const int32_t match = MatchTypeOf(value);
        const std::string& text = description ? global->description : global->transition;
        // A match type is accepted only once its pattern has text, so scripts must set
        // "transition" before "pattern.transition", and likewise for the description.
        if (match >= 0 && !text.empty()) {
          (description ? global->descriptionMatch : global->transitionMatch) = match;
          changed = true;
        }
      } else if (lower == "effect") {
        Variant converted;
        // A value that does not convert to a boolean leaves allChannels as it was and gives false.
        if (SUCCEEDED(VariantChangeType(converted, value, 0, VT_BOOL))) {
          global->allChannels = converted.BoolValue() != VARIANT_FALSE;
          changed = true;
        }
      } else if (lower == "transition") {
        global->transition = TextOf(value);
        changed = true;
      } else if (lower.find("descrip") != std::string::npos) {
        global->description = TextOf(value);
        changed = true;
      }
      break;
    }
    case kEventMacro:
      if (lower.find("script") != std::string::npos) {
        static_cast<CPBEMacro*>(t.event)->code = TextOf(value);
        changed = true;
      }
      break;
    case kEventGpiOut: {
      auto* out = static_cast<CPBEGPIOut*>(t.event);
      int32_t n = 0;
      if (Same(name, "Add.GPIOut")) {
        IGpiManager* gpi = GpiManagerOf(t.node.get(), t.animation);
        // The conversion runs before n is used as the pin number. No manager, no number or no such
        // pin all end in a null pin and no change.
        CGpiPin* pin = gpi && ToInt(value, n) ? gpi->FindGPI(n) : nullptr;
        if (pin) {
          out->AddPin(pin);  // a pin the event holds already stays once
          changed = true;
        }
      } else if (Same(name, "Del.GPIOut")) {
        if (!ToInt(value, n)) break;
        // Here -1 stands for the whole event, not a pin. The removal comes before Forget, which
        // sets m_frame to -1, and t.event must not be used after it. The early return skips the
        // shared notification below, so this branch sends its own.
        if (n == -1) {
          CNode* node = t.node.get();
          RemovePlaybackEventIn(*t.animation, kEventGpiOut, m_frame);
          Forget();
          NotifyNodeViews(node, kEventChangedHint, kEventChangedPart);
          return Variant::Bool(true);
        }
        IGpiManager* gpi = GpiManagerOf(t.node.get(), t.animation);
        if (CGpiPin* pin = gpi ? gpi->FindGPI(n) : nullptr) {
          out->RemovePin(pin);
          changed = true;
        }
      } else if (Same(name, "GPI.Type")) {
        if (ToInt(value, n)) out->mode = n;
      }
      break;
    }
    default: break;
  }
  if (changed) NotifyNodeViews(t.node.get(), kEventChangedHint, kEventChangedPart);
  return Variant::Bool(changed);
}

const DispatchTable& CEventProxy::Table() const {
  // Built on the first call and then shared by all objects of the class. The trailing numbers
  // follow the order of the list, so inserting a member in the middle shifts those after it.
  static const DispatchTable table = [] {
    using E = CEventProxy;
    return MemberList<E>()
        .ReadOnly("Name", VT_BSTR, &E::GetName)                             // 1
        .ReadOnly("Type", VT_I4, &E::GetType)                               // 2
        .ReadOnly("Frame", VT_I4, &E::GetFrame)                             // 3
        .Method("Move", {VT_I4}, VT_BOOL, &E::Move)                         // 4
        .Method("SetParam", {VT_BSTR, VT_VARIANT}, VT_BOOL, &E::SetParam)   // 5
        .Build();
  }();
  return table;
}

void CEventProxy::RegisterClass() {
  // Objects made this way use the default constructor, so they answer an empty name, type -1,
  // frame -1, and false from Move and SetParam.
  RegisterDispatchClass(kEventObjectProgId, []() -> IDispatch* { return new CEventProxy(); });
}

void CEventProxy::UnregisterClass() { UnregisterDispatchClass(kEventObjectProgId); }

}  // namespace kesto

/*
 * Lets scripts read, change and play a clip element of the scene. Each member takes a hold on the
 * element, casts it to a clip, and answers 0, false, an empty text or nothing when that fails.
 * Setters write to the clip's own record, while several getters and the two Goto members work on a
 * copy of it. Members that alter the clip or its position finish with Changed, which notifies the
 * element's node unless the script has held updates off.
 */
#include "automation/ClipProxy.h"

#include "automation/CustPropsObject.h"
#include "automation/CustomProperties.h"
#include "automation/SceneProxy.h"
#include "media/clip/ClipPrimitive.h"
#include "media/ClipData.h"
#include "scene/Node.h"

namespace kesto {

namespace {

constexpr uint32_t kNodeChanged = 1, kNodeChangedArgument = 2;
enum RecordField : int32_t { kInPoint, kOutPoint, kKeyDelay, kAudioDelay, kLoopFrame };

// Returns a reference, so GetField and SetField share one mapping from number to field. kLoopFrame
// has no case of its own: any number not listed lands on LoopFrame, so a new field needs its own
// case here.
int32_t& FieldOf(CClipData& clip, int32_t field) {
  switch (field) {
    case kInPoint: return clip.InPoint;
    case kOutPoint: return clip.OutPoint;
    case kKeyDelay: return clip.KeyDelay;
    case kAudioDelay: return clip.AudioDelay;
    default: return clip.LoopFrame;
  }
}

// A frame argument: its value, or -1 (where the device is) when it is empty or missing.
int32_t FrameArgument(const Variant& given) {
  const Variant& value = FollowReferences(given);
  // An omitted optional argument arrives as VT_ERROR, so it is treated like an empty one. A value
  // that cannot be converted also gives -1, while the text "12" gives 12.
  if (value.IsEmpty() || value.Type() == VT_ERROR) return -1;
  Variant number;
  return SUCCEEDED(VariantChangeType(number, value, 0, VT_I4)) ? number.I4() : -1;
}

IDispatch* MakeClipObject(const ElementChoice& choice) { return new CClipProxy(choice.element, choice.nodeObject); }

}  // namespace

CClipProxy::CClipProxy(CPrimitive* element, CNodeProxy* nodeObject) : CElementProxy(kClipElementKind, element, nodeObject) {}

// Registers the maker for clip elements; Remove clears the same entry.
void CClipProxy::Install() { SetElementObjectMaker(ElementObjectClass::Clip, &MakeClipObject); }
void CClipProxy::Remove() { SetElementObjectMaker(ElementObjectClass::Clip, nullptr); }

// Null both when the hold is empty and when the element is not a clip, so callers need a single
// check. The pointer is good only while the hold lives.
CClipPrimitive* CClipProxy::Clip(const ElementHold& hold) const { return dynamic_cast<CClipPrimitive*>(hold.get()); }

// Call this after the change, so that whoever is notified finds the new values. Changes made while
// updates are held off are not remembered: switching the hold off again sends nothing for them.
void CClipProxy::Changed(const ElementHold& hold) {
  if (m_holdOffUpdates || !hold) return;
  if (CNode* node = hold->GetNode()) NotifyNodeChanged(node, kNodeChanged, kNodeChangedArgument);
}

Variant CClipProxy::GetPortNumber(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  return Variant(clip ? clip->GetClipRecord()->Port : int32_t(0));
}

Variant CClipProxy::GetDuration(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  return Variant(clip ? clip->GetClipRecord()->Length : int32_t(0));
}

Variant CClipProxy::GetHardwareType(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  // The copy is used only if CopyClipRecord succeeds; otherwise the script gets an empty text.
  CClipData copy;
  return Variant(clip && clip->CopyClipRecord(copy) ? copy.GetHardwareName() : std::string());
}

Variant CClipProxy::GetClipExists(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  CClipData copy;
  // The order matters: the copy is asked only after it has been filled.
  return Variant::Bool(clip && clip->CopyClipRecord(copy) && copy.ClipExists());
}

void CClipProxy::SetEnableLoopFrame(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  if (clip == nullptr) return;
  // Goes through the record's SetLoopFrame, whereas the LoopFrame property writes the field
  // directly.
  clip->GetClipRecord()->SetLoopFrame(int32_t(value.IntValue()));
  Changed(hold);
}

// Serves the getters of the five frame and delay properties; 0 can mean either a stored 0 or no
// clip.
Variant CClipProxy::GetField(int32_t field) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  return Variant(clip ? FieldOf(*clip->GetClipRecord(), field) : int32_t(0));
}

// The value is stored as given, with no check against the clip's length or the other fields, and
// the node is notified even if the value is the same as before.
void CClipProxy::SetField(int32_t field, const Variant& value) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  if (clip == nullptr) return;
  FieldOf(*clip->GetClipRecord(), field) = int32_t(value.IntValue());
  Changed(hold);
}

Variant CClipProxy::GetInPoint(const DispatchArgs&) { return GetField(kInPoint); }
void CClipProxy::SetInPoint(const DispatchArgs&, const Variant& value) { SetField(kInPoint, value); }
Variant CClipProxy::GetOutPoint(const DispatchArgs&) { return GetField(kOutPoint); }
void CClipProxy::SetOutPoint(const DispatchArgs&, const Variant& value) { SetField(kOutPoint, value); }
Variant CClipProxy::GetKeyDelay(const DispatchArgs&) { return GetField(kKeyDelay); }
void CClipProxy::SetKeyDelay(const DispatchArgs&, const Variant& value) { SetField(kKeyDelay, value); }
Variant CClipProxy::GetAudioDelay(const DispatchArgs&) { return GetField(kAudioDelay); }
void CClipProxy::SetAudioDelay(const DispatchArgs&, const Variant& value) { SetField(kAudioDelay, value); }
Variant CClipProxy::GetLoopFrame(const DispatchArgs&) { return GetField(kLoopFrame); }
void CClipProxy::SetLoopFrame(const DispatchArgs&, const Variant& value) { SetField(kLoopFrame, value); }

Variant CClipProxy::GetAVIFile(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  CClipData copy;
  return Variant(clip && clip->CopyClipRecord(copy) ? copy.GetAviFile() : std::string());
}

// Only the name in the record is replaced here; Load is the member that asks the record to load a
// file.
void CClipProxy::SetAVIFile(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  if (clip == nullptr) return;
  clip->GetClipRecord()->FileName = FollowReferences(value).Str();
  Changed(hold);
}

namespace {

// Accepts a null clip, so the getters below can pass the result of Clip unchecked. A failed copy
// reads as a flag that is off.
bool CopyFlag(CClipPrimitive* clip, int32_t flag) {
  CClipData copy;
  return clip && clip->CopyClipRecord(copy) && copy.HasFlags(flag);
}

}  // namespace

// The hold is a temporary that lives until the end of the full expression, so the clip stays held
// while CopyFlag reads it.
Variant CClipProxy::GetLoop(const DispatchArgs&) { return Variant::Bool(CopyFlag(Clip(Hold()), CClipData::FlagLoop)); }
Variant CClipProxy::GetAudio(const DispatchArgs&) { return Variant::Bool(CopyFlag(Clip(Hold()), CClipData::FlagAudio)); }
Variant CClipProxy::GetVideo(const DispatchArgs&) { return Variant::Bool(CopyFlag(Clip(Hold()), CClipData::FlagVideo)); }

// Without a clip nothing is set and no change is reported; SetAudio and SetVideo follow the same
// pattern. The record's setter is used rather than a direct write to its flags.
void CClipProxy::SetLoop(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CClipPrimitive* clip = Clip(hold)) {
    clip->GetClipRecord()->SetLoop(value.BoolValue() != VARIANT_FALSE);
    Changed(hold);
  }
}

void CClipProxy::SetAudio(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CClipPrimitive* clip = Clip(hold)) {
    clip->GetClipRecord()->SetAudio(value.BoolValue() != VARIANT_FALSE);
    Changed(hold);
  }
}

void CClipProxy::SetVideo(const DispatchArgs&, const Variant& value) {
  ElementHold hold = Hold();
  if (CClipPrimitive* clip = Clip(hold)) {
    clip->GetClipRecord()->SetVideo(value.BoolValue() != VARIANT_FALSE);
    Changed(hold);
  }
}

Variant CClipProxy::GetHoldOffUIUpdate(const DispatchArgs&) { return Variant::Bool(m_holdOffUpdates); }
// Affects this script object only: another object for the same clip has its own flag and goes on
// notifying.
void CClipProxy::SetHoldOffUIUpdate(const DispatchArgs&, const Variant& value) {
  m_holdOffUpdates = value.BoolValue() != VARIANT_FALSE;
}

Variant CClipProxy::CueNextClip(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  CClipPrimitive* next = clip ? clip->GetNextClip() : nullptr;
  // A clip that is already cued is left alone, and having no next clip is not an error. The node
  // is not notified.
  if (next != nullptr && !next->IsCued()) next->CueIfNeeded();
  return {};
}

Variant CClipProxy::Play(const DispatchArgs& args) {
  ElementHold hold = Hold();
  // A missing or unreadable frame becomes -1, meaning from where the device is; Play 120 passes
  // 120.
  if (CClipPrimitive* clip = Clip(hold)) clip->Play(FrameArgument(args[0]));
  return {};
}

Variant CClipProxy::PlayIM(const DispatchArgs& args) {
  ElementHold hold = Hold();
  // Follows the same rule for the frame as Play.
  if (CClipPrimitive* clip = Clip(hold)) clip->PlayIM(FrameArgument(args[0]), 0);
  return {};
}

// The clip element has no stop of its own for this object: the clip is stopped on its device.
Variant CClipProxy::Stop(const DispatchArgs&) {
  ElementHold hold = Hold();
  // Like Play and PlayIM, this does not report a change to the node.
  if (CClipPrimitive* clip = Clip(hold)) clip->GetClipRecord()->Stop();
  return {};
}

Variant CClipProxy::GotoInPoint(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  CClipData copy;
  if (clip == nullptr || !clip->CopyClipRecord(copy)) return {};
  // The cue is given through the copied record, not the clip's own one. If the copy fails nothing
  // is cued and the node is not notified.
  copy.CueClip();
  Changed(hold);
  return {};
}

Variant CClipProxy::GotoFrame(const DispatchArgs& args) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  CClipData copy;
  if (clip == nullptr || !clip->CopyClipRecord(copy)) return {};
  // Also works through the copy; the frame is passed on as given, without a range check here.
  copy.GotoFrame(args.I4(0));
  Changed(hold);
  return {};
}

Variant CClipProxy::Load(const DispatchArgs& args) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  if (clip == nullptr) return {};
  // The arguments are the file name, three switches and five numbers, in the order of the
  // signature in Table; both lists must be changed together. The last parameter is fixed to false
  // and cannot be set by a script.
  clip->GetClipRecord()->Load(FollowReferences(args[0]).Str(), args.Bool(1), args.Bool(2), args.Bool(3), args.I4(4),
                              args.I4(5), args.I4(6), args.I4(7), args.I4(8), false);
  Changed(hold);
  return {};
}

Variant CClipProxy::LoadCurrent(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  // Starts at 0 for each call, and whatever LoadCurrent leaves in it is dropped; the script only
  // learns whether the load succeeded.
  int32_t chain = 0;
  return Variant::Bool(clip && clip->LoadCurrent(chain, 0));
}

Variant CClipProxy::RebuildFG(const DispatchArgs&) {
  ElementHold hold = Hold();
  CClipPrimitive* clip = Clip(hold);
  if (clip == nullptr) return {};
  // Done on the clip's own record, so the node is notified afterwards.
  clip->GetClipRecord()->RebuildFG();
  Changed(hold);
  return {};
}

Variant CClipProxy::Properties(const DispatchArgs& args) {
  ElementHold hold = Hold();
  const CCustomProperties* registry = GetCustomProperties();
  if (!hold || registry == nullptr) return Variant::Dispatch(nullptr);
  // The name is qualified first because both the lookup and the new object must use the same full
  // namespace. A namespace that is not registered for clip elements gives a null object instead of
  // an empty property set.
  const std::string ns = QualifyNamespace(args.Str(0));
  if (!registry->GetElementNamespace(hold.get(), kClipElementKind, ns)) return Variant::Dispatch(nullptr);
  return Variant::AttachDispatch(CCustPropsObject::Create(hold.get(), kClipElementKind, ns));
}

const DispatchTable& CClipProxy::Table() const {
  // Built on the first call and then shared by all clip objects. The types listed with each member
  // must agree with how its function reads its arguments: Play and PlayIM take a VT_VARIANT so
  // that FrameArgument can recognise an empty or omitted frame.
  static const DispatchTable table = [] {
    using C = CClipProxy;
    MemberList<C> list;
    AddCommonMembers(list);
    return list.ReadOnly("PortNumber", VT_I4, &C::GetPortNumber)
        .ReadOnly("Duration", VT_I4, &C::GetDuration)
        .ReadOnly("HardwareType", VT_BSTR, &C::GetHardwareType)
        .ReadOnly("ClipExists", VT_BOOL, &C::GetClipExists)
        .WriteOnly("EnableLoopFrame", VT_I4, &C::SetEnableLoopFrame)
        .Property("InPoint", VT_I4, &C::GetInPoint, &C::SetInPoint)
        .Property("OutPoint", VT_I4, &C::GetOutPoint, &C::SetOutPoint)
        .Property("KeyDelay", VT_I4, &C::GetKeyDelay, &C::SetKeyDelay)
        .Property("AudioDelay", VT_I4, &C::GetAudioDelay, &C::SetAudioDelay)
        .Property("LoopFrame", VT_I4, &C::GetLoopFrame, &C::SetLoopFrame)
        .Property("AVIFile", VT_BSTR, &C::GetAVIFile, &C::SetAVIFile)
        .Property("Loop", VT_BOOL, &C::GetLoop, &C::SetLoop)
        .Property("Audio", VT_BOOL, &C::GetAudio, &C::SetAudio)
        .Property("Video", VT_BOOL, &C::GetVideo, &C::SetVideo)
        .Property("HoldOffUIUpdate", VT_BOOL, &C::GetHoldOffUIUpdate, &C::SetHoldOffUIUpdate)
        .Method("CueNextClip", {}, VT_EMPTY, &C::CueNextClip)
        .Method("Play", {VT_VARIANT}, VT_EMPTY, &C::Play)
        .Method("PlayIM", {VT_VARIANT}, VT_EMPTY, &C::PlayIM)
        .Method("Stop", {}, VT_EMPTY, &C::Stop)
        .Method("GotoInPoint", {}, VT_EMPTY, &C::GotoInPoint)
        .Method("GotoFrame", {VT_I4}, VT_EMPTY, &C::GotoFrame)
        .Method("Load", {VT_BSTR, VT_BOOL, VT_BOOL, VT_BOOL, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}, VT_EMPTY, &C::Load)
        .Method("LoadCurrent", {}, VT_BOOL, &C::LoadCurrent)
        .Method("RebuildFG", {}, VT_EMPTY, &C::RebuildFG)
        .Build();
  }();
  return table;
}

}  // namespace kesto

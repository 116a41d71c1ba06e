#pragma once
// The clip element object (kind 8): scripts read and change a clip element's record (device port,
// file, in, out and loop frames, key and audio delays, loop, audio and video switches) and drive the
// clip on its device (cue, play, stop, go to a frame, load, rebuild the device's filter graph). Every
// change ends with the node's view notice unless HoldOffUIUpdate is set on this object.

#include <cstdint>

#include "automation/ElementProxy.h"

namespace kesto {

class CClipPrimitive;

class CClipProxy : public CElementProxy {
public:
  CClipProxy(CPrimitive* element, CNodeProxy* nodeObject);

  Variant GetPortNumber(const DispatchArgs& args);
  Variant GetDuration(const DispatchArgs& args);
  Variant GetHardwareType(const DispatchArgs& args);
  Variant GetClipExists(const DispatchArgs& args);
  void SetEnableLoopFrame(const DispatchArgs& args, const Variant& value);
  Variant GetInPoint(const DispatchArgs& args);
  void SetInPoint(const DispatchArgs& args, const Variant& value);
  Variant GetOutPoint(const DispatchArgs& args);
  void SetOutPoint(const DispatchArgs& args, const Variant& value);
  Variant GetKeyDelay(const DispatchArgs& args);
  void SetKeyDelay(const DispatchArgs& args, const Variant& value);
  Variant GetAudioDelay(const DispatchArgs& args);
  void SetAudioDelay(const DispatchArgs& args, const Variant& value);
  Variant GetLoopFrame(const DispatchArgs& args);
  void SetLoopFrame(const DispatchArgs& args, const Variant& value);
  Variant GetAVIFile(const DispatchArgs& args);
  void SetAVIFile(const DispatchArgs& args, const Variant& value);
  Variant GetLoop(const DispatchArgs& args);
  void SetLoop(const DispatchArgs& args, const Variant& value);
  Variant GetAudio(const DispatchArgs& args);
  void SetAudio(const DispatchArgs& args, const Variant& value);
  Variant GetVideo(const DispatchArgs& args);
  void SetVideo(const DispatchArgs& args, const Variant& value);
  Variant GetHoldOffUIUpdate(const DispatchArgs& args);
  void SetHoldOffUIUpdate(const DispatchArgs& args, const Variant& value);
  Variant CueNextClip(const DispatchArgs& args);
  Variant Play(const DispatchArgs& args);
  Variant PlayIM(const DispatchArgs& args);
  Variant Stop(const DispatchArgs& args);
  Variant GotoInPoint(const DispatchArgs& args);
  Variant GotoFrame(const DispatchArgs& args);
  Variant Load(const DispatchArgs& args);
  Variant LoadCurrent(const DispatchArgs& args);
  Variant RebuildFG(const DispatchArgs& args);
  Variant Properties(const DispatchArgs& args) override;

  static void Install();
  static void Remove();

protected:
  const DispatchTable& Table() const override;

private:
  CClipPrimitive* Clip(const ElementHold& hold) const;
  // The node's view notice after a change, unless held off.
  void Changed(const ElementHold& hold);
  // One 32-bit field of the element's record.
  Variant GetField(int32_t field);
  void SetField(int32_t field, const Variant& value);

  bool m_holdOffUpdates = false;
};

}  // namespace kesto

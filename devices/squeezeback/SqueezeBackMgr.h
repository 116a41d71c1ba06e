#pragma once
// The squeezeback manager of one scene document: the two squeeze slots with their elements and owner
// channels, the effect last built, and the rules by which an effect is chosen for the canvas's current
// frame, sent to the squeezer library and taken off again.
//
// The user-interface thread (element add and remove) and a channel's play thread (the take, element
// updates) both call it, so every operation holds the manager's lock.

#include <cstdint>
#include <mutex>
#include <string>

#include "devices/squeezeback/SqueezerLib.h"
#include "scene/SqueezeBack.h"

namespace kesto {

// What the manager asks of the program: the canvas view of the active document and the operator.
class ISqueezeBackView {
public:
  virtual ~ISqueezeBackView() = default;
  // The canvas's current frame; false without a main window or canvas view.
  virtual bool CurrentFrame(int32_t* frame) const = 0;
  // The canvas edits on the output.
  virtual bool IsEditingOnOutput() const = 0;
  // A refused send, for the operator; may be called on a play thread, so a program must not block
  // there. Without an override the process's prompt is asked.
  virtual void ReportSendError(const std::string& text);
};

class CSqueezeBackMgr : public ISqueezeBackMgr {
public:
  static constexpr const char* kOutOfMemoryText = "Out of Memory. Squeezeback effect too complicated";
  static constexpr const char* kSendErrorText = "Error Loading Squeezeback Effect";

  // `library` is the process's binding (none when the squeezer is absent); neither is owned.
  CSqueezeBackMgr(CPrimitive* slot1Element, CPrimitive* slot2Element, ISqueezeBackView* view,
                  CSqueezerLib* library);
  ~CSqueezeBackMgr() override = default;

  CPrimitive* GetSlotElement(int32_t slot) const override;
  void SetSlotElement(int32_t slot, CPrimitive* element) override;
  int32_t GetSlotChannel(int32_t slot) const override;
  void SetSlotChannel(int32_t slot, int32_t channel) override;
  void ClearPendingSqueeze() override { SetActive(false); }
  void ReleaseSqueeze(int32_t slot, bool clear) override;

  bool HasLibrary() const override { return m_library != nullptr; }
  bool IsActive() const override;
  void SetActive(bool active) override;
  void SendForCurrentFrame(bool fromEdit) override;
  bool StartAtTimecode(int32_t timecode) override;
  bool CanClip() const override;
  int32_t GetMode(int32_t* mode) override;
  bool HasFloatSizes() const override;
  void SetSlotParams(int32_t slot, const uint32_t words[12], int32_t pixelClip, int32_t wait) override;

  // Builds and sends the effect of mode 1 to 8; other modes do nothing.
  void SendEffect(int32_t mode, bool fromEdit);
  // The mode SendForCurrentFrame picks at frame f.
  int32_t ModeForFrame(int32_t frame) const;
  SqueezeEffect Effect() const;

private:
  CPrimitive*& Slot(int32_t slot) { return slot == 1 ? m_slot1 : m_slot2; }
  uint32_t ComputeOn(int32_t slot);
  void FillInfo(int32_t slot, uint32_t on, SqueezeSlotInfo info[2]) const;
  void Send(SqueezeEffect effect, int32_t type, const SqueezeSlotInfo info[2], int32_t wait);
  void UpdateSlotOrder();

  mutable std::recursive_mutex m_lock;
  CPrimitive* m_slot1 = nullptr;
  CPrimitive* m_slot2 = nullptr;
  CSqueezerLib* m_library = nullptr;
  bool m_active = false;
  SqueezeEffect m_effect{};
  ISqueezeBackView* m_view = nullptr;
  int32_t m_channel1 = -1;
  int32_t m_channel2 = -1;
};

}  // namespace kesto

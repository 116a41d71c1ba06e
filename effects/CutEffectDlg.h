#pragma once
// The cut transitions dialog (575). The channel form edits the channel's default cut-in and cut-out by
// name with their lengths: OK applies them to the channel and stores them; Cancel leaves everything as
// it was. The line form edits a playlist line's in and out transitions with their parameters: OK checks
// them and leaves them in `lineIn` and `lineOut` for the line to take.

#include <cstdint>
#include <functional>
#include <string>

#include "effects/CutEffect.h"

namespace kesto {

class CFrameBuffer;

class CCutEffectDlg {
public:
  static constexpr int32_t kDialogId = 575;
  struct Slot {
    std::string name = "None";
    int32_t frames = 15;
  };
  // One side of a line: "None" or a transition's name, and its parameters.
  struct LineSlot {
    std::string name = "None";
    CCutEffectParams params;
  };

  // Reads the channel's transitions; `store` saves the defaults once OK has applied them.
  CCutEffectDlg(CFrameBuffer& channel, std::function<void()> store);
  // The line form.
  CCutEffectDlg(LineSlot inSide, LineSlot outSide);

  bool IsLineForm() const { return m_channel == nullptr; }
  Slot in;
  Slot out;
  LineSlot lineIn;
  LineSlot lineOut;
  // Another transition for a side of the line: its default parameters (the length kept).
  void SetLineEffect(bool outSide, const std::string& name);
  // The channel form applies both slots to the channel, then stores them; the line form checks the
  // names and parameters. False when a length is out of range or a name is no transition's.
  bool OnOK();

private:
  CFrameBuffer* m_channel = nullptr;
  std::function<void()> m_store;
};

}  // namespace kesto

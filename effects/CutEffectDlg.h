#pragma once
// The default transitions dialog (575): the channel's cut-in and cut-out by name with their lengths.
// OK applies them to the channel and stores them; Cancel leaves everything as it was.

#include <cstdint>
#include <functional>
#include <string>

namespace kesto {

class CFrameBuffer;

class CCutEffectDlg {
public:
  static constexpr int32_t kDialogId = 575;
  struct Slot {
    std::string name = "None";
    int32_t frames = 15;
  };

  // Reads the channel's transitions; `store` saves the defaults once OK has applied them.
  CCutEffectDlg(CFrameBuffer& channel, std::function<void()> store);
  Slot in;
  Slot out;
  // Applies both slots to the channel, then stores them. False when a length is out of range.
  bool OnOK();

private:
  CFrameBuffer& m_channel;
  std::function<void()> m_store;
};

}  // namespace kesto

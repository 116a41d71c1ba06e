#pragma once
// "Waiting for GPIO": the modal wait for one GPI input, as the configuration page tests an input pin.
// The model is a window on the hub: while it runs it ends with IDOK when the manager hands it the pin's
// input (message 1626 with the pin's number) or when the board library posts the pin's input message
// (1531 + number) to it, and with IDCANCEL when the operator cancels. A view shows it and runs the
// modal loop.

#include <atomic>
#include <functional>
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class CGpiPin;
class IGpiBoardSource;

class CDialogWaitForSabrGpio {
public:
  static constexpr const char* kTitle = "Waiting for GPIO";
  static constexpr const char* kText = "Waiting For Sabr GPIO";

  // `boards` gives the board library's registration entry (may be null).
  CDialogWaitForSabrGpio(const CGpiPin& pin, IGpiBoardSource* boards);
  ~CDialogWaitForSabrGpio();
  CDialogWaitForSabrGpio(const CDialogWaitForSabrGpio&) = delete;
  CDialogWaitForSabrGpio& operator=(const CDialogWaitForSabrGpio&) = delete;

  // Makes the window on the hub and registers a board pin's input for it; false without a hub.
  bool Create(MessageHub& hub);
  ReceiverId Receiver() const { return m_receiver; }
  int GetNumber() const { return m_number; }

  // Called by the view when the dialog closes: the first end wins.
  void EndDialog(int result);
  void OnCancel() { EndDialog(IDCANCEL_RESULT); }
  bool IsEnded() const { return m_result.load() != 0; }
  int GetResult() const { return m_result.load(); }
  // Heard by the view, on the hub's thread, when the dialog ends.
  void SetOnEnd(std::function<void(int)> onEnd) { m_onEnd = std::move(onEnd); }

  static constexpr int IDOK_RESULT = 1, IDCANCEL_RESULT = 2;

private:
  int m_number = 0;
  int m_boardIndex = -1;  // the pin's board, -1 for a pin of no board
  IGpiBoardSource* m_boards;
  MessageHub* m_hub = nullptr;
  ReceiverId m_receiver = 0;
  std::atomic<int> m_result{0};
  std::function<void(int)> m_onEnd;
};

}  // namespace kesto

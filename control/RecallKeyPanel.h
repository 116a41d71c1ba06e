#pragma once
// The recall keypad: a small terminal on a serial port with keys A to J, digits and a two-line display
// of 20 characters. The operator types a message number and reads, recalls or transfers it; every byte
// received is one key. The panel is one process-wide object, reset each time a keypad loop starts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/MessageHub.h"

namespace kesto {

class CZltCmdProcess;
class CZltThread;

namespace recallmsg {
constexpr UINT kReadNext = 1192, kReadPrevious = 1193, kModeOn = 1195, kMode = 1239;
constexpr UINT kChannelQuery = 1597, kLooping = 1598, kStopLoop = 1599, kChannelAction = 1600, kLoopQuery = 1601;
constexpr int kEditSceneOnOutput = 40052, kCommand33271 = 33271, kCommand41147 = 41147;
}  // namespace recallmsg

class RecallKeyPanel {
public:
  static constexpr int kLineWidth = 20;
  static constexpr int32_t kLargest = 99999999;

  static RecallKeyPanel& Instance();

  // Starts a keypad session: its display goes through `write`, its messages through the endpoint's
  // main window.
  void Reset(CZltCmdProcess* endpoint, std::function<void(const std::string&)> write);
  void End();
  void OnKey(unsigned char key);
  void ShowLine(const std::string& text, int row);
  void ClearLine(int row);
  // Line 1: the channel, the mode and the number.
  void ShowNumber();

  int32_t GetNumber() const { return m_number; }
  int32_t GetChannel() const { return m_channel; }
  bool IsErrorShown() const { return m_error; }
  // The main frame's read handlers store the document's message number here after a read.
  void SetPreviousNumber(int32_t number) { m_previous.store(number); }
  int32_t GetPreviousNumber() const { return m_previous.load(); }

private:
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, ParamBlock block = {});
  void Command(int id);
  void Digit(int digit);
  void ReadPrevious();  // F
  void ReadNext();      // G
  void ReadAndShow();   // H
  void ShowError(const char* text);
  ReceiverId MainWindow() const;

  std::mutex m_lock;  // one session's keys at a time
  CZltCmdProcess* m_endpoint = nullptr;
  std::function<void(const std::string&)> m_write;
  int32_t m_number = 0;
  std::string m_numberText = "0";
  int32_t m_channel = 1;
  bool m_error = true;
  bool m_complete = true;
  bool m_mode = false;
  bool m_looping = false;
  std::atomic<int32_t> m_previous{0};
};

// The keypad loop of a serial port opened for the keypad; installed as the serial threads' keypad loop.
int RunRecallKeys(CZltThread& thread);
void InstallRecallKeypad();

}  // namespace kesto

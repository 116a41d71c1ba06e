/*
 * Turns single key bytes from a serial terminal into messages to the main window and draws the
 * result on a two-line display. RunRecallKeys resets the shared panel, feeds it each received byte
 * and ends the session when the port closes or stops waiting. Within OnKey, digits build up a
 * number that the letter keys then use, and flags carry over between keys whether an error is
 * showing and whether the next digit starts afresh.
 */
#include "control/RecallKeyPanel.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "control/ZltCmdProcess.h"
#include "control/ZltCommands.h"
#include "control/ZltRequests.h"
#include "control/ZltThread.h"

namespace kesto {
namespace {

constexpr UINT kWmCommand = 0x0111;

// Padding to the full width wipes what an earlier, longer text left on the row; longer texts are
// cut.
std::string Fit(std::string text) {
  text.resize(RecallKeyPanel::kLineWidth, ' ');
  return text;
}

std::string CursorTo(int row) { return std::string{char(0xFE), 'G', char(1), char(row)}; }

// Warning dialogs stay off for the length of a read.
class QuietWarnings {
public:
  explicit QuietWarnings(IZltHost* host) : m_host(host) {
    if (m_host) m_host->SetSuppressWarnings(true);
  }
  // Warnings are switched on, not put back to their earlier state, so these guards must not be
  // nested.
  ~QuietWarnings() {
    if (m_host) m_host->SetSuppressWarnings(false);
  }

private:
  IZltHost* m_host;
};

}  // namespace

RecallKeyPanel& RecallKeyPanel::Instance() {
  static RecallKeyPanel panel;
  return panel;
}

// With m_error set, the first key clears row 2; with m_complete set, the first digit starts a new
// number. The last number stored by the read handlers is kept across sessions.
void RecallKeyPanel::Reset(CZltCmdProcess* endpoint, std::function<void(const std::string&)> write) {
  std::lock_guard guard(m_lock);
  m_endpoint = endpoint;
  m_write = std::move(write);
  m_number = 0;
  m_numberText = "0";
  m_channel = 1;
  m_error = true;
  m_complete = true;
  m_mode = false;
  m_looping = false;
}

void RecallKeyPanel::End() {
  std::lock_guard guard(m_lock);
  m_write = {};
  m_endpoint = nullptr;
}

// Gives 0 without an endpoint or host, which OnKey takes as a reason to ignore the key.
ReceiverId RecallKeyPanel::MainWindow() const {
  IZltHost* host = m_endpoint != nullptr ? m_endpoint->GetHost() : nullptr;
  return host != nullptr ? host->GetMainWindow() : 0;
}

LRESULT RecallKeyPanel::Send(UINT message, WPARAM wParam, LPARAM lParam, ParamBlock block) {
  return SendMessage(MainWindow(), message, wParam, lParam, std::move(block));
}

void RecallKeyPanel::Command(int id) { Send(kWmCommand, WPARAM(id), 0); }

void RecallKeyPanel::ShowLine(const std::string& text, int row) {
  if (m_write) m_write(CursorTo(row) + Fit(text));
}

void RecallKeyPanel::ClearLine(int row) { ShowLine({}, row); }

void RecallKeyPanel::ShowNumber() {
  char line[64];
  // The parts add up to exactly the 20 columns: "FB:" 3, channel 1, mode mark 1, blanks 3, "MSG:"
  // 4 and number 8.
  std::snprintf(line, sizeof line, "FB:%1d%c   MSG:%-8s", int(m_channel), m_mode ? '*' : ' ', m_numberText.c_str());
  ShowLine(line, 1);
}

void RecallKeyPanel::ShowError(const char* text) {
  ShowLine(text, 2);
  m_error = true;
}

void RecallKeyPanel::Digit(int digit) {
  if (m_complete) {
    m_number = 0;
    m_complete = false;
  }
  // With 99999999 entered, a further digit exceeds the limit and the number restarts at 0 instead
  // of being cut.
  const int64_t next = int64_t(m_number) * 10 + digit;
  m_number = next > kLargest ? 0 : int32_t(next);
}

void RecallKeyPanel::OnKey(unsigned char key) {
  // The lock is held through every Send below and is not recursive, so a handler running on this
  // thread must not call OnKey, Reset or End. SetPreviousNumber takes no lock and can be called
  // from there.
  std::lock_guard guard(m_lock);
  if (MainWindow() == 0) return;
  // Clearing the flag here lets the read methods use m_error afterwards to tell whether their own
  // read failed.
  if (m_error) {
    ClearLine(2);
    m_error = false;
  }
  // The mode is asked for again on each key, so a change made outside the keypad is picked up.
  m_mode = Send(recallmsg::kMode) != 0;
  if (key >= '0' && key <= '9') {
    Digit(key - '0');
  } else {
    switch (key) {
      case 'J': m_number = 0; break;
      case 'B': Command(zltmsg::kTransferCommand); break;
      case 'C':
        m_channel = m_channel == 1 ? 2 : 1;
        Send(zltmsg::kSelectChannel, WPARAM(m_channel));
        break;
      case 'D': {
        auto block = std::make_unique<PlayRequest>();
        block->channel = m_channel;
        block->heapMark = -1;
        // Posted, not sent, so the key loop does not wait for the playback request. Returning here
        // leaves the number line as it was.
        PostMessage(MainWindow(), zltmsg::kPostedPlay, WPARAM(-1), 0, ParamBlock(std::move(block)));
        m_numberText = std::to_string(m_number);
        return;
      }
      case 'E':
        if (Send(recallmsg::kChannelQuery) != 0) Send(recallmsg::kChannelAction);
        Command(recallmsg::kCommand41147);
        m_numberText = std::to_string(m_number);
        return;
      case 'F': ReadPrevious(); break;
      case 'G': ReadNext(); break;
      case 'H': ReadAndShow(); break;
      case 'A':
        if (m_endpoint != nullptr) FireChannelEndTriggers(*m_endpoint, -1);
        return;
      case 'I':
        if (m_mode) {
          Command(recallmsg::kCommand33271);
          Command(recallmsg::kCommand41147);
          Command(recallmsg::kEditSceneOnOutput);
          m_mode = false;
        } else {
          Send(recallmsg::kModeOn);
          m_mode = true;
        }
        break;
      default:
        if (m_endpoint != nullptr && m_endpoint->GetHost() != nullptr && m_endpoint->GetHost()->IsLogging()) {
          char text[48];
          std::snprintf(text, sizeof text, "Recall keypad: key 0x%02X ignored", unsigned(key));
          m_endpoint->GetHost()->WriteLog(text, "Zlt", 2);
        }
        return;
    }
  }
  m_numberText = std::to_string(m_number);
  ShowNumber();
}

void RecallKeyPanel::ReadPrevious() {
  QuietWarnings quiet(m_endpoint != nullptr ? m_endpoint->GetHost() : nullptr);
  if (Send(recallmsg::kChannelQuery) != 0 && Send(recallmsg::kLoopQuery) != 0 && m_looping) Send(recallmsg::kStopLoop);
  if (Send(recallmsg::kReadPrevious, WPARAM(m_number)) == 0) {
    ShowError("Invalid Message");
  } else if (Send(recallmsg::kChannelQuery) != 0) {
    ShowLine("Loading Message", 2);
    m_looping = Send(recallmsg::kLooping) != 0;
    ClearLine(2);
  }
  // The number comes from what the read handler stored during the Send above. After an error the
  // typed number stays.
  if (!m_error) m_number = GetPreviousNumber();
  m_complete = true;
}

void RecallKeyPanel::ReadNext() {
  QuietWarnings quiet(m_endpoint != nullptr ? m_endpoint->GetHost() : nullptr);
  if (Send(recallmsg::kReadNext, WPARAM(m_number)) == 0) {
    ShowError("Invalid Message");
    m_looping = false;
  }
  if (!m_error) m_number = GetPreviousNumber();
  m_complete = true;
}

void RecallKeyPanel::ReadAndShow() {
  QuietWarnings quiet(m_endpoint != nullptr ? m_endpoint->GetHost() : nullptr);
  auto request = std::make_unique<ZltReadRequest>();
  request->path = std::to_string(m_number);
  if (m_endpoint != nullptr) m_endpoint->MakeMessagePath(request->path);
  // The keypad's channel is used only while the mode is on; otherwise the request carries channel
  // 0.
  request->channel = m_mode ? m_channel : 0;
  request->display = true;
  request->subCommand = 0;
  if (Send(zltmsg::kRemoteRead, 0, 0, ParamBlock(std::move(request))) == 0) {
    ShowError("Invalid Message");
  } else if (m_number < kLargest) {
    // Pressing H repeatedly steps through the messages: after 7 is read the display shows 8. At
    // the largest number it stays put.
    ++m_number;
  }
  m_complete = true;
}

int RunRecallKeys(CZltThread& thread) {
  if (!thread.Port().IsOpen()) return 0;
  RecallKeyPanel& panel = RecallKeyPanel::Instance();
  // The lambda refers to the thread, so End must run before this function returns; otherwise the
  // process-wide panel would keep a dangling reference.
  panel.Reset(&thread.Endpoint(), [&thread](const std::string& bytes) { thread.WriteRaw(bytes); });
  panel.ClearLine(1);
  panel.ClearLine(2);
  panel.ShowLine("Initializing...", 2);
  // A 0 key draws the first number line without waiting for the operator.
  panel.OnKey('0');
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  panel.ClearLine(2);
  char chunk[16384];
  while (thread.IsOpen() && thread.Port().WaitReadable()) {
    const long got = thread.ReadBytes(chunk, sizeof chunk);
    // A count of zero or less feeds no keys, and the loop conditions decide whether to go on.
    for (long i = 0; i < got; ++i) panel.OnKey(static_cast<unsigned char>(chunk[i]));
  }
  panel.End();
  return 1;
}

void InstallRecallKeypad() { CZltThread::SetKeypadLoop(RunRecallKeys); }

}  // namespace kesto

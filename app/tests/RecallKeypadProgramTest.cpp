// The recall keypad in the running program: a socat pseudo-terminal stands in for the keypad's serial
// port; the test types keys at its far end, reads the display back and sees the stored message read by
// the main frame, or "Invalid Message" for one that does not exist.

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <string>

#include "app/tests/RunningProgram.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/testing/PtyPair.h"

using namespace std::chrono_literals;

namespace kesto {
namespace {

constexpr int32_t kStoredMessage = 12;

std::string Line(int row, const std::string& text) {
  std::string line{char(0xFE), 'G', char(1), char(row)};
  return line + text + std::string(20 - text.size(), ' ');
}

class RecallKeypadProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    m_pty = std::make_unique<testing::PtyPair>(m_folder.Path(), "keypad");
    ASSERT_TRUE(m_pty->Ready()) << "socat could not make the pseudo-terminals";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports", &key),
              LONG(ERROR_SUCCESS));
    RegSetString(key, "COM1:", "19200,n,8,1");
    RegSetString(key, "COM1 Device", m_pty->First());
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Velmar\\Kesto\\Zltemulation", &key), LONG(ERROR_SUCCESS));
    RegSetDword(key, "SerialPort", 1);
    RegSetDword(key, "RecallKeys", 1);
    RegSetDword(key, "RecallKeysComPort", 0);  // COM1
    RegSetDword(key, "EnableTelnet", 0);
    RegCloseKey(key);
    StartProgram("kesto-keypad", true);
    std::string error;
    ASSERT_TRUE(m_keypad.Open(m_pty->Second(), &error)) << error;
    m_keypad.Configure(SerialLineSettings{}, &error);
    ASSERT_NE(Await(Line(1, "FB:1    MSG:0") + Line(2, "")), std::string::npos) << "no greeting";
  }
  void TearDown() override {
    m_keypad.Close();
    RunningProgramTest::TearDown();
    m_pty.reset();
  }
  // Takes the program's events while the display's bytes come in; the position of `text`, else npos.
  size_t Await(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      char buffer[1024];
      const long got = m_keypad.Read(buffer, sizeof buffer);
      if (got > 0) m_display.append(buffer, size_t(got));
      if (size_t at = m_display.find(text); at != std::string::npos) {
        m_display.erase(0, at + text.size());
        return at;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return std::string::npos;
  }
  void Type(const std::string& keys) { m_keypad.Write(keys.data(), keys.size(), 5000); }

  std::unique_ptr<testing::PtyPair> m_pty;
  SerialPort m_keypad;
  std::string m_display;
};

TEST_F(RecallKeypadProgramTest, KeysReadAStoredMessageAndARefusedReadShowsInvalidMessage) {
  ASSERT_TRUE(Document().OnSaveDocument(MessagePath(kStoredMessage)));
  Type("12");
  ASSERT_NE(Await(Line(1, "FB:1    MSG:12")), std::string::npos);
  Type("G");
  // The read by number keeps the document's number afterwards, which moved on past the one read.
  ASSERT_NE(Await(Line(1, "FB:1    MSG:13")), std::string::npos);
  EXPECT_EQ(Document().GetMessageNumber(), kStoredMessage + 1);

  Type("99G");
  ASSERT_NE(Await(Line(2, "Invalid Message")), std::string::npos);
  Type("C");
  ASSERT_NE(Await(Line(2, "")), std::string::npos) << "the next key clears the error";
}

}  // namespace
}  // namespace kesto

// File > Record Message in the running program on a fresh settings folder: the record lands in the
// messages folder as its numbered file, the status bar and the message-number bar say which, and a
// read that failed leaves the number the operator is at.

#include <gtest/gtest.h>

#include <QAction>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/MainFrameMessages.h"
#include "app/tests/CanvasTextWindow.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "canvas/MessageNumberPaint.h"
#include "canvas/ui/MessageNumberWidget.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class MessageRecordProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    // A new user: nothing in the settings folder yet, the messages folder included.
    ASSERT_FALSE(fs::exists(m_folder.Path() / "Messages"));
    StartProgram("kesto-record");
    ASSERT_NE(testing::SelectNewTextWindow(m_session->Canvas(), Document(), "Title"), nullptr);
  }

  // File > Record Message, as the operator chooses it.
  void RecordFromTheMenu() {
    QAction* record = nullptr;
    for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>())
      if (action->text() == "&Record Message") record = action;
    ASSERT_NE(record, nullptr);
    record->trigger();
  }

  std::string StatusLine() { return m_shell->GetMainWindow()->statusBar()->currentMessage().toStdString(); }

  std::string NumberBarText() {
    auto* bar = m_shell->GetMainWindow()->findChild<MessageNumberWidget*>();
    return bar != nullptr ? bar->CurrentPaint().text : "(no message-number bar)";
  }
};

TEST_F(MessageRecordProgramTest, TheFirstRecordLandsInTheMessagesFolderAndSaysSo) {
  Document().SetMessageNumber(12);
  RecordFromTheMenu();
  EXPECT_TRUE(fs::is_regular_file(MessagePath(12))) << "nothing recorded at " << MessagePath(12);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
  EXPECT_EQ(StatusLine(), "Recorded 00000012 in " + m_messages.string());
  // The next record's number is the one shown.
  EXPECT_EQ(Document().GetMessageNumber(), 13);
  EXPECT_EQ(NumberBarText(), "13");
}

TEST_F(MessageRecordProgramTest, AReadThatFailedLeavesTheNumberForTheNextRecord) {
  // Message 999 exists but is cut short: it reads as a message and fails to load.
  Document().SetMessageNumber(999);
  RecordFromTheMenu();
  ASSERT_TRUE(fs::is_regular_file(MessagePath(999)));
  fs::resize_file(MessagePath(999), fs::file_size(MessagePath(999)) / 3);
  const auto damaged = fs::file_size(MessagePath(999));

  Document().SetMessageNumber(12);
  EXPECT_EQ(SendToFrame(msg::kReadMessage, WPARAM(999), 0), 0) << "the damaged message was read";
  EXPECT_EQ(Document().GetMessageNumber(), 12);
  RecordFromTheMenu();
  EXPECT_TRUE(fs::is_regular_file(MessagePath(12)));
  EXPECT_EQ(fs::file_size(MessagePath(999)), damaged) << "the record went over the message that failed";
}

// A message cut short anywhere is refused, with a reason, never read as a whole one: every cut at a
// 50th of a recorded message's length, through the read that Zeltrin and automation use.
TEST_F(MessageRecordProgramTest, EveryCutOfARecordedMessageIsRefusedWithAReason) {
  Document().SetMessageNumber(7);
  RecordFromTheMenu();
  ASSERT_TRUE(fs::is_regular_file(MessagePath(7)));
  std::vector<char> whole;
  {
    std::ifstream in(MessagePath(7), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(whole.size(), 100u);
  EXPECT_NE(SendToFrame(msg::kReadMessage, WPARAM(7), 0), 0) << "the whole message is refused";
  std::vector<size_t> read;
  for (int step = 1; step < 50; ++step) {
    const size_t size = whole.size() * size_t(step) / 50;
    {
      std::ofstream out(MessagePath(8), std::ios::binary | std::ios::trunc);
      out.write(whole.data(), std::streamsize(size));
    }
    const size_t asked = m_prompt.Asked().size();
    if (SendToFrame(msg::kReadMessage, WPARAM(8), 0) != 0) {
      read.push_back(size);
      continue;
    }
    EXPECT_GT(m_prompt.Asked().size(), asked) << "cut to " << size << " bytes: refused without a word";
  }
  // The last byte alone missing.
  {
    std::ofstream out(MessagePath(8), std::ios::binary | std::ios::trunc);
    out.write(whole.data(), std::streamsize(whole.size() - 1));
  }
  if (SendToFrame(msg::kReadMessage, WPARAM(8), 0) != 0) read.push_back(whole.size() - 1);
  std::string sizes;
  for (size_t size : read) sizes += " " + std::to_string(size);
  EXPECT_TRUE(read.empty()) << "of " << whole.size() << " bytes, these cuts read as a message:" << sizes;
}

}  // namespace
}  // namespace kesto

// The scene document's files as the operator reaches them in the running main window: Save (Ctrl+S and
// the Standard bar's button) with its overwrite check and status line, the next free message numbers
// (Ctrl+Alt+Enter) and the "Message Status" bar's preview column after a read.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "app/ui/ProgramMessageStatus.h"
#include "app/ui/PropertiesWindow.h"
#include "properties/ui/StyleFrameWidget.h"
#include "document/MsgStatusDlgBar.h"
#include "document/ui/MsgStatusBarWidget.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// StandardBarButton compares this with the data stored in the toolbar actions, so the Save button
// is found without relying on its text or icon.
constexpr UINT kSaveCommand = 57603;

// Drives the running program through its real window: keys, menu actions and toolbar buttons go
// in, and the tests judge by files on disk, the status line and the prompts that m_prompt answers
// and records.
class SceneSaveProgram : public testing::OnAirProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-scene-save"); }

  std::string StatusLine() { return Window()->statusBar()->currentMessage().toStdString(); }

  // File > Record Message under the number, as the operator records it.
  void Record(int32_t number) {
    // The number has to be set before the action runs, since the file checked at the end is the
    // one belonging to this number.
    Document().SetMessageNumber(number);
    QAction* record = nullptr;
    for (QAction* action : Window()->findChildren<QAction*>())
      if (action->text() == "&Record Message") record = action;
    // The ASSERT macros return from the enclosing function, so this helper must stay void.
    ASSERT_NE(record, nullptr);
    record->trigger();
    ASSERT_TRUE(fs::is_regular_file(MessagePath(number))) << MessagePath(number);
  }

  // A key on the main window as the keyboard gives it; the posted command runs on this thread.
  void PressOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Qt matches shortcuts against the active window, so without this the key could miss the
    // command.
    QApplication::setActiveWindow(Window());
    QTest::keyClick(Window(), key, modifiers);
    // Several rounds, because handling one event may queue another that a single round would leave
    // waiting.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Searches every toolbar of the main window and returns the first action whose data equals the
  // id, or null. An action without data reads as 0, so 0 is no usable id.
  QAction* StandardBarButton(UINT id) {
    for (QToolBar* bar : Window()->findChildren<QToolBar*>())
      for (QAction* action : bar->actions())
        if (action->data().toUInt() == id) return action;
    return nullptr;
  }

  std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const auto& asked : m_prompt.Asked()) texts.push_back(asked.caption + "|" + asked.text);
    return texts;
  }
};

TEST_F(SceneSaveProgram, SaveWritesOverTheDocumentsFileAfterTheOverwriteCheck) {
  Record(12);
  const std::string path = MessagePath(12);
  // Baseline for the accepted saves: the text window added next makes the scene larger, so a file
  // that really holds it must exceed this size.
  const auto recorded = fs::file_size(path);
  ASSERT_NE(AddWhiteText(1, u"SAVED LATER", 400, 80), nullptr);
  m_frame->GetPreferences()->SetInt("CONFIRMONOVERWRITE", 1);
  const std::string folder = fs::path(path).parent_path().string();

  struct Case {
    const char* name;
    int answer;     // to the overwrite question
    bool written;
    bool button;    // the Standard bar's button instead of Ctrl+S
  };
  const Case cases[] = {
      {"Ctrl+S, overwrite refused", IDCANCEL, false, false},
      {"Ctrl+S, overwrite accepted", IDOK, true, false},
      {"the Save button", IDOK, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window()->statusBar()->clearMessage();
    // The prompt's list keeps growing over the cases, so each case counts from here and expects
    // exactly one more entry.
    const size_t asked = m_prompt.Asked().size();
    // Each case starts from the same three-byte file. That gives the question a known size to
    // report and makes a refused save (still 3 bytes) distinct from an accepted one.
    fs::remove(path);
    std::ofstream(path) << "old";
    // The answer must be in place before the save is triggered, because the question comes up
    // while the command runs.
    m_prompt.Answer(c.answer);
    if (c.button) {
      QAction* save = StandardBarButton(kSaveCommand);
      ASSERT_NE(save, nullptr);
      save->trigger();
      // PressOnWindow pumps events itself; the button path has to do it here before the results
      // are checked.
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
    } else {
      PressOnWindow(Qt::Key_S, Qt::ControlModifier);
    }
    ASSERT_EQ(m_prompt.Asked().size(), asked + 1) << "no overwrite question";
    const auto question = m_prompt.Asked().back();
    EXPECT_EQ(question.caption, "Confirm Overwrite - 12");
    // Finding the text at position 0 with rfind is a prefix test. It stops before the modification
    // time, which differs from run to run; the size after it is checked separately.
    EXPECT_EQ(question.text.rfind("Overwrite existing file?\n" + path + "\nModified: ", 0), 0u) << question.text;
    EXPECT_NE(question.text.find(", Size: 3 bytes"), std::string::npos) << question.text;
    if (c.written) {
      EXPECT_GT(fs::file_size(path), recorded) << "the new text window was not saved";
      // The status line pads the number to eight digits, 12 becoming 00000012, while the
      // question's caption shows it plain.
      EXPECT_EQ(StatusLine(), "Saved 00000012 in " + folder);
      EXPECT_EQ(CTimelineDoc::GetLastSavedFile(), path);
    } else {
      EXPECT_EQ(fs::file_size(path), 3u);
      // The line was cleared at the start of the case, so a "Saved" found here could only come
      // from the refused save.
      EXPECT_EQ(StatusLine().find("Saved"), std::string::npos) << StatusLine();
    }
  }

  // A read-only file is refused with the reason; nothing is asked about overwriting it.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  const size_t asked = m_prompt.Asked().size();
  PressOnWindow(Qt::Key_S, Qt::ControlModifier);
  // One new prompt in total, although overwrite confirmation is still switched on: the refusal
  // takes the place of the question.
  ASSERT_EQ(m_prompt.Asked().size(), asked + 1);
  EXPECT_EQ(m_prompt.Asked().back().text, path + " is read only. Cannot save");
  EXPECT_EQ(Document().GetRestartNumberEntry(), 1);
}

TEST_F(SceneSaveProgram, SaveOfAnUntitledDocumentAsksWhereToGo) {
  ASSERT_EQ(Document().GetTitle(), "Untitled");
  bool asked = false;
  // A modal dialog runs its own event loop inside the key press, so the test cannot continue until
  // it closes. The timer fires within that loop and rejects the dialog from there.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &asked] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // No dialog yet: the timer repeats and looks again 10 ms later.
    if (dialog == nullptr) return;
    asked = true;
    timer->stop();
    // Deletion is deferred because this code is running from the timer's own signal.
    timer->deleteLater();
    dialog->reject();
  });
  timer->start();
  PressOnWindow(Qt::Key_S, Qt::ControlModifier);
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return asked;
  });
  EXPECT_TRUE(asked) << "Ctrl+S on an untitled scene opened no Save As dialog";
  EXPECT_TRUE(fs::is_empty(m_messages) || !fs::exists(m_messages));
}

// A window with a Save of its own keeps Ctrl+S while the keyboard is in it; elsewhere Ctrl+S saves the scene.
TEST_F(SceneSaveProgram, CtrlSIsTheOwnWindowsSaveWhileTheKeyboardIsInIt) {
  Window()->OpenProperties();
  QApplication::processEvents();
  PropertiesWindow* properties = Window()->Properties();
  ASSERT_NE(properties, nullptr);
  ASSERT_TRUE(properties->IsCreated());
  QWidget* frame = properties->Frame();
  QAction* own = nullptr;
  for (QAction* action : frame->actions())
    if (action->shortcut() == QKeySequence(QKeySequence::Save)) own = action;
  ASSERT_NE(own, nullptr) << "the properties window has no Save of its own";
  int ownSaves = 0;
  QObject::connect(own, &QAction::triggered, [&ownSaves] { ++ownSaves; });
  // The key goes to the widget that holds the focus within the properties window, or to its frame
  // if none does.
  QWidget* inside = frame->focusWidget() != nullptr ? frame->focusWidget() : frame;
  QApplication::setActiveWindow(Window());
  frame->show();
  inside->setFocus();
  QApplication::processEvents();
  QTest::keyClick(inside, Qt::Key_S, Qt::ControlModifier);
  QApplication::processEvents();
  // Exactly one: if both Saves claimed the key, Qt would treat the shortcut as ambiguous and
  // trigger neither, leaving 0.
  EXPECT_EQ(ownSaves, 1) << "Ctrl+S in the properties window ran neither Save";
}

TEST_F(SceneSaveProgram, NextFreeNumberStepsOverUsedMessages) {
  // 100 and 101 are used; 102 to 104 are free and 105 is used again.
  fs::create_directories(m_messages);
  for (int n : {100, 101, 105}) std::ofstream(MessagePath(n)) << "x";
  m_frame->GetPreferences()->SetInt("READNEXTRANGE", 10);
  Document().SetMessageNumber(100);
  PressOnWindow(Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return Document().GetMessageNumber() != 100;
  });
  // From 100 the search passes 101 and stops at 102. The range allows ten numbers, but the used
  // 105 ends the run at 104.
  EXPECT_EQ(Document().GetMessageNumber(), 102);
  EXPECT_EQ(StatusLine(), m_messages.string() + " - 102 thru 104 free");
  EXPECT_EQ(Document().GetRestartNumberEntry(), 1);

  // From 105 with every number to 110 free and a run of 3: 106 to 108.
  m_frame->GetPreferences()->SetInt("READNEXTRANGE", 3);
  Document().SetMessageNumber(105);
  PressOnWindow(Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
  testing::WaitUntil([&] {
    QApplication::processEvents();
    return Document().GetMessageNumber() != 105;
  });
  // Here the range of 3 ends the run, not a used number.
  EXPECT_EQ(Document().GetMessageNumber(), 106);
  EXPECT_EQ(StatusLine(), m_messages.string() + " - 106 thru 108 free");
}

TEST_F(SceneSaveProgram, MessageStatusPreviewColumnFollowsTheReadMessage) {
  MsgStatusBarWidget* bar = GetMessageStatusBar();
  ASSERT_NE(bar, nullptr);
  Record(7);
  Record(9);
  bar->RefreshFromProgram();
  ASSERT_GE(bar->List()->topLevelItemCount(), 1);
  const std::string label = Channel()->GetChannelLabel();
  // Finds the channel's row by its label in column 0 and returns column 1. The text for a missing
  // row can never equal a number, so that case fails visibly.
  auto preview = [&]() -> std::string {
    for (int i = 0; i < bar->List()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = bar->List()->topLevelItem(i);
      if (row->text(0).toStdString() == label) return row->text(1).toStdString();
    }
    return "<no row>";
  };
  // Two different messages, so a column that is filled once and never updated fails on the second.
  for (int number : {7, 9}) {
    ASSERT_EQ(m_frame->OnReadMessage(number, nullptr), 1);
    testing::WaitUntil([&] {
      QApplication::processEvents();
      return preview() == std::to_string(number);
    });
    EXPECT_EQ(preview(), std::to_string(number)) << Channel()->GetCurrentMessageName() << " | " << CanvasFrame()->windowTitle().toStdString();
  }
}

}  // namespace
}  // namespace kesto

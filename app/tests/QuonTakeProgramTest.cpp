// The program on the emulated Quon board: the canvas transfer takes the scene to the board channel,
// which shows it through its board field animation. A user profile loaded with another lock for the
// board's Obel device takes the board's channel away.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "gl_resources/contexts/BoardServices.h"
#include "outside/quon/QuonEmulator.h"
#include "platform/Profile.h"
#include "playout/FrameBuffer.h"
#include "playout/FrameBufferMgr.h"

namespace kesto::testing {
namespace {

class QuonTakeProgram : public OnAirProgramTest {
protected:
  void SetUp() override {
    m_previousPattern = gl::BoardDevicePattern();
    gl::SetBoardDevicePattern((m_folder.Path() / "obel%d").string());
    std::ofstream(m_folder.Path() / "obel0") << "board";
    // The board writes its output frames here.
    m_frames = m_folder.Path() / "frames";
    setenv("KESTO_QUON_FRAMES", m_frames.c_str(), 1);
    ASSERT_TRUE(WriteProfileInt("Preference", "Obel1_LOCK", 1));  // the board drives an output
    StartProgram("kesto-quon-take", false);
  }
  void TearDown() override {
    OnAirProgramTest::TearDown();
    quon_emulator::SetTextureMemory(0);
    quon_emulator::TakeBoardError();  // an error no check read goes with the test
    unsetenv("KESTO_QUON_FRAMES");
    gl::SetBoardDevicePattern(m_previousPattern);
  }
  // The last output frame of the board's field animations; null without one.
  QImage LastFieldFrame() const {
    std::filesystem::path last;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_frames, error))
      if (entry.path().filename().string().rfind("field-", 0) == 0 && entry.path() > last) last = entry.path();
    return last.empty() ? QImage() : QImage(QString::fromStdString(last.string()));
  }

  std::string m_previousPattern;
  std::filesystem::path m_frames;
};

TEST_F(QuonTakeProgram, TheCanvasTransferShowsTheSceneThroughTheBoardFieldAnimation) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->HasBoardContext()) << "the emulated board was not found";
  ASSERT_NE(AddWhiteText(1, u"ON AIR", 600, 200), nullptr);
  const QImage before = LastFieldFrame();
  m_session->Canvas()->TransferSceneToOutput();
  const QImage shown = LastFieldFrame();
  ASSERT_FALSE(shown.isNull()) << "the board put out no frame";
  EXPECT_NE(shown, before);
  int white = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb pixel = shown.pixel(x, y);
      white += qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200 ? 1 : 0;
    }
  EXPECT_GT(white, 500) << "the text is on the board's output";
}

// A board without the memory for the scene's picture: the field animation's upload fails with
// out-of-memory, the board animation reports it, and "Edit scene on output" goes off, so the canvas stops
// sending its scene to the board.
TEST_F(QuonTakeProgram, ABoardAnimationErrorEndsEditingOnOutput) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->HasBoardContext()) << "the emulated board was not found";
  ASSERT_NE(AddWhiteText(1, u"ON AIR", 600, 200), nullptr);
  quon_emulator::SetTextureMemory(1024);

  QAction* live = MenuCommand(CMfcglView::kCmdToolbarLive);
  ASSERT_NE(live, nullptr);
  live->trigger();
  ASSERT_TRUE(WaitUntil([&] {
    QApplication::processEvents();
    return !m_prompt.Asked().empty();
  })) << "no board error was shown";
  const ScriptedPrompt::Question shown = m_prompt.Asked().front();
  EXPECT_EQ(shown.caption, "Quon Animation Error!");
  EXPECT_EQ(shown.text, "Animation Out of Memory!\nPlease Exit Kesto and Restart Drivers");
  CMfcglView* canvas = m_session->Canvas();
  EXPECT_FALSE(canvas->IsEditingOnOutput()) << "the canvas still sends its scene to the board";
}

TEST_F(QuonTakeProgram, AProfileWithAnotherObelLockTakesTheBoardsChannelAway) {
  CFrameBufferMgr* manager = Document().GetChannelManager();
  ASSERT_NE(manager, nullptr);
  auto driven = [&] {
    for (const auto& channel : manager->GetChannels(true))
      if (channel->UsesObelDevice(0)) return true;
    return false;
  };
  ASSERT_TRUE(driven()) << "the emulated board has no channel";
  const struct {
    int lock;
    bool kept;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    const std::filesystem::path profile = m_folder.Path() / ("profile" + std::to_string(c.lock) + ".reg");
    std::ofstream(profile) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Velmar\\Kesto\\Preference]\n"
                           << "\"Obel1_LOCK\"=dword:0000000" << c.lock << "\n";
    bool chosen = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, profile, &chosen] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      chosen = true;
      dialog->selectFile(QString::fromStdString(profile.string()));
      static_cast<QDialog*>(dialog)->accept();
    });
    timer->start();
    QAction* import = Window()->findChild<QAction*>("ImportUserProfile");
    ASSERT_NE(import, nullptr);
    import->trigger();
    ASSERT_TRUE(chosen) << "no file dialog";
    EXPECT_EQ(driven(), c.kept);
  }
}

}  // namespace
}  // namespace kesto::testing

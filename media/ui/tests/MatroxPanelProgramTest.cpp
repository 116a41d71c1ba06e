// The internal clip player in the running program: with a DigiSuite LE card set installed (the emulated
// board), the clip control panel offers "Internal Clip Player", and a clip loaded and played there comes
// out of the board, frame by frame, as the PNG files of $KESTO_MATROX_FRAMES show.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstdlib>
#include <filesystem>

#include "app/tests/RunningProgram.h"
#include "clip_bridge/tests/ClipFixture.h"
#include "devices/clip/AudioHardware.h"
#include "devices/clip/ClipDevices.h"
#include "media/ClipDevices.h"
#include "media/ClipFileView.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class MatroxPanelProgramTest : public testing::RunningProgramTest {
protected:
  void SetUp() override {
    // The board's installation as the driver records it.
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MOVIE2\\Backplane0\\Connector0", &key);
    RegSetString(key, "Name", "DigiSuiteLE");
    RegCloseKey(key);
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\MOVIE2\\BACKPLANE0\\Settings", &key);
    RegSetDword(key, "VideoStandard", 1);  // PAL
    RegCloseKey(key);
    m_frames = m_folder.Path() / "matrox-frames";
    fs::create_directories(m_frames);
    ::setenv("KESTO_MATROX_FRAMES", m_frames.c_str(), 1);
  }
  void TearDown() override {
    RunningProgramTest::TearDown();
    ::unsetenv("KESTO_MATROX_FRAMES");
  }
  void TriggerMenu(UINT id) {
    for (QAction* action : m_shell->GetMainWindow()->findChildren<QAction*>()) {
      if (action->data().toUInt() == id) {
        action->trigger();
        return;
      }
    }
    ADD_FAILURE() << "no menu command " << id;
  }
  // The middle pixels of the board's pictures written so far, in file order.
  std::vector<QRgb> Pictures() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(m_frames)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<QRgb> pixels;
    for (const fs::path& file : files) {
      QImage image(QString::fromStdString(file.string()));
      if (!image.isNull()) pixels.push_back(image.pixel(image.width() / 2, image.height() / 2));
    }
    return pixels;
  }
  void ClearPictures() const {
    for (const auto& f : fs::directory_iterator(m_frames)) fs::remove(f.path());
  }
  // Waits, the board running on its own clock, until `count` pictures match.
  std::vector<QRgb> WaitForPictures(size_t count, const std::function<bool(QRgb)>& match) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<QRgb> matching;
    while (std::chrono::steady_clock::now() < deadline) {
      matching.clear();
      for (QRgb pixel : Pictures())
        if (match(pixel)) matching.push_back(pixel);
      if (matching.size() >= count) break;
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return matching;
  }
  fs::path m_frames;
};

TEST_F(MatroxPanelProgramTest, AClipLoadedOnTheInternalClipPlayerPlaysOnTheBoard) {
  StartProgram("kesto_matrox_panel");
  ASSERT_NE(GetMatroxDevice(), nullptr);
  ASSERT_TRUE(GetMatroxDevice()->IsConnected(0)) << "the start-up did not bring the player up";
  TriggerMenu(33160);
  CClipFileView* panel = m_app->GetClipFileView();
  ASSERT_NE(panel, nullptr);
  int entry = -1;
  for (size_t i = 0; i < panel->Entries().size(); ++i)
    if (panel->Entries()[i].text == "Internal Clip Player") entry = int(i);
  ASSERT_GE(entry, 0) << "the panel does not offer the internal clip player";
  panel->OnSelectDevice(entry);
  EXPECT_EQ(panel->SelectedLabel, "Internal Clip Player");

  const fs::path clip = m_folder.Path() / "opener.avi";
  ASSERT_TRUE(tolvex::testing::WriteMjpeg(clip, 60, 100));  // frame n is grey 100 + n
  panel->OnFileEdited(clip.string());
  panel->OnCommand(CClipFileView::IdLoad);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
  EXPECT_EQ(panel->OutPoint, 58);  // the player keeps the out point inside the file
  ClearPictures();
  panel->OnCommand(CClipFileView::IdPlay);
  // The clip's pictures, grey and rising frame by frame.
  const auto greys = WaitForPictures(10, [](QRgb p) {
    return qRed(p) >= 95 && qRed(p) <= 165 && std::abs(qRed(p) - qBlue(p)) < 10;
  });
  ASSERT_GE(greys.size(), 10u) << "the clip did not come out of the board";
  EXPECT_LT(qRed(greys.front()), qRed(greys.back()));
  panel->OnCommand(CClipFileView::IdStop);

  // Record: the board's input goes into the panel's clip file, which then loads and plays.
  const fs::path recorded = m_folder.Path() / "recorded.avi";
  panel->OnFileEdited(recorded.string());
  panel->OnCommand(CClipFileView::IdRecord);
  ASSERT_TRUE(fs::is_regular_file(recorded));
  ASSERT_TRUE(GetMatroxDevice()->IsConnected(0)) << "the player did not come back after the recording";
  panel->OnCommand(CClipFileView::IdLoad);
  EXPECT_TRUE(m_prompt.Asked().empty()) << m_prompt.Asked().front().text;
  EXPECT_GT(panel->OutPoint, 30);
  ClearPictures();
  panel->OnCommand(CClipFileView::IdPlay);
  const auto warm = WaitForPictures(10, [](QRgb p) { return qRed(p) > qBlue(p) + 40; });
  EXPECT_GE(warm.size(), 10u) << "the recording did not play";
  panel->OnCommand(CClipFileView::IdStop);
}

TEST_F(MatroxPanelProgramTest, TheEndOfASoundPlayedFromThePanelStopsItsTransport) {
  CAudioHardware::SetOutputDevice("null");
  StartProgram("kesto_audio_panel");
  TriggerMenu(33160);
  CClipFileView* panel = m_app->GetClipFileView();
  ASSERT_NE(panel, nullptr);
  int entry = -1;
  for (size_t i = 0; i < panel->Entries().size(); ++i)
    if (panel->Entries()[i].text == "Audio Hardware") entry = int(i);
  ASSERT_GE(entry, 0) << "the panel does not offer the audio device";
  panel->OnSelectDevice(entry);
  const fs::path sound = m_folder.Path() / "sting.wav";
  ASSERT_TRUE(tolvex::testing::WriteWav(sound, 5));  // a fifth of a second
  panel->OnFileEdited(sound.string());
  panel->OnCommand(CClipFileView::IdLoad);
  panel->OnCommand(CClipFileView::IdPlay);
  EXPECT_TRUE(panel->Playing);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (panel->Playing && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_FALSE(panel->Playing) << "the panel did not hear the end of the sound";
  EXPECT_FALSE(clipdev::AudioNotifyTarget() == panel) << "the panel keeps the device's notices";
  CAudioHardware::SetOutputDevice("");
}

}  // namespace
}  // namespace kesto

// The mixer's video settings dialog in the running program on the emulated Quon board: "Settings..." of
// Video Mixer Control opens "Mixer Video Settings", which shows the board's key capture and video
// shaping from its video I/O control register and, on OK with the "Video I/O" source, switches both on
// the board through the canvas's channel board context; Cancel switches nothing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/tests/OnAirProgram.h"
#include "devices/mixers/ui/SDMixerWidget.h"
#include "devices/mixers/ui/VideoSettingsWidget.h"
#include "gl_resources/contexts/BoardServices.h"
#include "outside/quon/QuonEmulator.h"
#include "outside/sdmixer/SDMixerEmulator.h"
#include "platform/Profile.h"
#include "platform/testing/WaitUntil.h"
#include "playout/FrameBuffer.h"
#include "render_device/GL.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto::testing {
namespace {

class MixerVideoSettingsProgram : public OnAirProgramTest {
protected:
  void SetUp() override {
    sdmixer_emulator::Reset();
    m_previousPattern = gl::BoardDevicePattern();
    gl::SetBoardDevicePattern((m_folder.Path() / "obel%d").string());
    std::ofstream(m_folder.Path() / "obel0") << "board";
    ASSERT_TRUE(WriteProfileInt("Preference", "Obel1_LOCK", 1));  // the board drives an output
    StartProgram("kesto-mixer-video-settings", false);
  }
  void TearDown() override {
    OnAirProgramTest::TearDown();
    quon_emulator::TakeBoardError();
    gl::SetBoardDevicePattern(m_previousPattern);
  }
  // The board's video I/O control register, read on this thread's board device.
  unsigned long Csr() {
    ThreadDeviceState& state = render::CurrentThreadState();
    const _ContextType type = state.type;
    unsigned long csr = 0;
    EXPECT_TRUE(GL(1)->VideoIOCSR(&csr));
    GL(type);
    return csr;
  }
  SDMixerWidget* OpenMixerControl() {
    QWidget* main = Window();
    for (QAction* action : main->findChildren<QAction*>()) {
      if (action->text() != "Video &Mixer Control") continue;
      action->trigger();
      for (SDMixerWidget* window : main->findChildren<SDMixerWidget*>())
        if (window->isVisible()) return window;
    }
    return nullptr;
  }
  // Presses "Settings..." of the panel and hands the dialog, once up, to `act`, which closes it.
  void RunSettings(SDMixerWidget& panel, std::function<void(VideoSettingsWidget&)> act) {
    QAbstractButton* settings = nullptr;
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
      if (button->text() == "Settings...") settings = button;
    ASSERT_NE(settings, nullptr);
    bool ran = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, &ran] {
      auto* dialog = qobject_cast<VideoSettingsWidget*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      ran = true;
      act(*dialog);
    });
    timer->start();
    settings->click();
    EXPECT_TRUE(ran) << "the settings dialog did not open";
  }
  static QCheckBox* Box(QWidget& dialog, const QString& text) {
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
      if (box->text() == text) return box;
    return nullptr;
  }

  std::string m_previousPattern;
};

TEST_F(MixerVideoSettingsProgram, OkSwitchesTheBoardsKeyCaptureAndShaperAndTheDialogShowsThem) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(channel->HasBoardContext()) << "the emulated board was not found";
  SDMixerWidget* panel = OpenMixerControl();
  ASSERT_NE(panel, nullptr);
  // Switched on the board from elsewhere: the dialog shows the register's bits, and Cancel keeps them.
  {
    const _ContextType type = render::CurrentThreadState().type;
    ASSERT_TRUE(GL(1)->VideoIOCSR(Csr() | quon_emulator::kCsrKeyCapture | quon_emulator::kCsrShaper, vlmBitopSet));
    GL(type);
  }
  RunSettings(*panel, [&](VideoSettingsWidget& dialog) {
    QCheckBox* key = Box(dialog, "Enable &Key Capture");
    QCheckBox* shape = Box(dialog, "&Enable Video Shaping");
    ASSERT_TRUE(key != nullptr && shape != nullptr);
    EXPECT_TRUE(key->isChecked());
    EXPECT_TRUE(shape->isChecked());
    key->setChecked(false);
    dialog.reject();
  });
  EXPECT_NE(Csr() & quon_emulator::kCsrKeyCapture, 0ul) << "Cancel switched the board";

  const struct {
    bool key;
    bool shape;
  } cases[] = {{false, false}, {true, false}, {true, true}, {false, true}, {false, false}};
  bool shownKey = true;
  bool shownShape = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << ", shape " << c.shape);
    RunSettings(*panel, [&](VideoSettingsWidget& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "Mixer Video Settings");
      auto* source = dialog.findChild<QComboBox*>();
      ASSERT_NE(source, nullptr);
      source->setCurrentIndex(source->findText("Video I/O"));
      QCheckBox* key = Box(dialog, "Enable &Key Capture");
      QCheckBox* shape = Box(dialog, "&Enable Video Shaping");
      ASSERT_TRUE(key != nullptr && shape != nullptr);
      // The dialog shows what the board's register holds.
      EXPECT_EQ(key->isChecked(), shownKey);
      EXPECT_EQ(shape->isChecked(), shownShape);
      key->setChecked(c.key);
      shape->setChecked(c.shape);
      dialog.accept();
    });
    const unsigned long csr = Csr();
    EXPECT_EQ((csr & quon_emulator::kCsrKeyCapture) != 0, c.key);
    EXPECT_EQ((csr & quon_emulator::kCsrShaper) != 0, c.shape);
    shownKey = c.key;
    shownShape = c.shape;
  }
}

}  // namespace
}  // namespace kesto::testing

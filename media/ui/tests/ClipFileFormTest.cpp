// The clip control panel's window and the clip properties dialog on the off-screen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <climits>
#include <cstdlib>

#include "media/AVIKeyDelay.h"
#include "media/ClipDevices.h"
#include "media/ClipFileView.h"
#include "media/tests/ClipFixtures.h"
#include "media/ui/ClipFileForm.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "widgets/SpinEdit.h"

#include <unistd.h>

#include <filesystem>

namespace kesto {
namespace {

using testing::PlacedClipDevices;
using testing::TestClipHost;
using V = CClipFileView;

// Gives the one application object that widgets need. It takes over an existing qApp, since Qt
// allows a single instance per process, and keeps argc and argv static because QApplication holds
// on to them. The platform variable is set without overwriting, so a value from the environment
// wins.
QApplication& ClipFormApplication() {
  static int argc = 1;
  static char name[] = "media_ui_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

class ClipFileFormTest : public ::testing::Test {
protected:
  // The load state, loader scene and last port are static, so values left by an earlier test would
  // carry over unless set here. The registry folder bears the process id, which keeps test
  // programs running at the same time apart.
  void SetUp() override {
    ClipFormApplication();
    SetPrompt(&prompt);
    CClipData::SetLoadState(2);
    clipdev::SetAudioLoaderScene(INT_MIN);
    CClipFileView::LastPort = -1;
    folder = std::filesystem::temp_directory_path() / ("kesto-clip-form-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Registry::SetFolder(folder);
  }
  // The registry is turned away from the folder before the folder is deleted, and the prompt
  // pointer is cleared before the member it points to is destroyed.
  void TearDown() override {
    Registry::SetFolder({});
    SetPrompt(nullptr);
    std::filesystem::remove_all(folder);
  }
  // Answers null when the control with this id is not a push button, so callers must pass a
  // button's id.
  QPushButton* ButtonOf(ClipFileForm& form, int id) { return qobject_cast<QPushButton*>(form.Control(id)); }

  PlacedClipDevices devices;
  TestClipHost host;
  ScriptedPrompt prompt;
  std::filesystem::path folder;
};

TEST_F(ClipFileFormTest, TheWindowShowsTheDevicesAndRunsTheTransport) {
  QWidget* window = OpenClipControlPanel(nullptr, nullptr);
  ClipFileForm* form = OpenClipControlForm();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->window(), window);
  auto* list = qobject_cast<QComboBox*>(form->Control(V::IdDeviceList));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), "Audio Hardware");
  EXPECT_EQ(list->itemText(list->currentIndex()), "Internal Clip Player");
  EXPECT_EQ(CClipFileView::FirstOpen(), &form->Model());
  // The internal clip player's wind buttons wait for scrub mode.
  EXPECT_FALSE(ButtonOf(*form, V::IdFastForward)->isEnabled());
  EXPECT_TRUE(form->IsTimerActive());

  form->Model().OnSelectDevice(1);  // Tavisk DDR
  EXPECT_TRUE(ButtonOf(*form, V::IdFastForward)->isEnabled());
  // Cleared after the device selection, so that the single FastFwd counted below can come only
  // from the click.
  devices.ClearJournals();
  ButtonOf(*form, V::IdFastForward)->click();
  EXPECT_EQ(devices.tavisk.JournalOf("FastFwd").size(), 1u);
  ButtonOf(*form, V::IdRecord)->click();
  // The caption shows the recording state: a filled circle while recording, a hollow one after
  // Stop.
  EXPECT_EQ(ButtonOf(*form, V::IdRecord)->text(), QString::fromUtf8("\u25CF"));
  ButtonOf(*form, V::IdStop)->click();
  EXPECT_EQ(ButtonOf(*form, V::IdRecord)->text(), QString::fromUtf8("\u25CB"));
  EXPECT_FALSE(form->IsTimerActive());
  window->close();
  // Deferred deletions wait for an event loop, and the test runs none, so they are delivered by
  // hand before the lookups are expected to answer null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenClipControlForm(), nullptr);
  EXPECT_EQ(CClipFileView::FirstOpen(), nullptr);
}

TEST_F(ClipFileFormTest, ThePropertiesDialogOpensOnceAndCancelGivesTheDelaysBack) {
  QWidget* window = OpenClipControlPanel(nullptr, nullptr);
  ClipFileForm* form = OpenClipControlForm();
  CClipFileView& panel = form->Model();
  panel.SetDelays(8, 9, 10);
  ButtonOf(*form, V::IdProperties)->click();
  // The second click must find the dialog already open; the search below would otherwise return
  // two.
  ButtonOf(*form, V::IdProperties)->click();
  const auto dialogs = form->findChildren<AVIKeyDelayDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  AVIKeyDelayDialog* dialog = dialogs.front();
  EXPECT_EQ(dialog->windowTitle(), "AVI Properties");
  auto* keyDelay = qobject_cast<CSpinEdit*>(dialog->Control(CAVIKeyDelay::IdKeyDelay));
  ASSERT_NE(keyDelay, nullptr);
  EXPECT_EQ(keyDelay->Minimum(), -1000);
  EXPECT_EQ(keyDelay->GetValue(), 8);
  keyDelay->SetValue(20);
  // An edit reaches the panel at once, before any OK. Cancel therefore has to write the old value
  // back: 8 becomes 20 here and is 8 again after the click.
  EXPECT_EQ(panel.KeyDelay, 20);
  dialog->findChild<QPushButton*>("Cancel")->click();
  QApplication::processEvents();
  // processEvents leaves deferred deletions alone, so they need this separate call before the
  // dialog can be expected to be gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(panel.KeyDelay, 8);
  EXPECT_EQ(panel.PropertiesDialog, nullptr);
  EXPECT_TRUE(form->findChildren<AVIKeyDelayDialog*>().isEmpty());
  // A second opening of the panel replaces the first (whose address the second may well get).
  QPointer<QWidget> first(window);
  // The QPointer turns null when its window is destroyed, which holds even if the new window gets
  // the same address. No events are delivered before the check, so the first window must already
  // be gone when this call returns.
  QWidget* second = OpenClipControlPanel(nullptr, nullptr);
  EXPECT_NE(OpenClipControlForm(), nullptr);
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(second, nullptr);
  second->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenClipControlForm(), nullptr);
}

}  // namespace
}  // namespace kesto

// The main frame's commands that reach the outputs, in the running program: a confirmed preference
// sheet takes what is on air off, a cancelled one leaves it; the Basic Windows page's flags are what the
// main frame keeps for "Show Basic Windows Only" once the sheet is confirmed.

#include <QCheckBox>
#include <QDialog>

#include "app/tests/OnAirProgram.h"
#include "app/ui/MainWindow.h"
#include "playout/FrameBuffer.h"
#include "playout/SceneManager.h"

namespace kesto::testing {
namespace {

constexpr UINT kPreferencesCommand = 32897;
constexpr UINT kSendSceneToOutputCommand = 40053;

class FrameChannelCommandsProgramTest : public OnAirProgramTest {
protected:
  // The scenes the current channel's output side holds: what is on air.
  int32_t OutputScenes() {
    CSceneManager* output = Channel()->GetOutputSceneManager();
    return output != nullptr ? output->GetSceneCount() : 0;
  }
  // White text recorded and sent to air; false when it did not reach the output.
  bool HeadlineOnAir() {
    FocusCanvas();
    if (AddWhiteText(CWindow2D::kText, u"HEADLINE", 600, 120) == nullptr) return false;
    Document().SetMessageNumber(41);
    if (!Document().RecordMessage(0)) return false;
    const int64_t taken = Output().FrameCount();
    QAction* send = MenuCommand(kSendSceneToOutputCommand);
    if (send == nullptr) return false;
    send->trigger();
    WaitForFrame(taken, [](const OutputFrame& f) { return WhiteInk(f) > 100; });
    return OutputScenes() > 0;
  }
};

struct SheetCase {
  const char* name;
  bool confirm;
  bool stillOnAir;
};

class PreferenceSheetOnAirTest : public FrameChannelCommandsProgramTest,
                                 public ::testing::WithParamInterface<SheetCase> {};

TEST_P(PreferenceSheetOnAirTest, TheSheetTakesTheOutputsOffOnlyWhenConfirmed) {
  const SheetCase& c = GetParam();
  StartProgram(std::string("frame-erase-") + c.name);
  ASSERT_TRUE(HeadlineOnAir());

  bool opened = false;
  WhenModalOpens("PreferencesDlg", [&](QDialog* dialog) {
    opened = true;
    if (c.confirm) dialog->accept();
    else dialog->reject();
  });
  Window()->Commands().Execute(kPreferencesCommand);
  ASSERT_TRUE(opened);

  WaitUntil(
      [&] {
        QApplication::processEvents();
        return (OutputScenes() > 0) == c.stillOnAir;
      },
      kFrameWait);
  if (c.stillOnAir) EXPECT_GT(OutputScenes(), 0) << "a cancelled sheet took the output off";
  else EXPECT_EQ(OutputScenes(), 0) << "the confirmed sheet left the headline on air";
}

INSTANTIATE_TEST_SUITE_P(Sheet, PreferenceSheetOnAirTest,
                         ::testing::Values(SheetCase{"ok", true, false}, SheetCase{"cancel", false, true}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

TEST_F(FrameChannelCommandsProgramTest, TheBasicWindowsPageChangesWhatTheMainFrameKeeps) {
  StartProgram("frame-basic-windows");
  const bool before = m_frame->GetBasicWindowFlags().sceneTree;
  bool found = false;
  WhenModalOpens("PreferencesDlg", [&](QDialog* dialog) {
    auto* box = dialog->findChild<QCheckBox*>("SCENETREE");
    found = box != nullptr;
    if (box != nullptr) box->setChecked(!before);
    dialog->accept();
  });
  Window()->Commands().Execute(kPreferencesCommand);
  ASSERT_TRUE(found) << "the sheet has no Scene Tree box";
  EXPECT_EQ(m_frame->GetPreferences()->GetInt("SCENETREE") != 0, !before);
  EXPECT_EQ(m_frame->GetBasicWindowFlags().sceneTree, !before) << "the main frame kept the flags from before the sheet";
}

}  // namespace
}  // namespace kesto::testing

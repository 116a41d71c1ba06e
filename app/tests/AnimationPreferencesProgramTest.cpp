// The Animation Settings page of the running program's preferences: the default length and interpolation
// it stores are what the next node's animation and keys take, switching the preview frame off takes the
// current channel out of loop mode, and a change of the rendering mode asks the canvas's device whether
// it blends colour and alpha apart before it warns.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <chrono>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/PreferencesDlg.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "widgets/TimeCode.h"

namespace kesto::testing {
namespace {

class AnimationPreferencesProgramTest : public RunningProgramTest {
protected:
  void SetUp() override { StartProgram("kesto-animation-preferences"); }
  // Opens Config > Preferences, lets `edit` change the Animation Settings page, and confirms the sheet.
  void EditAnimationPage(const std::function<void(QWidget& page)>& edit) {
    bool opened = false;
    WhenModalOpens("PreferencesDlg", [&](QDialog* dialog) {
      opened = true;
      if (QWidget* page = dialog->findChild<QWidget*>("AnimPrefsPg")) edit(*page);
      dialog->accept();
    });
    m_shell->GetMainWindow()->Commands().Execute(32897);
    ASSERT_TRUE(opened);
  }
  CNode* InsertTextWindow(const std::string& name) {
    QAction* action = m_shell->GetMainWindow()->CommandAction(32947);
    if (action == nullptr) return nullptr;
    action->trigger();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      CSceneGraph* scene = Channel() != nullptr ? Channel()->GetSceneGraph() : nullptr;
      if (CNode* node = scene != nullptr ? scene->FindNodeByName(name.c_str()) : nullptr) return node;
      if (std::chrono::steady_clock::now() > until) return nullptr;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  template <class T>
  static T* Labelled(QWidget& page, const QString& text) {
    for (T* widget : page.findChildren<T*>())
      if (widget->text() == text) return widget;
    return nullptr;
  }
};

TEST_F(AnimationPreferencesProgramTest, NewAnimationsTakeTheStoredLengthAndInterpolation) {
  struct Case {
    int lastFrame;  // the page shows the last frame of the length
    const char* radio;
    int32_t mode;
  };
  int round = 0;
  for (const Case& c : {Case{89, "&Spline", 1}, Case{239, "&None", 2}}) {
    SCOPED_TRACE(c.radio);
    EditAnimationPage([&](QWidget& page) {
      if (auto* length = page.findChild<CTimeCode*>("AnimationLength")) length->SetFrames(c.lastFrame);
      if (QRadioButton* radio = Labelled<QRadioButton>(page, c.radio)) radio->click();
    });
    CNode* node = InsertTextWindow("2D Text " + std::to_string(++round));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetDuration(), c.lastFrame + 1);
    // A key set with the default mode and none before it takes the default interpolation.
    ASSERT_TRUE(node->SetKey(XPosition, 30, 5.0, -1, true));
    int32_t mode = -9;
    double value = 0;
    ASSERT_TRUE(node->GetKeyAt(XPosition, 30, &value, &mode));
    EXPECT_EQ(mode, c.mode);
  }
}

TEST_F(AnimationPreferencesProgramTest, ThePreviewFrameSwitchedOffEndsTheChannelsLoop) {
  CFrameBuffer* channel = Channel();
  ASSERT_NE(channel, nullptr);
  EditAnimationPage([&](QWidget& page) {
    if (QCheckBox* preview = Labelled<QCheckBox>(page, "Show &Preview Frame")) preview->setChecked(true);
  });
  channel->SetLoopMode(true, true);
  ASSERT_TRUE(channel->IsLoopMode());
  EditAnimationPage([&](QWidget& page) {
    if (QCheckBox* preview = Labelled<QCheckBox>(page, "Show &Preview Frame")) preview->setChecked(false);
  });
  EXPECT_FALSE(channel->IsLoopMode());
}

TEST_F(AnimationPreferencesProgramTest, ARenderingModeChangeWarnsFromTheCanvasDevicesAnswer) {
  EditAnimationPage([&](QWidget& page) {
    auto* modes = page.findChild<QComboBox*>("RenderingMode");
    if (modes == nullptr) return;
    const int fix = modes->findText("Fast/Fix Key");
    modes->setCurrentIndex(fix);
    modes->activated(fix);
  });
  bool warned = false;
  for (const ScriptedPrompt::Question& q : m_prompt.Asked())
    if (q.caption == "Rendering Mode: Check speed" || q.caption == "Rendering Mode: Not supported") warned = true;
  EXPECT_TRUE(warned) << "no rendering-mode warning";
}

}  // namespace
}  // namespace kesto::testing

#pragma once
// The running program driven as an operator drives it to air: white text on the canvas, the main
// window's menu commands and keys (through Qt's shortcut handling, as the keyboard reaches them), and
// the memory output's frames to look at.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "canvas/MfcglView.h"
#include "canvas/ui/CanvasWidget.h"
#include "platform/testing/WaitUntil.h"
#include "scene/AnimParam.h"
#include "scene/KeyFrame.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::testing {

class OnAirProgramTest : public RunningProgramTest {
protected:
  static constexpr auto kFrameWait = std::chrono::seconds(30);

  MainWindow* Window() { return m_shell->GetMainWindow(); }
  MemoryOutput& Output() { return *m_session->Output(); }

  // Config > Canvas Resolution, answered with the preset of that button text; the canvas is then
  // `width` pixels wide.
  void ChooseRasterPreset(const QString& preset, int32_t width) {
    constexpr UINT kCanvasResolutionCommand = 32963;
    bool chosen = false;
    ChoosePresetWhenResolutionOpens(preset, chosen);
    ASSERT_TRUE(m_frame->OnCmdMsg(kCanvasResolutionCommand, CN_COMMAND, nullptr));
    ASSERT_TRUE(chosen);
    QApplication::processEvents();
    ASSERT_EQ(Channel()->GetRaster().width, width);
  }

  // A text window of the kind on the canvas scene, white text in a large bold face at depth 0, selected
  // so that typed keys go into it, on the timeline for `frames` frames (0: a still); null when the
  // canvas cannot make it.
  CWindow2D* AddWhiteText(int kind, const std::u16string& text, int width, int height, const char* name = "Text",
                          int32_t frames = 0, int32_t fontHeight = -72) {
    CSceneGraph* graph = Channel()->GetSceneGraph();
    CMfcglView* canvas = m_session->Canvas();
    if (graph == nullptr || canvas == nullptr) return nullptr;
    const bool wasCurrent = canvas->GetWindowContext() != nullptr && canvas->GetWindowContext()->IsCurrent();
    if (!canvas->MakeCurrent()) return nullptr;
    auto* window = new CWindow2D(kind);
    LOGFONTA font{};
    font.lfHeight = fontHeight;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Arial");
    window->Engine().m_DefaultFont = font;
    window->Engine().m_DefaultEff.m_NumEdges = 0;
    window->Engine().m_DefaultEff.m_FaceColor = 0xFFFFFF;
    if (!window->CreateEngineWindow(nullptr, width, height)) {
      delete window;
      canvas->ReleaseCurrent(wasCurrent);
      return nullptr;
    }
    window->Engine().DLObject().SetWideText(text.c_str());
    window->Engine().DLObject().Elements().GetTextRegionPtr(0)->UpdateIfNeeded();
    auto* node = new CNode(window, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    window->ResetTransformKeys();
    node->SetKey(ZPosition, node->GetInFrame(), 0.0, ModeDefault, true);
    if (frames > 0) {
      node->SetOutFrame(node->GetInFrame() + frames - 1, false, true);
      window->InitAnimationKeys();
    }
    canvas->ReleaseCurrent(wasCurrent);
    Document().NotifyViews(nullptr, kHintSelectNode, node);
    return window;
  }

  // The canvas frame's window in the main window's workspace.
  QMdiSubWindow* CanvasFrame() {
    for (QWidget* w = Window()->CanvasWindow(); w != nullptr; w = w->parentWidget())
      if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) return frame;
    return nullptr;
  }

  // The operator works on the canvas: the main window active, its canvas frame the active window in
  // the workspace and the canvas holding the keyboard.
  void FocusCanvas() {
    QApplication::setActiveWindow(Window());
    if (QMdiSubWindow* frame = CanvasFrame()) frame->mdiArea()->setActiveSubWindow(frame);
    Window()->CanvasWindow()->setFocus();
    QApplication::processEvents();
  }

  // The main window's action of the command, brought up to date as its menu brings it when it opens.
  QAction* MenuCommand(UINT id) {
    QAction* action = Window()->CommandAction(id);
    if (action == nullptr) return nullptr;
    for (QMenu* menu : Window()->menuBar()->findChildren<QMenu*>())
      if (menu->actions().contains(action)) emit menu->aboutToShow();
    return action;
  }

  // A key pressed and released on the widget as the keyboard gives it: shortcuts first, then the widget.
  static void PressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
  }

  // Waits for an output frame, taken after the first `taken` ones (the output's FrameCount before the
  // action), that the test accepts; the last frame seen.
  OutputFrame WaitForFrame(int64_t taken, const std::function<bool(const OutputFrame&)>& accept) {
    OutputFrame frame;
    WaitUntil(
        [&] {
          // Posted commands run on this thread.
          QApplication::processEvents();
          if (Output().FrameCount() <= taken) return false;
          frame = Output().LatestFrame();
          return accept(frame);
        },
        kFrameWait);
    return frame;
  }
};

}  // namespace kesto::testing

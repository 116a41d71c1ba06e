#pragma once
// The program as it starts, for the tests that drive it whole: the Qt shell with its main window, the
// scene document and its canvas (off-screen, headless GL), the main frame's message hub and the memory
// output channel, with a messages folder of the test's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/KestoApp.h"
#include "app/MainFrame.h"
#include "app/tests/TestSupport.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MemoryOutput.h"
#include "app/ui/QtMessageHub.h"
#include "app/ui/QtShell.h"
#include "app/ui/SceneLinks.h"
#include "app/ui/SceneSession.h"
#include "document/TimelineDoc.h"
#include "platform/Prompt.h"
#include "platform/Wgl.h"
#include "playout/FrameBuffer.h"
#include "render_device/ThreadDeviceState.h"
#include "scene/Primitive.h"

namespace kesto::testing {

// Runs `act` on the next modal dialog named `name` once it is up.
inline void WhenModalOpens(const QString& name, std::function<void(QDialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != name) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

// Answers the next Canvas Resolution dialog with the preset of that button text, then OK; `chosen` is set
// when the dialog had the preset. It must outlive the dialog.
inline void ChoosePresetWhenResolutionOpens(const QString& preset, bool& chosen) {
  WhenModalOpens("CanvasResolution", [&chosen, preset](QDialog* dialog) {
    for (auto* radio : dialog->findChildren<QRadioButton*>())
      if (radio->text() == preset) {
        radio->click();
        chosen = true;
      }
    dialog->accept();
  });
}

// The pixels of an output frame that are white ink (every channel above 200).
inline int WhiteInk(const OutputFrame& frame) {
  int ink = 0;
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint32_t pixel = frame.PixelFromTop(x, y);
      if ((pixel & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && ((pixel >> 16) & 0xFF) > 200) ++ink;
    }
  return ink;
}

// One QApplication for the test program, made by the first fixture that needs it.
class ApplicationScope {
public:
  ApplicationScope() {
    if (QCoreApplication::instance() != nullptr) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    m_owned = std::make_unique<QApplication>(m_argc, m_argv);
  }

private:
  int m_argc = 1;
  char m_name[16] = "kesto_app_tests";
  char* m_argv[2] = {m_name, nullptr};
  std::unique_ptr<QApplication> m_owned;
};

class RunningProgramTest : public ::testing::Test {
protected:
  // Starts the program under a name of its own, so the running-instance check never meets another
  // test's program. The main frame's events are kept in m_events. Without memoryOutput the program
  // may start without the memory output channel (a board channel stands in its place).
  // `args` are the program's command-line arguments.
  void StartProgram(const std::string& programName, bool memoryOutput = true, std::vector<std::string> args = {}) {
    // A program starts with no element raster; an earlier test's program must not lend it one.
    CPrimitive::KeepVideoFormat(SceneRaster{});
    SetPrompt(&m_prompt);
    m_hub = std::make_unique<QtMessageHub>();
    SetMessageHub(m_hub.get());
    // The program makes its messages folder (the default one, in the settings folder) as a new user's.
    m_messages = m_folder.Path() / "Messages";

    m_shell = std::make_unique<QtShell>();
    m_app = std::make_unique<CKestoApp>(m_shell.get(), std::move(args),
                                        (m_folder.Path() / programName).string());
    ASSERT_TRUE(m_app->InitInstance());
    m_frame = m_app->GetMainFrame();
    ASSERT_NE(m_frame, nullptr);
    ASSERT_TRUE(m_frame->SetAssetDirectory("MESSAGES", m_messages.string()));
    m_frame->Messages().fireEvent = [this](int event, int32_t argument) { m_events.emplace_back(event, argument); };
    m_session = m_shell->GetMainWindow()->Session();
    ASSERT_NE(m_session, nullptr);
    ASSERT_NE(m_session->Canvas(), nullptr) << "the canvas has no GL context";
    if (memoryOutput) {
      ASSERT_NE(m_session->Output(), nullptr) << "no memory output channel";
    }
  }

  void TearDown() override {
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    m_shell.reset();
    if (m_hub) m_hub->Shutdown();
    SetMessageHub(nullptr);
    m_hub.reset();
    SetPrompt(nullptr);
    wglMakeCurrent(nullptr, nullptr);
    render::ForgetThreadContext();
  }

  CTimelineDoc& Document() { return m_session->Document(); }
  CFrameBuffer* Channel() { return Document().GetCurrentChannel(); }
  LRESULT SendToFrame(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hub->Send(m_frame->GetReceiver(), message, wParam, lParam);
  }
  std::string MessagePath(int32_t number) { return MessagePathIn(m_messages.string(), number); }

  ConfigFolder m_folder;
  ApplicationScope m_application;
  ScriptedPrompt m_prompt;
  std::unique_ptr<QtMessageHub> m_hub;
  std::filesystem::path m_messages;
  std::unique_ptr<QtShell> m_shell;
  std::unique_ptr<CKestoApp> m_app;
  CMainFrame* m_frame = nullptr;
  SceneSession* m_session = nullptr;
  std::vector<std::pair<int, int32_t>> m_events;
};

}  // namespace kesto::testing

// Closing the running program's main window: the macro shot box offers its new macros for saving first
// (Cancel keeps the program open) and its window's place is written with the close; under the
// automation UI the window hides instead, the client hears it and advanced mode ends.

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <cstdlib>
#include <future>

#include "app/FrameClose.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "automation/ApplicationWindows.h"
#include "automation/remote/AutomationClient.h"
#include "platform/testing/WaitUntil.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ShotBoxWindowState.h"
#include "scripting/ui/MacroShotBoxForm.h"
#include "scripting/ui/ShotBoxProgram.h"

namespace kesto::testing {
namespace {

class MainWindowCloseProgramTest : public RunningProgramTest {
protected:
  void TearDown() override {
    RunningProgramTest::TearDown();
    ResetAdvancedModeForTests();
    ::unsetenv("KESTO_AUTOMATION_SOCKET");
  }
  static CMacroShotBoxForm* Form() {
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* form = qobject_cast<CMacroShotBoxForm*>(widget)) return form;
    return nullptr;
  }
  // Answers the shot box's "Macro Status" question, each time it comes up, with the button of that text;
  // the number of questions is counted.
  void AnswerMacroStatusWith(const QString& button) {
    m_answer = button;
    if (m_answering) return;
    m_answering = std::make_unique<QTimer>();
    m_answering->setInterval(10);
    QObject::connect(m_answering.get(), &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->windowTitle() != "Macro Status") return;
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == m_answer) {
          ++m_questions;
          b->click();
          return;
        }
    });
    m_answering->start();
  }
  std::unique_ptr<QTimer> m_answering;
  QString m_answer;
  int m_questions = 0;
};

TEST_F(MainWindowCloseProgramTest, ANewMacroIsOfferedForSavingAndTheShotBoxPlaceIsWritten) {
  StartProgram("close-shot-box");
  CMacroShotBoxForm* form = Form();
  ASSERT_NE(form, nullptr) << "the program made no shot box window";
  ShowMacroShotBox();
  form->setGeometry(120, 140, 520, 360);
  form->Button("New")->click();
  CMacroShotBox* box = GetMacroShotBoxModel();
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->FindMacroByName("Macro1"), nullptr);
  MainWindow* main = m_shell->GetMainWindow();

  AnswerMacroStatusWith("Cancel");
  EXPECT_FALSE(main->close()) << "Cancel in the shot box's question keeps the program open";
  EXPECT_EQ(m_questions, 1);
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(main->Closer()->IsClosing()) << "a later close runs again";
  EXPECT_NE(box->FindMacroByName("Macro1"), nullptr);

  AnswerMacroStatusWith("&No");
  EXPECT_TRUE(main->close());
  EXPECT_EQ(m_questions, 2);
  // Written by the close itself, before the macro engine goes at exit.
  ShotBoxWindowState stored;
  ASSERT_EQ(RestoreShotBoxWindowState(stored), 0);
  EXPECT_EQ(stored.show, ShotBoxShow::Shown);
  ASSERT_TRUE(stored.hasPosition);
  EXPECT_EQ(stored.position.left, form->normalGeometry().left());
  EXPECT_EQ(stored.position.Width(), 520);
}

TEST_F(MainWindowCloseProgramTest, UnderTheAutomationUiTheWindowHidesAndTheClientHearsIt) {
  const std::string socket = (m_folder.Path() / "run" / "automation.sock").string();
  ::setenv("KESTO_AUTOMATION_SOCKET", socket.c_str(), 1);
  ResetAdvancedModeForTests();
  StartProgram("close-advanced-mode", true, {"-FORCESERVER"});
  ASSERT_TRUE(m_app->StartAutomationServer(socket));
  m_app->SetAutomationUI(true);

  // The client's calls are served on the interface thread, which runs here meanwhile.
  auto asClient = [](auto work) {
    auto done = std::async(std::launch::async, std::move(work));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < end)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done.get();
  };
  std::shared_ptr<remote::AutomationClient> client = remote::AutomationClient::Connect(socket);
  ASSERT_TRUE(client);
  DispatchPtr root = asClient([&] { return client->CreateRoot(); });
  ASSERT_TRUE(root);
  ASSERT_EQ(asClient([&] { return client->Advise(); }), S_OK);
  auto advancedMode = [&] {
    return asClient([&] {
      Variant value;
      InvokeByName(root.Get(), "AdvancedMode", DISPATCH_PROPERTYGET, {}, &value);
      return value;
    });
  };
  asClient([&] { return InvokeByName(root.Get(), "AdvancedMode", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, nullptr); });
  ASSERT_TRUE(advancedMode().BoolValue());
  MainWindow* main = m_shell->GetMainWindow();
  ASSERT_TRUE(main->isVisible());

  EXPECT_FALSE(main->close()) << "the window hides instead of closing";
  EXPECT_FALSE(main->isVisible());
  std::optional<remote::RemoteEvent> event = asClient([&] { return client->NextEvent(10000); });
  ASSERT_TRUE(event) << "the client heard nothing";
  EXPECT_EQ(event->method, "AdvancedModeClosed");
  EXPECT_TRUE(event->args.empty());
  EXPECT_FALSE(advancedMode().BoolValue()) << "advanced mode ends with the hidden window";

  // The client's next switch shows the window again.
  asClient([&] { return InvokeByName(root.Get(), "AdvancedMode", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, nullptr); });
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(advancedMode().BoolValue());
}

}  // namespace
}  // namespace kesto::testing

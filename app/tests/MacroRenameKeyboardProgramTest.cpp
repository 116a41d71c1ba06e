// Renaming a macro in the running program's shot box: with "FORCE ENGLISH IN UI" on and another layout
// active, the row's "&Rename" switches the keyboard to US English for the new name, and the operator's
// layout comes back once the name is taken, or before a macro runs.

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/KeyRouting.h"
#include "app/Preferences.h"
#include "app/tests/RunningProgram.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramTextWindowHosts.h"
#include "scripting/MacroLibrary.h"
#include "scripting/MacroShotBox.h"
#include "scripting/ui/MacroShotBoxForm.h"
#include "scripting/ui/ShotBoxProgram.h"

namespace kesto::testing {
namespace {

constexpr unsigned kFrench = 0x40C, kUsEnglish = 0x409;

class MacroRenameKeyboardProgramTest : public RunningProgramTest {
protected:
  void SetUp() override {
    StartProgram("macro-rename-keyboard");
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* form = qobject_cast<CMacroShotBoxForm*>(widget)) m_form = form;
    ASSERT_NE(m_form, nullptr) << "the program made no shot box window";
    ShowMacroShotBox();
    m_form->Button("New")->click();
    m_box = GetMacroShotBoxModel();
    ASSERT_NE(m_box, nullptr);
    ASSERT_NE(m_box->FindMacroByName("Macro1"), nullptr);
    m_layouts = ProgramKeyboardLayouts();
    ASSERT_NE(m_layouts, nullptr);
    ASSERT_TRUE(m_layouts->Activate(kFrench));
    ASSERT_TRUE(m_frame->GetPreferences()->SetInt("FORCE ENGLISH IN UI", 1));
  }
  // The first row's context menu, answered with its "&Rename" item.
  void ChooseRename() {
    QTreeWidget* list = m_form->List();
    QTreeWidgetItem* item = list->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    bool chosen = false;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &chosen] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions())
        if (action->text() == "&Rename") {
          menu->setActiveAction(action);
          QTest::keyClick(menu, Qt::Key_Return);
          chosen = true;
        }
      timer->stop();
      timer->deleteLater();
    });
    timer->start();
    emit list->customContextMenuRequested(list->visualItemRect(item).center());
    ASSERT_TRUE(chosen) << "the row's menu offered no \"&Rename\"";
  }
  MainWindow* Main() { return m_shell->GetMainWindow(); }

  CMacroShotBoxForm* m_form = nullptr;
  CMacroShotBox* m_box = nullptr;
  KeyboardLayouts* m_layouts = nullptr;
};

TEST_F(MacroRenameKeyboardProgramTest, ARenameTypesOnUsEnglishAndTheNameTakenBringsTheLayoutBack) {
  ChooseRename();
  EXPECT_TRUE(Main()->EnglishKeyboard()->IsSwitched());
  EXPECT_EQ(m_layouts->Current(), kUsEnglish) << "the new name is typed on US English";
  // A name in use is refused: the keyboard stays English while the name is being typed.
  m_form->Button("New")->click();
  ASSERT_NE(m_box->FindMacroByName("Macro2"), nullptr);
  m_form->List()->topLevelItem(0)->setText(0, "Macro2");
  ASSERT_FALSE(m_prompt.Asked().empty());
  EXPECT_EQ(m_prompt.Asked().back().text, "Macro name must be unique!");
  EXPECT_EQ(m_layouts->Current(), kUsEnglish);
  m_form->List()->topLevelItem(0)->setText(0, "Opener");
  ASSERT_NE(m_box->FindMacroByName("Opener"), nullptr);
  EXPECT_EQ(m_layouts->Current(), kFrench) << "the operator's layout is back once the name is taken";
  EXPECT_FALSE(Main()->EnglishKeyboard()->IsSwitched());
}

TEST_F(MacroRenameKeyboardProgramTest, RunningAMacroBringsTheLayoutBack) {
  ChooseRename();
  ASSERT_EQ(m_layouts->Current(), kUsEnglish);
  m_form->answerMacroError = [](const std::string&) { return 0; };
  m_box->RunEntry(m_box->FindMacroByName("Macro1"));
  EXPECT_EQ(m_layouts->Current(), kFrench);
}

TEST_F(MacroRenameKeyboardProgramTest, WithoutTheEnglishPreferenceTheLayoutStays) {
  m_frame->GetPreferences()->SetInt("FORCE ENGLISH IN UI", 0);
  ChooseRename();
  EXPECT_EQ(m_layouts->Current(), kFrench);
  EXPECT_FALSE(Main()->EnglishKeyboard()->IsSwitched());
}

}  // namespace
}  // namespace kesto::testing

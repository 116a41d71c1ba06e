// The small dialogs' windows on the off-screen platform, driven as an operator would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <functional>

#include "app/tests/OffscreenApplication.h"
#include "app/tests/TestSupport.h"
#include "app/ui/ShellDialogViews.h"
#include "app/ui/SwatchComboBox.h"
#include "app/ui/TabCtrlExView.h"
#include "platform/Prompt.h"

namespace kesto {
namespace {

// Runs `act` on the dialog once it is up (modal loops start the timer's turn).
void WhenDialogOpens(const char* name, std::function<void(QDialog*)> act) {
  // A zero delay fires only when an event loop next runs, so this is called before the Run
  // function whose modal loop then serves it. The lambda keeps name as a bare pointer, which must
  // still be good by then; the tests pass string literals.
  QTimer::singleShot(0, [name, act] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->objectName() == name && dialog->isVisible()) {
        act(dialog);
        return;
      }
    }
    ADD_FAILURE() << name << " did not open";
  });
}

// Emitting the button box's signal runs whatever the dialog connected to it, with no mouse or
// focus involved. The dialog must contain a button box.
void PressOk(QDialog* dialog) { emit dialog->findChild<QDialogButtonBox*>()->accepted(); }

class ShellDialogViewsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::Application();
    SetPrompt(&prompt);
  }
  // The global prompt pointer refers to a fixture member, so it is cleared here, while that member
  // still exists.
  void TearDown() override { SetPrompt(nullptr); }
  testing::ConfigFolder config;
  ScriptedPrompt prompt;
};

TEST_F(ShellDialogViewsTest, AStringEntryRefusesATextOverItsLimitAndStaysOpen) {
  CStringEntryDlg model;
  model.maxLength = 8;
  model.caption = "Name";
  WhenDialogOpens("StringEntryDialog", [](QDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Name");
    auto* edit = dialog->findChild<QLineEdit*>("text");
    edit->setText("123456789");
    PressOk(dialog);
    // Nine characters against a limit of eight leave the modal loop running. The second press,
    // with eight, ends it and lets RunStringEntry return.
    EXPECT_TRUE(dialog->isVisible());
    edit->setText("12345678");
    PressOk(dialog);
  });
  EXPECT_TRUE(RunStringEntry(nullptr, model));
  EXPECT_EQ(model.text, "12345678");
  // Ends the test when the count is wrong, because the next line reads the first entry.
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "Please enter no more than 8 characters.");
}

TEST_F(ShellDialogViewsTest, ThePasswordDialogSetsAndChecksThroughTheStoredHash) {
  WhenDialogOpens("ComposePasswordDialog", [](QDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("password");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    edit->setText(QString(26, 'p'));  // the edit keeps 25
    PressOk(dialog);
  });
  // With no stored hash the dialog sets a password. The answer has three states, true, false and
  // none, so it is compared with a value; a plain truth test would pass on false too.
  EXPECT_EQ(RunComposePassword(nullptr, ""), true);
  const std::string stored = ReadPasswordHash();
  // 26 letters went in, and a match with 25 shows that the cut came before hashing.
  EXPECT_TRUE(PasswordMatchesHash(stored, std::string(25, 'p')));

  WhenDialogOpens("ComposePasswordDialog", [](QDialog* dialog) {
    dialog->findChild<QLineEdit*>("password")->setText("nope");
    PressOk(dialog);
  });
  EXPECT_EQ(RunComposePassword(nullptr, stored), false);
  WhenDialogOpens("ComposePasswordDialog", [](QDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(RunComposePassword(nullptr, stored), std::nullopt);
}

TEST_F(ShellDialogViewsTest, TheEraseDialogShowsTheSceneForThisWindowWithoutATextWindow) {
  CEraseSelectDlg model;
  model.scope = CEraseSelectDlg::kThisWindow;
  model.eraseBits = 4;
  WhenDialogOpens("EraseDialog", [](QDialog* dialog) {
    for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
      if (radio->text() == "&Scene") {
        EXPECT_TRUE(radio->isChecked());
      }
      if (radio->text() == "&Frame Buffers") {
        EXPECT_FALSE(radio->isEnabled());
      }
    }
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
      if (box->text() == "Bac&kground") box->setChecked(true);
    }
    PressOk(dialog);
  });
  EXPECT_TRUE(RunEraseSelect(nullptr, model, false));
  EXPECT_EQ(model.scope, CEraseSelectDlg::kScene);
  // 4 was set on opening and ticking the background adds 16, giving 20.
  EXPECT_EQ(model.eraseBits, 4 | 16);
}

TEST_F(ShellDialogViewsTest, TheTabStripSkipsDisabledTabsOnKeysAndRefusesClicksOnThem) {
  TabCtrlExView tabs;
  for (const char* text : {"Display", "Spelling", "Paths", "Animation"}) tabs.addTab(text);
  tabs.resize(400, 30);
  tabs.show();
  EXPECT_TRUE(tabs.EnableTab(0, false));
  EXPECT_EQ(tabs.currentIndex(), 1);  // the selection left the disabled tab
  EXPECT_FALSE(tabs.isTabEnabled(0));
  tabs.setCurrentIndex(3);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // Delivered at once, without an event loop, so the next line can check the result. From 3 the
  // key wraps to 0, which is disabled, and lands on 1.
  QApplication::sendEvent(&tabs, &right);
  EXPECT_EQ(tabs.currentIndex(), 1);  // past the last, over the disabled first
  const QPoint onFirst = tabs.tabRect(0).center();
  QMouseEvent press(QEvent::MouseButtonPress, onFirst, tabs.mapToGlobal(onFirst), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&tabs, &press);
  EXPECT_EQ(tabs.currentIndex(), 1);
  // A page that refuses to be left keeps the selection on a key press.
  tabs.Model().askActivePage = [] { return false; };
  // Without the refusal this key would move from 1 to 2.
  QApplication::sendEvent(&tabs, &right);
  EXPECT_EQ(tabs.currentIndex(), 1);
}

TEST_F(ShellDialogViewsTest, ComposedTextReachesTheCanvasThroughTheClipboard) {
  int mode = 1;
  std::vector<std::pair<UINT, int>> typed;
  // The feed works on locals held by reference, so they are declared before the dialog and outlive
  // it.
  CIMEDialog ime(nullptr, ImeCanvasFeed{[&] { return mode; }, [&](int m) { mode = m; },
                                        [&](UINT unit, int repeat, UINT) { typed.emplace_back(unit, repeat); }});
  // A font reports the family it was asked for, so this holds even where that font is not
  // installed.
  EXPECT_EQ(ime.PrepareEdit()->font().family(), "MS PGothic");
  ime.Edit()->setPlainText("AB\n");
  ime.FeedTextToCanvas();
  // A letter comes with repeat 1; the line break comes as 13 with repeat -1.
  EXPECT_EQ(typed, (std::vector<std::pair<UINT, int>>{{'A', 1}, {'B', 1}, {13, -1}}));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "AB\n");  // the clipboard keeps the text
  ime.ClearText();
  EXPECT_TRUE(ime.Edit()->toPlainText().isEmpty());
}

TEST_F(ShellDialogViewsTest, TheSwatchListRendersTexturesOnceAndItsEditShowsTheEntry) {
  SwatchComboBox list;
  int renders = 0;
  // The first callback marks entries as empty, here index 2; the second draws a texture and counts
  // its calls.
  list.SetPalette({[](int, int index) { return index == 2; },
                   [&](int, int, QSize size) {
                     ++renders;
                     QImage image(size, QImage::Format_RGB32);
                     image.fill(Qt::green);
                     return image;
                   }});
  for (int32_t data : {0x0000FF, CSwatchCbox::kTextured, CSwatchCbox::kTextured, CSwatchCbox::kEmpty, 0xFF0000, 0}) {
    list.AddSwatch(data);
  }
  QImage canvas(40, 20, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  const QRect item(0, 0, 40, 20);
  list.DrawEntry(painter, 0, item);
  EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::red));  // 0x0000FF is red
  list.DrawEntry(painter, 1, item);
  list.DrawEntry(painter, 1, item);
  // Two draws but one render: the second comes from the cached picture. Its size of 39 by 23 is
  // not that of the 40 by 20 item.
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(list.CachedSwatch(1).size(), QSize(39, 23));
  EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::green));
  // Wipes the green left by entry 1, so that drawing anything would show.
  canvas.fill(Qt::black);
  list.DrawEntry(painter, 2, item);  // the palette marks it empty
  list.DrawEntry(painter, 3, item);  // item data -1
  EXPECT_EQ(canvas.pixelColor(5, 5), QColor(Qt::black));
  EXPECT_EQ(renders, 1);
  painter.end();

  list.SetEditSwatch(0x00FF00, 1);
  EXPECT_FALSE(list.EditPart()->Image().isNull());
  list.SetEditSwatch(0xFF0000, 4);
  // Entry 4 is a plain colour, so the picture shown for entry 1 has to be gone.
  EXPECT_TRUE(list.EditPart()->Image().isNull());
  EXPECT_EQ(list.EditPart()->Colour(), QColor(Qt::blue));
  list.ReleaseSwatch(1);
  EXPECT_TRUE(list.CachedSwatch(1).isNull());
}

}  // namespace
}  // namespace kesto

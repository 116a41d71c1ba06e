// The script edit control and the "Custom Property Editor" under the off-screen platform: typed
// keywords are re-cased and coloured, a paste over a selection colours every line it touched, Tab
// inserts a tab, and OK gives the edited text while Cancel gives the original.

#include "scripting/ui/ScriptEditView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextBlock>

#include "app/tests/OffscreenApplication.h"
#include "scripting/ui/ScriptPropertyDialog.h"

namespace kesto {
namespace {

// Sends one key press per character straight to the widget. sendEvent returns only after the event
// is handled, so text, caret and styles can be checked as soon as the call returns.
void TypeInto(QWidget& widget, const QString& text) {
  for (QChar c : text) {
    // Qt numbers its letter keys by the upper-case character, so 'd' gives 0x44, which is
    // Qt::Key_D. The event's text still carries the character as typed, which is what lets a test
    // show the re-casing.
    const int key = c == u' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
  }
}

// The text is separate from the key code because a press can insert something (Tab passes "\t") or
// only act as a command (End, Backspace, Ctrl+V), which passes none.
void PressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&widget, &press);
}

TEST(ScriptEditViewTest, TypedKeywordIsRecasedAndColoured) {
  testing::Application();
  ScriptEditView view;
  TypeInto(view, QStringLiteral("dim x"));
  EXPECT_EQ(view.ScriptText(), QStringLiteral("Dim x"));
  EXPECT_EQ(view.textCursor().position(), 5);
  EXPECT_EQ(view.StyleAt(0), ScriptStyle::Keyword);
  EXPECT_EQ(view.StyleAt(4), ScriptStyle::Other);

  PressKey(view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  TypeInto(view, QStringLiteral("rem hi"));
  EXPECT_EQ(view.ScriptText(), QStringLiteral("Dim x\tRem hi"));
  // "Dim x" fills 0 to 4, the tab is 5 and "Rem" is 6 to 8, so offset 10 is the h: the comment
  // covers the words after Rem too.
  EXPECT_EQ(view.StyleAt(10), ScriptStyle::Comment);

  // Backspace colours its line again: without its last letter the word is no keyword.
  view.SetScriptText(QStringLiteral("x = \"s\" : Dimx"));
  // Backspace deletes before the caret, so the caret must first go behind the final x. Removing it
  // turns Dimx into the keyword Dim, which starts at offset 10.
  PressKey(view, Qt::Key_End);
  PressKey(view, Qt::Key_Backspace);
  EXPECT_EQ(view.ScriptText(), QStringLiteral("x = \"s\" : Dim"));
  EXPECT_EQ(view.StyleAt(10), ScriptStyle::Keyword);
  // Offset 4 is the opening quote, well before the edit: colouring the line again must keep its
  // string.
  EXPECT_EQ(view.StyleAt(4), ScriptStyle::String);
}

TEST(ScriptEditViewTest, PasteOverASelectionColoursEveryTouchedLine) {
  testing::Application();
  ScriptEditView view;
  view.SetScriptText(QStringLiteral("a = 1\nb = 2\nc = 3"));
  EXPECT_EQ(view.StyleAt(4), ScriptStyle::Number);
  // textCursor() returns a copy, so the selection takes effect only with setTextCursor. Positions
  // 2 to 8 cover "= 1", the line break and "b ", which leaves "a " before the paste and "= 2"
  // after it.
  QTextCursor cursor = view.textCursor();
  cursor.setPosition(2);
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  view.setTextCursor(cursor);
  QGuiApplication::clipboard()->setText(QStringLiteral("'x\nif y then\nz "));
  PressKey(view, Qt::Key_V, Qt::ControlModifier);
  // Stops here on a mismatch, since the offsets below are counted in this exact text: line two
  // starts at 5, line three at 15, and its 2 stands at 19.
  ASSERT_EQ(view.ScriptText(), QStringLiteral("a 'x\nIf y Then\nz = 2\nc = 3"));
  EXPECT_EQ(view.StyleAt(2), ScriptStyle::Comment);
  EXPECT_EQ(view.StyleAt(5), ScriptStyle::Keyword);
  EXPECT_EQ(view.StyleAt(19), ScriptStyle::Number);
}

TEST(ScriptEditViewTest, SetTextColoursAllAndRecases) {
  testing::Application();
  ScriptEditView view;
  view.SetScriptText(QStringLiteral("if x = vbyesno then\n  s = \"open\nEND IF"));
  EXPECT_EQ(view.ScriptText(), QStringLiteral("If x = vbYesNo Then\n  s = \"open\nEnd If"));
  EXPECT_EQ(view.StyleAt(7), ScriptStyle::Constant);
  // Line two starts at 20 and its quote is at 26, so 28 lies inside the unclosed string. The
  // string ends with its line: End at 32 is a keyword again.
  EXPECT_EQ(view.StyleAt(28), ScriptStyle::String);
  EXPECT_EQ(view.StyleAt(32), ScriptStyle::Keyword);
  EXPECT_TRUE(view.font().fixedPitch());
  EXPECT_EQ(view.font().pointSize(), 10);
}

TEST(ScriptPropertyDialogTest, OkGivesTheEditedTextAndCancelTheOriginal) {
  testing::Application();
  {
    ScriptPropertyDialog dialog("x = 1\r\ny = 2");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Custom Property Editor"));
    dialog.Editor().SetScriptText(QStringLiteral("x = 1\ndim y"));
    // Called directly instead of through exec(), so no modal loop has to be run and left.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), "x = 1\r\nDim y");  // the editor's LF becomes CR LF again
  }
  {
    ScriptPropertyDialog dialog("x = 1");
    // The typing changes the editor before the reject, so the unchanged text below comes from
    // cancelling and not from an untouched editor.
    TypeInto(dialog.Editor(), QStringLiteral("changed"));
    dialog.reject();
    EXPECT_EQ(dialog.Text(), "x = 1");
  }
}

}  // namespace
}  // namespace kesto

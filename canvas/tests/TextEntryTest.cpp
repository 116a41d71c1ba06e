// Text typed on the canvas through its Qt key and input-method path: into a text window (with undo),
// into 3D text at the 3D caret and into a 3D template; the numeric keypad, the translation modes, the
// arrow-key nudges and a dead key composing one character.

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QString>

#include <cstring>
#include <string>

#include "canvas/tests/CanvasEditFixture.h"
#include "canvas/ui/CanvasMouseInput.h"
#include "document/UndoList.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

class TextEntryTest : public CanvasEditFixture {
protected:
  void SetUp() override {
    CanvasEditFixture::SetUp();
    if (HasFatalFailure()) return;
    input = std::make_unique<CanvasMouseInput>(*view, nullptr);
  }
  void TearDown() override {
    input.reset();
    CanvasEditFixture::TearDown();
  }

  CWindow2D* AddWindow(const char* name) {
    EXPECT_TRUE(view->MakeCurrent());
    auto* made = new CWindow2D(CWindow2D::kText);
    LOGFONTA font{};
    font.lfHeight = -20;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    made->Engine().m_DefaultFont = font;
    EXPECT_TRUE(made->CreateEngineWindow(nullptr, 300, 120));
    auto* added = new CNode(made, graph, true);
    added->SetName(name);
    graph->AddNode(added, nullptr, -1, true);
    made->ResetTransformKeys();
    view->ReleaseCurrent(false);
    return made;
  }

  // A key press and release as Qt delivers them.
  void Press(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    input->KeyEvent(QEvent::KeyPress, key, 0, modifiers, text);
    input->KeyEvent(QEvent::KeyRelease, key, 0, modifiers, text);
  }
  void Type(const QString& text) {
    for (QChar c : text) Press(c.toUpper().unicode(), QString(c));
  }

  std::u16string TextOf(CWindow2D* window) { return window->Engine().DLObject().GetWideText(); }
  CUndoList& Undo() { return *document->GetUndoList(); }

  void UseDejaVuFor3D() {
    LOGFONTA font{};
    font.lfHeight = -40;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    view->ChooseCharacterFont(font);
  }
  std::vector<CNode*> Nodes() {
    std::vector<CNode*> out;
    for (CNode* n = graph->GetNextNode(nullptr); n; n = graph->GetNextNode(n)) out.push_back(n);
    return out;
  }
  CNode* NodeNamed(const std::string& name) {
    for (CNode* n : Nodes())
      if (n->GetName() == name) return n;
    return nullptr;
  }

  std::unique_ptr<CanvasMouseInput> input;
};

// ---- a text window ----

TEST_F(TextEntryTest, TypedKeysGoToTheTextWindowAndUndoTakesThemBack) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  ASSERT_EQ(view->GetCurrentTextWindow(), window);
  const int32_t before = Undo().GetCount();
  Type("Hi");
  EXPECT_EQ(TextOf(window), u"Hi");
  EXPECT_TRUE(view->IsTextEntryActive());
  ASSERT_GT(Undo().GetCount(), before);
  while (Undo().GetCount() > before && Undo().CanUndo()) Undo().Undo();
  EXPECT_EQ(TextOf(window), u"");
  // Delete removes the character after the caret and types nothing itself.
  Type("ab");
  Press(Qt::Key_Home);
  Press(Qt::Key_Delete, QString(QChar(0x7F)));
  EXPECT_EQ(TextOf(window), u"b");
}

TEST_F(TextEntryTest, KeypadEnterReadsTheTypedNumberAndTypesNothing) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  Press(Qt::Key_Enter, "\r", Qt::KeypadModifier);
  EXPECT_EQ(host.typedNumberReads, 1);
  EXPECT_EQ(TextOf(window), u"");
  // The main block's Enter types a new row.
  Press(Qt::Key_Return, "\r");
  EXPECT_EQ(host.typedNumberReads, 1);
  EXPECT_EQ(TextOf(window), u"\r");
}

TEST_F(TextEntryTest, DeadKeyComposesOneCharacterWithoutTheUnicodeBuffer) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  input->KeyEvent(QEvent::KeyPress, Qt::Key_Dead_Acute, 0, Qt::NoModifier, QString());
  EXPECT_TRUE(view->IsDeadKeyPending());
  // The composing key arrives with the composed text.
  input->KeyEvent(QEvent::KeyPress, Qt::Key_E, 0, Qt::NoModifier, QString(QChar(0xE9)));
  EXPECT_FALSE(view->IsDeadKeyPending());
  EXPECT_EQ(view->GetUnicodeCharCount(), 0);
  EXPECT_NE(view->GetInputMode() & CMfcglView::kInputUnicodePending, CMfcglView::kInputUnicodePending);
  EXPECT_EQ(TextOf(window), u"\u00E9");
}

TEST_F(TextEntryTest, CompositionIsReplacedAsItChanges) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  Type("a");
  // Pre-edit strings of changing length, then the result: each replaces the last exactly.
  for (const char16_t* preedit : {u"\u304B", u"\u304B\u3093", u"\u304B\u3093\u3058", u"\u6F22\u5B57"}) {
    input->InputMethodEvent(QString::fromStdU16String(preedit), QString());
    EXPECT_EQ(TextOf(window), std::u16string(u"a") + preedit);
  }
  input->InputMethodEvent(QString(), QString::fromStdU16String(u"\u6F22\u5B57"));
  EXPECT_EQ(TextOf(window), u"a\u6F22\u5B57");
  EXPECT_FALSE(view->IsImeComposing());
  // A cancelled composition leaves nothing behind.
  input->InputMethodEvent(QString::fromStdU16String(u"\u304B"), QString());
  input->InputMethodEvent(QString(), QString());
  EXPECT_EQ(TextOf(window), u"a\u6F22\u5B57");
}

TEST_F(TextEntryTest, TranslationModesAndTheirMacroLines) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  host.translation['a'] = 'x';
  macros.recording = true;
  // Ctrl+"=": the next character only.
  keys.SetKeyDown(VK_CONTROL, true);
  Press('=', "=", Qt::ControlModifier);
  keys.SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(view->GetInputMode(), CMfcglView::kInputTranslateOnce);
  Type("aa");
  EXPECT_EQ(TextOf(window), u"xa");
  ASSERT_EQ(macros.macroLines.size(), 2u);
  EXPECT_EQ(macros.macroLines[0], "ActiveCanvas.TranslationMode True\r\n");
  EXPECT_EQ(macros.macroLines[1], "ActiveCanvas.TranslationMode False\r\n");
  // Ctrl+"-" twice: on, then off again.
  keys.SetKeyDown(VK_CONTROL, true);
  Press('-', "-", Qt::ControlModifier);
  EXPECT_EQ(view->GetInputMode(), CMfcglView::kInputTranslate);
  keys.SetKeyDown(VK_CONTROL, false);
  view->OnChar('a', 1, 0);
  view->OnChar('a', 1, 0);
  keys.SetKeyDown(VK_CONTROL, true);
  Press('-', "-", Qt::ControlModifier);
  keys.SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(view->GetInputMode(), 0);
  EXPECT_EQ(TextOf(window), u"xaxx");
  ASSERT_EQ(macros.macroLines.size(), 4u);
  EXPECT_EQ(macros.macroLines[2], "ActiveCanvas.TranslationMode True\r\n");
  EXPECT_EQ(macros.macroLines[3], "ActiveCanvas.TranslationMode False\r\n");
  EXPECT_EQ(host.translationPanes, (std::vector<bool>{true, false, true, false}));
}

// ---- the numeric keypad ----

TEST_F(TextEntryTest, KeypadDigitsBuildTheMessageNumber) {
  struct Case {
    int32_t restart;
    int32_t start;
    const char* digits;
    int32_t expected;
  } cases[] = {
      {1, 555, "123", 123},
      {0, 45, "123", 45123},
      {0, 12345678, "9", 23456789},  // the ninth digit drops the leading one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    document->SetRestartNumberEntry(c.restart);
    document->SetMessageNumber(c.start);
    for (const char* d = c.digits; *d; ++d) Press(*d, QString(QChar(*d)), Qt::KeypadModifier);
    EXPECT_EQ(document->GetMessageNumber(), c.expected);
    EXPECT_EQ(document->GetRestartNumberEntry(), 0);
  }
  Press('.', ".", Qt::KeypadModifier);
  EXPECT_EQ(document->GetMessageNumber(), 0);
}

// ---- arrow nudges ----

TEST_F(TextEntryTest, ArrowsNudgeBySnapAndShift) {
  CNode* square = AddSquare("Square", 0.0, 0.0);
  Select(square);
  struct Case {
    bool snap;
    bool shift;
    double pixels;
  } cases[] = {{false, false, 1.0}, {false, true, 10.0}, {true, false, 20.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    output.preferences["ALIGNMENTGRIDSNAPTOX"] = c.snap ? 1 : 0;
    output.preferences["ALIGNMENTGRIDXSPACING"] = 20;
    square->SetKey(XPosition, 0, 0.0, ModeDefault, true);
    const double before = WindowPointOf(Value(square, XPosition), 0.0).x;
    keys.SetKeyDown(VK_SHIFT, c.shift);
    Press(Qt::Key_Right, QString(), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    keys.SetKeyDown(VK_SHIFT, false);
    double depth = 0;
    (void)depth;
    const POINT after = WindowPointOf(Value(square, XPosition), 0.0);
    if (c.snap)
      EXPECT_LT(GridOffset(after.x, 20.0), 1.5);
    else
      EXPECT_NEAR(after.x - before, c.pixels, 1.0);
  }
}

TEST_F(TextEntryTest, ArrowsMoveTheCaretAloneOrNudgeEveryNode) {
  CWindow2D* window = AddWindow("Text");
  CNode* square = AddSquare("Square", 0.0, 0.0);
  Select(window->GetNode());
  Type("ab");
  CLegacyRowBased& text = window->Engine().DLObject().Active();
  int row = 0, column = 0;
  text.GetCaret(row, column);
  const double squareX = Value(square, XPosition);
  Press(Qt::Key_Left);
  int row2 = 0, column2 = 0;
  text.GetCaret(row2, column2);
  EXPECT_EQ(column2, column - 1);
  EXPECT_DOUBLE_EQ(Value(square, XPosition), squareX);
  // With the square selected too, the arrow moves both nodes and leaves the caret.
  document->SelectNode(square, false, true, false, document->GetActiveScene());
  const double windowX = Value(window->GetNode(), XPosition);
  Press(Qt::Key_Left);
  text.GetCaret(row2, column2);
  EXPECT_EQ(column2, column - 1);
  EXPECT_LT(Value(square, XPosition), squareX);
  EXPECT_LT(Value(window->GetNode(), XPosition), windowX);
}

// ---- the previous object, Tab ----

TEST_F(TextEntryTest, PreviousObjectGoesBackInPriorityOrder) {
  CNode* first = AddSquare("First", -0.5, 0.0);
  CNode* second = AddSquare("Second", 0.5, 0.0);
  CWindow2D* window = AddWindow("Text");
  macros.recording = true;
  Select(second);
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdSelectPreviousObject, CN_COMMAND, nullptr));
  EXPECT_EQ(Current(), first);
  EXPECT_FALSE(view->IsCaretShown());
  ASSERT_FALSE(macros.selection->lines.empty());
  EXPECT_EQ(macros.selection->lines.back(), "ActiveCanvas.Selection.Execute(\"Select Next Object\")\r\n");
  // Before the first node comes the last one: the text window, whose caret then shows.
  ASSERT_TRUE(view->OnCmdMsg(CMfcglView::kCmdSelectPreviousObject, CN_COMMAND, nullptr));
  EXPECT_EQ(Current(), window->GetNode());
  EXPECT_TRUE(view->IsCaretShown());
  EXPECT_TRUE(window->Engine().m_bEdited);
}

TEST_F(TextEntryTest, TabStepsTemplateFieldsOrTypesATab) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  Press(Qt::Key_Tab, "\t");
  EXPECT_EQ(TextOf(window), u"\t");
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  text.AddTemplate(RECT{0, 40, 100, 70}, 1);
  text.AddTemplate(RECT{0, 80, 100, 110}, 2);
  text.SetActiveTemplate(1);
  Press(Qt::Key_Tab, "\t");
  EXPECT_EQ(text.ActiveTemplate(), text.Elements().GetTextRegionPtr(2));
  EXPECT_EQ(TextOf(window), u"\t");
}

// ---- 3D text ----

TEST_F(TextEntryTest, CharactersBecome3DObjectsAtTheCaret) {
  UseDejaVuFor3D();
  view->SetCaret(40.0, 60.0);
  Type("A");
  CNode* a = NodeNamed("A");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->GetPrimitive(), nullptr);
  EXPECT_EQ(a->GetPrimitive()->GetTypeId(), TypeCharacter3D);
  EXPECT_FALSE(view->IsTextEntryActive());
  EXPECT_NEAR(Value(a, ZPosition), -2.0, 1e-9);
  EXPECT_GT(view->GetCaretX(), 40.0);  // the caret moved on by the character's width
  // A wide character of a Unicode keyboard is named by its decimal code.
  Press(0x04D2, QString(QChar(0x04D2)));
  EXPECT_NE(NodeNamed("U+1234"), nullptr);
  // A character in two halves is one object.
  const size_t count = Nodes().size();
  const QString pair = QString::fromUcs4(U"\U0001F600", 1);
  input->KeyEvent(QEvent::KeyPress, 0, 0, Qt::NoModifier, pair);
  EXPECT_EQ(Nodes().size(), count + 1);
  EXPECT_TRUE(view->IsCharComplete());
  // Backspace takes the last character away; undo puts it back.
  CNode* last = Nodes().back();
  const std::string lastName = last->GetName();
  Press(Qt::Key_Backspace, "\b");
  EXPECT_EQ(Nodes().size(), count);
  Undo().Undo();
  EXPECT_NE(NodeNamed(lastName), nullptr);
}

TEST_F(TextEntryTest, EnterIn3DTextDropsTheCaretBelowThePointer) {
  UseDejaVuFor3D();
  view->SetMousePoint(70.0, 30.0, 0.5);
  view->SetCaret(100.0, 30.0);
  Press(Qt::Key_Return, "\r");
  EXPECT_DOUBLE_EQ(view->GetCaretX(), 0.0);
  EXPECT_DOUBLE_EQ(view->GetCaretY(), 90.0);
}

TEST_F(TextEntryTest, TypingIntoA3DTemplate) {
  UseDejaVuFor3D();
  auto* templ = new C3DTemplate();
  auto* node = new CNode(templ, graph, true);
  node->SetName("Template");
  graph->AddNode(node, nullptr, -1, true);
  templ->ResetTransformKeys();
  Select(node);
  ASSERT_EQ(C3DTemplate::FromNode(Current()), templ);
  Type("ab");
  EXPECT_EQ(templ->GetTextBstr(false), u"ab");
  EXPECT_EQ(templ->Characters().size(), 2u);
  EXPECT_EQ(view->GetTypingTemplate(), templ);
  // A selected character takes the caret: the next one goes in after it.
  const std::vector<CCharacterPrimitive*> typed = templ->Characters();
  Select(typed[0]->GetNode());
  EXPECT_EQ(view->GetTypingTemplate(), templ);
  Type("c");
  std::vector<CCharacterPrimitive*> now = templ->Characters();
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0]->code, uint32_t('a'));
  EXPECT_EQ(now[1]->code, uint32_t('c'));
  EXPECT_EQ(now[2]->code, uint32_t('b'));
  // Backspace at the typing caret takes the character before it.
  Press(Qt::Key_Backspace, "\b");
  now = templ->Characters();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[1]->code, uint32_t('b'));
}

}  // namespace
}  // namespace kesto::canvas_testing

// Text typed on the canvas through its Qt key and input-method path: into a text window (with undo),
// into 3D text at the 3D caret and into a 3D template; the numeric keypad, the translation modes, the
// arrow-key nudges and a dead key composing one character.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QString>

#include <cstring>
#include <string>

#include "canvas/tests/CanvasEditFixture.h"
#include "canvas/ui/CanvasMouseInput.h"
#include "canvas/ui/CanvasWidget.h"
#include "document/UndoList.h"
#include "elements/3DTemplate.h"
#include "elements/CharacterPrimitive.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/ElementNodes.h"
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

  CWindow2D* AddWindow(const char* name) { return AddTextWindow(name); }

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

// A window that animates its characters gives each typed character a node of its own, one undo step
// each; a space gets none.
TEST_F(TextEntryTest, TypingIntoAnAnimatedWindowGivesEachCharacterItsNode) {
  CWindow2D* window = AddWindow("Anim");
  window->m_bAnimatedElements = 1;
  Select(window->GetNode());
  const size_t before = Nodes().size();
  const int32_t steps = Undo().GetCount();
  Type("ab c");
  EXPECT_EQ(TextOf(window), u"ab c");
  std::vector<CNode*> added;
  for (CNode* n : Nodes())
    if (n != window->GetNode() && n->GetPrimitive() && n->GetPrimitive()->GetTypeId() == Type2DChar) added.push_back(n);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(Nodes().size(), before + 3);
  EXPECT_GE(Undo().GetCount(), steps + 3);
  // Undo takes the last character's node out first.
  CNode* last = added.back();
  while (graph->ContainsNode(last) && Undo().CanUndo()) Undo().Undo();
  EXPECT_FALSE(graph->ContainsNode(last));
  EXPECT_TRUE(graph->ContainsNode(added.front()));
}

// With a text effect over the whole window the typed character joins the others under the window's
// group node, keyed by the effect.
TEST_F(TextEntryTest, TypingIntoAnAnimatedWindowWithAnEffectGroupsTheNodes) {
  CWindow2D* window = AddWindow("Effect");
  window->m_bAnimatedElements = 1;
  TextEffectRecord effect;
  effect.valid = 1;
  effect.applyTo = TextEffectRecord::kAllElements;
  effect.fadeRate = 100;
  effect.duration = 15;
  window->m_Effects[EffectKey::kWholeWindow].in = std::make_unique<CWindow2D::EffectBytes>(effect.ToBytes());
  Select(window->GetNode());
  Type("xy");
  EXPECT_EQ(view->GetCurrentTextWindow(), window) << "the window stays the one typed into";
  CNode* group = NodeNamed("Effect.Animated");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(window->GetEditNode(), group);
  EXPECT_EQ(group->GetChildCount(), 2);
  for (CNode* c = group->GetNextChild(nullptr); c; c = group->GetNextChild(c)) EXPECT_NE(c->GetAnimation(), nullptr);
  // Switching the nodes off takes them and the emptied group out of the scene.
  view->RefreshDependentNodes(window, false);
  EXPECT_EQ(NodeNamed("Effect.Animated"), nullptr);
  EXPECT_FALSE(window->m_bAnimatedElements);
}

// Typing leaves a modified space taken for the moment (not in multi view, not with the scene camera)
// and switches the effect progress off.
TEST_F(TextEntryTest, TypingLeavesAMomentaryModifiedSpaceAndTheEffectProgress) {
  struct Case {
    const char* name;
    bool multiView, sceneCamera;
    uint8_t normalAfter, switchAfter;
  } cases[] = {
      {"single view", false, false, 1, 0},
      {"multi view", true, false, 0, 1},
      {"scene camera", false, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWindow2D* window = AddWindow(c.name);
    Select(window->GetNode());
    view->SetMultiView(c.multiView);
    ASSERT_EQ(view->IsMultiView(), c.multiView);
    window->m_b3DTransform = c.sceneCamera ? 1 : 0;
    window->m_bNormalSpace = 0;
    window->m_nSpaceSwitch = 1;
    window->SetPlaying(true);
    Type("k");
    EXPECT_EQ(window->m_bNormalSpace, c.normalAfter);
    EXPECT_EQ(window->m_nSpaceSwitch, c.switchAfter);
    EXPECT_FALSE(window->IsPlaying());
    view->SetMultiView(false);
  }
  // A modified space chosen for good stays.
  CWindow2D* window = AddWindow("kept");
  Select(window->GetNode());
  window->m_bNormalSpace = 0;
  window->m_nSpaceSwitch = 0;
  Type("k");
  EXPECT_EQ(window->m_bNormalSpace, 0);
}

// In an animated window Delete and the arrows only open the undo record: the engine does not get them.
TEST_F(TextEntryTest, KeysInAnAnimatedWindowDoNotReachTheEngine) {
  CWindow2D* window = AddWindow("Keys");
  Select(window->GetNode());
  Type("ab");
  window->m_bAnimatedElements = 1;
  Press(Qt::Key_Left);
  Press(Qt::Key_Delete, QString(QChar(0x7F)));
  EXPECT_EQ(TextOf(window), u"ab");
  window->m_bAnimatedElements = 0;
  Press(Qt::Key_Left);
  Press(Qt::Key_Delete, QString(QChar(0x7F)));
  EXPECT_EQ(TextOf(window), u"a");
}

// The canvas window's focus and cursor events reach the view: focus going to a property frame writes
// its macro line, and the window shows the cursor the view chose.
TEST_F(TextEntryTest, FocusAndCursorEventsOfTheCanvasWindow) {
  if (!qApp) {
    static int argc = 1;
    static char name[] = "kesto_canvas_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  QWidget top;
  auto* canvasWindow = new CanvasWidget(&top, CanvasWidget::Surface::Pbuffer);
  auto* templateBar = new QWidget(&top);
  templateBar->setObjectName(CanvasWidget::kTemplateBarName);
  auto* field = new QLineEdit(templateBar);
  auto* objectDialog = new QWidget(&top);
  objectDialog->setObjectName(CanvasWidget::kObjectDialogName);
  auto* elsewhere = new QLineEdit(&top);
  EXPECT_EQ(CanvasWidget::FocusTargetKind(field), 2);
  EXPECT_EQ(CanvasWidget::FocusTargetKind(objectDialog), 1);
  EXPECT_EQ(CanvasWidget::FocusTargetKind(elsewhere), 0);
  EXPECT_EQ(CanvasWidget::FocusTargetKind(nullptr), 0);

  CanvasMouseInput windowInput(*view, canvasWindow);
  canvasWindow->SetInput(&windowInput);
  macros.recording = true;
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  struct Case {
    QWidget* next;
    const char* line;
  } cases[] = {
      {field, "Kesto.ActivateFrame \"Template Properties\"\r\n"},
      {objectDialog, "Kesto.ActivateFrame \"2D Object Properties\"\r\n"},
      {elsewhere, nullptr},
  };
  for (const Case& c : cases) {
    macros.macroLines.clear();
    windowInput.FocusOutEvent(CanvasWidget::FocusTargetKind(c.next));
    if (c.line) {
      EXPECT_EQ(macros.macroLines, std::vector<std::string>{c.line});
    } else {
      EXPECT_TRUE(macros.macroLines.empty());
    }
  }
  // Qt's own focus-out reaches the view too (the new focus is the application's focus widget then).
  macros.macroLines.clear();
  QApplication::sendEvent(canvasWindow, &out);
  EXPECT_TRUE(macros.macroLines.empty()) << "no property frame has the focus";
  macros.recording = false;
  macros.macroLines.clear();
  windowInput.FocusOutEvent(2);
  EXPECT_TRUE(macros.macroLines.empty()) << "nothing is written without recording";

  // The cursor of the mouse mode, set once per change; the text engine's cursor over a text window.
  host.currentMode = 4;
  windowInput.CursorEvent(true);
  EXPECT_EQ(view->GetShownCursor(), 4);
  EXPECT_EQ(canvasWindow->cursor().shape(), Qt::SizeFDiagCursor);
  host.currentMode = 6;
  windowInput.CursorEvent(true);
  EXPECT_EQ(canvasWindow->cursor().shape(), Qt::SizeHorCursor);
  windowInput.CursorEvent(false);
  EXPECT_EQ(view->GetShownCursor(), -1);
  CWindow2D* window = AddWindow("Cursor");
  Select(window->GetNode());
  window->Engine().m_CursorType = 1;
  windowInput.CursorEvent(true);
  EXPECT_EQ(view->GetShownCursor(), CMfcglView::kTextEngineCursor);
  EXPECT_EQ(canvasWindow->cursor().shape(), Qt::IBeamCursor);
  canvasWindow->SetInput(nullptr);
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

TEST_F(TextEntryTest, TheResultReachesTheWindowThroughTheCompositionWindow) {
  CWindow2D* window = AddWindow("Text");
  Select(window->GetNode());
  ASSERT_NE(view->GetImeDialog(), nullptr);
  ASSERT_NE(view->GetImeEdit(), nullptr);
  host.keyboardLanguage = "ja_JP";
  input->InputMethodEvent(QString::fromStdU16String(u"\u304B"), QString());
  input->InputMethodEvent(QString(), QString::fromStdU16String(u"\u6F22\u5B57"));
  ASSERT_EQ(host.imeFeeds.size(), 1u);
  EXPECT_EQ(host.imeFeeds[0], u"\u6F22\u5B57");
  EXPECT_TRUE(host.imeHidden) << "a Japanese keyboard hides the window after the feed";
  EXPECT_TRUE(host.imeText.empty()) << "the window's text is cleared";
  EXPECT_EQ(TextOf(window), u"\u6F22\u5B57") << "the pre-edit left, the result typed once";
  EXPECT_FALSE(view->IsImeComposing());
  EXPECT_FALSE(view->IsImeGuardSet());

  // A result longer than the engine's bound is cut to it (a clock takes no characters: nothing is typed).
  CWindow2D* clock = AddTextWindow("Clock", 300, 120, CWindow2D::kClock);
  Select(clock->GetNode());
  const std::u16string flood(CVelmar2dCGWnd::kMaxTypedText + 50, u'x');
  input->InputMethodEvent(QString(), QString::fromStdU16String(flood));
  ASSERT_EQ(host.imeFeeds.size(), 2u);
  EXPECT_EQ(host.imeFeeds[1].size(), CVelmar2dCGWnd::kMaxTypedText);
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

TEST_F(TextEntryTest, AClickOnATemplatesCharacterPlacesItsCaretAndSelectsTheTemplate) {
  UseDejaVuFor3D();
  auto* templ = new C3DTemplate();
  auto* node = new CNode(templ, graph, true);
  node->SetName("Template");
  graph->AddNode(node, nullptr, -1, true);
  templ->ResetTransformKeys();
  Select(node);
  Type("ab");
  const std::vector<CCharacterPrimitive*> typed = templ->Characters();
  ASSERT_EQ(typed.size(), 2u);
  CNode* first = typed[0]->GetNode();
  double w = 0, h = 0;
  typed[0]->GetExtent(&w, &h);
  const POINT at = WindowPointOf(Value(first, XPosition) + w / 2, Value(first, YPosition) + h / 2);
  ASSERT_EQ(view->PickNodeAt(at.x, at.y), first->GetId()) << "the character is not where the click goes";

  Select(typed[1]->GetNode());
  Click(at);
  EXPECT_EQ(Current(), node) << "the template is selected, not its character";
  EXPECT_EQ(templ->left, first) << "the caret stands after the clicked character";

  // With its characters as nodes of their own the click selects the character.
  templ->SetAnimateMode(true);
  Select(node);
  Click(at);
  EXPECT_EQ(Current(), first);
}

}  // namespace
}  // namespace kesto::canvas_testing

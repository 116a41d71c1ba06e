// The canvas's answers to the document's hints, node preparation with shared 3D fonts, the mouse point
// mapping and the status line it sends to the main frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "canvas/tests/CanvasEditFixture.h"
#include "document/UndoList.h"
#include "elements/CameraPrimitive.h"
#include "text2d/Window2D.h"
#include "text_geometry/FontData.h"

namespace kesto::canvas_testing {
namespace {

// A 3D character as the font hints see it: its font data and its font-available value.
class FakeCharacter : public CPrimitive {
public:
  // The font pointer is borrowed and never deleted here. The canvas replaces it through
  // SetObjectValue, so tests compare addresses to see whether two characters share a font.
  explicit FakeCharacter(CFontData* font) : font(font) {
    typeId = TypeCharacter3D;
    kind = Kind3DObject;
  }
  // Answers true even when the font is null; the caller has to check the pointer itself. The
  // character without a font in the preparation test depends on this.
  bool GetObjectValue(int32_t id, int32_t, void** out) override {
    if (id != CMfcglView::kFontDataValue) return false;
    *out = font;
    return true;
  }
  bool SetObjectValue(int32_t id, int32_t, void* value) override {
    if (id != CMfcglView::kFontDataValue) return false;
    font = static_cast<CFontData*>(value);
    return true;
  }
  bool SetIntValue(int32_t id, int32_t, int32_t value) override {
    if (id != CMfcglView::kFontAvailableValue) return false;
    available = value;
    return true;
  }
  // Any text value reads as "K", which is the letter the message about missing font data quotes.
  bool GetTextValue(int32_t, int32_t, std::string* out) override {
    *out = "K";
    return true;
  }
  CFontData* font;
  // -1 means that the canvas has not reported on the font. It sets 1 for an available face and 0
  // for a missing one.
  int32_t available = -1;
};

// The test keeps ownership of the font while the character gets the raw pointer. The face name
// with its terminating zero has to fit lfFaceName, which holds LF_FACESIZE characters.
std::unique_ptr<CFontData> MakeFont(const char* face, LONG height) {
  auto font = std::make_unique<CFontData>();
  LOGFONTA& log = font->GetEnumLogFont()->elfLogFont;
  log.lfHeight = height;
  log.lfWeight = 400;
  std::strcpy(log.lfFaceName, face);
  return font;
}

class DocumentUpdateTest : public CanvasEditFixture {
protected:
  CNode* AddCharacter(const char* name, CFontData* font) {
    auto* element = new FakeCharacter(font);
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, true);
    return node;
  }
  // Valid only for nodes made by AddCharacter, since the cast checks nothing.
  FakeCharacter* CharacterOf(CNode* node) { return static_cast<FakeCharacter*>(node->GetPrimitive()); }
  void SelectBoth(CNode* a, CNode* b) {
    document->SelectNode(a, true, false, false, nullptr);
    document->AddToSelection(b, nullptr);
  }
  // The sub-code goes into the upper 16 bits and the code into the lower ones, so Hint(code, 0)
  // equals the bare code. The code itself must fit 16 bits or it would run into the sub-code.
  uint32_t Hint(uint32_t code, uint32_t sub) { return sub << 16 | code; }
};

// The plain update and the simple hints: what the canvas redraws and what reaches the style view.
TEST_F(DocumentUpdateTest, HintsRedrawAndReachTheStyleView) {
  CNode* square = AddSquare("Square", 0, 0);
  Select(square);  // the effect hint needs a current element
  struct Case {
    const char* name;
    uint32_t hint;
    CNode* argument;
    bool redraws;
    bool tail;
    bool clockList;
  };
  const Case cases[] = {
      {"plain update", 0, nullptr, true, true, false},
      {"node changed without a node", kHintGraphParam, nullptr, false, false, false},
      {"node changed", kHintGraphParam, square, true, true, false},
      {"redraw", kHintLight, nullptr, true, true, false},
      {"dialogs refresh", kHintContent, square, true, true, true},
      {"font change of an unknown kind", Hint(kHintStyleFont, 6), nullptr, false, false, false},
      {"effect change of an unknown kind", Hint(kHintStyleEffects, 3), nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check below asks for more than this count and not for one more, because a hint may
    // invalidate the window several times.
    const int before = window->invalidations;
    host.styleObjects.clear();
    view->OnUpdate(nullptr, c.hint, c.argument);
    EXPECT_EQ(window->invalidations > before, c.redraws);
    // In this table a hint that redraws also reaches the style view, exactly once. The check is
    // fatal since the entry is read next.
    ASSERT_EQ(host.styleObjects.size(), c.tail ? 1u : 0u);
    if (c.tail) {
      EXPECT_EQ(host.styleObjects[0].first, c.argument);
      EXPECT_EQ(host.styleObjects[0].second, c.clockList);
    }
  }
}

TEST_F(DocumentUpdateTest, AFontHintAboveFiveChangesNothing) {
  auto* text = new CWindow2D(CWindow2D::kText);
  auto* node = new CNode(text, graph, true);
  graph->AddNode(node, nullptr, -1, true);
  document->SelectNode(node, true, false, false, nullptr);
  // Copies, not references: a reference would change along with the original and the comparison
  // would always succeed.
  const LOGFONTA documentFont = document->GetStyleFont();
  const LOGFONTA windowFont = text->m_Font;
  const size_t steps = document->GetUndoList()->UndoableCount();
  // The new value travels in the pointer argument itself as a number; nothing is pointed to.
  // Sub-code 6 is the first one past the known range.
  view->OnUpdate(nullptr, Hint(kHintStyleFont, 6), reinterpret_cast<void*>(intptr_t(700)));
  // Comparing the raw bytes covers every field of the font at once, so no partial change slips
  // through.
  EXPECT_EQ(std::memcmp(&document->GetStyleFont(), &documentFont, sizeof documentFont), 0);
  EXPECT_EQ(std::memcmp(&text->m_Font, &windowFont, sizeof windowFont), 0);
  EXPECT_EQ(document->GetUndoList()->UndoableCount(), steps);
}

TEST_F(DocumentUpdateTest, FontAndEffectHintsReachTheSelectedTextWindowAsUndoSteps) {
  ASSERT_TRUE(view->MakeCurrent());
  auto* text = new CWindow2D(CWindow2D::kText);
  // The engine window is made and filled while the view's rendering context is current, and the
  // context is released once that is done.
  ASSERT_TRUE(text->CreateEngineWindow(nullptr, 200, 40));
  text->Engine().DLObject().SetWideText(u"Bold");
  view->ReleaseCurrent(false);
  auto* node = new CNode(text, graph, true);
  node->SetName("Text");
  graph->AddNode(node, nullptr, -1, true);
  Select(node);
  CUndoList& undo = *document->GetUndoList();
  const size_t steps = undo.UndoableCount();
  // The value 1 for sub-code 3 must turn into weight 700 in three places: the window's font, the
  // document's style and the characters already in the text.
  view->OnUpdate(nullptr, Hint(kHintStyleFont, 3), reinterpret_cast<void*>(intptr_t(1)));
  EXPECT_EQ(text->m_Font.lfWeight, 700);
  EXPECT_EQ(document->GetStyleFont().lfWeight, 700);
  CLegacyRowBased& region = text->Engine().DLObject().Active();
  EXPECT_EQ(region.GetCharacter(0)->GetStyle()->m_Font.lfWeight, 700);
  ASSERT_EQ(undo.UndoableCount(), steps + 1);
  // A face colour with its transparency in the high byte.
  view->OnUpdate(nullptr, Hint(kHintStyleEffects, 1), reinterpret_cast<void*>(uintptr_t(0x1E0000FFu)));
  // 0x1E0000FF splits into the colour 0x0000FF from the lower three bytes and the transparency
  // 0x1E from the top one. The colour must not keep the top byte.
  EXPECT_EQ(text->m_Eff.m_FaceColor, COLORREF(0x0000FF));
  EXPECT_EQ(text->m_Eff.m_Transparency, 0x1E);
  EXPECT_EQ(region.GetCharacter(0)->GetStyle()->m_Eff.m_FaceColor, COLORREF(0x0000FF));
  EXPECT_EQ(document->GetStyleEffects().m_FaceColor, COLORREF(0x0000FF));
  ASSERT_EQ(undo.UndoableCount(), steps + 2);
  // Undo runs backwards: the first call takes back the colour, the second the weight. The
  // character's own style must lose the 700, not just the window's.
  ASSERT_TRUE(undo.Undo());
  ASSERT_TRUE(undo.Undo());
  EXPECT_NE(region.GetCharacter(0)->GetStyle()->m_Font.lfWeight, 700);
}

TEST_F(DocumentUpdateTest, AGradientPickReachesTheSelectedTextWindow) {
  ASSERT_TRUE(view->MakeCurrent());
  auto* text = new CWindow2D(CWindow2D::kText);
  ASSERT_TRUE(text->CreateEngineWindow(nullptr, 200, 40));
  text->Engine().DLObject().SetWideText(u"Ramp");
  view->ReleaseCurrent(false);
  auto* node = new CNode(text, graph, true);
  node->SetName("Text");
  graph->AddNode(node, nullptr, -1, true);
  Select(node);
  // The host has one gradient, under number 4. The colour of its first anchor shows later that
  // this gradient was really copied into the window.
  host.gradientNumber = 4;
  host.gradient.m_Anchors[0].m_Color = 0x00FF00;
  host.gradient.m_Anchors[0].m_Enabled = 1;
  const size_t steps = document->GetUndoList()->UndoableCount();
  // For the gradient hints the argument points to the number, unlike the font and colour hints
  // above, where the pointer itself is the value.
  int number = 4;
  view->OnUpdate(nullptr, Hint(kHintStyleEffects, 5), &number);
  EXPECT_EQ(text->m_Eff.m_HasRamp[0], 1);
  EXPECT_EQ(text->m_Eff.m_FaceDrawingCase, 3);
  EXPECT_EQ(text->m_Eff.m_FaceRamp.m_Anchors[0].m_Color, COLORREF(0x00FF00));
  EXPECT_EQ(document->GetStyleEffects().m_HasRamp[0], 1);
  EXPECT_EQ(document->GetUndoList()->UndoableCount(), steps + 1);
  // Sub-code 5 sets the face's ramp at index 0, and 6 with the same number sets the edge's at
  // index 1.
  view->OnUpdate(nullptr, Hint(kHintStyleEffects, 6), &number);
  EXPECT_EQ(text->m_Eff.m_HasRamp[1], 1);
  EXPECT_EQ(text->m_Eff.m_EdgeDrawingCase[0], 5);
  // A number the list holds no gradient for changes nothing.
  number = 7;
  // The flag is still 1 from the first pick. Clearing it makes a wrongly accepted number 7
  // visible.
  text->m_Eff.m_HasRamp[0] = 0;
  view->OnUpdate(nullptr, Hint(kHintStyleEffects, 5), &number);
  EXPECT_EQ(text->m_Eff.m_HasRamp[0], 0);
}

TEST_F(DocumentUpdateTest, TheCameraHintSetsTheProjectionDistanceUnlessSubCodeOneAsksToKeepIt) {
  auto* camera = new CPerspectiveCameraPrimitive();
  camera->SetFieldOfView(60.0);
  graph->AddNode(new CNode(camera, graph, true), nullptr, -1, true);
  ASSERT_EQ(graph->GetCameraElement(), camera);
  // Half the field of view in radians is 60 * pi / 360, or 30 degrees. The distance is 0.5 /
  // tan(30 degrees), about 0.866.
  const double expected = 0.5 / std::tan(60.0 * 3.141592654 / 360.0);
  struct Case {
    uint32_t hint;
    double distance;
  };
  for (const Case& c : {Case{kHintCamera, expected}, Case{Hint(kHintCamera, 1), 7.0}, Case{Hint(kHintCamera, 2), expected}}) {
    SCOPED_TRACE(c.hint);
    // 7.0 is far from the computed 0.866, so each case shows whether the distance was replaced or
    // kept. It is set again per case because the one before may have changed it.
    view->SetProjectionDistance(7.0);
    view->OnUpdate(nullptr, c.hint, nullptr);
    EXPECT_NEAR(view->GetProjectionDistance(), c.distance, 1e-12);
    EXPECT_TRUE(view->IsCameraSelected());
  }
}

TEST_F(DocumentUpdateTest, AFaceChangeGivesTwoCharactersOneSharedFontData) {
  std::unique_ptr<CFontData> first = MakeFont("DejaVu Serif", -30);
  std::unique_ptr<CFontData> second = MakeFont("DejaVu Sans Mono", -30);
  CNode* a = AddCharacter("A", first.get());
  CNode* b = AddCharacter("B", second.get());
  SelectBoth(a, b);
  // The face hint's argument is a pointer to the text. The hint parameter is a plain void pointer,
  // hence the cast.
  static const char face[] = "DejaVu Sans";
  view->OnUpdate(nullptr, Hint(kHintStyleFont, 1), const_cast<char*>(face));
  // The characters get a font data object made for the new face; the first character's old one is
  // not edited in place.
  ASSERT_NE(CharacterOf(a)->font, first.get());
  EXPECT_EQ(CharacterOf(a)->font, CharacterOf(b)->font);
  EXPECT_STREQ(CharacterOf(a)->font->GetEnumLogFont()->elfLogFont.lfFaceName, "DejaVu Sans");
  // Only the face changes: the height of -30 is carried over from the old font.
  EXPECT_EQ(CharacterOf(a)->font->GetEnumLogFont()->elfLogFont.lfHeight, -30);
  // Two characters changed but one entry in the view's list, so the second one found the font made
  // for the first. The test relies on DejaVu Sans being available where it runs.
  EXPECT_EQ(view->GetFontDataCount(), 1u);
  EXPECT_EQ(view->GetCurrentFontIndex(), 0);
  EXPECT_EQ(CharacterOf(a)->available, 1);
  EXPECT_EQ(CharacterOf(b)->available, 1);
  EXPECT_STREQ(document->GetStyleFont().lfFaceName, "DejaVu Sans");
}

TEST_F(DocumentUpdateTest, AnUnknownFaceMarksTheCharacterAndSaysSo) {
  std::unique_ptr<CFontData> font = MakeFont("DejaVu Serif", -30);
  CNode* a = AddCharacter("A", font.get());
  document->SelectNode(a, true, false, false, nullptr);
  // Messages may exist from the set-up, so the test counts from here.
  const size_t messages = host.messages.size();
  static const char face[] = "No Such Face Anywhere";
  view->OnUpdate(nullptr, Hint(kHintStyleFont, 1), const_cast<char*>(face));
  EXPECT_EQ(CharacterOf(a)->available, 0);
  EXPECT_EQ(CharacterOf(a)->font, font.get()) << "the character keeps its font";
  ASSERT_EQ(host.messages.size(), messages + 1);
  EXPECT_EQ(host.messages.back(), "Font No Such Face Anywhere is not available\n");
  // A face that can't be found must not leave an entry in the view's list.
  EXPECT_EQ(view->GetFontDataCount(), 0u);
}

// The first two fonts are separate objects with equal contents, and preparing must leave both
// characters on one of them. The missing face still takes an entry, which makes two in all,
// whereas the face hint adds none for it.
TEST_F(DocumentUpdateTest, PreparingTheSceneSharesEqualFontsAndMarksMissingFaces) {
  std::unique_ptr<CFontData> one = MakeFont("DejaVu Sans", -24);
  std::unique_ptr<CFontData> two = MakeFont("DejaVu Sans", -24);
  std::unique_ptr<CFontData> missing = MakeFont("No Such Face Anywhere", -24);
  CNode* a = AddCharacter("A", one.get());
  CNode* b = AddCharacter("B", two.get());
  CNode* c = AddCharacter("C", missing.get());
  CNode* bare = AddCharacter("D", nullptr);
  const size_t messages = host.messages.size();
  view->PrepareAllNodes(nullptr);
  EXPECT_EQ(CharacterOf(a)->font, CharacterOf(b)->font);
  EXPECT_NE(CharacterOf(a)->font, CharacterOf(c)->font);
  EXPECT_EQ(view->GetFontDataCount(), 2u);
  EXPECT_EQ(CharacterOf(a)->available, 1);
  EXPECT_EQ(CharacterOf(c)->available, 0);
  // A character without a font is left at -1. It causes the single message; the missing face is
  // marked with 0 and not reported here.
  EXPECT_EQ(CharacterOf(bare)->available, -1);
  ASSERT_EQ(host.messages.size(), messages + 1);
  EXPECT_EQ(host.messages.back(), "Character 'K' has no font data");
}

// ---- the mouse point and the status line ----

TEST_F(DocumentUpdateTest, TheMousePointMapsToTheSceneAndBack) {
  // The test goes from scene to window and back. The window position is checked by its side of the
  // centre, the return trip by its numbers.
  view->SetMouseScenePoint(0.25, -0.15, kDepth);
  view->MapMousePoint(false);
  const double x = view->GetMouseX(), y = view->GetMouseY();
  EXPECT_GT(x, 0.0);
  EXPECT_LT(x, double(kWidth));
  EXPECT_GT(y, 0.0);
  EXPECT_LT(y, double(kHeight));
  EXPECT_GT(x, kWidth / 2.0) << "right of the centre";
  EXPECT_GT(y, kHeight / 2.0) << "below the centre (window y grows downwards)";
  // Clears the scene point, so the mapping back has to compute it and can't pass on the values set
  // above.
  view->SetMouseScenePoint(0, 0, 0);
  view->MapMousePoint(true);
  EXPECT_NEAR(view->GetMouseSceneX(), 0.25, 1e-6);
  EXPECT_NEAR(view->GetMouseSceneY(), -0.15, 1e-6);
  EXPECT_NEAR(view->GetMouseSceneZ(), kDepth, 1e-6);
  EXPECT_FALSE(view->IsContextCurrent()) << "the context goes back as it was";
}

TEST_F(DocumentUpdateTest, TheStatusLineNamesTheCharacterAtTheCaret) {
  ASSERT_TRUE(view->MakeCurrent());
  auto* text = new CWindow2D(CWindow2D::kText);
  ASSERT_TRUE(text->CreateEngineWindow(nullptr, 200, 40));
  CVelmar2dCGDLObject& engine = text->Engine().DLObject();
  // The columns are A 0, tab 1, B 2, space 3, x 4 and the symbol 5. The status line names the
  // character before the caret, so column 1 gives A and column 6 the symbol. Its code is written
  // in decimal after "U+": 0x263A is 9786.
  engine.SetWideText(u"A\tB x\x263A");
  auto* node = new CNode(text, graph, true);
  node->SetName("Text");
  graph->AddNode(node, nullptr, -1, true);
  view->ReleaseCurrent(false);
  Select(node);
  // With this entry a B in the text is reported by its key, "ALT b", and not as a letter.
  host.altKeys['b'] = 'B';  // Alt+b types B
  struct Case {
    int column;
    const char* tail;
  };
  const Case cases[] = {
      {1, "  Row: 0  Char: A"},  {2, "  Row: 0  Char: TAB"}, {3, "  Row: 0  Char: ALT b"},
      {4, "  Row: 0  Char: SP"}, {6, "  Row: 0  Char: U+9786"},
  };
  const RECT client{0, 0, kWidth, kHeight};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    engine.Active().SetCaret(0, c.column);
    const std::string line = view->BuildStatusText(client, text);
    // Checks that the line starts with "X:". The coordinates after it depend on the mouse point,
    // so the next check compares the part from "  Row" on.
    ASSERT_EQ(line.rfind("X:", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.find("  Row")), c.tail);
  }
  // Without a text window: the scene point and the current node.
  view->SetMouseScenePoint(1.5, -0.25, -2.0);
  // X and Y are written with three decimals, 1.5 as 1.500. The z value of -2.0 does not appear.
  EXPECT_EQ(view->BuildStatusText(client, nullptr), "X: 1.500    Y: -0.250  Obj: Text");
}

TEST_F(DocumentUpdateTest, TheStatusLineGoesToTheMainFrameUnlessTheChannelIsBusy) {
  CNode* square = AddSquare("Square", 0, 0);
  Select(square);
  // Earlier steps such as the selection may already have sent lines, and the count must start at
  // zero.
  host.statusLines.clear();
  view->UpdateStatusText();
  ASSERT_EQ(host.statusLines.size(), 1u);
  EXPECT_NE(host.statusLines[0].find("Obj: Square"), std::string::npos);
  // While the channel is held, neither a direct update nor a mouse move may send a line, so the
  // count stays at one. The hold is given back before the check and the teardown.
  memory->SetHeldByView(true);  // busy
  view->UpdateStatusText();
  view->OnMouseMoved(POINT{5, 5});
  memory->SetHeldByView(false);
  EXPECT_EQ(host.statusLines.size(), 1u);
}

}  // namespace
}  // namespace kesto::canvas_testing

// RTF read into a text window: text and justification, fonts from the operator's styles (none without a
// style source), colours, the timed events RTF attaches at elements, the immediate events, and the
// frame events that fire once when playback reaches their frame.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "scene/tests/SceneGraphFakes.h"
#include "text2d/FontStyleSource.h"
#include "text2d/Window2D.h"

namespace kesto::testing {
namespace {

// The struct starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name
// keeps its terminating zero even when the given name is too long.
LOGFONTA Face(const char* name, LONG height) {
  LOGFONTA font{};
  std::strncpy(font.lfFaceName, name, LF_FACESIZE - 1);
  font.lfHeight = height;
  font.lfWeight = 400;
  return font;
}

// The operator's font styles: one by hot key, one by name.
class StyleSource : public IFontStyleSource {
public:
  // The request is logged before it is matched, so lookups that find nothing also show up in
  // asked. On a miss out stays untouched.
  bool FindByHotKey(const std::string& hotKey, FontStyleMatch& out) override {
    asked.push_back(hotKey);
    if (hotKey != "Alt + Shift + 2") return false;
    out.font = Face("Hotkey Face", 40);
    out.eff.m_FaceColor = 0x00FF00;
    out.hasBrowserFrame = true;
    return true;
  }
  bool FindByName(const std::string& name, FontStyleMatch& out) override {
    asked.push_back(name);
    if (name != "Lower Third") return false;
    out.font = Face("Named Face", 30);
    return true;
  }
  std::vector<std::string> asked;
};

// CollectLine is a free function with no context argument, so the lines it gathers have to live at
// namespace scope. SetUp empties them, otherwise one test would count the lines of another.
std::vector<std::tuple<std::string, std::string, int>> g_lines;
void CollectLine(const std::string& number, const std::string& node, int event) { g_lines.emplace_back(number, node, event); }

// Builds a scene holding a single text window on a fake channel. The raw scene, window and node
// pointers are shortcuts for the tests; only the record is held by a smart pointer here.
class Window2DRtf : public ::testing::Test {
protected:
  void SetUp() override {
    g_lines.clear();
    SetFrameEventLineSender(&CollectLine);
    scene = new CSceneGraph(false, nullptr);
    record = std::make_unique<CSceneElements>(scene, SceneRaster{}, SceneRaster{});
    // The file name carries the message number: 0042 comes out as "42" in the frame event line,
    // without its leading zeros.
    record->SetFilePath("/messages/0042.kst");
    scene->SetRecord(record.get());
    scene->SetChannel(&channel);
    record->SetFrameBuffer(&channel);
    window = new CWindow2D(CWindow2D::kText);
    node = new CNode(window, scene, true);
    // The literal holds one backslash, the characters E9 and a CR LF pair, which the frame event
    // line must drop to give "LowerE9Third".
    node->SetName("Lower\\E9\r\nThird");
    scene->AddNode(node, nullptr, -1, true);
    scene->ActivateTransition("Default", false);
  }
  // A test may register a style source that is local to its body and already destroyed by now, so
  // the global pointer is cleared before another test can use it. The scene lets go of the record
  // before the record is deleted, so it never holds a dangling pointer.
  void TearDown() override {
    SetFontStyleSource(nullptr);
    SetFrameEventLineSender(nullptr);
    scene->SetRecord(nullptr);
    record.reset();
  }
  CVelmar2dCGDLObject& Text() { return window->Engine().DLObject(); }
  const CMyCharObj* Char(int i) { return Text().Active().GetCharacter(i); }

  SceneServicesGuard services;
  FakeSceneChannel channel;
  CSceneGraph* scene = nullptr;
  std::unique_ptr<CSceneElements> record;
  CWindow2D* window = nullptr;  // owned by its node
  CNode* node = nullptr;
};

TEST_F(Window2DRtf, TextJustificationAndColoursGoIntoTheWindow) {
  // The space after a control word only ends that word, so the first row reads "Plain red" and
  // \par opens the second. The colour table begins with an empty entry, which makes \cf1 the red
  // one.
  ASSERT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\qc Plain \\cf1 red\\par right}"),
            S_OK);
  ASSERT_EQ(Text().RowCount(), 2);
  std::u16string first;
  Text().GetRow(0)->get_wide_text(first);
  EXPECT_EQ(first, u"Plain red");
  EXPECT_EQ(Text().Active().GetRow(0)->GetJustification(), 2);
  // Index 6 is the "r" of "red": five letters of "Plain" and one space come before it.
  ASSERT_NE(Char(6), nullptr);
  EXPECT_EQ(Char(6)->GetStyle()->m_Eff.m_FaceColor & 0xFFFFFF, 0x0000FFu) << "red as COLORREF";
  EXPECT_EQ(Char(0)->GetStyle()->m_Eff.m_FaceColor & 0xFFFFFF, window->m_Eff.m_FaceColor & 0xFFFFFF)
      << "text before the colour keeps the window's";
}

TEST_F(Window2DRtf, FontsComeFromTheOperatorsStyles) {
  LOGFONTA font{};
  EXPECT_EQ(window->GetHotKeyFont(3, font), E_INVALIDARG) << "no style source";
  EXPECT_EQ(window->GetNamedFont("Lower Third", font), E_INVALIDARG);
  StyleSource styles;
  SetFontStyleSource(&styles);
  // The four letters take indexes 0 to 3, each under a different font request. \f12 asks by hot
  // key, while \fname takes everything up to the semicolon as the style name.
  ASSERT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 a\\f12 b\\fname Lower Third;c\\fname Missing;d}"), S_OK);
  EXPECT_EQ(styles.asked, (std::vector<std::string>{"Alt + Shift + 2", "Lower Third", "Missing"}));
  EXPECT_STREQ(Char(1)->GetStyle()->m_Font.lfFaceName, "Hotkey Face");
  EXPECT_STREQ(Char(2)->GetStyle()->m_Font.lfFaceName, "Named Face");
  EXPECT_STREQ(Char(3)->GetStyle()->m_Font.lfFaceName, "Missing") << "no style: the reader names the face itself";
  EXPECT_NE(std::memcmp(Char(0)->GetStyle()->m_Eff.m_StyleGuid, Char(1)->GetStyle()->m_Eff.m_StyleGuid, 16), 0)
      << "a new font is a new style";
  // Numbers 0 to 9 map to Alt and that digit, 10 to 19 to Alt + Shift and the number less ten, so
  // 12 asks for "Alt + Shift + 2".
  struct Case {
    int32_t number;
    const char* hotKey;
  } cases[] = {{0, "Alt + 0"}, {9, "Alt + 9"}, {10, "Alt + Shift + 0"}, {12, "Alt + Shift + 2"}, {19, "Alt + Shift + 9"}};
  for (const Case& c : cases) {
    // Emptied on each pass so that the size check proves exactly one lookup per number.
    styles.asked.clear();
    window->GetHotKeyFont(c.number, font);
    ASSERT_EQ(styles.asked.size(), 1u);
    EXPECT_EQ(styles.asked[0], c.hotKey) << c.number;
  }
  COLORREF colour = 0;
  EXPECT_EQ(window->GetColor(0, 4, colour), E_INVALIDARG) << "no colour table";
  EXPECT_EQ(window->GetColor(2, -1, colour), E_INVALIDARG);
}

TEST_F(Window2DRtf, TimedEventsStayAtTheirElementInOrder) {
  // All three events are read after "b" and before "c", so they hang on index 1 in reading order
  // and index 2 has none.
  ASSERT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 ab\\ton\\event1\\ton\\event2\\toff\\event3 c}"), S_OK);
  const CMyCharObj* b = Char(1);
  ASSERT_NE(b, nullptr);
  const auto* events = window->EventsAt(*b);
  ASSERT_NE(events, nullptr) << "the events follow the element read before them";
  ASSERT_EQ(events->size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*events)[i]->value.I4(), i + 1);
  EXPECT_EQ((*events)[2]->trigger, 5) << "toff";
  EXPECT_EQ(window->EventsAt(*Char(2)), nullptr);
}

TEST_F(Window2DRtf, ImmediateEvents) {
  Text().AddTemplate(RECT{0, 0, 100, 30}, 7);
  // \x and \y act on the last character read, here the "y" at index 1, and \loop1 acts on the node
  // that carries the window.
  ASSERT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 xy\\x40\\y-3\\loop1}"), S_OK);
  const CMyCharObj* y = Char(1);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->GetX0(), 40.0);
  EXPECT_EQ(y->GetY0(), -3.0);
  EXPECT_TRUE(node->IsLooping());
  // The same immediate path entered without RTF: kind 6 with value 7 sends the caret to the field
  // added above under number 7.
  RtfEvent jump;
  jump.trigger = -1;
  jump.kind = 6;
  jump.value = Variant(int32_t(7));
  EXPECT_EQ(window->DoEvent(jump), S_OK);
  EXPECT_TRUE(Text().InTemplate()) << "the caret went to field 7";
  struct Case {
    int32_t number;
    float speed;
  } speeds[] = {{-4, 0.0f}, {0, 0.0f}, {3, 1.0f}, {10, 24.0f}, {20, 24.0f}};
  // Numbers past either end take the end's speed: -4 gives the same as 0, and 20 the same as 10.
  for (const Case& c : speeds) EXPECT_EQ(CWindow2D::SpeedForNumber(c.number), c.speed) << c.number;
}

TEST_F(Window2DRtf, AFrameEventFiresOnceAtItsFrameWithAWellFormedLine) {
  // Has to be set before the RTF is read, because \now stamps the event with the frame that is
  // current at that moment.
  channel.currentFrame = 120;
  ASSERT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 x\\now\\event7}"), S_OK);
  EXPECT_EQ(window->FrameEvents(), (std::vector<std::pair<int, int>>{{120, 7}}));
  EXPECT_EQ(scene->MiddleTriggers().At(120), std::vector<CNode*>{node}) << "the node waits for frame 120";

  // A frame with nothing waiting still returns true, so only the fired list tells whether an event
  // went out.
  EXPECT_TRUE(scene->FireTriggerMap2(119));
  EXPECT_TRUE(services.events.fired.empty());
  EXPECT_TRUE(scene->FireTriggerMap2(120));
  EXPECT_EQ(services.events.fired, (std::vector<std::pair<int32_t, int32_t>>{{7, 0}}));
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(std::get<0>(g_lines[0]), "42") << "the message number";
  EXPECT_EQ(std::get<1>(g_lines[0]), "LowerE9Third") << "no backslash or line break reaches the line";
  EXPECT_EQ(std::get<2>(g_lines[0]), 7);
  // Asking the window directly for the same frame succeeds again but adds nothing, so a replayed
  // frame cannot send the event twice.
  EXPECT_TRUE(window->FireTriggerEvents(120));
  EXPECT_EQ(services.events.fired.size(), 1u) << "once";
}

}  // namespace
}  // namespace kesto::testing

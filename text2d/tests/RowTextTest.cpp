/*
 * Checks how CRowText turns the text rows of engine windows into lists of lines, for one region,
 * one field, a whole window or the scene. A helper builds each window with free text in region 0
 * and fields in further regions. The scene comes from a fake view that returns the elements the
 * case stored in it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text2d/RowText.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

using Lines = std::vector<std::string>;

class FakeView : public IRowTextView {
public:
  std::vector<CPrimitive*> ActiveSceneElements() const override { return elements; }
  // Raw pointers that the view does not own: the windows must outlive the reads.
  std::vector<CPrimitive*> elements;
};

CLegacyRowBased& Region(CWindow2D& w, int index) { return *w.Engine().DLObject().Elements().GetTextRegionPtr(index); }

// Turns a null answer into one marker line, so that null and a list go through the same
// comparison.
Lines Or(const Lines* lines) { return lines ? *lines : Lines{"<none>"}; }

std::unique_ptr<CWindow2D> Window(const char16_t* text, std::vector<const char16_t*> fields = {}) {
  auto w = std::make_unique<CWindow2D>();
  Region(*w, 0).SetText(text);
  int n = 1;
  for (const char16_t* f : fields) {
    // Fields are numbered from 1 and stacked 30 apart: n = 1 gives top 30 and bottom 50.
    const int index = w->Engine().DLObject().AddTemplate(RECT{0, 30 * n, 200, 30 * n + 20}, n);
    Region(*w, index).SetText(f);
    ++n;
  }
  w->Engine().DLObject().SetActiveTemplate(0);
  return w;
}

TEST(RowTextTest, FreeTextGivesALinePerRowWithText) {
  FakeView view;
  CRowText reader(&view);
  struct Case {
    const char16_t* text;
    Lines lines;
  } cases[] = {
      {u"One\r\rThree", {"One", "Three"}},  // the empty row between gives no line
      {u" lead ", {" lead "}},               // free text is not trimmed
      {u"", {"<none>"}},
      {u"caf\u00e9\u0141", {"caf\xe9\x41"}},  // 8-bit codes: U+0141 keeps its low byte
  };
  for (const Case& c : cases) {
    auto w = Window(c.text);
    EXPECT_EQ(Or(reader.RegionLines(w.get())), c.lines);
  }
}

TEST(RowTextTest, FieldRowsAreTrimmedAndBlankRowsDropped) {
  FakeView view;
  CRowText reader(&view);
  auto w = Window(u"Head", {u"  Name  \r   \rTitle", u"   "});
  EXPECT_EQ(Or(reader.FieldLines(w.get(), 1)), (Lines{"Name", "Title"}));
  // Field 2 holds only blanks and field 9 was not added; both answer null, not an empty list.
  EXPECT_EQ(Or(reader.FieldLines(w.get(), 2)), Lines{"<none>"});
  EXPECT_EQ(Or(reader.FieldLines(w.get(), 9)), Lines{"<none>"});
  EXPECT_EQ(Or(reader.WindowLines(w.get())), (Lines{"Head", "Name", "Title"}));
}

TEST(RowTextTest, SceneSkipsClocksAndOtherElements) {
  FakeView view;
  auto first = Window(u"Top");
  auto clock = Window(u"12:00");
  clock->typeId = CRowText::kClockTypeId;
  auto second = Window(u"", {u"Field"});
  CPrimitive other;
  // The plain primitive and the null entry must not end the walk, since the window behind them
  // still counts.
  view.elements = {first.get(), &other, clock.get(), nullptr, second.get()};
  CRowText reader(&view);
  const Lines* lines = reader.SceneLines();
  EXPECT_EQ(Or(lines), (Lines{"Top", "Field"}));
  // A null window stands for the whole scene.
  EXPECT_EQ(Or(reader.WindowLines(nullptr)), (Lines{"Top", "Field"}));
  EXPECT_EQ(CRowText::JoinForDescription(lines), " Top Field");
}

TEST(RowTextTest, DeletedGlyphsAreLeftOut) {
  FakeView view;
  CRowText reader(&view);
  auto w = Window(u"ABC");
  w->SetElementDeleted(*Region(*w, 0).GetCharacter(1), true);
  EXPECT_EQ(Or(reader.RegionLines(w.get())), Lines{"AC"});
  w->m_ElementNodes.clear();
}

TEST(RowTextTest, NoViewAnswersNone) {
  CRowText reader(nullptr);
  auto w = Window(u"Text", {u"Field"});
  EXPECT_EQ(reader.RegionLines(w.get()), nullptr);
  EXPECT_EQ(reader.FieldLines(w.get(), 1), nullptr);
  EXPECT_EQ(reader.WindowLines(w.get()), nullptr);
  EXPECT_EQ(reader.SceneLines(), nullptr);
  EXPECT_EQ(reader.RegionLines(nullptr), nullptr);
}

TEST(RowTextTest, DescriptionIsCutAt250) {
  Lines lines(30, std::string(20, 'x'));
  // Each line takes 21 characters with the space before it, so 30 lines would make 630; the cut
  // falls inside the twelfth line.
  const std::string text = CRowText::JoinForDescription(&lines);
  EXPECT_EQ(text.size(), 250u);
  EXPECT_EQ(text.substr(0, 3), " xx");
  EXPECT_EQ(CRowText::JoinForDescription(nullptr), "");
}

}  // namespace
}  // namespace kesto

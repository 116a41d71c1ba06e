/*
 * Checks how a text window stores its in and out effects under row, field and whole-window keys,
 * and how it saves and rebuilds the scene nodes of its glyphs. The effect tests write into
 * m_Effects directly or through the setters, then read it back by key or through the look-up
 * calls; the fade rate serves as a tag showing which effect reached which slot. The node tests
 * fill m_ElementNodes by hand or through BuildElementNodes, store it as bytes and load those into
 * a second window with the same text. Nodes are matched by place in the text, so both windows need
 * the same glyphs and fields.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/2DCharPrimitive.h"
#include "platform/Archive.h"
#include "platform/testing/ArchiveBytes.h"
#include "scene/Node.h"
#include "scene/SceneGraph.h"
#include "text2d/AdvncdTextFX.h"
#include "text2d/ElementNodes.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

using testing::CauseOf;
using testing::Load;
using testing::Store;
using Bytes = CWindow2D::EffectBytes;

// Callers give each record its own fade rate, so a later FadeOf tells which of several effects
// ended up in a slot.
Bytes Effect(int32_t scope, int32_t fadeRate, bool valid = true) {
  TextEffectRecord r;
  r.valid = valid ? 1 : 0;
  r.applyTo = scope;
  r.fadeRate = fadeRate;
  return r.ToBytes();
}

// The state of an animated element holding these nodes.
CWindow2D::ElementNodeState Animated(CNode* node, CNode* blurNode) {
  CWindow2D::ElementNodeState state;
  state.node = node;
  state.blurNode = blurNode;
  state.animated = true;
  return state;
}

// An empty slot reads as -1, which no test uses as a fade rate, so one comparison covers both a
// missing effect and a wrong one.
int32_t FadeOf(const Bytes* bytes) { return bytes ? TextEffectRecord::FromBytes(*bytes).fadeRate : -1; }

// Region 0 holds the free text; the template fields are reached by their own numbers from 1 up.
CLegacyRowBased& FreeText(CWindow2D& w) { return *w.Engine().DLObject().Elements().GetTextRegionPtr(0); }

// A window with two free-text rows and a template field sitting on each row (fields 1 and 2).
class EffectMapTest : public ::testing::Test {
protected:
  // The \r splits the text into two rows. Layout has to run before the rows are read, because the
  // field rectangles are derived from the rows' positions and heights.
  void SetUp() override {
    FreeText(w).SetText(u"AB\rCD");
    FreeText(w).Layout();
    for (int row = 0; row < 2; ++row) {
      const CLegacyRow* r = FreeText(w).GetRow(row);
      // The field is inset by one unit at top and bottom so that it lies within its row: a row at
      // 0 with height 20 gives a field from 1 to 19.
      const int top = int(r->m_dY) + 1, bottom = int(r->m_dY + r->m_dHeight) - 1;
      w.Engine().DLObject().AddTemplate(RECT{300, top, 400, bottom}, row + 1);
      Field(row + 1).SetText(u"xy");
    }
    // With no field active, the row scope is taken from the caret in the free text, which the
    // tests place with CaretToRow.
    w.Engine().DLObject().SetActiveTemplate(0);
  }
  CLegacyRowBased& Field(int index) { return *w.Engine().DLObject().Elements().GetTextRegionPtr(index); }
  void CaretToRow(int row) { FreeText(w).SetCaret(row, 0); }
  // Uses count because operator[] would insert the very entry being asked about.
  bool Has(uint32_t key) const { return w.m_Effects.count(key) > 0; }

  CWindow2D w;
};

TEST_F(EffectMapTest, RowEffectReplacesTheFieldEffectsOfItsRow) {
  w.m_Effects[EffectKey::Field(1)].in = std::make_unique<Bytes>(Effect(1, 5));
  w.m_Effects[EffectKey::Field(2)].in = std::make_unique<Bytes>(Effect(1, 6));
  CaretToRow(0);
  const Bytes in = Effect(TextEffectRecord::kCurrentRow, 7), out = Effect(TextEffectRecord::kCurrentRow, 8);
  // Both effects have the row scope, so they are assigned as one pair. That replaces what the row
  // had and erases the entries of fields lying on it, unlike the single-slot setters, which write
  // into those entries.
  ASSERT_TRUE(w.SetTextEffects(&in, &out, false));
  EXPECT_FALSE(Has(EffectKey::Field(1)));  // on row 0
  EXPECT_TRUE(Has(EffectKey::Field(2)));   // on row 1
  ASSERT_TRUE(Has(EffectKey::Row(0)));
  // A row's key is its plain index, so key 0 here is the same entry as EffectKey::Row(0).
  EXPECT_EQ(FadeOf(w.m_Effects[0].in.get()), 7);
  EXPECT_EQ(FadeOf(w.m_Effects[0].out.get()), 8);
}

// The caret stays on row 1 while an entry for row 0 is seeded. The seeded entry shows whether an
// assignment touched more than its own key.
TEST_F(EffectMapTest, ScopesPickTheirKeys) {
  struct Case {
    int32_t scope;
    int activeField;
    bool assigned;
    uint32_t key;
  } cases[] = {
      {TextEffectRecord::kCurrentRow, 0, true, EffectKey::Row(1)},
      {TextEffectRecord::kCurrentTemplate, 2, true, EffectKey::Field(2)},
      {TextEffectRecord::kCurrentTemplate, 0, false, 0},  // no active field: nothing assigned
      {TextEffectRecord::kAllElements, 0, true, EffectKey::kWholeWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    w.m_Effects.clear();
    w.m_Effects[EffectKey::Row(0)].in = std::make_unique<Bytes>(Effect(0, 1));
    CaretToRow(1);
    w.Engine().DLObject().SetActiveTemplate(c.activeField);
    const Bytes in = Effect(c.scope, 3);
    // The out effect is null, so a single in effect is enough for an assignment, and the return
    // value tells whether its scope found a target.
    EXPECT_EQ(w.SetTextEffects(&in, nullptr, false), c.assigned);
    // The unassigned case carries key 0, which is also the seeded Row(0), so looking it up would
    // prove nothing.
    if (c.assigned) {
      EXPECT_TRUE(Has(c.key));
    }
    // Only a whole-window pair clears the others.
    EXPECT_EQ(Has(EffectKey::Row(0)), c.scope != TextEffectRecord::kAllElements);
    w.Engine().DLObject().SetActiveTemplate(0);
  }
}

// When the two scopes differ, the last argument decides the order: false writes the in effect
// first, true the out effect. The order shows in the result because a whole-window effect is
// copied only into entries that exist at that moment.
TEST_F(EffectMapTest, PairOfDifferentScopesIsAssignedSlotBySlot) {
  CaretToRow(0);
  const Bytes in = Effect(TextEffectRecord::kCurrentRow, 4), out = Effect(TextEffectRecord::kAllElements, 9);
  ASSERT_TRUE(w.SetTextEffects(&in, &out, false));
  // The in effect made the row entry; the whole-window out went into every entry and its own.
  ASSERT_TRUE(Has(EffectKey::Row(0)) && Has(EffectKey::kWholeWindow));
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(0)].in.get()), 4);
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(0)].out.get()), 9);
  // A row effect does not spread to the whole-window entry, so that entry has just its out effect.
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::kWholeWindow].in.get()), -1);
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::kWholeWindow].out.get()), 9);

  // Out first: the row's in slot is written after the whole-window copy reached it, and stays.
  w.m_Effects.clear();
  // Starting from an empty map, the out effect makes the whole-window entry alone; the in effect
  // then makes the row entry, which therefore has no out effect.
  ASSERT_TRUE(w.SetTextEffects(&in, &out, true));
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(0)].in.get()), 4);
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(0)].out.get()), -1);  // made after the out copies went round
}

// Two entries exist beforehand and the call adds the whole-window one, which makes three. Field
// 2's in effect goes from 3 to 11, while the out slot of row 1 is left as it was.
TEST_F(EffectMapTest, WholeWindowInEffectReachesEveryEntry) {
  w.m_Effects[EffectKey::Row(1)].out = std::make_unique<Bytes>(Effect(0, 2));
  w.m_Effects[EffectKey::Field(2)].in = std::make_unique<Bytes>(Effect(1, 3));
  w.SetTextEffectIn(Effect(TextEffectRecord::kAllElements, 11));
  ASSERT_EQ(w.m_Effects.size(), 3u);
  for (const auto& [key, pair] : w.m_Effects) EXPECT_EQ(FadeOf(pair.in.get()), 11) << key;
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(1)].out.get()), 2);
}

// Sets an out effect with the row scope through the single-slot setter. Field 1 lies on row 0 and
// receives the effect in its out slot, field 2 on row 1 does not, and a row entry holding just
// that slot is created.
TEST_F(EffectMapTest, RowInEffectReachesTheFieldsOnItsRowOnly) {
  w.m_Effects[EffectKey::Field(1)].in = std::make_unique<Bytes>(Effect(1, 3));
  w.m_Effects[EffectKey::Field(2)].in = std::make_unique<Bytes>(Effect(1, 3));
  CaretToRow(0);
  w.SetTextEffectOut(Effect(TextEffectRecord::kCurrentRow, 12));
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Field(1)].out.get()), 12);
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Field(2)].out.get()), -1);
  ASSERT_TRUE(Has(EffectKey::Row(0)));
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(0)].in.get()), -1);
  EXPECT_EQ(FadeOf(w.m_Effects[EffectKey::Row(0)].out.get()), 12);
}

// All three levels have an entry at once, so the fade rate returned shows which level won: the
// field's glyph gets 1, a free glyph on row 0 gets 2, and a glyph on row 1, which has no entry of
// its own, falls back to 3.
TEST_F(EffectMapTest, LookUpPrefersFieldThenRowThenWindow) {
  const CMyElementObj* fieldGlyph = Field(1).GetCharacter(0);
  const CMyElementObj* rowGlyph = FreeText(w).GetCharacter(0);  // 'A' on row 0
  // Index 2 is the first glyph after the row break, so the break takes up no index.
  const CMyElementObj* otherRowGlyph = FreeText(w).GetCharacter(2);  // 'C' on row 1
  w.m_Effects[EffectKey::Field(1)].in = std::make_unique<Bytes>(Effect(1, 1));
  w.m_Effects[EffectKey::Row(0)].in = std::make_unique<Bytes>(Effect(0, 2));
  w.m_Effects[EffectKey::kWholeWindow].in = std::make_unique<Bytes>(Effect(2, 3));
  struct Case {
    const CMyElementObj* element;
    int32_t fade;
  } cases[] = {{fieldGlyph, 1}, {rowGlyph, 2}, {otherRowGlyph, 3}};
  for (const Case& c : cases) {
    const Bytes* in = nullptr;
    const Bytes* out = nullptr;
    // Starts as true so that the check below proves the call wrote false. The flag is false even
    // for the glyph served by the whole-window pair, because other entries exist.
    bool whole = true;
    ASSERT_TRUE(w.GetTextEffects(&in, &out, c.element, &whole));
    EXPECT_EQ(FadeOf(in), c.fade);
    EXPECT_FALSE(whole);
  }
}

// The flag describes the map, not the pair that was found: it is true while there is no entry
// besides the whole-window one. The return value separately tells whether a pair was found, so an
// empty map gives false with the flag true.
TEST_F(EffectMapTest, WholeWindowFlag) {
  bool whole = false;
  EXPECT_FALSE(w.GetTextEffects(nullptr, nullptr, nullptr, &whole));
  EXPECT_TRUE(whole);  // an empty map counts as the whole window's
  w.m_Effects[EffectKey::kWholeWindow].in = std::make_unique<Bytes>(Effect(2, 3));
  EXPECT_TRUE(w.GetTextEffects(nullptr, nullptr, nullptr, &whole));
  EXPECT_TRUE(whole);
  w.m_Effects[EffectKey::Row(1)].in = std::make_unique<Bytes>(Effect(0, 3));
  // Row 0 has no entry, so the look-up still succeeds through the whole-window pair, yet the entry
  // of row 1 is enough to turn the flag off.
  CaretToRow(0);
  EXPECT_TRUE(w.GetTextEffects(nullptr, nullptr, nullptr, &whole));
  EXPECT_FALSE(whole);
}

TEST_F(EffectMapTest, CopyNeedsBothBuffersAndAPair) {
  uint8_t in[TextEffectRecord::kSize], out[TextEffectRecord::kSize];
  w.m_Effects[EffectKey::kWholeWindow].in = std::make_unique<Bytes>(Effect(2, 13));
  EXPECT_FALSE(w.GetTextEffectsCopy(nullptr, out, nullptr, nullptr));
  EXPECT_FALSE(w.GetTextEffectsCopy(in, nullptr, nullptr, nullptr));
  ASSERT_TRUE(w.GetTextEffectsCopy(in, out, nullptr, nullptr));
  EXPECT_EQ(TextEffectRecord::FromBytes(in, sizeof in).fadeRate, 13);
  // The pair has no out effect, and its buffer receives a record that reads as not valid, so
  // callers have to check IsValid before using either buffer.
  EXPECT_FALSE(TextEffectRecord::FromBytes(out, sizeof out).IsValid());
  w.m_Effects.clear();
  w.m_Effects[EffectKey::Row(1)].in = std::make_unique<Bytes>(Effect(0, 1));
  // The one entry belongs to row 1 while the caret is on row 0, and there is no whole-window pair
  // to fall back on, so nothing is copied.
  CaretToRow(0);
  EXPECT_FALSE(w.GetTextEffectsCopy(in, out, nullptr, nullptr));
}

// The window has rows 0 and 1 and fields 1 and 2, so Row(5) and Field(7) have nothing to belong to
// and go. The whole-window entry depends on neither and stays.
TEST_F(EffectMapTest, PruneDropsRowsAndFieldsThatAreGone) {
  for (uint32_t key : {EffectKey::Row(0), EffectKey::Row(1), EffectKey::Row(5), EffectKey::Field(2),
                       EffectKey::Field(7), EffectKey::kWholeWindow})
    w.m_Effects[key].in = std::make_unique<Bytes>(Effect(0, 1));
  PruneTextEffects(w);
  std::vector<uint32_t> kept;
  for (const auto& [key, pair] : w.m_Effects) kept.push_back(key);
  // The comparison also relies on the map being walked in rising key order: plain row numbers,
  // then 0xF0000002 for field 2, then the whole-window key.
  EXPECT_EQ(kept, (std::vector<uint32_t>{0, 1, EffectKey::Field(2), EffectKey::kWholeWindow}));
}

// A field key is 0xF0000000 plus the field's number, so 12 can be taken back out of Field(12).
// IsField has to reject the whole-window key explicitly tested here, or it would be handled as a
// field with some odd number.
TEST(EffectKeyTest, KeysOfTheThreeScopes) {
  EXPECT_EQ(EffectKey::Field(3), 0xF0000003u);
  EXPECT_TRUE(EffectKey::IsField(EffectKey::Field(3)));
  EXPECT_FALSE(EffectKey::IsField(EffectKey::kWholeWindow));
  EXPECT_TRUE(EffectKey::IsRow(7));
  EXPECT_EQ(EffectKey::FieldNumber(EffectKey::Field(12)), 12);
}

// ---- the element-node block -------------------------------------------------------------------------

// A window on a node of a scene, with text in its free text and one template field.
class NodeBlockTest : public ::testing::Test {
protected:
  void SetUp() override { windowNode = MakeWindow(); }
  // The element nodes are released while the window still exists, since the window is reached
  // through its node and the Release that follows gives up the test's reference to that node.
  void TearDown() override {
    for (CNode* n : windowNodes) {
      static_cast<CWindow2D*>(n->GetPrimitive())->ReleaseElementNodes();
      CNode::Release(n);
    }
  }
  // May be called several times in a test; each window has identical text and the same field,
  // which a stored block needs in order to be read back. The reference added here is the one
  // TearDown gives up.
  CNode* MakeWindow() {
    auto* window = new CWindow2D();
    CLegacyRowBased& text = FreeText(*window);
    text.SetText(u"A B");
    window->Engine().DLObject().AddTemplate(RECT{0, 40, 100, 60}, 1);
    window->Engine().DLObject().Elements().GetTextRegionPtr(1)->SetText(u"z");
    window->Engine().DLObject().SetActiveTemplate(0);
    CNode* node = new CNode(window, &scene, true);
    node->AddRef();
    node->SetScene(&scene);
    node->SetName("Window");
    windowNodes.push_back(node);
    return node;
  }
  CWindow2D& Window(CNode* node) { return *static_cast<CWindow2D*>(node->GetPrimitive()); }
  // The caller stores the result in m_ElementNodes. No test releases such a node singly;
  // ReleaseElementNodes on the window is the call that lets them go.
  CNode* NodeFor(CWindow2D& w, CMyElementObj* element, const std::string& name) {
    CNode* node = new CNode(new C2DCharPrimitive(element, &w), &scene, true);
    node->AddRef();
    node->SetName(name);
    return node;
  }
  // The nodes are made with a pointer to this scene, so TearDown has to release them before the
  // fixture's members are destroyed.
  CSceneGraph scene{false, nullptr};
  std::vector<CNode*> windowNodes;
  CNode* windowNode = nullptr;
};

// Version 13 writes one int32 flag for each of four places, 16 bytes. Version 14 writes two flags,
// node and blur node, for each of five places, 40 bytes.
TEST_F(NodeBlockTest, WithoutNodesEveryPlaceIsAZeroFlag) {
  // Places: 'A', ' ', 'B', the field, and (from 14) the field's 'z'.
  struct Case {
    int32_t version;
    size_t bytes;
  } cases[] = {{13, 4 * 4}, {14, 5 * 2 * 4}};
  for (const Case& c : cases) {
    const auto bytes = Store([&](Archive& ar) { SerializeElementNodes(Window(windowNode), ar, c.version); });
    EXPECT_EQ(bytes.size(), c.bytes) << c.version;
    EXPECT_EQ(bytes, std::vector<uint8_t>(c.bytes, 0)) << c.version;
  }
}

// Covers an element with both nodes and one without a blur node, with the space between them left
// without any, so a shift by one place would show up in the names.
TEST_F(NodeBlockTest, NodesAndBlurNodesReadBackOntoTheirElements) {
  CWindow2D& w = Window(windowNode);
  CMyElementObj* a = FreeText(w).GetCharacter(0);
  CMyElementObj* b = FreeText(w).GetCharacter(2);
  w.m_ElementNodes[a] = Animated(NodeFor(w, a, "A"), NodeFor(w, a, "A.blur"));
  w.m_ElementNodes[b] = Animated(NodeFor(w, b, "B"), nullptr);
  const auto bytes = Store([&](Archive& ar) { SerializeElementNodes(w, ar, 14); });

  CNode* copyNode = MakeWindow();
  CWindow2D& copy = Window(copyNode);
  EXPECT_EQ(Load(bytes, [&](Archive& ar) { SerializeElementNodes(copy, ar, 14); }), 0u);
  // The map is keyed by element pointers, so the copy has to be asked with its own glyphs; those
  // of the first window would not be found.
  CMyElementObj* a2 = FreeText(copy).GetCharacter(0);
  CMyElementObj* b2 = FreeText(copy).GetCharacter(2);
  ASSERT_TRUE(copy.m_ElementNodes.count(a2) && copy.m_ElementNodes.count(b2));
  EXPECT_EQ(copy.m_ElementNodes[a2].node->GetName(), "A");
  ASSERT_NE(copy.m_ElementNodes[a2].blurNode, nullptr);
  EXPECT_EQ(copy.m_ElementNodes[a2].blurNode->GetName(), "A.blur");
  EXPECT_EQ(copy.m_ElementNodes[b2].blurNode, nullptr);
  auto* character = dynamic_cast<C2DCharPrimitive*>(copy.m_ElementNodes[a2].node->GetPrimitive());
  ASSERT_NE(character, nullptr);
  // The character primitive that was read back must point at the copy's glyph, not at the one it
  // was stored from.
  EXPECT_EQ(character->GetEngineElement(), a2);
  EXPECT_TRUE(copy.m_bHasElementNodes);
}

// The node of a glyph inside a field is written in either case; whether it is kept is decided on
// reading, by the window's own effects. The same bytes are therefore loaded twice, with and
// without an entry for field 1.
TEST_F(NodeBlockTest, FieldGlyphNodesWithoutAFieldEffectAreDropped) {
  CWindow2D& w = Window(windowNode);
  CMyElementObj* z = w.Engine().DLObject().Elements().GetTextRegionPtr(1)->GetCharacter(0);
  w.m_ElementNodes[z] = Animated(NodeFor(w, z, "z"), nullptr);
  const auto bytes = Store([&](Archive& ar) { SerializeElementNodes(w, ar, 14); });
  for (bool withEffect : {false, true}) {
    CWindow2D& copy = Window(MakeWindow());
    // The effect has to be in the map before the load, because the reader consults it while
    // assigning nodes.
    if (withEffect) copy.m_Effects[EffectKey::Field(1)].in = std::make_unique<Bytes>(Effect(1, 1));
    Load(bytes, [&](Archive& ar) { SerializeElementNodes(copy, ar, 14); });
    CMyElementObj* z2 = copy.Engine().DLObject().Elements().GetTextRegionPtr(1)->GetCharacter(0);
    EXPECT_EQ(copy.m_ElementNodes.count(z2) > 0, withEffect);
  }
}

// A field's node is not held by one of its glyphs but by the region's anchor element. Both
// versions have a place for it, so it survives either format, and its primitive must be tied to
// the anchor of the copy.
TEST_F(NodeBlockTest, FieldsOwnNodeReadsBackOntoTheFieldOfTheCopy) {
  CWindow2D& w = Window(windowNode);
  std::vector<CNode*> list;
  w.BuildElementNodes(1, list);
  ASSERT_NE(w.RegionNode(*w.Engine().DLObject().Elements().GetTextRegionPtr(1)), nullptr);
  for (int32_t version : {13, 14}) {
    SCOPED_TRACE(version);
    const auto bytes = Store([&](Archive& ar) { SerializeElementNodes(w, ar, version); });
    CWindow2D& copy = Window(MakeWindow());
    EXPECT_EQ(Load(bytes, [&](Archive& ar) { SerializeElementNodes(copy, ar, version); }), 0u);
    CLegacyRowBased& field = *copy.Engine().DLObject().Elements().GetTextRegionPtr(1);
    CNode* own = copy.RegionNode(field);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetName(), "Field 1");
    auto* character = dynamic_cast<C2DCharPrimitive*>(own->GetPrimitive());
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->GetEngineElement(), copy.RegionAnchor(field));
  }
}

// A failed load must leave no node behind, not even those read in full before the error.
TEST_F(NodeBlockTest, BadBlocksRaiseAndKeepNoNodes) {
  CWindow2D& w = Window(windowNode);
  CMyElementObj* a = FreeText(w).GetCharacter(0);
  w.m_ElementNodes[a] = Animated(NodeFor(w, a, "A"), nullptr);
  auto good = Store([&](Archive& ar) { SerializeElementNodes(w, ar, 14); });
  // A blur node for the template field's own place (which can have no blurred copy).
  std::vector<uint8_t> blurOnField = Store([](Archive& ar) {
    for (int i = 0; i < 6; ++i) ar << int32_t(0);  // 'A', ' ', 'B' without nodes
    ar << int32_t(0) << int32_t(1);                // the field: no node, a blur node
  });
  // The block ends with the two zero flags of the field's 'z', 8 bytes. Cutting 6 leaves half of
  // one flag, so the read fails after the node of 'A' has already been restored.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 6);
  // A flag can be 0 or 1; 2 is refused at the first place.
  std::vector<uint8_t> badFlag = Store([](Archive& ar) { ar << int32_t(2); });
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    ArchiveException::Cause cause;
  } cases[] = {
      {"blur on field", &blurOnField, ArchiveException::badSchema},
      {"bad flag", &badFlag, ArchiveException::badFormat},
  };
  for (const Case& c : cases) {
    CWindow2D& copy = Window(MakeWindow());
    EXPECT_EQ(CauseOf(*c.bytes, [&](Archive& ar) { SerializeElementNodes(copy, ar, 14); }), c.cause) << c.name;
    EXPECT_TRUE(copy.m_ElementNodes.empty()) << c.name;
  }
  CWindow2D& copy = Window(MakeWindow());
  EXPECT_THROW(Load(truncated, [&](Archive& ar) { SerializeElementNodes(copy, ar, 14); }), ArchiveException);
  EXPECT_TRUE(copy.m_ElementNodes.empty());
}

// The window is a plain local without a scene node. Although 'A' has a node, its flags are written
// as zero: two glyphs with two flags of 4 bytes each, 16 bytes in all.
TEST_F(NodeBlockTest, WindowWithoutNodeWritesEmptyPlaces) {
  CWindow2D loose;
  FreeText(loose).SetText(u"AB");
  CMyElementObj* a = FreeText(loose).GetCharacter(0);
  CNode* node = NodeFor(loose, a, "A");
  loose.m_ElementNodes[a] = Animated(node, nullptr);
  const auto bytes = Store([&](Archive& ar) { SerializeElementNodes(loose, ar, 14); });
  EXPECT_EQ(bytes, std::vector<uint8_t>(2 * 2 * 4, 0));
  // TearDown goes through windowNodes and does not know this window, so its nodes are released by
  // hand before it goes out of scope.
  loose.ReleaseElementNodes();
}

// Runs the window through on, on again and off. The second build must return the same pointers,
// and switching off keeps the nodes but clears the animated state and the edit node.
TEST_F(NodeBlockTest, BuildMakesANodePerVisibleGlyphAndRevivesIt) {
  CWindow2D& w = Window(windowNode);
  std::vector<CNode*> list;
  w.BuildElementNodes(1, list);
  ASSERT_EQ(list.size(), 3u);  // 'A', 'B' and the template field as a whole; the space gets none
  // Plain glyphs have no directional edge, so each goes to the front: the later one first.
  EXPECT_EQ(list[0]->GetName(), "B");
  EXPECT_EQ(list[1]->GetName(), "A");
  EXPECT_EQ(list[2]->GetName(), "Field 1");
  EXPECT_TRUE(w.m_bAnimatedElements && w.m_bHasElementNodes);
  CMyElementObj* a = FreeText(w).GetCharacter(0);
  EXPECT_TRUE(w.IsElementAnimated(*a));

  std::vector<CNode*> again;
  w.BuildElementNodes(1, again);
  EXPECT_EQ(again, list);  // the same nodes come back

  std::vector<CNode*> off;
  w.SetEditNode(list[0]);
  w.BuildElementNodes(0, off);
  // Switched off, the nodes stay listed, in text order.
  EXPECT_EQ(off, (std::vector<CNode*>{list[1], list[0], list[2]}));
  EXPECT_FALSE(w.IsElementAnimated(*a));
  EXPECT_FALSE(w.m_bAnimatedElements);
  // GetEditNode answers null whenever this flag is off, so it is raised by hand; otherwise the
  // next check would pass even if the edit node had been kept.
  w.m_bAnimatedElements = 1;
  EXPECT_EQ(w.GetEditNode(), nullptr);  // switching off cleared it
  w.m_bAnimatedElements = 0;
}

// A whole-window pair also covers the field, so the field is split into its glyphs: the third node
// is for 'z' and not, as in the build without effects, for the field as a whole.
TEST_F(NodeBlockTest, BuildWithEffectsKeysEveryNode) {
  CWindow2D& w = Window(windowNode);
  TextEffectRecord in;
  in.valid = 1;
  in.applyTo = TextEffectRecord::kAllElements;
  in.fadeRate = 100;
  in.duration = 15;
  w.m_Effects[EffectKey::kWholeWindow].in = std::make_unique<Bytes>(in.ToBytes());
  std::vector<CNode*> list;
  w.BuildElementNodes(2, list);
  ASSERT_EQ(list.size(), 3u);  // 'A', 'B' and the field's 'z': the whole-window pair reaches the field
  for (CNode* node : list) EXPECT_NE(node->GetAnimation(), nullptr);
}

// The flag hides the edit node without clearing it: once the flag is back on, the same node is
// returned. The window's own node serves as a handy non-null pointer.
TEST_F(NodeBlockTest, EditNodeOnlyWhileAnimated) {
  CWindow2D& w = Window(windowNode);
  CNode* marker = windowNode;
  w.SetEditNode(marker);
  w.m_bAnimatedElements = 0;
  EXPECT_EQ(w.GetEditNode(), nullptr);
  w.m_bAnimatedElements = 1;
  EXPECT_EQ(w.GetEditNode(), marker);
  w.SetEditNode(nullptr);
}

}  // namespace
}  // namespace kesto

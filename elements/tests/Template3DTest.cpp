// The 3D template: its text codes and their wide and ANSI texts, the record in its versions (the
// shorter record without a database link, one-byte codes of version 1, the prototype carried when
// stored, the animate switch through its property), attributes forwarded to the characters and RTF
// refused.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/3DTemplate.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "platform/Archive.h"
#include "platform/Variant.h"
#include "scene/ElementFactory.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/PropertyBags.h"
#include "scene/tests/PropertyBagFakes.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto::testing {
namespace {

class Template3DTest : public ImageSceneTest {
protected:
  void SetUp() override {
    ImageSceneTest::SetUp();
    if (HasFatalFailure()) return;
    savedExtensions = GLExtensions();
    ASSERT_TRUE(LoadEglExtensions());
    ResetCharacterDefaults();
    RegisterElementProperties();
    Register3DTemplateElement();
    font = fixtures::MakeFontData("DejaVu Sans");
  }
  void TearDown() override {
    for (CNode* n : owned) CNode::Release(n);
    owned.clear();
    ResetCharacterDefaults();
    GLExtensions() = savedExtensions;
    ImageSceneTest::TearDown();
  }
  CNode* AddNode(CPrimitive* e, CNode* parent) {
    auto* n = new CNode(e, &scene, true);
    n->AddRef();
    n->SetName("n" + std::to_string(owned.size()));
    if (parent) parent->AddChild(n);
    scene.AddNode(n, parent, -1, false);
    e->ResetTransformKeys();
    owned.push_back(n);
    return n;
  }
  CCharacterPrimitive* Character(uint32_t c) {
    CharacterRequest request{c, 0, font.get(), nullptr, 0};
    return new CCharacterPrimitive(request);
  }
  static std::vector<uint8_t> Store(CPrimitive& e) {
    MemoryStream stream;
    Archive ar(stream, Archive::store);
    e.Serialize(ar);
    ar.Flush();
    return stream.Bytes();
  }
  static void Load(CPrimitive& e, std::vector<uint8_t> bytes) {
    MemoryStream stream(std::move(bytes));
    Archive ar(stream, Archive::load);
    e.Serialize(ar);
    EXPECT_EQ(stream.Remaining(), 0u);
  }

  PropertyBagGuard bags;
  GLExtensionTable savedExtensions;
  std::unique_ptr<CFontData> font;
  std::vector<CNode*> owned;
};

TEST_F(Template3DTest, TheFactoryMakesATemplateWithItsPrototype) {
  std::unique_ptr<CPrimitive> e(CreateElement(Type3DTemplate));
  auto* t = dynamic_cast<C3DTemplate*>(e.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetKind(), Kind3DTemplate);
  EXPECT_NE(t->prototype, nullptr);
  EXPECT_EQ(t->justification, 1);
  EXPECT_DOUBLE_EQ(t->caret[2], -2.0);
  EXPECT_TRUE(t->DrawsPartsItself());
}

TEST_F(Template3DTest, TextCodesGiveTheWideAndTheAnsiText) {
  C3DTemplate t;
  t.codes = {'A', 32, 0x4E2D, 0xE9, 0};
  EXPECT_EQ(t.GetTextBstr(false), u"A \u4E2D\u00E9");
  EXPECT_EQ(t.GetTextBstr(true), u"A -\u00E9");  // 0x4E2D keeps its low byte, 0x2D
  EXPECT_EQ(t.SetRtfText(1, "{\\rtf1 text}"), E_NOTIMPL);
  EXPECT_EQ(t.SetRtfText(1, nullptr), E_POINTER);
  EXPECT_EQ(t.SetRtfText(2, "x"), E_INVALIDARG);
  EXPECT_TRUE(t.codes.size() == 5u);
}

TEST_F(Template3DTest, RecordsReadBackInTheirVersions) {
  auto* t = new C3DTemplate();
  CNode* node = AddNode(t, nullptr);
  t->codes = {'H', 'i'};
  t->justification = 3;
  t->caretStart[0] = 12;
  t->SetAnimateMode(true);
  // Without a database link the record is the shorter version 4.
  std::vector<uint8_t> four = Store(*t);
  auto* back4 = new C3DTemplate();
  AddNode(back4, nullptr);
  Load(*back4, four);
  EXPECT_EQ(back4->codes, (std::vector<uint32_t>{'H', 'i'}));
  EXPECT_EQ(back4->justification, 3);
  EXPECT_EQ(back4->caretStart[0], 12);
  EXPECT_EQ(back4->dataSource, "");
  EXPECT_TRUE(back4->IsAnimateMode());  // through the element's property
  t->dataSource = "assets";
  t->tableName = "names";
  t->recordNumber = 4;
  t->linkSettings = 9;
  std::vector<uint8_t> five = Store(*t);
  EXPECT_EQ(five.size(), four.size() + (1 + 6) + (1 + 5) + 1 + 12);
  auto* back5 = new C3DTemplate();
  AddNode(back5, nullptr);
  Load(*back5, five);
  EXPECT_EQ(back5->dataSource, "assets");
  EXPECT_EQ(back5->tableName, "names");
  EXPECT_EQ(back5->recordNumber, 4);
  EXPECT_EQ(back5->linkSettings, 9);
  (void)node;
}

TEST_F(Template3DTest, AVersionOneRecordReadsItsCodesFromBytes) {
  C3DTemplate source;
  MemoryStream stream;
  {
    Archive ar(stream, Archive::store);
    source.CPrimitive::Serialize(ar);
    ar << LONG(1) << BYTE(0) << LONG(0) << LONG(0) << std::string("AB\xC4");
    ar.Flush();
  }
  C3DTemplate back;
  Load(back, stream.Bytes());
  EXPECT_EQ(back.codes, (std::vector<uint32_t>{65, 66, uint32_t(int32_t(int8_t(0xC4)))}));
  EXPECT_TRUE(back.IsAnimateMode());  // a record without the property animates
}

TEST_F(Template3DTest, AttributesReachEveryCharacterAndThePrototype) {
  auto* t = new C3DTemplate();
  CNode* node = AddNode(t, nullptr);
  CCharacterPrimitive* a = Character('A');
  CCharacterPrimitive* b = Character('B');
  AddNode(a, node);
  AddNode(b, node);
  t->CopyAppearance(a);  // the first character gives its appearance to the prototype
  EXPECT_EQ(t->prototypeStored, 1);
  EXPECT_EQ(t->prototype->GetFontData(), font.get());
  ASSERT_TRUE(t->SetDoubleValue(10, 1, double(0x0000FF), 0));
  for (CCharacterPrimitive* c : {a, b, t->prototype.get()}) {
    double v = 0;
    ASSERT_TRUE(c->GetDoubleValue(10, 1, &v, 0));
    EXPECT_EQ(int(v), 0xFF);
  }
  int32_t polygons = 0;
  ASSERT_TRUE(t->GetIntValue(25, 0, &polygons, 0));
  EXPECT_EQ(polygons, a->triangleCount + b->triangleCount);
  std::string name;
  ASSERT_TRUE(t->GetTextValue(37, 2, &name, 0));
  EXPECT_EQ(name, "Bevels");
  // A later character takes the prototype's appearance.
  CCharacterPrimitive* c = Character('C');
  AddNode(c, node);
  t->CopyAppearance(c);
  double v = 0;
  ASSERT_TRUE(c->GetDoubleValue(10, 1, &v, 0));
  EXPECT_EQ(int(v), 0xFF);
  // The stored prototype travels in the record.
  std::vector<uint8_t> bytes = Store(*t);
  auto* back = new C3DTemplate();
  AddNode(back, nullptr);
  Load(*back, bytes);
  EXPECT_EQ(back->prototypeStored, 1);
  ASSERT_TRUE(back->prototype->GetDoubleValue(10, 1, &v, 0));
  EXPECT_EQ(int(v), 0xFF);
  EXPECT_EQ(C3DTemplate::FromNode(c->GetNode()), t);
  EXPECT_EQ(C3DTemplate::FromNode(node), t);
}


// ---- layout ----

class Template3DLayoutTest : public Template3DTest {
protected:
  void SetUp() override {
    Template3DTest::SetUp();
    if (HasFatalFailure()) return;
    t = new C3DTemplate();
    templateNode = AddNode(t, nullptr);
  }
  CCharacterPrimitive* Type(uint32_t c) {
    CCharacterPrimitive* e = Character(c);
    AddNode(e, templateNode);
    EXPECT_TRUE(t->InsertCharacter(e, nullptr));
    return e;
  }
  double X(CPrimitive* e) {
    FrameValuesRef v = e->GetNode()->GetFrameValues(0, 0, false);
    return v ? v[XPosition] : -99;
  }
  double Y(CPrimitive* e) {
    FrameValuesRef v = e->GetNode()->GetFrameValues(0, 0, false);
    return v ? v[YPosition] : -99;
  }
  static double W(CCharacterPrimitive* e) {
    double w = 0, h = 0;
    e->GetSize(&w, &h);
    return w;
  }
  C3DTemplate* t = nullptr;
  CNode* templateNode = nullptr;
};

TEST_F(Template3DLayoutTest, TypingUnderEachJustificationKeepsTheRowAtTheLine) {
  CCharacterPrimitive* a = Type('A');
  CCharacterPrimitive* b = Type('B');
  EXPECT_NEAR(X(a), 0, 1e-6);
  EXPECT_NEAR(X(b), W(a), 1e-6);
  EXPECT_NEAR(t->caret[0], W(a) + W(b), 1e-6);
  EXPECT_EQ(t->codes, (std::vector<uint32_t>{'A', 'B'}));
  FrameValuesRef centre = templateNode->GetFrameValues(0, 0, false);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre[XCenter], 0, 1e-6);  // the left edge of the text
  EXPECT_NEAR(centre[ZCenter], -2, 1e-6);
  // Centre: the middle of the row stays at the line.
  t->SetJustification(2);
  EXPECT_NEAR((X(a) + X(b) + W(b)) / 2, 0, 1e-6);
  CCharacterPrimitive* c = Type('C');
  EXPECT_NEAR((X(a) + X(c) + W(c)) / 2, 0, 1e-6);
  // Right: the right edge stays at the line.
  t->SetJustification(3);
  EXPECT_NEAR(X(c) + W(c), 0, 1e-6);
  EXPECT_NEAR(X(b) + W(b), X(c), 1e-6);
}

TEST_F(Template3DLayoutTest, EnterStartsARowBelowAndMovesTheRestOfARowDown) {
  CCharacterPrimitive* a = Type('A');
  CCharacterPrimitive* b = Type('B');
  t->NewLine();  // at the end: a new row 0.5 lower
  EXPECT_EQ(t->row, 1);
  EXPECT_NEAR(t->caret[1], -0.5, 1e-6);
  EXPECT_NEAR(t->caret[0], 0, 1e-6);
  CCharacterPrimitive* c = Type('C');
  EXPECT_NEAR(X(c), 0, 1e-6);
  EXPECT_NEAR(Y(c), -0.5, 1e-6);
  // Enter before B: B goes to the start of row 1, C one row further down.
  ASSERT_TRUE(t->SelectCharacter(a->GetNode()));
  t->NewLine();
  EXPECT_NEAR(X(b), 0, 1e-6);
  EXPECT_NEAR(Y(b), -0.5, 1e-6);
  EXPECT_EQ(b->row, 1);
  EXPECT_NEAR(Y(c), -1.0, 1e-6);
  EXPECT_EQ(c->row, 2);
  EXPECT_NEAR(Y(a), 0, 1e-6);
}

TEST_F(Template3DLayoutTest, TheArrowKeysWalkTheCharactersAndTheRows) {
  CCharacterPrimitive* a = Type('A');
  CCharacterPrimitive* b = Type('B');
  t->NewLine();
  CCharacterPrimitive* c = Type('C');
  ASSERT_TRUE(t->MoveCaret(1));  // before C
  EXPECT_EQ(t->right, c->GetNode());
  EXPECT_EQ(t->left, b->GetNode());
  EXPECT_NEAR(t->caret[0], X(c), 1e-6);
  EXPECT_FALSE(t->MoveCaret(4));  // the last row: nothing
  ASSERT_TRUE(t->MoveCaret(3));   // up: the start of the previous row
  EXPECT_EQ(t->right, a->GetNode());
  EXPECT_EQ(t->left, nullptr);
  EXPECT_NEAR(t->caret[0], X(a), 1e-6);
  ASSERT_TRUE(t->MoveCaret(2));
  EXPECT_EQ(t->left, a->GetNode());
  EXPECT_NEAR(t->caret[0], X(a) + W(a), 1e-6);
  EXPECT_FALSE(t->MoveCaret(7));
  EXPECT_FALSE(t->NudgeCharacter(1, 0.01));
  ASSERT_TRUE(t->NudgeRow(9, 0.01));  // Alt and Shift: right by ten steps
  EXPECT_NEAR(X(a), 0.1, 1e-6);
}

TEST_F(Template3DLayoutTest, ASpaceMovesTheCaretAndTheCharactersAfterIt) {
  CCharacterPrimitive* a = Type('A');
  CCharacterPrimitive* b = Type('B');
  ASSERT_TRUE(t->SelectCharacter(a->GetNode()));
  const double before = X(b);
  t->InsertSpace();
  EXPECT_NEAR(X(b), before + 0.125, 1e-6);
  EXPECT_NEAR(t->caret[0], W(a) + 0.125, 1e-6);
  EXPECT_EQ(t->codes.back(), 32u);
}


TEST_F(Template3DLayoutTest, SetTextTypesANewTextAndLeavesAnUnchangedOneAlone) {
  std::unique_ptr<CCharacterPrimitive> first(Character('X'));
  t->CopyAppearance(first.get());  // the prototype takes the first character's font
  ASSERT_TRUE(t->SetText(u"Hi\rA", false));
  EXPECT_EQ(t->GetTextBstr(false), u"HiA");
  std::vector<CCharacterPrimitive*> chars = t->Characters();
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_NEAR(Y(chars[2]), -0.5, 1e-6);  // "A" on the second row
  EXPECT_NEAR(X(chars[1]), W(chars[0]), 1e-6);
  CNode* before = chars[0]->GetNode();
  EXPECT_FALSE(t->SetText(u"HiA", false));  // the same text: no character is deleted and retyped
  EXPECT_EQ(t->Characters().front()->GetNode(), before);
  ASSERT_TRUE(t->SetText(u"\u00E9", true));
  ASSERT_EQ(t->codes.size(), 1u);
  EXPECT_EQ(t->codes[0], 0xE9u);
}


TEST_F(Template3DLayoutTest, DeletingTheFirstCharacterOfARightJustifiedRowKeepsItsRightEdge) {
  t->SetJustification(3);
  CCharacterPrimitive* a = Type('A');
  CCharacterPrimitive* b = Type('B');
  EXPECT_NEAR(X(b) + W(b), 0, 1e-6);
  ASSERT_TRUE(t->SelectCharacter(a->GetNode()));
  CNode* gone = a->GetNode();
  t->OnChildNodeRemoved(gone);  // as the node layer tells the template
  EXPECT_EQ(t->removed, gone);
  EXPECT_EQ(t->codes[0], 32u);  // a deleted character inside the text leaves a space
  templateNode->RemoveChild(gone);
  t->left = nullptr;
  t->RemoveCharacter();
  EXPECT_NEAR(X(b) + W(b), 0, 1e-6);
  EXPECT_EQ(t->removed, nullptr);
}

}  // namespace
}  // namespace kesto::testing

// The 3D template: its text codes and their wide and ANSI texts, the record in its versions (the
// shorter record without a database link, one-byte codes of version 1, the prototype carried when
// stored, the animate switch through its property), attributes forwarded to the characters and RTF
// refused; the views and the selection around the animate switch, the red lock and anchor pictures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/3DTemplate.h"
#include "elements/tests/ImageSceneTest.h"
#include "gl_resources/tests/GLResourceTestSupport.h"
#include "outside/velmar2dcg/Dib.h"
#include "platform/Archive.h"
#include "platform/Variant.h"
#include "scene/ElementFactory.h"
#include "scene/AnimParam.h"
#include "scene/Node.h"
#include "scene/PropertyBags.h"
#include "scene/SceneServices.h"
#include "scene/tests/PropertyBagFakes.h"
#include "text_geometry/tests/OutlineFixtures.h"

namespace kesto::testing {
namespace {

// The document whose views hear of the template's characters; its scene is the test's scene.
class TemplateDocument : public FakeDocument {
public:
  INodeScene* GetCurrentScene() const override { return scene; }
  std::vector<int32_t> HintsFor(const CNode* n) const {
    std::vector<int32_t> out;
    for (const auto& [hint, node] : hints)
      if (node == n) out.push_back(hint);
    return out;
  }
  INodeScene* scene = nullptr;
};

class Template3DTest : public ImageSceneTest {
protected:
  EglExtensionsReset extensionsReset;
  void SetUp() override {
    ImageSceneTest::SetUp();
    if (HasFatalFailure()) return;
    document.scene = &scene;
    channel.view = &view;
    channel.document = &document;
    savedExtensions = GLExtensions();
    ASSERT_TRUE(LoadEglExtensions());
    ResetCharacterDefaults();
    RegisterElementProperties();
    Register3DTemplateElement();
    font = fixtures::MakeFontData("DejaVu Sans");
  }
  void TearDown() override {
    // The scene outlives this fixture's document and view.
    channel.view = nullptr;
    channel.document = nullptr;
    for (CNode* n : owned) CNode::Release(n);
    owned.clear();
    ResetCharacterDefaults();
    SceneSettings::SetPlayoutMode(false);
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
  FakeView view;
  TemplateDocument document;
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


TEST_F(Template3DLayoutTest, AnimateModeShowsTheCharactersToTheViewsAndSelectsTheTemplate) {
  CCharacterPrimitive* a = Type('A');
  CCharacterPrimitive* b = Type('B');
  scene.ClearSelection();
  scene.Select(b->GetNode());
  document.hints.clear();
  t->SetAnimateMode(true);
  EXPECT_TRUE(t->IsAnimateMode());
  EXPECT_EQ(document.HintsFor(a->GetNode()), (std::vector<int32_t>{4}));
  EXPECT_EQ(document.HintsFor(b->GetNode()), (std::vector<int32_t>{4}));
  ASSERT_FALSE(document.hints.empty());
  EXPECT_EQ(document.hints.back(), (std::pair<int32_t, CNode*>{1, templateNode}));
  EXPECT_FALSE(scene.IsSelected(b->GetNode()));
  EXPECT_TRUE(scene.IsSelected(templateNode));
  EXPECT_EQ(scene.GetSelectedCount(), 1);
  // The same switch again: nothing is told.
  document.hints.clear();
  t->SetAnimateMode(true);
  EXPECT_TRUE(document.hints.empty());
  t->SetAnimateMode(false);
  EXPECT_EQ(document.HintsFor(a->GetNode()), (std::vector<int32_t>{5}));
  EXPECT_EQ(document.HintsFor(b->GetNode()), (std::vector<int32_t>{5}));
  // A scene the document does not show keeps only the switch.
  document.scene = nullptr;
  document.hints.clear();
  t->SetAnimateMode(true);
  EXPECT_TRUE(t->IsAnimateMode());
  EXPECT_TRUE(document.hints.empty());
}

TEST_F(Template3DLayoutTest, SetTextRespectsTheRedLockInPlayoutAndNeedsTheCanvas) {
  std::unique_ptr<CCharacterPrimitive> first(Character('X'));
  t->CopyAppearance(first.get());
  ASSERT_TRUE(t->SetText(u"AB", false));
  const std::vector<CCharacterPrimitive*> before = t->Characters();
  ASSERT_EQ(before.size(), 2u);
  // Red lock (level 3) in playout mode: the text stays.
  SceneSettings::SetPlayoutMode(true);
  templateNode->SetEditLevel(3);
  EXPECT_FALSE(t->SetText(u"CD", false));
  EXPECT_EQ(t->GetTextBstr(false), u"AB");
  EXPECT_EQ(t->Characters().front(), before.front());
  // Orange lock: the text is replaced and playout mode is back on afterwards.
  templateNode->SetEditLevel(2);
  document.hints.clear();
  scene.ClearSelection();
  ASSERT_TRUE(t->SetText(u"CD", false));
  EXPECT_EQ(t->GetTextBstr(false), u"CD");
  EXPECT_TRUE(SceneSettings::IsPlayoutMode());
  // The old characters went as deleted nodes, and the template was selected.
  int deleted = 0, selected = 0;
  for (const auto& [hint, n] : document.hints) {
    deleted += hint == 5;
    selected += hint == 1 && n == templateNode;
  }
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(selected, 1);
  SceneSettings::SetPlayoutMode(false);
  // Without a canvas view nothing is typed.
  channel.view = nullptr;
  EXPECT_FALSE(t->SetText(u"EF", false));
  EXPECT_EQ(t->GetTextBstr(false), u"CD");
}

TEST_F(Template3DLayoutTest, AnAnchorPictureOfThePrototypeReachesANewCharacter) {
  CCharacterPrimitive* a = Character('A');
  AddNode(a, templateNode);
  // The first character carries a colour ramp on its face.
  CharacterAnchors anchors;
  anchors.count = 4;
  anchors.anchors.m_Anchors[0].m_Color = 0x0000FF;
  anchors.anchors.m_Anchors[6].m_Color = 0x00FF00;
  auto* picture = new CDib();
  ASSERT_TRUE(picture->CreateDibFromAnchor(512, 512, anchors.anchors, anchors.count));
  ASSERT_TRUE(a->SetObjectValue(32, 1, picture, 0));
  ASSERT_TRUE(a->SetObjectValue(33, 1, &anchors, 0));
  ASSERT_TRUE(t->InsertCharacter(a, nullptr));
  ASSERT_EQ(t->prototype->object.GetMaterialLayer(0, 0)->textureType, 4);
  // The next one takes the prototype's ramp: a picture made from the anchors in the canvas's context.
  CCharacterPrimitive* b = Character('B');
  AddNode(b, templateNode);
  ASSERT_TRUE(t->InsertCharacter(b, nullptr));
  MaterialProperties* layer = b->object.GetMaterialLayer(0, 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->textureType, 4);
  EXPECT_EQ(layer->anchorCount, 4);
  EXPECT_EQ(layer->anchors.m_Anchors[6].m_Color, COLORREF(0x00FF00));
  EXPECT_NE(layer->textureName, nullptr);
  // The side material had no ramp and stays without one.
  EXPECT_NE(b->object.GetMaterialLayer(2, 0)->textureType, 4);
}

}  // namespace
}  // namespace kesto::testing

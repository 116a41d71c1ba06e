// The row-based text object (template fields), the text row object and the database link of a field,
// over a real scene document and canvas on a memory channel (headless GL): a text window with two
// template fields and a free text of two rows, the first holding an embedded picture. Field and row
// members, the scene object's template lookups, the node object's rows, typing into a field made
// active, and objects that outlive their field or row.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automation/CanvasProxy.h"
#include "automation/CanvasWindow.h"
#include "automation/ElementProxy.h"
#include "automation/ImageElementProxy.h"
#include "automation/NodeProxy.h"
#include "automation/RowBasedElementProxy.h"
#include "automation/RowElementProxy.h"
#include "automation/SceneProxy.h"
#include "automation/Selection.h"
#include "automation/ValueObjects.h"
#include "canvas/tests/CanvasFixture.h"
#include "document/DBLinkSettings.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/TextCodec.h"
#include "scene/Node.h"
#include "scene/SceneElements.h"
#include "scene/SceneGraph.h"
#include "text2d/Window2D.h"

namespace kesto::canvas_testing {
namespace {

// Accepts either a method or a property read, so one helper serves both kinds of member. The
// HRESULT and the error info are dropped, so a call that fails is seen only through the returned
// Variant. Where the error itself matters the tests use Outcome, and after a Put they read the
// value back through here or look at the scene's own fields.
Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
  Variant result;
  ExcepInfo info;
  InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, &info);
  return result;
}

// The error's text, or "ok".
std::string Outcome(IDispatch* object, const char* name, std::vector<Variant> args = {},
                    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
  // Only S_OK counts as "ok". Any other code, even a success code such as S_FALSE, returns the
  // description, which is how the tests match the text "Invalid Item".
  Variant result;
  ExcepInfo error;
  const HRESULT hr = InvokeByName(object, name, flags, std::move(args), &result, &error);
  return hr == S_OK ? std::string("ok") : error.description;
}

// S_OK shows only that the put did not fail. Several setters below answer S_OK to a value they
// ignore, so a check on this result needs a read back beside it.
HRESULT Put(IDispatch* object, const char* name, Variant value) {
  Variant result;
  ExcepInfo info;
  return InvokeByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)}, &result, &info);
}

// The Variant keeps its own reference, so one more is added for the returned pointer to own. That
// lets callers pass a temporary Variant and keep the object after it is gone. A Variant without an
// object gives an empty pointer, which the tests read as "nothing found".
DispatchPtr Object(const Variant& value) {
  IDispatch* object = value.DispatchValue();
  if (object) object->AddRef();
  return DispatchPtr::Attach(object);
}

// The order is left, top, right, bottom, so index 2 is the right edge and index 3 the bottom edge
// in the checks that compare single values.
std::vector<int32_t> RectOf(IDispatch* rect) {
  return {Get(rect, "Left").I4(), Get(rect, "Top").I4(), Get(rect, "Right").I4(), Get(rect, "Bottom").I4()};
}

// Builds the same scene for each test: region 0 is the free text "One" and "Two", regions 1 and 2
// are the fields "Title" and "Sub". Tests change it through the automation objects and check the
// result on the engine's regions, or the other way round.
class RowObjects : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    CreateCanvas();
    // Needs the view, so it follows CreateCanvas. This and the two installs after it are undone in
    // TearDown in the opposite order, so nothing global is left for the next test.
    RepointCanvasObjects(view.get());
    InstallSceneProxyMaker();
    InstallNodeObjectMaker();

    graph = new CSceneGraph(false, document.get());
    graph->SetName("Rows");
    const SceneRaster raster{64, 48, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("Rows");
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());

    window = new CWindow2D(CWindow2D::kText);
    textNode = new CNode(window, graph, true);
    textNode->SetName("Text");
    graph->AddNode(textNode, nullptr, -1, false);
    textNode->SetOutFrame(59, false, false);
    memory->PutSceneOnCanvas(record, "", false);
    // Tests that look at the document's current node rely on this graph being the document's own.
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_EQ(document->GetSceneGraph(), graph);

    CVelmar2dCGDLObject& list = window->Engine().DLObject();
    // The carriage return splits the text into two rows, which later become row elements 3 and 4
    // of the node object.
    list.SetWideText(u"One\rTwo");
    // A picture at the end of the first row, bound in the window's object table.
    picture = std::make_shared<C2DObjectPrimitive>();
    // Column 3 is just past the "e" of "One". The picture goes in at the caret, so the first row
    // ends up with four elements: three letters, then the picture at index 3.
    list.Elements().GetTextRegionPtr(0)->SetCaret(0, 3);
    // The returned id ties the picture in the text to its entry in the window's object table, so
    // the same id has to be used in the Add below.
    const uint32_t id = list.AddBmp(CMyElementObj::kImage, picture.get(), 4, 4);
    auto words = std::make_unique<CEmbeddedObjectWords>();
    words->object = picture;
    words->kind = CEmbeddedObjectWords::kImage;
    window->m_ObjectTable.Add(uint16_t(id), std::move(words), 1);

    CMyElementOL& elements = list.Elements();
    // The rectangle is left, top, right, bottom, so this field is 200 wide and 40 high, the sizes
    // the first size checks expect.
    first = elements.AddRegion(RECT{0, 0, 200, 40}, 1);
    second = elements.AddRegion(RECT{0, 50, 200, 90}, 2);
    // The free text already holds region 0, so the fields must come out as 1 and 2. The tests use
    // these numbers as indices into the region list.
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    // The names and the ids 11 and 12 are the keys for the scene's lookups. Only the first field
    // gets text; the second stays empty for the checks on a field without text.
    Field(first)->m_Name = "Title";
    Field(first)->m_Settings.m_TemplateId = 11;
    Field(first)->SetText(u"alpha");
    Field(second)->m_Name = "Sub";
    Field(second)->m_Settings.m_TemplateId = 12;
    // Covers the free text and both fields, so rectangles and positions are up to date before a
    // test reads them.
    for (int i = 0; i < 3; ++i) elements.GetTextRegionPtr(i)->UpdateIfNeeded();
    // Taken last, once the makers are installed and the window has its content. Attach takes over
    // the reference that GetProxy returns.
    nodeObject = DispatchPtr::Attach(textNode->GetProxy(nullptr));
  }

  // The node object is released first, while the canvas and scene it belongs to still exist. The
  // base class tears those down last.
  void TearDown() override {
    nodeObject = DispatchPtr();
    RemoveNodeObjectMaker();
    CSceneGraph::SetProxyMaker(nullptr);
    RepointCanvasObjects(nullptr);
    CanvasFixture::TearDown();
  }

  // Looks the region up by index on each call instead of keeping a pointer, since tests remove
  // fields and edit the text.
  CLegacyRowBased* Field(int index) { return window->Engine().DLObject().Elements().GetTextRegionPtr(index); }
  CLegacyRowBased* FreeText() { return Field(0); }
  // The node object's element at an index: fields first, then the embedded picture, then the rows.
  DispatchPtr ElementAt(int32_t index) { return Object(Get(nodeObject.Get(), "Element", {Variant(index)})); }
  DispatchPtr SceneObject() { return DispatchPtr::Attach(graph->GetProxy()); }

  CSceneGraph* graph = nullptr;
  CWindow2D* window = nullptr;
  CNode* textNode = nullptr;
  // Kept so that a test can check that an image object leads back to this very picture and not to
  // a copy.
  std::shared_ptr<C2DObjectPrimitive> picture;
  // Region indices of the two fields, -1 until SetUp has added them.
  int first = -1, second = -1;
  DispatchPtr nodeObject;
};

TEST_F(RowObjects, TheNodeHandsOutFieldsAsRowBasedObjectsAndRowsAsRowObjects) {
  struct Case {
    int32_t index;
    int32_t kind;
  };
  // The indices run on across the kinds: 0 and 1 are the fields, 2 the picture, 3 and 4 the rows.
  // Other tests depend on this numbering.
  for (const Case& c : {Case{0, kTemplateElementKind}, Case{1, kTemplateElementKind}, Case{2, kImageElementKind},
                        Case{3, kRowElementKind}, Case{4, kRowElementKind}}) {
    DispatchPtr element = ElementAt(c.index);
    ASSERT_TRUE(element) << c.index;
    EXPECT_EQ(Get(element.Get(), "Type").I4(), c.kind) << c.index;
  }
  // The temporary pointer keeps the object alive to the end of the statement, and the cast result
  // is only compared with null, so nothing dangles.
  EXPECT_NE(dynamic_cast<CRowBasedElementProxy*>(ElementAt(0).Get()), nullptr);
  EXPECT_NE(dynamic_cast<CRowElementProxy*>(ElementAt(3).Get()), nullptr);
  EXPECT_EQ(Get(ElementAt(0).Get(), "Name").Str(), "Title");
  EXPECT_EQ(Get(ElementAt(1).Get(), "Name").Str(), "Sub");
  // RowNumber counts from zero within the text: element 4 is the second row, so it answers 1.
  // Index 5 is one past the last element and gives no object.
  EXPECT_EQ(Get(ElementAt(4).Get(), "RowNumber").I4(), 1);
  EXPECT_FALSE(ElementAt(5));
}

TEST_F(RowObjects, FieldNameSizeAndRectangles) {
  DispatchPtr field = ElementAt(0);
  EXPECT_EQ(Put(field.Get(), "Name", Variant("Headline")), S_OK);
  EXPECT_EQ(Field(first)->m_Name, "Headline");
  EXPECT_EQ(Get(field.Get(), "Name").Str(), "Headline");

  EXPECT_EQ(Get(field.Get(), "Width").I4(), 200);
  EXPECT_EQ(Get(field.Get(), "Height").I4(), 40);
  // A negative size is ignored without an error: the put answers S_OK, yet the field stays 200 by
  // 40.
  EXPECT_EQ(Put(field.Get(), "Width", Variant(int32_t(-5))), S_OK);
  EXPECT_EQ(Put(field.Get(), "Height", Variant(int32_t(-5))), S_OK);
  EXPECT_EQ(Get(field.Get(), "Width").I4(), 200);
  EXPECT_EQ(Get(field.Get(), "Height").I4(), 40);
  EXPECT_EQ(Put(field.Get(), "Width", Variant(int32_t(150))), S_OK);
  EXPECT_EQ(Put(field.Get(), "Height", Variant(int32_t(30))), S_OK);
  // The field starts at 0, 0, so its right and bottom edges equal the new width and height.
  EXPECT_EQ(Field(first)->GetRect().right, 150);
  EXPECT_EQ(Field(first)->GetRect().bottom, 30);

  EXPECT_EQ(Put(field.Get(), "Height", Variant(int32_t(120))), S_OK);
  EXPECT_GT(Get(field.Get(), "TextWidth").I4(), 0);
  EXPECT_EQ(Get(ElementAt(1).Get(), "TextWidth").I4(), 0);  // a field without text

  // The text alone is smaller than the field; with UseTemplateRect the field's rectangle answers.
  DispatchPtr templateRect = Object(Get(field.Get(), "TemplateRect"));
  DispatchPtr textRect = Object(Get(field.Get(), "Rect"));
  ASSERT_TRUE(templateRect && textRect);
  EXPECT_LT(RectOf(textRect.Get())[2], RectOf(templateRect.Get())[2]);
  EXPECT_EQ(Get(field.Get(), "UseTemplateRect").BoolValue(), VARIANT_FALSE);
  EXPECT_EQ(Put(field.Get(), "UseTemplateRect", Variant::Bool(true)), S_OK);
  EXPECT_EQ(Field(first)->m_nUseTemplateRect, 1);
  // Rect is fetched again after the switch. TemplateRect was read before it, but the field has not
  // been resized since, so the two must match on all four edges.
  DispatchPtr joined = Object(Get(field.Get(), "Rect"));
  EXPECT_EQ(RectOf(joined.Get()), RectOf(templateRect.Get()));
}

TEST_F(RowObjects, FieldTextPropertiesUpdateSwitchesAndWindow) {
  DispatchPtr field = ElementAt(0);
  DispatchPtr text = Object(Get(field.Get(), "Text"));
  ASSERT_TRUE(text);
  EXPECT_EQ(Get(text.Get(), "Text").Str(), "alpha");
  DispatchPtr properties = Object(Get(field.Get(), "KestoProperties"));
  ASSERT_TRUE(properties);
  EXPECT_EQ(Get(properties.Get(), "TemplateID").I4(), 11);

  EXPECT_EQ(Put(field.Get(), "ZltUpdateEnable", Variant::Bool(false)), S_OK);
  EXPECT_FALSE(Field(first)->m_Settings.m_bAllowRemote);
  // Remote update was switched off just above, and only the two ExternalUpdateEnable puts follow.
  // Finding it on at the end therefore shows that an external put turned it on.
  EXPECT_EQ(Put(field.Get(), "ExternalUpdateEnable", Variant::Bool(false)), S_OK);
  EXPECT_EQ(Put(field.Get(), "ExternalUpdateEnable", Variant::Bool(true)), S_OK);
  EXPECT_TRUE(Field(first)->m_Settings.m_bAllowExternal);
  EXPECT_TRUE(Field(first)->m_Settings.m_bAllowRemote);  // external update switches remote on

  DispatchPtr node = Object(Get(field.Get(), "TextWindow"));
  ASSERT_TRUE(node);
  EXPECT_EQ(Get(node.Get(), "Name").Str(), "Text");
  // Counts the rows of the window's free text; the text in the fields does not add to it.
  EXPECT_EQ(Get(node.Get(), "RowCount").I4(), 2);
  EXPECT_TRUE(Object(Get(field.Get(), "Background")));
  EXPECT_EQ(Outcome(field.Get(), "Update"), "ok");
}

TEST_F(RowObjects, NextTemplateWalksTheFieldsAndSetActiveTypesIntoTheField) {
  DispatchPtr field = ElementAt(0);
  DispatchPtr next = Object(Get(field.Get(), "NextTemplate"));
  ASSERT_TRUE(next);
  EXPECT_EQ(Get(next.Get(), "Name").Str(), "Sub");
  // NextTemplate is not a plain read: asking "Title" for its next leaves "Sub", the field
  // returned, as the active one.
  EXPECT_EQ(window->Engine().DLObject().ActiveTemplate(), Field(second));
  // "Sub" is the last field, so there is no next one and the answer is empty.
  DispatchPtr after = Object(Get(next.Get(), "NextTemplate"));
  EXPECT_FALSE(after);
  // The field asked for its next is made active first, whatever the answer.
  EXPECT_EQ(window->Engine().DLObject().ActiveTemplate(), Field(second));

  // Typing after SetActive goes into the field.
  EXPECT_EQ(Outcome(field.Get(), "SetActive"), "ok");
  EXPECT_EQ(window->Engine().DLObject().ActiveTemplate(), Field(first));
  // SetActive also makes the field's node the document's current node, in addition to choosing the
  // active field in the window.
  EXPECT_EQ(document->GetCurrentNode(), textNode);
  CanvasWindow typing(view.get());
  auto* selection = new CSelection();
  selection->SetOwner(&typing);
  EXPECT_EQ(Put(selection, "Text", Variant("Z")), S_OK);
  // The selection points at a window on this function's stack, so the owner is cleared before the
  // test gives up its reference.
  selection->SetOwner(nullptr);
  selection->Release();
  // The letter lands after the existing text, and "Sub" stays empty, so the typing reached just
  // the field made active.
  EXPECT_EQ(Utf16ToUtf8(Field(first)->GetText()), "alphaZ");
  EXPECT_EQ(Utf16ToUtf8(Field(second)->GetText()), "");
}

TEST_F(RowObjects, TheSceneFindsFieldsByIdNameKeyAndGuid) {
  DispatchPtr scene = SceneObject();
  ASSERT_TRUE(scene);
  // SelectedTemplate looks up by template id, here the 12 given in SetUp, and not by region index.
  // An id that no field has, such as 99, gives no object.
  EXPECT_EQ(Get(Object(Get(scene.Get(), "SelectedTemplate", {Variant(int32_t(12))})).Get(), "Name").Str(), "Sub");
  EXPECT_FALSE(Object(Get(scene.Get(), "SelectedTemplate", {Variant(int32_t(99))})));
  EXPECT_EQ(Get(Object(Get(scene.Get(), "GetTemplate", {Variant("Title")})).Get(), "Name").Str(), "Title");
  EXPECT_FALSE(Object(Get(scene.Get(), "GetTemplate", {Variant("None")})));
  EXPECT_EQ(Get(Object(Get(scene.Get(), "Template", {Variant("Sub")})).Get(), "Name").Str(), "Sub");
  // Template takes either a name or an integer id. A value that is neither, such as 3.5, finds
  // nothing.
  EXPECT_EQ(Get(Object(Get(scene.Get(), "Template", {Variant(int32_t(11))})).Get(), "Name").Str(), "Title");
  EXPECT_FALSE(Object(Get(scene.Get(), "Template", {Variant(3.5)})));
  // No field is active: -1 finds nothing; once one is, -1 gives it.
  EXPECT_FALSE(Object(Get(scene.Get(), "Template", {Variant::Missing()})));
  // This call takes the region index, 2, whereas the lookup on the next line works with template
  // ids, where -1 stands for the active field.
  window->Engine().DLObject().SetActiveTemplate(second);
  EXPECT_EQ(Get(Object(Get(scene.Get(), "SelectedTemplate", {Variant(int32_t(-1))})).Get(), "Name").Str(), "Sub");

  // A field by its property GUID (either case, braces or not), a node's element by its GUID name.
  for (int i = 0; i < 16; ++i) Field(first)->m_PropertyGUID[i] = BYTE(0xA0 + i);
  // The bytes A0 to AF make sure the GUID has letters in it, so the upper-case form below really
  // differs. The string comes with braces.
  const std::string guid = Field(first)->PropertyGUID();
  DispatchPtr byGuid = Object(Get(scene.Get(), "ElementFromGUID", {Variant(guid)}));
  ASSERT_TRUE(byGuid);
  EXPECT_EQ(Get(byGuid.Get(), "Name").Str(), "Title");
  EXPECT_EQ(Get(byGuid.Get(), "UniqueID").Str(), guid);
  std::string upper;
  // Cuts off the first and last character, the braces, and raises the rest to upper case. The cast
  // is needed because toupper is undefined for negative char values.
  for (char c : guid.substr(1, guid.size() - 2)) upper.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  EXPECT_TRUE(Object(Get(scene.Get(), "ElementFromGUID", {Variant(upper)})));
  const std::string windowGuid = "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}";
  // A window whose name is a GUID string is found by that name, and comes back as a plain element
  // rather than a field.
  window->SetName(windowGuid);
  DispatchPtr windowElement = Object(Get(scene.Get(), "ElementFromGUID", {Variant(windowGuid)}));
  ASSERT_TRUE(windowElement);
  EXPECT_EQ(Get(windowElement.Get(), "Type").I4(), kPlainElementKind);
  EXPECT_FALSE(Object(Get(scene.Get(), "ElementFromGUID", {Variant("{00000000-0000-0000-0000-000000000000}")})));
  EXPECT_FALSE(Object(Get(scene.Get(), "ElementFromGUID", {Variant("")})));
}

TEST_F(RowObjects, FieldDatabaseLinkKeepsItsSettingsOnTheField) {
  DispatchPtr link = Object(Get(ElementAt(0).Get(), "DBLink"));
  ASSERT_TRUE(link);
  EXPECT_EQ(Put(link.Get(), "DataSource", Variant("Scores")), S_OK);
  EXPECT_EQ(Put(link.Get(), "Table", Variant("Games")), S_OK);
  EXPECT_EQ(Put(link.Get(), "Field", Variant("Home")), S_OK);
  EXPECT_EQ(Put(link.Get(), "RecordNumber", Variant(int32_t(7))), S_OK);
  // A reference into the field itself, so each later put shows up in it. It is not read again once
  // the field is removed at the end.
  const CLegacyRowBased::DBLink& stored = Field(first)->m_DBLink;
  EXPECT_EQ(stored.dataSource, "Scores");
  EXPECT_EQ(stored.table, "Games");
  EXPECT_EQ(stored.field, "Home");
  EXPECT_EQ(stored.recordNumber, 7);
  EXPECT_EQ(Get(link.Get(), "Table").Str(), "Games");
  EXPECT_EQ(Get(link.Get(), "RecordNumber").I4(), 7);

  // A name of 80 characters does not fit the field's 80 bytes; one of 79 does.
  EXPECT_EQ(Put(link.Get(), "DataSource", Variant(std::string(80, 'x'))), S_OK);
  // The put of the too long name answered S_OK but left the old name whole; it was not cut to fit.
  EXPECT_EQ(stored.dataSource, "Scores");
  EXPECT_EQ(Put(link.Get(), "DataSource", Variant(std::string(79, 'y'))), S_OK);
  EXPECT_EQ(stored.dataSource, std::string(79, 'y'));

  // -1 is the answer while no number of decimal places is set.
  EXPECT_EQ(Get(link.Get(), "DecimalPlaces").I4(), -1);
  EXPECT_EQ(Put(link.Get(), "DecimalPlaces", Variant(int32_t(2))), S_OK);
  EXPECT_EQ(Put(link.Get(), "Enabled", Variant::Bool(true)), S_OK);
  EXPECT_EQ(Get(link.Get(), "DecimalPlaces").I4(), 2);
  EXPECT_EQ(Get(link.Get(), "Enabled").I4(), 1);
  // The settings are packed together, with a separate flag telling whether decimal places are set.
  // After the puts of 2 and true they unpack to enabled 1, set 1 and places 2.
  uint8_t enabled = 0, places = 0, set = 0;
  UnpackDBLinkSettings(stored.settings, &enabled, &set, &places, nullptr);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(places, 2);
  EXPECT_EQ(set, 1);
  // Both values are out of range. They are ignored without an error, so the 2 from before remains.
  for (int32_t refused : {-2, 11}) {
    EXPECT_EQ(Put(link.Get(), "DecimalPlaces", Variant(refused)), S_OK);
    EXPECT_EQ(Get(link.Get(), "DecimalPlaces").I4(), 2);
  }
  // Unlike -2, -1 is accepted: it takes the number of places away again and leaves Enabled as it
  // was.
  EXPECT_EQ(Put(link.Get(), "DecimalPlaces", Variant(int32_t(-1))), S_OK);
  EXPECT_EQ(Get(link.Get(), "DecimalPlaces").I4(), -1);
  EXPECT_EQ(Get(link.Get(), "Enabled").I4(), 1);

  // The link of a removed field raises.
  ASSERT_TRUE(window->Engine().DLObject().RemoveTemplate(first));
  EXPECT_EQ(Outcome(link.Get(), "Table"), "Invalid Item");
}

TEST_F(RowObjects, AFieldRemovedWhileHeldGivesTheInvalidItemError) {
  // Held across the removal, so the object outlives its field. Each member tried, whether it gives
  // a value or an object, must then raise instead of reaching for the removed field.
  DispatchPtr field = ElementAt(1);
  ASSERT_TRUE(window->Engine().DLObject().RemoveTemplate(second));
  for (const char* member : {"Name", "Width", "Rect", "Text", "NextTemplate", "DBLink"})
    EXPECT_EQ(Outcome(field.Get(), member), "Invalid Item") << member;
}

TEST_F(RowObjects, RowJustifyColoursAndCaret) {
  DispatchPtr row = ElementAt(4);  // "Two"
  ASSERT_TRUE(row);
  // Remembered to show that Justify on the second row changes paragraph 1 alone and leaves
  // paragraph 0 as it was.
  const int32_t firstJustification = FreeText()->GetParagraph(0)->justification;
  EXPECT_EQ(Put(row.Get(), "Justify", Variant(int32_t(3))), S_OK);
  EXPECT_EQ(FreeText()->GetParagraph(1)->justification, 3);
  EXPECT_EQ(Get(row.Get(), "Justify").I4(), 3);
  EXPECT_EQ(FreeText()->GetParagraph(0)->justification, firstJustification);
  EXPECT_EQ(Put(row.Get(), "RowColor", Variant(int32_t(0x123456))), S_OK);
  EXPECT_EQ(Put(row.Get(), "SelectedRowColor", Variant(int32_t(0x654321))), S_OK);
  // Both colours are read only after both puts, so a setter that wrote over the other colour would
  // be noticed.
  EXPECT_EQ(Get(row.Get(), "RowColor").I4(), 0x123456);
  EXPECT_EQ(Get(row.Get(), "SelectedRowColor").I4(), 0x654321);
  EXPECT_EQ(Get(row.Get(), "WriteCompositeGlyph", {Variant(int32_t(5))}).BoolValue(), VARIANT_TRUE);

  // SetCaretPos puts the caret in this row; SetActive on the current row leaves it where it is.
  EXPECT_EQ(Put(row.Get(), "SetCaretPos", Variant(int32_t(2))), S_OK);
  // Start values that no real caret has, so the checks prove that GetCaret filled them in.
  int caretRow = -1, column = -1;
  FreeText()->GetCaret(caretRow, column);
  EXPECT_EQ(caretRow, 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(Outcome(row.Get(), "SetActive"), "ok");
  FreeText()->GetCaret(caretRow, column);
  EXPECT_EQ(column, 2);
  // On another row SetActive moves the caret to that row's start.
  DispatchPtr firstRow = ElementAt(3);
  EXPECT_EQ(Outcome(firstRow.Get(), "SetActive"), "ok");
  FreeText()->GetCaret(caretRow, column);
  EXPECT_EQ(caretRow, 0);
  EXPECT_EQ(column, 0);

  // The caret's nearest character.
  Variant x, y, index;
  // The caret was moved to the first row above; this put brings it back to "Two", before the "w",
  // so the nearest character is index 1.
  EXPECT_EQ(Put(row.Get(), "SetCaretPos", Variant(int32_t(1))), S_OK);
  EXPECT_EQ(Get(row.Get(), "GetCaretPos", {Variant::RefTo(&x), Variant::RefTo(&y), Variant::RefTo(&index)}).BoolValue(),
            VARIANT_TRUE);
  EXPECT_EQ(index.I4(), 1);
  EXPECT_GT(y.I4(), 0);
  // With plain values instead of references there is nowhere to store a position, and the answer
  // is false.
  EXPECT_EQ(Get(row.Get(), "GetCaretPos", {Variant(int32_t(0)), Variant(int32_t(0))}).BoolValue(), VARIANT_FALSE);
}

TEST_F(RowObjects, RowElementsAreCharactersAndPictureObjects) {
  DispatchPtr row = ElementAt(3);  // "One" and the picture
  ASSERT_TRUE(row);
  ASSERT_EQ(Get(row.Get(), "ElementCount").I4(), 4);
  DispatchPtr character = Object(Get(row.Get(), "Element", {Variant(int32_t(0))}));
  ASSERT_TRUE(character);
  EXPECT_EQ(Get(character.Get(), "AsciiValue").I4(), int32_t('O'));
  DispatchPtr image = Object(Get(row.Get(), "Element", {Variant(int32_t(3))}));
  ASSERT_TRUE(image);
  auto* imageObject = dynamic_cast<C2DObjElementProxy*>(image.Get());
  ASSERT_NE(imageObject, nullptr);
  EXPECT_EQ(Get(image.Get(), "Type").I4(), kImageElementKind);
  // The row's image object holds the same picture that SetUp put in the object table.
  EXPECT_EQ(imageObject->Hold().get(), picture.get());
  // The valid indices are 0 to 3; the ones just outside, 4 and -1, give no object.
  EXPECT_FALSE(Object(Get(row.Get(), "Element", {Variant(int32_t(4))})));
  EXPECT_FALSE(Object(Get(row.Get(), "Element", {Variant(int32_t(-1))})));
  DispatchPtr text = Object(Get(row.Get(), "Text"));
  ASSERT_TRUE(text);
  // Only the letters are compared, because the row's text also covers the place of the picture.
  EXPECT_EQ(Get(text.Get(), "Text").Str().substr(0, 3), "One");
  DispatchPtr rect = Object(Get(row.Get(), "Rect"));
  ASSERT_TRUE(rect);
  EXPECT_GT(RectOf(rect.Get())[3], RectOf(rect.Get())[1]);
}

TEST_F(RowObjects, DeleteAllEmptiesTheRowAndARowDeletedByAnEditRaises) {
  DispatchPtr row = ElementAt(4);  // "Two"
  ASSERT_TRUE(row);
  Variant x, y, index;
  EXPECT_EQ(Outcome(row.Get(), "DeleteAll"), "ok");
  EXPECT_EQ(Get(row.Get(), "ElementCount").I4(), 0);
  // DeleteAll removes the characters but not the row, so the text still has two rows and the row
  // object stays usable.
  EXPECT_EQ(FreeText()->RowCount(), 2);
  EXPECT_EQ(Utf16ToUtf8(FreeText()->GetText()).substr(0, 3), "One");
  // An empty row: no character is nearest the caret.
  EXPECT_EQ(Get(row.Get(), "GetCaretPos", {Variant::RefTo(&x), Variant::RefTo(&y), Variant::RefTo(&index)}).BoolValue(),
            VARIANT_TRUE);
  EXPECT_EQ(index.I4(), -1);

  // The first row is deleted by an edit: its object raises, the second row's object still finds its
  // row, now the first.
  DispatchPtr firstRow = ElementAt(3);
  // DeleteRow works on the caret's row, so the caret chooses the first row for deletion. Both row
  // objects were fetched before that.
  FreeText()->SetCaret(0, 0);
  ASSERT_TRUE(window->Engine().DLObject().DeleteRow());
  EXPECT_EQ(Outcome(firstRow.Get(), "Justify"), "Invalid Item");
  EXPECT_EQ(Outcome(firstRow.Get(), "Element", {Variant(int32_t(0))}), "Invalid Item");
  // The number is worked out from where the row stands now: it was 1 before the deletion and is 0
  // after it.
  EXPECT_EQ(Get(row.Get(), "RowNumber").I4(), 0);
}

TEST_F(RowObjects, SelectedRowIsTheCaretsRowAndAddRowInsertsOne) {
  // Puts the caret in "Two", so SelectedRow must answer with row 1.
  FreeText()->SetCaret(1, 1);
  DispatchPtr row = Object(Get(nodeObject.Get(), "SelectedRow"));
  ASSERT_TRUE(row);
  EXPECT_EQ(Get(row.Get(), "RowNumber").I4(), 1);
  EXPECT_EQ(Get(row.Get(), "Type").I4(), kRowElementKind);
  DispatchPtr node = Object(Get(row.Get(), "Node"));
  ASSERT_TRUE(node);
  EXPECT_EQ(Get(node.Get(), "RowCount").I4(), 2);

  // The insert-row command goes to the current text window.
  document->SetCurrentNode(textNode, nullptr);
  view->RememberCurrentNode(textNode);
  // The caret stands at the end of "Two", the last row, so the new row comes after it: three rows,
  // the added one numbered 2.
  FreeText()->SetCaret(1, 3);
  DispatchPtr added = Object(Get(nodeObject.Get(), "AddRow"));
  ASSERT_TRUE(added);
  EXPECT_EQ(FreeText()->RowCount(), 3);
  EXPECT_EQ(Get(added.Get(), "RowNumber").I4(), 2);
}

// An embedded picture moves inside its text window: by a displacement, or to a position, in canvas
// pixels; it stays moved when the text is laid out again, and a move to where it stands does nothing.
TEST_F(RowObjects, AnEmbeddedPictureMovesInsideItsWindow) {
  // Searches the rows anew on each call, since moves and a new layout come between the checks.
  // Gives the first image found, or null if there is none.
  const auto placed = [this]() -> const CMyElementObj* {
    for (const Paragraph& p : FreeText()->Paragraphs())
      for (const CLegacyRowEntry& entry : p.entries)
        if (entry.m_Element && entry.m_Element->IsImage()) return entry.m_Element.get();
    return nullptr;
  };
  ASSERT_NE(placed(), nullptr);
  const CVelmar2dCGWnd& engine = window->Engine();
  // Turns window pixels into canvas pixels, which is what Move takes. A scale of zero counts as 1.
  const double sx = engine.m_dPixelScaleX != 0 ? engine.m_dPixelScaleX : 1.0;
  const double sy = engine.m_dPixelScaleY != 0 ? engine.m_dPixelScaleY : 1.0;
  DispatchPtr image = ElementAt(2);
  ASSERT_TRUE(image);
  const auto move = [&](int32_t x, int32_t y, bool relative) {
    return Get(image.Get(), "Move", {Variant(x), Variant(y), Variant(int32_t(0)), Variant::Bool(relative)}).BoolValue() != VARIANT_FALSE;
  };
  const double x0 = placed()->GetX0(), y0 = placed()->GetY0();
  struct Case {
    int32_t x, y;
    bool relative, moved;
    double dx, dy;  // the picture's place from where it first stood, in window pixels
  };
  // An absolute target 3 right of and 7 below the first place, scaled and rounded to whole canvas
  // pixels.
  const int32_t ax = int32_t(std::lround((x0 + 3) * sx)), ay = int32_t(std::lround((y0 + 7) * sy));
  // The cases run in order on one picture. A step of 10, 4 moves it there; a step of 0, 0 moves
  // nothing. The absolute target then puts it at 3, 7 from the start, not at 13, 11, and the same
  // target again reports no move.
  const Case cases[] = {
      {int32_t(std::lround(10 * sx)), int32_t(std::lround(4 * sy)), true, true, 10, 4},
      {0, 0, true, false, 10, 4},
      {ax, ay, false, true, 3, 7},
      {ax, ay, false, false, 3, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(move(c.x, c.y, c.relative), c.moved) << c.x << " " << c.y << " " << c.relative;
    ASSERT_NE(placed(), nullptr);
    EXPECT_NEAR(placed()->GetX0() - x0, c.dx, 0.01) << c.x << " " << c.y;
    EXPECT_NEAR(placed()->GetY0() - y0, c.dy, 0.01) << c.x << " " << c.y;
  }
  // Laid out again, it keeps its offset from its place.
  FreeText()->Invalidate();
  FreeText()->UpdateIfNeeded();
  // A move that changed only the laid-out position would be lost here and give 0; the 3 of the
  // last move must still be there.
  EXPECT_NEAR(placed()->GetX0() - x0, 3, 0.01);
}

}  // namespace
}  // namespace kesto::canvas_testing

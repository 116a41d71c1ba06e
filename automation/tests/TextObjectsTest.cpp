// The text objects, the character object and the row-based text properties object over a real scene
// document and canvas on a memory channel (headless GL): a text window with a template region of two
// rows and a free-form text of two rows. Reading and replacing texts, reading order, the styles and
// rectangles of single characters, glyph images, masks and moves of characters, settings applied at
// EndUpdate or at the last release, and objects that outlive their region.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "automation/AutomationHost.h"
#include "automation/CanvasProxy.h"
#include "automation/CharacterProxy.h"
#include "automation/ElementProxy.h"
#include "automation/FontProxy.h"
#include "automation/ImageProxy.h"
#include "automation/NodeProxy.h"
#include "automation/RowBasedProperties.h"
#include "automation/SceneProxy.h"
#include "automation/TextProxy.h"
#include "automation/ValueObjects.h"
#include "canvas/tests/CanvasFixture.h"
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

class NoticeView : public ITimelineView {
public:
  TimelineViewKind GetViewKind() const override { return TimelineViewKind::SceneTree; }
  void OnUpdate(ITimelineView*, uint32_t hint, void* object) override { notices.emplace_back(hint, object); }
  int Count(uint32_t hint) const {
    return int(std::count_if(notices.begin(), notices.end(), [hint](const auto& n) { return n.first == hint; }));
  }
  std::vector<std::pair<uint32_t, void*>> notices;
};

// The program side the font object reaches: a colour palette box and the properties document.
class PaletteHost : public IAutomationHost {
public:
  std::vector<int32_t> ColourPaletteItems() override { return {0x0000FF, 0x00FF00, 0xFF0000}; }
  bool SetStyleDocumentStyle(const LOGFONTA& f, const EFFPAR& e, bool) override {
    font = f;
    effects = e;
    ++styleCopies;
    return true;
  }
  LOGFONTA font{};
  EFFPAR effects;
  int styleCopies = 0;
};

Variant Get(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
  Variant result;
  ExcepInfo info;
  InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), &result, &info);
  return result;
}

// The result, with the error's text in place of a value when the member raised one.
std::pair<Variant, std::string> Call(IDispatch* object, const char* name, std::vector<Variant> args,
                                     WORD flags = DISPATCH_METHOD) {
  Variant result;
  ExcepInfo error;
  const HRESULT hr = InvokeByName(object, name, flags, std::move(args), &result, &error);
  return {result, hr == S_OK ? std::string("ok") : error.description};
}

HRESULT Put(IDispatch* object, const char* name, Variant value) {
  Variant result;
  ExcepInfo info;
  return InvokeByName(object, name, DISPATCH_PROPERTYPUT, {std::move(value)}, &result, &info);
}

class TextObjects : public CanvasFixture {
protected:
  void SetUp() override {
    CanvasFixture::SetUp();
    CreateCanvas();
    RepointCanvasObjects(view.get());
    InstallSceneProxyMaker();
    InstallNodeObjectMaker();

    graph = new CSceneGraph(false, document.get());
    graph->SetName("Texts");
    const SceneRaster raster{64, 48, 1, 1, 0, 0, 30.0f};
    auto* record = new CSceneElements(graph, raster, raster);
    record->SetName("Texts");
    graph->SetRecord(record);
    graph->SetChannel(memory->GetNodeChannel());
    record->SetFrameBuffer(memory->GetNodeChannel());

    window = new CWindow2D(CWindow2D::kText);
    textNode = Add(window, "Text");
    imageNode = Add(new C2DObjectPrimitive(), "Image");
    memory->PutSceneOnCanvas(record, "", false);
    ASSERT_EQ(document->GetSceneGraph(), graph);
    document->AddView(&notices);

    CVelmar2dCGDLObject& list = window->Engine().DLObject();
    list.SetWideText(u"One\rTwo");
    CMyElementOL& elements = list.Elements();
    region = elements.AddRegion(RECT{0, 0, 400, 200}, 1);
    ASSERT_GE(region, 1);
    Region()->SetText(u" ab\rcd ");
    Region()->UpdateIfNeeded();
    FreeText()->UpdateIfNeeded();
  }

  void TearDown() override {
    document->RemoveView(&notices);
    RemoveNodeObjectMaker();
    CSceneGraph::SetProxyMaker(nullptr);
    RepointCanvasObjects(nullptr);
    SetAutomationHost(nullptr);
    CanvasFixture::TearDown();
  }

  CNode* Add(CPrimitive* element, const char* name) {
    auto* node = new CNode(element, graph, true);
    node->SetName(name);
    graph->AddNode(node, nullptr, -1, false);
    node->SetOutFrame(59, false, false);
    return node;
  }

  CLegacyRowBased* Region() { return window->Engine().DLObject().Elements().GetTextRegionPtr(region); }
  CLegacyRowBased* FreeText() { return window->Engine().DLObject().Elements().GetTextRegionPtr(0); }
  DispatchPtr TemplateText() { return DispatchPtr::Attach(new CTemplateTextProxy(window, region)); }
  DispatchPtr RowText(int32_t row) { return DispatchPtr::Attach(new CFreeformTextProxy(window, row)); }
  static DispatchPtr ObjectOf(CNode* node) { return DispatchPtr::Attach(node->GetProxy(nullptr)); }

  CSceneGraph* graph = nullptr;
  CWindow2D* window = nullptr;
  CNode* textNode = nullptr;
  CNode* imageNode = nullptr;
  int region = -1;
  NoticeView notices;
};

TEST_F(TextObjects, TemplateTextReadsRowsAndItsPutLaysTheRegionOutAndTellsTheViews) {
  DispatchPtr text = TemplateText();
  EXPECT_EQ(Get(text.Get(), "Text").Str(), "ab\rcd");
  EXPECT_EQ(Get(text.Get(), "TextNoTrim").Str(), " ab\rcd ");
  const int before = notices.Count(0);

  EXPECT_EQ(Put(text.Get(), "Text", Variant("first\rsecond\rthird")), S_OK);
  EXPECT_EQ(Utf16ToUtf8(Region()->GetText()), "first\rsecond\rthird");
  EXPECT_EQ(Region()->RowCount(), 3);  // laid out again
  EXPECT_EQ(notices.Count(0), before + 1);
  // The new text has places of its own: its second row lies below its first.
  const ElementPtr f = Region()->GetEntryElement(0);
  const ElementPtr s = Region()->GetEntryElement(5);
  ASSERT_TRUE(f && s);
  EXPECT_EQ(s->GetCode(), u's');
  EXPECT_GT(s->GetY0(), f->GetY0());
  // Without the update step: no notice.
  EXPECT_EQ(Put(text.Get(), "TextNoUpdate", Variant("quiet")), S_OK);
  EXPECT_EQ(Utf16ToUtf8(Region()->GetText()), "quiet");
  EXPECT_EQ(notices.Count(0), before + 1);
  // The thread update block installed for the put is given back.
  EXPECT_EQ(Region()->m_pThreadUpdate, nullptr);
}

TEST_F(TextObjects, UnicodeTextFollowsReadingOrder) {
  struct Case {
    std::u16string text;
    std::u16string read;
  };
  const Case cases[] = {
      {u"ab\rcd", u"ab\rcd"},
      {u" ab ", u"ab"},
      // The row keeps a right-to-left run turned round (the order it shows in); the reading order
      // reads it from the row's end, so the run comes back as it was set, and comes first.
      {u"\u05D0\u05D1\u05D2", u"\u05D0\u05D1\u05D2"},
      {u"ab \u05D0\u05D1", u"\u05D0\u05D1ab"},
      {u"\u05D0\u05D1\rxy", u"\u05D0\u05D1\rxy"},
  };
  DispatchPtr text = TemplateText();
  for (const Case& c : cases) {
    Region()->SetText(c.text);
    EXPECT_EQ(Get(text.Get(), "UnicodeText").Str(), Utf16ToUtf8(c.read)) << Utf16ToUtf8(c.text);
  }
  // The put converts the variant to a string.
  EXPECT_EQ(Put(text.Get(), "UnicodeText", Variant(int32_t(42))), S_OK);
  EXPECT_EQ(Utf16ToUtf8(Region()->GetText()), "42");
}

TEST_F(TextObjects, IsUnicodeOnlyForCodesAbove255) {
  DispatchPtr text = TemplateText();
  Region()->SetText(u"caf\u00E9 \u00FF");
  EXPECT_FALSE(Get(text.Get(), "IsUnicode").BoolValue());
  Region()->SetText(u"a\u05D0");
  EXPECT_TRUE(Get(text.Get(), "IsUnicode").BoolValue());
  EXPECT_FALSE(Get(RowText(0).Get(), "IsUnicode").BoolValue());
}

TEST_F(TextObjects, CharsFontCopiesOneCharactersStyleAndNothingPastTheLast) {
  DispatchPtr text = TemplateText();
  // Only "cd" of the second row in another style.
  LOGFONTA font = Region()->DefaultStyle()->m_Font;
  EFFPAR eff = Region()->DefaultStyle()->m_Eff;
  eff.m_Kerning = 9;
  Region()->Select({1, 0}, {1, 2});
  Region()->ApplyStyle(CTextStyle::Make(font, eff));

  Variant first = Get(text.Get(), "CharsFont", {Variant(int32_t(0))});
  Variant third = Get(text.Get(), "CharsFont", {Variant(int32_t(3))});
  ASSERT_NE(first.DispatchValue(), nullptr);
  ASSERT_NE(third.DispatchValue(), nullptr);
  EXPECT_NE(Get(first.DispatchValue(), "Kerning").IntValue(), 9);
  EXPECT_EQ(Get(third.DispatchValue(), "Kerning").IntValue(), 9);
  // An owned copy: changing it leaves the text alone.
  Put(third.DispatchValue(), "Kerning", Variant(int32_t(1)));
  EXPECT_EQ(Region()->GetCharacter(3)->GetStyle()->m_Eff.m_Kerning, 9);
  for (int32_t past : {6, 7, -1}) EXPECT_EQ(Get(text.Get(), "CharsFont", {Variant(past)}).DispatchValue(), nullptr) << past;
  EXPECT_EQ(Get(RowText(0).Get(), "CharsFont", {Variant(int32_t(3))}).DispatchValue(), nullptr);
  EXPECT_NE(Get(RowText(0).Get(), "CharsFont", {Variant(int32_t(2))}).DispatchValue(), nullptr);
}

TEST_F(TextObjects, CharsRectIsInCanvasPixelsAndMovesWithTheWindow) {
  DispatchPtr text = TemplateText();
  auto rectOf = [&](IDispatch* object, int32_t index) {
    Variant rect = Get(object, "CharsRect", {Variant(index)});
    auto* r = dynamic_cast<CRectProxy*>(rect.DispatchValue());
    return r ? std::vector<int32_t>{r->Left(), r->Top(), r->Right(), r->Bottom()} : std::vector<int32_t>{};
  };
  const std::vector<int32_t> before = rectOf(text.Get(), 2);
  const std::vector<int32_t> row = rectOf(RowText(1).Get(), 0);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(row.size(), 4u);
  const CMyElementObj* c = Region()->GetEntryElement(2).get();
  EXPECT_EQ(c->GetCode(), u'b');
  EXPECT_GT(before[2], before[0]);
  EXPECT_GT(before[3], before[1]);
  window->Engine().m_rcFrame.left += 25;
  window->Engine().m_rcFrame.top += 7;
  const std::vector<int32_t> after = rectOf(text.Get(), 2);
  const std::vector<int32_t> rowAfter = rectOf(RowText(1).Get(), 0);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0] + 25);
  EXPECT_EQ(after[3], before[3] + 7);
  EXPECT_EQ(rowAfter[1], row[1] + 7);
  EXPECT_EQ(Get(text.Get(), "CharsRect", {Variant(int32_t(99))}).DispatchValue(), nullptr);
}

TEST_F(TextObjects, FreeformTextReplacesItsRowAndClocksKeepTheirs) {
  DispatchPtr second = RowText(1);
  EXPECT_EQ(Get(second.Get(), "Text").Str(), "Two");
  EXPECT_EQ(Put(second.Get(), "Text", Variant("Zwei")), S_OK);
  EXPECT_EQ(Utf16ToUtf8(FreeText()->GetText()), "One\rZwei");
  EXPECT_EQ(Get(RowText(0).Get(), "Text").Str(), "One");
  EXPECT_EQ(Call(second.Get(), "UnicodeText", {}, DISPATCH_PROPERTYGET).second, "Freeform text not yet supported");

  // The row's font acts on the row only.
  Variant font = Get(second.Get(), "Font");
  ASSERT_NE(font.DispatchValue(), nullptr);
  Put(font.DispatchValue(), "Leading", Variant(int32_t(11)));
  FreeText()->UpdateIfNeeded();
  EXPECT_EQ(FreeText()->GetCharacter(3)->GetStyle()->m_Eff.m_Leading, 11);
  EXPECT_NE(FreeText()->GetCharacter(0)->GetStyle()->m_Eff.m_Leading, 11);

  window->m_nKind = CWindow2D::kClock;
  EXPECT_EQ(Put(second.Get(), "Text", Variant("Drei")), S_OK);
  EXPECT_EQ(Utf16ToUtf8(FreeText()->GetText()), "One\rZwei");
}

TEST_F(TextObjects, RowElementsAreCharacterObjectsWithGlyphImages) {
  DispatchPtr node = ObjectOf(textNode);
  // The template field comes first, then the rows of the free text.
  Variant row = Get(node.Get(), "Element", {Variant(int32_t(region))});
  ASSERT_NE(row.DispatchValue(), nullptr);
  EXPECT_EQ(Get(row.DispatchValue(), "Type").IntValue(), kRowElementKind);
  EXPECT_EQ(Get(Get(row.DispatchValue(), "Text").DispatchValue(), "Text").Str(), "One");
  EXPECT_EQ(Get(row.DispatchValue(), "ElementCount").IntValue(), 3);
  EXPECT_EQ(Get(row.DispatchValue(), "Element", {Variant(int32_t(3))}).DispatchValue(), nullptr);

  Variant character = Get(row.DispatchValue(), "Element", {Variant(int32_t(0))});
  IDispatch* c = character.DispatchValue();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Get(c, "Type").IntValue(), kCharacter2DKind);
  EXPECT_EQ(Get(c, "AsciiValue").IntValue(), int32_t('O'));
  EXPECT_EQ(Get(c, "Name").Str(), "O");
  EXPECT_GE(Get(c, "Descent").IntValue(), -2);
  Variant image = Get(c, "Image");
  auto* glyph = dynamic_cast<CImageProxy*>(image.DispatchValue());
  ASSERT_NE(glyph, nullptr);
  EXPECT_GT(glyph->Width(), 0);
  EXPECT_GT(glyph->Height(), 0);
  EXPECT_EQ(glyph->PixelData().size(), size_t(glyph->Width()) * size_t(glyph->Height()) * 4);
  EXPECT_EQ(Get(c, "RGBAImage").DispatchValue(), image.DispatchValue());

  // A move by nothing is no move; a real one moves the element.
  EXPECT_FALSE(Get(c, "Move", {Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(1))}).BoolValue());
  const double x0 = FreeText()->GetCharacter(0)->GetX0();
  const double scale = window->Engine().m_dPixelScaleX != 0 ? window->Engine().m_dPixelScaleX : 1.0;
  EXPECT_TRUE(Get(c, "Move", {Variant(int32_t(40)), Variant(int32_t(0)), Variant(int32_t(0)), Variant(int32_t(1))}).BoolValue());
  EXPECT_DOUBLE_EQ(FreeText()->GetCharacter(0)->GetX0(), x0 + double(std::lround(40 / scale)));

  // Masks: an unmasked character leaves the caller's variable as it was.
  Variant mask(int32_t(7));
  Variant others[3];
  EXPECT_TRUE(Get(c, "GetMaskOptions", {Variant::RefTo(&mask), Variant::RefTo(&others[0]), Variant::RefTo(&others[1]),
                                        Variant::RefTo(&others[2])}).BoolValue());
  EXPECT_EQ(mask.IntValue(), 7);
  EXPECT_TRUE(Get(c, "SetMaskOptions", {Variant::Bool(true), Variant::Bool(false), Variant::Bool(false), Variant::Bool(false)}).BoolValue());
  EXPECT_TRUE(FreeText()->GetCharacter(0)->m_bMasked);
  Get(c, "GetMaskOptions", {Variant::RefTo(&mask), Variant::RefTo(&others[0]), Variant::RefTo(&others[1]),
                            Variant::RefTo(&others[2])});
  EXPECT_EQ(mask.IntValue(), 1);

  // Once its element has left the text the character keeps what it copied and moves nothing.
  const ElementPtr old = FreeText()->GetEntryElement(0);
  FreeText()->SetText(u"New");
  EXPECT_FALSE(Get(c, "Scale", {Variant(int32_t(5)), Variant(int32_t(5))}).BoolValue());
  EXPECT_FALSE(Get(c, "Move", {Variant(int32_t(3)), Variant(int32_t(3)), Variant(int32_t(0)), Variant(int32_t(1))}).BoolValue());
  EXPECT_EQ(Get(c, "AsciiValue").IntValue(), int32_t('O'));
  EXPECT_EQ(MakeCharacterObject(window, old), nullptr);
  // The image outlives the character object that handed it out.
  character = Variant();
  EXPECT_GT(glyph->Width(), 0);
}

TEST_F(TextObjects, CharacterDataMeasuresOneCodeInTheStyle) {
  LOGFONTA font = Region()->DefaultStyle()->m_Font;
  EFFPAR eff = Region()->DefaultStyle()->m_Eff;
  DispatchPtr style = DispatchPtr::Attach(new CFontProxy(font, eff));
  Variant letter = Get(style.Get(), "CharacterData", {Variant(int32_t('W'))});
  IDispatch* c = letter.DispatchValue();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Get(c, "AsciiValue").IntValue(), int32_t('W'));
  // The answers are held while they are looked at: a proxy lives as long as a reference to it.
  const Variant imageValue = Get(c, "Image");
  auto* image = dynamic_cast<CImageProxy*>(imageValue.DispatchValue());
  ASSERT_NE(image, nullptr);
  const std::vector<uint8_t>& pixels = image->PixelData();
  bool ink = false;
  for (size_t i = 3; i < pixels.size(); i += 4) ink = ink || pixels[i] != 0;
  EXPECT_TRUE(ink);
  const Variant rectValue = Get(c, "Rect");
  auto* rect = dynamic_cast<CRectProxy*>(rectValue.DispatchValue());
  ASSERT_NE(rect, nullptr);
  EXPECT_GT(rect->Right(), rect->Left());
  // Its element was the call's scratch window: the members that need it answer False.
  EXPECT_FALSE(Get(c, "Scale", {Variant(int32_t(5)), Variant(int32_t(5))}).BoolValue());
  // A space has no glyph.
  EXPECT_EQ(Get(style.Get(), "CharacterData", {Variant(int32_t(' '))}).DispatchValue(), nullptr);
  // Without a canvas view: Nothing.
  RepointCanvasObjects(nullptr);
  EXPECT_EQ(Get(style.Get(), "CharacterData", {Variant(int32_t('W'))}).DispatchValue(), nullptr);
}

TEST_F(TextObjects, RowBasedPropertiesApplyAtEndUpdateWithTheirRanges) {
  DispatchPtr node = ObjectOf(textNode);
  Variant field = Get(node.Get(), "Element", {Variant(int32_t(region - 1))});
  ASSERT_NE(field.DispatchValue(), nullptr);
  Variant props = Get(field.DispatchValue(), "KestoProperties");
  auto* p = dynamic_cast<CRowBasedKestoProperties*>(props.DispatchValue());
  ASSERT_NE(p, nullptr);

  Call(p, "StartUpdate", {});
  const std::vector<std::pair<const char*, int32_t>> outOfRange = {
      {"TextLines", 1000}, {"TextLines", 0}, {"TemplateID", 10000}, {"TemplateID", -2}, {"Priority", 0}, {"Justification", 5}};
  for (auto [name, bad] : outOfRange) {
    Put(p, name, Variant(int32_t(bad)));
    EXPECT_FALSE(p->Changed()) << name << " " << bad;
  }
  Put(p, "TextLines", Variant(int32_t(4)));
  Put(p, "WordWrap", Variant::Bool(true));
  EXPECT_TRUE(p->Changed());
  // Not applied yet: the getters read the region.
  EXPECT_FALSE(Get(p, "WordWrap").BoolValue());
  EXPECT_EQ(Get(p, "TextLines").IntValue(), 1);
  Put(p, "SizeToFit", Variant::Bool(true));
  Put(p, "ExternalUpdateEnable", Variant::Bool(true));
  Call(p, "EndUpdate", {});
  EXPECT_FALSE(p->Changed());
  EXPECT_TRUE(Region()->IsSizeToFit());
  EXPECT_FALSE(Region()->m_Settings.m_bWordWrap);  // size-to-fit put after word wrap wins
  EXPECT_EQ(Get(p, "TextLines").IntValue(), 4);
  EXPECT_TRUE(Get(p, "ZltUpdateEnable").BoolValue());

  // Word wrap turns size-to-fit off again.
  Put(p, "WordWrap", Variant::Bool(true));
  Call(p, "EndUpdate", {});
  EXPECT_FALSE(Region()->IsSizeToFit());
  EXPECT_TRUE(Get(p, "WordWrap").BoolValue());
  // The active field is put back.
  EXPECT_FALSE(window->Engine().DLObject().InTemplate());

  // A release with changes applies them.
  Put(p, "Justification", Variant(int32_t(3)));
  props = Variant();
  field = Variant();
  EXPECT_EQ(Region()->m_Settings.m_Justification, 3);
}

TEST_F(TextObjects, ReleaseAfterTheRegionWentAppliesNothing) {
  auto* p = new CRowBasedKestoProperties(window, region);
  Put(p, "Priority", Variant(int32_t(5)));
  EXPECT_TRUE(p->Changed());
  ASSERT_TRUE(window->Engine().DLObject().Elements().RemoveRegion(region));
  EXPECT_EQ(Get(p, "Priority").IntValue(), -1);
  p->Release();  // nothing to apply to: the sanitizers see no use of the region
  DispatchPtr text = TemplateText();
  EXPECT_EQ(Get(text.Get(), "Text").Str(), "");
}

TEST_F(TextObjects, FontUpdateAndColourIndexReachTheApplication) {
  PaletteHost host;
  SetAutomationHost(&host);
  LOGFONTA font = Region()->DefaultStyle()->m_Font;
  EFFPAR eff = Region()->DefaultStyle()->m_Eff;
  eff.m_FaceColor = 0x00FF00;
  eff.m_HasRamp[0] = 1;
  DispatchPtr style = DispatchPtr::Attach(new CFontProxy(font, eff));
  EXPECT_EQ(Get(style.Get(), "ColorIndex").IntValue(), 1);
  Put(style.Get(), "ColorIndex", Variant(int32_t(3)));
  EXPECT_EQ(Get(style.Get(), "Color").IntValue(), 0xFF0000);
  EXPECT_FALSE(Get(style.Get(), "HasRamp").BoolValue());
  for (int32_t bad : {0, 4}) {
    Put(style.Get(), "ColorIndex", Variant(bad));
    EXPECT_EQ(Get(style.Get(), "Color").IntValue(), 0xFF0000) << bad;
  }
  Put(style.Get(), "Kerning", Variant(int32_t(6)));
  const int before = notices.Count(kHintStyleFont);
  Call(style.Get(), "Update", {});
  EXPECT_EQ(document->GetStyleEffects().m_Kerning, 6);
  EXPECT_EQ(document->GetStyleEffects().m_AutomationMarker, 0);
  EXPECT_EQ(host.effects.m_Kerning, 6);
  EXPECT_EQ(host.effects.m_AutomationMarker, 0);
  EXPECT_GE(host.styleCopies, 1);
  EXPECT_EQ(notices.Count(kHintStyleFont), before + 1);

  // A node of another element: selected, then the document's style.
  DispatchPtr imageObject = ObjectOf(imageNode);
  Variant nodeFont = Get(imageObject.Get(), "Font");
  ASSERT_NE(nodeFont.DispatchValue(), nullptr);
  EXPECT_EQ(document->GetCurrentNode(), imageNode);
  EXPECT_EQ(Get(nodeFont.DispatchValue(), "Kerning").IntValue(), 6);

  // The canvas object's font is the document's current style; its ActiveFont put reaches the selection.
  DispatchPtr canvas = DispatchPtr::Attach(new CActiveCanvasProxy());
  Variant current = Get(canvas.Get(), "GetFont");
  ASSERT_NE(current.DispatchValue(), nullptr);
  EXPECT_EQ(Get(current.DispatchValue(), "Kerning").IntValue(), 6);
  Put(current.DispatchValue(), "Leading", Variant(int32_t(8)));
  EXPECT_EQ(document->GetStyleEffects().m_Leading, 8);
  ASSERT_NE(Get(canvas.Get(), "ActiveFont").DispatchValue(), nullptr);
  eff.m_FaceBlur = 3;
  DispatchPtr other = DispatchPtr::Attach(new CFontProxy(font, eff));
  EXPECT_EQ(Put(canvas.Get(), "ActiveFont", Variant::Dispatch(other.Get())), S_OK);
  EXPECT_EQ(document->GetStyleEffects().m_FaceBlur, 3);
  EXPECT_EQ(document->GetStyleEffects().m_AutomationMarker, 0);
  EXPECT_EQ(Get(nodeFont.DispatchValue(), "Blur").IntValue(), 3);
}

}  // namespace
}  // namespace kesto::canvas_testing

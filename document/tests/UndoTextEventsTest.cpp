// The undo events of text windows (with the real text engine), backgrounds, replaced images and
// attribute changes.
#include <gtest/gtest.h>

#include <memory>

#include "UndoEventFixture.h"
#include "document/UndoSetBkg.h"
#include "document/undo/UndoAlign.h"
#include "document/undo/UndoAttributeChange.h"
#include "document/undo/UndoEditText.h"
#include "document/undo/UndoEraseAllText.h"
#include "document/undo/UndoEraseTextInWindow.h"
#include "document/undo/UndoMod2DWindowKF.h"
#include "document/undo/UndoReplaceImage.h"
#include "elements/Background.h"
#include "gl_resources/tests/TexturePoolSupport.h"
#include "elements/2DObjectPrimitive.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "text2d/Window2D.h"

namespace kesto::undotest {
namespace {

// The tests change text through this engine directly, without going through an event, so an event
// finds the engine already holding the edit it describes.
CVelmar2dCGDLObject& EngineOf(CWindow2D& window) { return window.Engine().DLObject(); }
// The pointer is dereferenced unchecked, so the region has to exist. Region 0 is the free text and
// the template fields follow from 1 in the order they were added.
CLegacyRowBased& Region(CWindow2D& window, int index) { return *EngineOf(window).Elements().GetTextRegionPtr(index); }

// Builds the windows and reads back their text for the edit, erase and background tests, on top of
// the document, view and canvas doubles of the base fixture.
class UndoTextEvents : public UndoEventTest {
protected:
  // A text window node with free text and two template fields of two rows each.
  CWindow2D* AddWindow(const std::string& name) {
    auto* window = new CWindow2D();
    Add(name, window);
    Region(*window, 0).SetText(u"free");
    // Field 1 spans y 40 to 70 and field 2 spans 80 to 110, so they do not overlap. The \r in the
    // text starts a new row, which gives the two rows per field that the erase test counts.
    for (int field = 1; field <= 2; ++field) {
      EngineOf(*window).AddTemplate(RECT{0, 40 * field, 200, 40 * field + 30}, field);
      Region(*window, field).SetText(field == 1 ? u"AB\rCD" : u"EF\rGH");
      Region(*window, field).m_Name = "Field" + std::to_string(field);
    }
    // Leaves region 0, the free text, active, so the tests start from the same state whichever
    // field was added last.
    EngineOf(*window).SetActiveTemplate(0);
    return window;
  }
  static std::u16string Text(CWindow2D& window, int region) { return Region(window, region).GetText(); }
  // Counts the entries stored in the rows, including erased ones that are still there but tagged.
  // LiveCount() leaves those out, so comparing the two tells an emptied row from a tagged one.
  static size_t Entries(CWindow2D& window, int region) {
    size_t n = 0;
    for (const Paragraph& p : Region(window, region).Paragraphs()) n += p.entries.size();
    return n;
  }
};

TEST_F(UndoTextEvents, EditIsUndoneAndRedoneByTheEngine) {
  auto* window = new CWindow2D();
  CNode* node = Add("Title", window);
  // The event is built before the engine changes and described afterwards. Describe() then
  // composes the text and picks up the engine's undo index, which is 1 after this first edit.
  auto event = std::make_unique<CUndoEditText>(node);
  event->SetTemplateIndex(-1);
  event->SetEditCode(9);
  event->SetAddedText("Hi");
  EngineOf(*window).AddText("Hi");
  event->Describe();
  EXPECT_EQ(event->GetText(), "Title: add character \"Hi\"");
  EXPECT_EQ(event->GetEngineUndoIndex(), 1);

  // The event keeps no copy of the old text to put back: it steps the engine's own undo, marks the
  // window edited and has the canvas attach the window once.
  ASSERT_TRUE(event->Undo());
  EXPECT_EQ(EngineOf(*window).GetWideText(), u"");
  EXPECT_TRUE(window->Engine().m_bEdited);
  EXPECT_EQ(canvas.attached, std::vector<CWindow2D*>{window});
  ASSERT_TRUE(event->Redo());
  EXPECT_EQ(EngineOf(*window).GetWideText(), u"Hi");
  // An element that is no text window makes the event do nothing.
  CUndoEditText stray(Add("Plain"));
  // Success is reported although nothing was stepped, so an event on a foreign element does not
  // count as a failed undo.
  EXPECT_TRUE(stray.Undo());
}

TEST_F(UndoTextEvents, EditPhrasesByCode) {
  struct Case {
    int32_t code;
    int32_t templateIndex;
    const char* text;
  };
  // Codes 1, 9 and 40 show how the template index shapes the phrase: code 9 adds a character at -1
  // but a template window at 1. Code 14 names the template even at -1, and codes 11 and 99 both
  // end in the plain "modify text".
  const Case cases[] = {
      {1, -1, ": move character"},
      {1, 0, ": move template window \"Score\""},
      {2, 0, ": delete template window \"Score\""},
      {3, 0, ": paste characters"},
      {4, -1, ": resize characters"},
      {7, -1, ": change effect"},
      {9, -1, ": add character \"x\""},
      {9, 1, ": add template window \"Score\""},
      {14, -1, ": backspace in template window \"Score\""},
      {36, -1, ": replace \"a\" with \"b\"."},
      {37, -1, ": replace all \"a\" with \"b\"."},
      {39, -1, ": add 2D bitmap \"x\""},
      {40, 0, ": add character \"x\" in template window \"Score\""},
      {65, -1, ": convert all characters to upper-case"},
      {11, -1, ": modify text"},
      {99, 0, ": modify text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CUndoEditText::Phrase(c.code, c.templateIndex, "Score", "x", "a", "b"), c.text) << c.code;
  // With no added text the quoted part is dropped altogether, so no empty pair of quotes is left
  // behind.
  EXPECT_EQ(CUndoEditText::Phrase(39, -1, "Score", "", "", ""), ": add 2D bitmap");
}

TEST_F(UndoTextEvents, EngineRecordIsKeptOnDiscardAndDroppedWithTheOldest) {
  auto* window = new CWindow2D();
  CNode* node = Add("Title", window);
  CVelmar2dCGDLObject& engine = EngineOf(*window);
  CUndoList& list = *doc->GetUndoList();
  // Follows the order the event depends on: create it, change the engine, describe it, then push
  // it. Describing before SetText() would miss the engine record that belongs to this edit.
  auto edit = [&](const char* text) {
    auto* event = new CUndoEditText(node);
    event->SetEditCode(4);
    engine.SetText(text);
    event->Describe();
    list.Push(event);
    return event;
  };
  edit("one");
  edit("two");
  ASSERT_TRUE(list.Undo());
  // Two edits put the engine at index 2, and the undo brings it back to 1.
  EXPECT_EQ(engine.UndoEventIndex(), 1);
  // A new edit drops the engine's redo step itself; the discarded event leaves the records alone.
  edit("three");
  EXPECT_EQ(list.RedoableCount(), 0u);
  // The surviving records are "one" and "three". Had the discarded event for "two" removed a
  // record as well, the index would be 1 here.
  EXPECT_EQ(engine.UndoEventIndex(), 2);
  // Pushed out as the oldest, the first edit takes its engine record with it.
  while (list.GetCount() < CUndoList::kMaxEvents) list.Push(new CUndoAlign());
  // The loop has filled the list to its limit with "one" still at the front, so this push is the
  // one that drops it. The engine goes from two records to one, and its text stays as it was.
  list.Push(new CUndoAlign());
  EXPECT_EQ(engine.UndoEventIndex(), 1);
  EXPECT_EQ(engine.GetWideText(), u"three");
}

TEST_F(UndoTextEvents, EraseOfAllTextRestoresEveryRow) {
  CWindow2D* first = AddWindow("First");
  CWindow2D* second = AddWindow("Second");
  // Constructing the event already records and erases the text, so there is no Do() here, unlike
  // the event for a single window.
  CUndoEraseAllText event;
  EXPECT_EQ(event.GetKind(), CUndoEvent::kKindEraseAllText);
  EXPECT_EQ(event.GetText(), "Erase all text in 2D Windows.");
  EXPECT_EQ(event.RecordedRows(), 8u);  // two rows in each of two fields of two windows
  // Region 0 is checked too: the free text is erased along with the fields, although its row is
  // not among the eight recorded ones.
  for (CWindow2D* window : {first, second})
    for (int region = 0; region <= 2; ++region) EXPECT_EQ(Region(*window, region).LiveCount(), 0) << region;

  ASSERT_TRUE(event.Undo());
  ASSERT_TRUE(event.Redo());
  // Redo takes the erased entries out of the field rows; the free text keeps its tagged entries.
  EXPECT_EQ(Entries(*first, 1), 0u);
  // The four letters of "free" are still stored, while the live count of that region was 0 after
  // the erase.
  EXPECT_EQ(Entries(*first, 0), 4u);
  // This second undo is the harder one: it has to put entries back into field rows that the redo
  // emptied, and to bring the tagged free text back to life.
  ASSERT_TRUE(event.Undo());
  for (CWindow2D* window : {first, second}) {
    EXPECT_EQ(Text(*window, 0), u"free");
    EXPECT_EQ(Text(*window, 1), u"AB\rCD");
    EXPECT_EQ(Text(*window, 2), u"EF\rGH");
  }
  EXPECT_TRUE(view.Saw(kHintRefreshAll, nullptr));
}

TEST_F(UndoTextEvents, EraseInOneWindowLeavesTheOthers) {
  CWindow2D* first = AddWindow("First");
  CWindow2D* second = AddWindow("Second");
  CUndoEraseTextInWindow event(Scene().FindNodeByName("First"));
  // Here the erase happens in Do(); the constructor merely receives the node of the window
  // concerned.
  ASSERT_TRUE(event.Do());
  EXPECT_EQ(event.GetText(), "First: Erase all text in current 2D window.");
  EXPECT_EQ(Region(*first, 1).LiveCount(), 0);
  EXPECT_EQ(Text(*second, 1), u"AB\rCD");
  ASSERT_TRUE(event.Undo());
  EXPECT_EQ(Text(*first, 1), u"AB\rCD");
  // A second round of redo and undo shows that the recorded rows survive being used once.
  ASSERT_TRUE(event.Redo());
  EXPECT_EQ(Region(*first, 2).LiveCount(), 0);
  ASSERT_TRUE(event.Undo());
  EXPECT_EQ(Text(*first, 1), u"AB\rCD");
  EXPECT_EQ(Text(*first, 2), u"EF\rGH");
}

TEST_F(UndoTextEvents, WindowKeyChangeTakesTheRectangleBack) {
  auto* window = new CWindow2D();
  CNode* node = Add("Title", window);
  // The event must exist before the rectangle changes, because it takes the old state when it is
  // built. Do() comes after the change and returns true because it finds a difference.
  CUndoMod2DWindowKF event(node, 0);
  undo::SetWindowRect(*window, RECT{0, 0, 320, 80});
  ASSERT_TRUE(event.Do());  // only the rectangle changed
  ASSERT_TRUE(event.Undo());
  // 200 x 100 is the size the window had before SetWindowRect().
  EXPECT_EQ(window->m_nWidth, 200);
  EXPECT_EQ(window->m_nHeight, 100);
  ASSERT_TRUE(event.Redo());
  EXPECT_EQ(window->m_nWidth, 320);
  EXPECT_EQ(window->m_rcWindow.bottom, 80);
}

// A colour background that says when it is deleted.
class WatchedBackground : public CBackground {
public:
  // The flag is written when the background dies, so it has to outlive the object. That is why the
  // tests use a flag of the fixture or a local that outlasts the event.
  explicit WatchedBackground(bool& deleted) : CBackground(0, 0x0000FF, 1.0f), m_deleted(deleted) {}
  ~WatchedBackground() override { m_deleted = true; }

private:
  bool& m_deleted;
};

TEST_F(UndoTextEvents, TextWindowBackgroundSwapsAndOwnsTheStateNotInEffect) {
  auto* window = new CWindow2D();
  CNode* node = Add("Title", window);
  auto* colour = new WatchedBackground(deleted[0]);
  // The background is put in place first and the event is told about it afterwards: the old side
  // is no object with mode 0, the new side is the colour with mode 2.
  window->SetBackground(colour, 2);  // the recorder's change
  auto event = std::make_unique<CUndoSetBkg>(nullptr, colour, nullptr, nullptr, CUndoSetBkg::kTargetTextWindow, 0, 2,
                                             "", node);
  EXPECT_EQ(event->GetText(), "Title: Set background: Solid/Ramp Color");
  // A text window's background counts as a change to an object, so clearing just the background
  // events of the list would leave this one in.
  EXPECT_TRUE(event->Matches(CUndoEvent::kMaskObjects));
  EXPECT_FALSE(event->Matches(CUndoEvent::kMaskBackground));
  ASSERT_TRUE(event->Undo());
  // Undo restores both halves of the old state, the missing object and mode 0.
  EXPECT_EQ(window->Engine().m_pBkgObject, nullptr);
  EXPECT_EQ(window->Engine().m_nBkgMode, 0);
  EXPECT_FALSE(event->IsApplied());
  EXPECT_FALSE(event->Undo());  // already taken back
  event.reset();  // not applied: the new colour belongs to the event
  EXPECT_TRUE(deleted[0]);
}

// A template's background: the event restores the background of the field it was made in (the second
// of two), even when another field is active by then, and owns the side that is not in effect.
TEST_F(UndoTextEvents, TemplateBackgroundIsRestoredInItsOwnField) {
  auto* window = new CWindow2D();
  CNode* node = Add("Title", window);
  CVelmar2dCGDLObject& text = window->Engine().DLObject();
  text.AddTemplate(RECT{0, 0, 100, 30}, 1);
  // Returns the region index, which is 2 for this field because region 0 is the free text. The
  // event's template index counts from 0, hence second - 1 further down.
  const int second = text.AddTemplate(RECT{0, 40, 100, 70}, 2);
  CLegacyRowBased* field = text.Elements().GetTextRegionPtr(second);
  bool oldDeleted = false;
  auto* old = new WatchedBackground(oldDeleted);
  auto* colour = new WatchedBackground(deleted[0]);
  // Directs SetBKG() at the active template field instead of the whole window. The event takes its
  // field from the same place when it is built.
  window->Engine().m_bTemplateBkg = true;
  ASSERT_TRUE(window->Engine().SetBKG(static_cast<CPrimitive*>(colour), 2));  // the recorder's change
  // The window takes the colour into its own list, so it has an owner while the event is applied
  // and holds just the old background.
  window->m_OwnedBackgrounds.emplace_back(colour);
  auto event = std::make_unique<CUndoSetBkg>(old, colour, nullptr, nullptr, CUndoSetBkg::kTargetTemplate, 3, 2, "", node);
  EXPECT_EQ(event->GetTemplateIndex(), second - 1);
  EXPECT_EQ(event->GetText(), "Title: Set background in template: Solid/Ramp Color");
  // Moves the active field away from the recorded one. An undo that went by the active field would
  // now change field 1, which the check on its background object would catch.
  text.SetActiveTemplate(1);

  ASSERT_TRUE(event->Undo());
  // The field keeps its background as a plain pointer made from a CPrimitive pointer. The same
  // cast is needed on this side, since a derived object and its base may have different addresses.
  EXPECT_EQ(field->m_pBkgObject, static_cast<void*>(static_cast<CPrimitive*>(old)));
  EXPECT_EQ(field->m_nBkgMode, 3);
  EXPECT_EQ(text.Elements().GetTextRegionPtr(1)->m_pBkgObject, nullptr) << "the active field was changed";
  ASSERT_TRUE(event->Redo());
  EXPECT_EQ(field->m_pBkgObject, static_cast<void*>(static_cast<CPrimitive*>(colour)));
  EXPECT_EQ(field->m_nBkgMode, 2);
  event.reset();  // applied: the old background is the event's
  EXPECT_TRUE(oldDeleted);
  EXPECT_FALSE(deleted[0]) << "the window's own background went with the event";

  // Once the field is gone there is nothing to step.
  auto again = std::make_unique<CUndoSetBkg>(nullptr, colour, nullptr, nullptr, CUndoSetBkg::kTargetTemplate, 0, 2, "", node);
  // The higher index goes first, so that 1 still names the first field in the next call.
  ASSERT_TRUE(text.RemoveTemplate(2));
  ASSERT_TRUE(text.RemoveTemplate(1));
  EXPECT_FALSE(again->Undo());
}

TEST_F(UndoTextEvents, CanvasBackgroundChangedBehindTheEventIsLeftAlone) {
  auto* first = new WatchedBackground(deleted[0]);
  // With false the change is recorded as an undo event; the next call passes true and leaves no
  // event of its own.
  doc->SetBackground(first, false);
  auto* second = new WatchedBackground(deleted[1]);
  doc->SetBackground(second, true);  // no undo: the scene deletes the first
  EXPECT_TRUE(deleted[0]);
  CUndoList& list = *doc->GetUndoList();
  // The event expects the first background to be in effect. Finding another one, it refuses the
  // step and the second stays where it is.
  EXPECT_FALSE(list.Undo());
  EXPECT_EQ(doc->GetActiveObject(), second);
  // Restricts the clearing to background events, which destroys the stale event and so puts its
  // ownership rule to the test.
  list.SetClearMask(CUndoEvent::kMaskBackground);
  list.Clear();  // the event deletes nothing it does not own
  EXPECT_FALSE(deleted[1]);
}

TEST_F(UndoTextEvents, BackgroundTexts) {
  CNode* node = Add("Title", new CWindow2D());
  // The new objects are in effect: the events leave them to the test.
  C2DObjectPrimitive image;
  CBackground colour(0, 0xFF0000, 1.0f);
  struct Case {
    int32_t target;
    int32_t newKind;
    bool present;
    const char* text;
  };
  // Targets 25, 26 and 27 give the canvas, template and text window phrases, and 30 shows what an
  // unknown target yields. Kind 4 is the image, named in the text, while kinds 2 and 3 share the
  // wording for colours.
  const Case cases[] = {
      {25, 4, true, "Set Canvas Background: logo.png"},
      {25, 4, false, "Clear Canvas Background"},
      {25, 2, true, "Set Canvas Solid/Ramp Color Background"},
      {25, 0, false, "Clear Canvas Solid/Ramp Color Background"},
      {27, 4, true, "Title: Set background: logo.png"},
      {27, 0, false, "Title: Clear background"},
      {26, 4, true, "Title: Set background in template: logo.png"},
      {26, 3, true, "Title: Set background in template: Solid/Ramp Color"},
      {27, 3, true, "Title: Set background: Solid/Ramp Color"},
      {30, 2, true, "ERROR"},
  };
  for (const Case& c : cases) {
    // At most one of the two new objects is passed, chosen by the kind. The canvas cases pass no
    // node, which is why their texts carry no "Title: " in front.
    CUndoSetBkg event(nullptr, c.present && c.newKind != 4 ? &colour : nullptr, nullptr,
                      c.present && c.newKind == 4 ? &image : nullptr, c.target, 0, c.newKind, "logo.png",
                      c.target == 25 ? nullptr : node);
    EXPECT_EQ(event.GetText(), c.text);
    EXPECT_EQ(event.Matches(CUndoEvent::kMaskBackground), c.target == 25) << c.text;
  }
}

// The image kinds load pictures through a texture pool on a headless context.
class UndoImageEvents : public kesto::testing::TexturePoolTest {
protected:
  void SetUp() override {
    TexturePoolTest::SetUp();
    // A failed base set-up may leave no pool, and a fatal failure there does not stop this method
    // by itself.
    if (HasFatalFailure()) return;
    SetTextureManager(pool.get());
    // Makes the test's own thread the UI thread before the document exists.
    CTimelineDoc::SetUIThreadId(std::this_thread::get_id());
    doc = std::make_unique<CTimelineDoc>(&host);
  }
  void TearDown() override {
    // The document goes first, while the pool is still registered, because its images give their
    // textures back to that pool. The pointer is then cleared before the base class takes the pool
    // down.
    doc.reset();
    SetTextureManager(nullptr);
    TexturePoolTest::TearDown();
  }
  UndoHost host;
  std::unique_ptr<CTimelineDoc> doc;
};

TEST_F(UndoImageEvents, ImageBackgroundIsReloadedOnRedo) {
  const std::string path = Picture("logo.png", 16, 16);
  auto* image = new C2DObjectPrimitive();
  ASSERT_TRUE(image->LoadImage(path, true));
  image->SetName("logo.png");
  doc->SetBackground2DObject(image, false);
  CUndoList& list = *doc->GetUndoList();
  ASSERT_EQ(list.UndoableCount(), 1u);
  auto* event = dynamic_cast<CUndoSetBkg*>(list.GetEvents().front());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetText(), "Set Canvas Background: logo.png");
  EXPECT_TRUE(event->Matches(CUndoEvent::kMaskBackground));
  EXPECT_FALSE(event->Matches(CUndoEvent::kMaskObjects));

  ASSERT_TRUE(list.Undo());
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
  // The image object itself survives the undo, held by the event, but its pixels do not. Redo
  // therefore has to load the file again from its path.
  EXPECT_FALSE(image->HasImageData());  // its texture went back to the pool
  ASSERT_TRUE(list.Redo());
  EXPECT_EQ(doc->GetActiveObject(), image);
  EXPECT_TRUE(image->HasImageData());
  EXPECT_EQ(doc->GetBackgroundKind(), 4);
}

TEST_F(UndoImageEvents, ImageThatNoLongerLoadsIsReported) {
  const std::string path = Picture("gone.png", 8, 8);
  auto* image = new C2DObjectPrimitive();
  ASSERT_TRUE(image->LoadImage(path, true));
  doc->SetBackground2DObject(image, false);
  CUndoList& list = *doc->GetUndoList();
  ASSERT_TRUE(list.Undo());
  std::filesystem::remove(path);
  // Removing the file is not enough, since the old pool could still hold the picture. A fresh pool
  // forces the redo to go to the disk, where it fails.
  pool.reset();
  pool = std::make_unique<CTextureManager>();
  SetTextureManager(pool.get());
  // The failure comes back as false and also reaches the user as one warning through the host.
  EXPECT_FALSE(list.Redo());
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0].first, "Redo Set Background");
}

TEST_F(UndoImageEvents, ReplacedImageSwapsBack) {
  const std::string first = Picture("first.png", 8, 8), second = Picture("second.png", 8, 8, 0xFF00FF00u);
  auto* image = new C2DObjectPrimitive();
  ASSERT_TRUE(image->LoadImage(first, true));
  auto* node = new CNode(image, doc->GetSceneGraph(), true);
  doc->GetSceneGraph()->AddNode(node, nullptr, -1, false);
  // By file.
  ASSERT_TRUE(image->LoadImage(second, false));
  // The last argument picks the way of swapping: true reloads the image from the two paths, false
  // exchanges whole elements.
  CUndoReplaceImage byFile(node, first, second, true);
  ASSERT_TRUE(byFile.Undo());
  EXPECT_EQ(image->imagePath, first);
  ASSERT_TRUE(byFile.Redo());
  EXPECT_EQ(image->imagePath, second);
  // By element swap.
  auto* other = new C2DObjectPrimitive();
  // SetPrimitive() hands back the element it displaces, and the event needs exactly that one as
  // its spare.
  CPrimitive* displaced = node->SetPrimitive(other);
  CUndoReplaceImage swap(node, "first", "second", false);
  swap.SetSpareElement(displaced);
  ASSERT_TRUE(swap.Undo());
  EXPECT_EQ(node->GetPrimitive(), image);
  // Undo and redo are the same exchange: the node's element and the spare change places, so one of
  // the two images is in the node and the other in the event.
  EXPECT_EQ(swap.GetSpareElement(), other);
  ASSERT_TRUE(swap.Redo());
  EXPECT_EQ(node->GetPrimitive(), other);
  EXPECT_EQ(swap.GetSpareElement(), image);
}

// An element with one double attribute per item.
class ItemElement : public CPrimitive {
public:
  // The item is used as an index without a check, so it must be 0 to 3. Ids other than 17 return
  // false and leave the output untouched.
  bool GetDoubleValue(int32_t id, int32_t, double* out, int32_t item) override {
    if (id != 17) return false;
    *out = values[item];
    return true;
  }
  bool SetDoubleValue(int32_t id, int32_t, double value, int32_t item) override {
    if (id != 17) return false;
    values[item] = value;
    return true;
  }
  // Supplies the "Face" that appears in the event's text.
  bool GetTextValue(int32_t id, int32_t, std::string* out, int32_t) override {
    if (id != 37) return false;
    *out = "Face";
    return true;
  }
  double values[4] = {1, 2, 3, 4};
};

TEST_F(UndoTextEvents, AttributeChangeReadsAndWritesTheSameItem) {
  // Set before the event is built, because the event asks the host for the item and keeps using
  // that one.
  host.itemIndex = 2;
  auto* element = new ItemElement();
  CNode* node = Add("Logo", element);
  CUndoAttributeChange event(17, 0, node);
  EXPECT_EQ(event.GetText(), "Change texture parameter of Face for Logo");
  // Do() compares the present value with the one read at construction; both are 3 here, so there
  // is nothing worth recording.
  EXPECT_FALSE(event.Do());  // nothing changed yet
  element->values[2] = 9;
  ASSERT_TRUE(event.Do());
  ASSERT_TRUE(event.Undo());
  EXPECT_EQ(element->values[2], 3);
  // Item 0 keeps its 1, which shows that the write went to item 2 and not to a default item.
  EXPECT_EQ(element->values[0], 1);
  ASSERT_TRUE(event.Redo());
  EXPECT_EQ(element->values[2], 9);
  EXPECT_TRUE(view.Saw(kHintAttributes, node));
}

TEST_F(UndoTextEvents, VisibilityChangeIsUndone) {
  CNode* node = Add("Logo");
  // Built while the element is still visible, so visible is the state the undo returns to.
  CUndoAttributeChange event(CUndoAttributeChange::kVisibility, 0, node);
  node->GetPrimitive()->SetActive(false, true);
  ASSERT_TRUE(event.Do());
  ASSERT_TRUE(event.Undo());
  EXPECT_TRUE(node->GetPrimitive()->IsActive());
  // The hint packs two numbers: 12 in the upper 16 bits, which is 786432, and the kind of hint in
  // the lower ones.
  EXPECT_TRUE(view.Saw((12u << 16) + kHintNodeParam, node));
  ASSERT_TRUE(event.Redo());
  EXPECT_FALSE(node->GetPrimitive()->IsActive());
}

}  // namespace
}  // namespace kesto::undotest

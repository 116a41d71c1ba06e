/*
 * Checks how CWindow2D stores and reloads its backgrounds and embedded objects, and how its
 * template fields are updated, measured and drawn. The round trips write one window to bytes and
 * read them into a second with the same number of fields; other streams are written by hand to
 * reach old forms and bad input. Small builders make the windows, backgrounds and pictures, and a
 * test keeps what it builds alive while a window points to it. Hosts for prompts, media and
 * drawing are set globally and have to be cleared before they go out of scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "platform/Prompt.h"
#include "platform/testing/ArchiveBytes.h"
#include "render_device/testing/HostDeviceTest.h"
#include "scene/tests/SceneGraphFakes.h"
#include "text2d/EmbeddedMedia.h"
#include "text2d/Window2D.h"

namespace kesto {
namespace {

using testing::CauseOf;
using testing::Load;
using testing::Store;

// A window with `fields` template fields, numbered 1 and up, each 100 x 20 below the last.
std::unique_ptr<CWindow2D> WindowWithFields(int fields) {
  // Field numbers start at 1 while the loop starts at 0: i = 1 makes field 2 with the rectangle
  // {10, 30, 110, 50}. The title turns up again in the prompt and in the log line.
  auto w = std::make_unique<CWindow2D>();
  w->m_sTitle = "Lower third";
  for (int i = 0; i < fields; ++i) w->Engine().DLObject().AddTemplate(RECT{10, 30 * i, 110, 30 * i + 20}, i + 1);
  return w;
}

// Dereferences without a check, so the index must be that of a field the window has.
CLegacyRowBased& Field(CWindow2D& w, int index) { return *w.Engine().DLObject().Elements().GetTextRegionPtr(index); }

// The caller keeps ownership; the tests hand the window or field a plain pointer, so the result
// has to be held in a variable.
std::unique_ptr<CBackground> Solid(COLORREF colour, float alpha) { return std::make_unique<CBackground>(0, colour, alpha); }

// Has a path but no pixels, and embedding is switched off.
std::unique_ptr<C2DObjectPrimitive> Image(const char* path) {
  auto image = std::make_unique<C2DObjectPrimitive>();
  image->imagePath = path;
  image->embedImageData = 0;
  return image;
}

// A picture element the table can hold and write, with pixels of its own.
std::shared_ptr<C2DObjectPrimitive> PictureWithPixels(const char* name) {
  // Shared rather than unique, because the object table takes a share of it.
  auto image = std::make_shared<C2DObjectPrimitive>();
  image->SetImageName(name);
  const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  image->SetImagePixels(pixels, 2, 2, true);
  return image;
}

class FieldsTest : public ::testing::Test {
protected:
  // Lives as long as each test, so its set-up and clean-up surround the body.
  testing::SceneServicesGuard services;
};

// ---- background sub-records ----

TEST_F(FieldsTest, BackgroundsRoundTripForWindowAndFields) {
  // Uses a different kind on each holder: a colour on the window, an image on field 1, nothing on
  // field 2 and a ramp on field 3. A record read out of step would therefore show up as the wrong
  // type or mode.
  auto source = WindowWithFields(3);
  auto windowBackground = Solid(0x112233, 0.5f);
  auto fieldImage = Image("frame.png");
  auto fieldBackground = Solid(0x445566, 1.0f);
  source->SetBackground(windowBackground.get(), CVelmar2dCGWnd::bkgColour);
  Field(*source, 1).m_nBkgMode = CVelmar2dCGWnd::bkgImage;
  // The pointer goes in as a CPrimitive and is taken out as one below, so that the dynamic_cast
  // after it starts from the right base.
  Field(*source, 1).m_pBkgObject = static_cast<CPrimitive*>(fieldImage.get());
  Field(*source, 3).m_nBkgMode = CVelmar2dCGWnd::bkgRamp;
  Field(*source, 3).m_pBkgObject = static_cast<CPrimitive*>(fieldBackground.get());
  const auto bytes = Store([&](Archive& ar) { source->SerializeBackgrounds(ar); });

  auto copy = WindowWithFields(3);
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy->SerializeBackgrounds(ar); }), 0u);
  auto* bg = dynamic_cast<CBackground*>(copy->GetBackgroundObject());
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->colour, COLORREF(0x112233));
  EXPECT_FLOAT_EQ(bg->alpha, 0.5f);
  EXPECT_EQ(Field(*copy, 1).m_nBkgMode, CVelmar2dCGWnd::bkgImage);
  auto* image = dynamic_cast<C2DObjectPrimitive*>(static_cast<CPrimitive*>(Field(*copy, 1).m_pBkgObject));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->imagePath, "frame.png");
  // A field without a background has to read back as mode 0 and null, and must not take over the
  // record of its neighbour.
  EXPECT_EQ(Field(*copy, 2).m_nBkgMode, 0);
  EXPECT_EQ(Field(*copy, 2).m_pBkgObject, nullptr);
  EXPECT_EQ(Field(*copy, 3).m_nBkgMode, CVelmar2dCGWnd::bkgRamp);
  EXPECT_NE(dynamic_cast<CBackground*>(static_cast<CPrimitive*>(Field(*copy, 3).m_pBkgObject)), nullptr);
  // Index 0 asks about the window itself. Numbers outside the fields, such as -1 and 9, answer
  // false.
  EXPECT_TRUE(copy->HasFieldBackground(0));
  EXPECT_TRUE(copy->HasFieldBackground(1));
  EXPECT_FALSE(copy->HasFieldBackground(2));
  EXPECT_FALSE(copy->HasFieldBackground(-1));
  EXPECT_FALSE(copy->HasFieldBackground(9));
}

// A mode that does not fit what the field holds is written as 0 with no record after it.
struct ModeCase {
  const char* name;
  int mode;
  int holds;  // 0 nothing, 1 a background, 2 an image
  int written;
};

class StoredModes : public FieldsTest, public ::testing::WithParamInterface<ModeCase> {};

// The mode tells the reader which record follows, so a mode that disagrees with the held object
// would throw the reading out of step. Writing corrects it first.
TEST_P(StoredModes, AreCorrectedBeforeWriting) {
  const ModeCase& c = GetParam();
  auto w = WindowWithFields(1);
  auto background = Solid(0, 1.0f);
  auto image = Image("a.png");
  CPrimitive* held = c.holds == 1 ? static_cast<CPrimitive*>(background.get())
                     : c.holds == 2 ? static_cast<CPrimitive*>(image.get())
                                    : nullptr;
  Field(*w, 1).m_nBkgMode = c.mode;
  Field(*w, 1).m_pBkgObject = held;
  const auto bytes = Store([&](Archive& ar) { w->SerializeBackgrounds(ar); });
  // The correction is made in the source field itself, not just in the bytes.
  EXPECT_EQ(Field(*w, 1).m_nBkgMode, c.written);
  if (c.written == 0) {
    // Three values of 4 bytes make 12, so one more byte would mean that a record followed the zero
    // mode.
    EXPECT_EQ(bytes.size(), 12u) << "window mode, count, field mode and nothing else";
  }
  auto copy = WindowWithFields(1);
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy->SerializeBackgrounds(ar); }), 0u);
  EXPECT_EQ(Field(*copy, 1).m_nBkgMode, c.written);
}

// Modes 2 and 3 need a background and mode 4 needs an image. The first four cases break this and
// drop to 0; the last two fit and keep their mode. gtest takes the names as test names, so they
// have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Modes, StoredModes,
                         ::testing::Values(ModeCase{"ImageModeWithoutImage", 4, 0, 0},
                                           ModeCase{"ImageModeHoldingABackground", 4, 1, 0},
                                           ModeCase{"SolidModeHoldingAnImage", 2, 2, 0},
                                           ModeCase{"RampWithoutAnything", 3, 0, 0},
                                           ModeCase{"SolidWithBackground", 2, 1, 2},
                                           ModeCase{"ImageWithImage", 4, 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The old form stores a flag per holder instead of a mode, with an image after each flag of 1.
// Since an image is all it can hold, the reader sets the image mode itself.
TEST_F(FieldsTest, OldFormGivesRegionImagesModeFour) {
  auto image = Image("old.png");
  const auto bytes = Store([&](Archive& ar) {
    ar << LONG(0);  // no window image
    ar << LONG(2);  // two regions
    ar << LONG(0);
    ar << LONG(1);
    image->Serialize(ar);
  });
  auto w = WindowWithFields(2);
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { w->SerializeBackgroundsOld(ar); }), 0u);
  EXPECT_EQ(Field(*w, 1).m_nBkgMode, 0);
  EXPECT_EQ(Field(*w, 2).m_nBkgMode, CVelmar2dCGWnd::bkgImage);
  EXPECT_EQ(w->GetBackgroundObject(), nullptr);
  EXPECT_TRUE(w->HasFieldBackground(2));
}

// The stream has two regions and the window one field. The surplus image still has to be read, or
// whatever follows in the archive would start in the wrong place.
TEST_F(FieldsTest, OldFormWindowImageBecomesModeFourAndExtraRegionsAreSkipped) {
  auto image = Image("win.png");
  const auto bytes = Store([&](Archive& ar) {
    ar << LONG(1);
    image->Serialize(ar);
    ar << LONG(2) << LONG(1);
    image->Serialize(ar);
    ar << LONG(1);
    image->Serialize(ar);  // the window has only one region for it
  });
  auto w = WindowWithFields(1);
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { w->SerializeBackgroundsOld(ar); }), 0u);
  EXPECT_EQ(w->Engine().m_nBkgMode, CVelmar2dCGWnd::bkgImage);
  auto* read = dynamic_cast<C2DObjectPrimitive*>(w->GetBackgroundObject());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->imagePath, "win.png");
  // Three images are in the stream and two have a holder, the window and field 1.
  EXPECT_EQ(w->m_OwnedBackgrounds.size(), 2u) << "the skipped image is not kept";
}

struct BadCount {
  const char* name;
  bool oldForm;
  int32_t count;
};

class BadRegionCounts : public FieldsTest, public ::testing::WithParamInterface<BadCount> {};

// Both forms begin with a value for the window and then the region count, so the same three
// numbers serve for either.
TEST_P(BadRegionCounts, AreTheBadFormatError) {
  const BadCount& c = GetParam();
  const auto bytes = Store([&](Archive& ar) { ar << LONG(0) << LONG(c.count) << LONG(0); });
  auto w = WindowWithFields(1);
  EXPECT_EQ(CauseOf(bytes,
                    [&](Archive& ar) { c.oldForm ? w->SerializeBackgroundsOld(ar) : w->SerializeBackgrounds(ar); }),
            ArchiveException::badFormat);
}

// A negative count and a huge one are both refused. The limit is not the window's own number of
// fields, since the test above reads two regions into a window with one.
INSTANTIATE_TEST_SUITE_P(Counts, BadRegionCounts,
                         ::testing::Values(BadCount{"NewNegative", false, -1}, BadCount{"NewHuge", false, 1 << 30},
                                           BadCount{"OldNegative", true, -5}, BadCount{"OldHuge", true, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- embedded objects ----

class EmbeddedTest : public FieldsTest {
protected:
  // The prompt is scripted, so a message is recorded for the test to read and nobody has to answer
  // it.
  void SetUp() override { SetPrompt(&prompt); }
  void TearDown() override { SetPrompt(nullptr); }

  // Puts an image element with the picture into the free text and its entry into the table.
  uint32_t Embed(CWindow2D& w, std::shared_ptr<C2DObjectPrimitive> picture, int32_t refs = 1) {
    // The picture's address is taken here, before the pointer is moved into the table entry below;
    // the other way round it would be null. The id is cut to 16 bits as the table's key, and the
    // lookups in the tests cut it in the same way.
    const uint32_t id = w.Engine().DLObject().AddBmp(CMyElementObj::kImage, picture.get(), 2, 2);
    auto words = std::make_unique<CEmbeddedObjectWords>();
    words->object = std::move(picture);
    words->kind = CEmbeddedObjectWords::kImage;
    w.m_ObjectTable.Add(uint16_t(id), std::move(words), refs);
    return id;
  }
  ElementPtr ElementOf(CWindow2D& w, uint32_t id) { return w.Engine().DLObject().Elements().Find(id); }

  ScriptedPrompt prompt;
};

// The entry with no references lies between two live ones. It is left out of the stream, and the
// pictures on both sides must still come back under their own ids.
TEST_F(EmbeddedTest, ObjectsFollowTheTableInItsOrder) {
  auto source = WindowWithFields(0);
  const uint32_t first = Embed(*source, PictureWithPixels("one"));
  const uint32_t dead = Embed(*source, PictureWithPixels("gone"), 0);
  const uint32_t second = Embed(*source, PictureWithPixels("two"));
  const auto bytes = Store([&](Archive& ar) { source->SerializeEmbeddedObjects(ar); });

  auto copy = WindowWithFields(0);
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy->SerializeEmbeddedObjects(ar); }), 0u);
  EXPECT_EQ(copy->m_ObjectTable.Count(), 2u);
  EXPECT_EQ(copy->m_ObjectTable.Find(uint16_t(dead)), nullptr);
  auto nameOf = [&](uint32_t id) {
    // Find is not checked here, so this is to be called only for ids known to be in the copy.
    auto* image = dynamic_cast<C2DObjectPrimitive*>(copy->m_ObjectTable.Find(uint16_t(id))->m_pData->object.get());
    return image ? std::string(image->GetImageName()) : std::string("<none>");
  };
  EXPECT_EQ(nameOf(first), "one");
  EXPECT_EQ(nameOf(second), "two");
}

// A missing picture is not a failed load: the reading finishes, one message names the picture and
// the window, and the object stays in the table, so its path is not lost.
TEST_F(EmbeddedTest, APictureThatCannotLoadIsNamedAndKept) {
  auto source = WindowWithFields(0);
  auto missing = std::make_shared<C2DObjectPrimitive>();
  missing->imagePath = "missing.png";
  missing->embedImageData = 0;
  const uint32_t id = Embed(*source, missing);
  const auto bytes = Store([&](Archive& ar) { source->SerializeEmbeddedObjects(ar); });
  auto copy = WindowWithFields(0);
  ASSERT_EQ(Load(bytes, [&](Archive& ar) { copy->SerializeEmbeddedObjects(ar); }), 0u);
  ASSERT_EQ(prompt.Asked().size(), 1u);
  EXPECT_EQ(prompt.Asked()[0].text, "2D Image \"missing.png\" cannot be loaded in text window \"Lower third\"");
  EXPECT_EQ(prompt.Asked()[0].type, MB_OK);
  EXPECT_NE(copy->m_ObjectTable.Find(uint16_t(id))->m_pData->object, nullptr);
}

// The stream is written by hand and ends with an entry of the flipbook kind. Reading stops with
// badClass, as going on would take the object's own bytes for the next entry.
TEST_F(EmbeddedTest, FlipbookWithoutItsClassCannotBeSteppedOver) {
  const auto bytes = Store([&](Archive& ar) {
    ar << LONG(2) << WORD(1) << SHORT(1) << WORD(1) << LONG(1) << LONG(1) << LONG(0)
       << LONG(CEmbeddedObjectWords::kFlipbook);
    ar << LONG(0x7777);  // its record
  });
  auto w = WindowWithFields(0);
  EXPECT_EQ(CauseOf(bytes, [&](Archive& ar) { w->SerializeEmbeddedObjects(ar); }), ArchiveException::badClass);
}

// An object may be shown in several places, so each release takes one reference away: from 2 to 1
// the entry stays, from 1 to 0 it goes. Objects that the table does not hold return false.
TEST_F(EmbeddedTest, ReleaseCountsDownAndDropsTheEntryAtZero) {
  auto w = WindowWithFields(0);
  CPrimitive probe;
  EXPECT_FALSE(w->ReleaseEmbeddedObject(&probe)) << "empty table";
  auto picture = PictureWithPixels("p");
  CPrimitive* object = picture.get();
  const uint32_t id = Embed(*w, picture, 2);
  // Gives up the test's own share and leaves the object to the window. The plain pointer kept
  // above is used only to identify it from here on.
  picture.reset();
  w->m_StreamedObjects.insert(object);
  EXPECT_FALSE(w->ReleaseEmbeddedObject(&probe)) << "not in the table";
  EXPECT_TRUE(w->ReleaseEmbeddedObject(object));
  ASSERT_NE(w->m_ObjectTable.Find(uint16_t(id)), nullptr) << "other text still shows it";
  EXPECT_TRUE(w->ReleaseEmbeddedObject(object));
  EXPECT_EQ(w->m_ObjectTable.Find(uint16_t(id)), nullptr);
  // Dropping the entry also has to take the object out of the streamed set, which would otherwise
  // keep the address of something gone.
  EXPECT_FALSE(w->IsStreamedObject(object));
}

// The element gets no name of its own here, so the picture's name answers. The primitive found for
// it must be the very object in the table and not a copy.
TEST_F(EmbeddedTest, ElementNamesFallBackToThePictureName) {
  auto w = WindowWithFields(0);
  const uint32_t id = Embed(*w, PictureWithPixels("logopng"));
  ElementPtr element = ElementOf(*w, id);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(w->GetElementName(*element), "logopng");
  EXPECT_EQ(w->FindElementPrimitive(*element), w->m_ObjectTable.Find(uint16_t(id))->m_pData->object.get());
}

// Field 2 and the linked picture both name Sales and field 1 names Weather, so three sources give
// two names. The picture that has a source but no settings adds nothing.
TEST_F(EmbeddedTest, DataSourceNamesAreCollectedOnceNewestFirst) {
  struct Host : ITextMediaHost {
    std::string RegionDataSource(const CWindow2D&, const CLegacyRowBased& r) const override {
      return r.m_nNumber == 1 ? "Weather" : r.m_nNumber == 2 ? "Sales" : "";
    }
  } host;
  SetTextMediaHost(&host);
  auto w = WindowWithFields(2);
  w->Engine().DLObject().SetActiveTemplate(0);  // the pictures go into the free text
  auto linked = PictureWithPixels("chart");
  linked->dbDataSource = "Sales";
  linked->dbSettings = 1;
  auto unlinked = PictureWithPixels("plain");
  unlinked->dbDataSource = "Unused";
  Embed(*w, linked);
  Embed(*w, unlinked);
  std::list<std::string> names;
  EXPECT_EQ(w->CollectDataSourceNames(names), 2);
  // A tab follows each name, the last one included.
  EXPECT_EQ(JoinDataSourceNames(names), "Weather\tSales\t");
  // The host is a local of this test, so the global pointer to it must not outlast the body.
  SetTextMediaHost(nullptr);
}

// ---- template fields ----

TEST_F(FieldsTest, DynamicUpdateTakesPostedTextsOnce) {
  // Posted texts wait in the feed until the update moves them into their fields. The result says
  // whether a field changed, and fields without a post keep their text.
  struct Host : ITextMediaHost {
    bool IsLoggingOn() const override { return true; }
    void WriteLog(const std::string& category, int, const std::string& text) override {
      lines.push_back(category + ": " + text);
    }
    std::vector<std::string> lines;
  } host;
  SetTextMediaHost(&host);
  auto w = WindowWithFields(2);
  Field(*w, 1).SetText(u"KEEP");
  EXPECT_FALSE(w->DynamicTemplateUpdate()) << "nothing posted";
  w->FieldFeed().Post(2, u"SCORE 2-1");
  // There is no field 7, so this text stays in the feed. It must not make the second update report
  // a change.
  w->FieldFeed().Post(7, u"no such field");
  EXPECT_TRUE(w->DynamicTemplateUpdate());
  EXPECT_EQ(Field(*w, 2).GetText(), u"SCORE 2-1");
  EXPECT_EQ(Field(*w, 1).GetText(), u"KEEP");
  EXPECT_GT(Field(*w, 2).RowCount(), 0) << "laid out for the next draw";
  EXPECT_FALSE(w->DynamicTemplateUpdate()) << "a text is taken once";
  // One line for three calls: an update that changes nothing is not logged.
  EXPECT_EQ(host.lines, (std::vector<std::string>{"Main: Dynamic Template Update for Lower third"}));
  EXPECT_TRUE(w->FieldFeed().HasPending()) << "texts for missing fields wait";
  SetTextMediaHost(nullptr);
}

// A block set on a field is made visible by the commit and dropped by the clear. The field without
// a block must come through both steps with null.
TEST_F(FieldsTest, FieldThreadDataIsCommittedAndCleared) {
  auto w = WindowWithFields(2);
  // Counted before the block is made, so the comparison at the end shows that clearing released it
  // and did not merely forget it.
  const int live = CDioTlsData::LiveCount();
  CDioTlsData* block = CMyDisplayData::NewTlsData(0);
  Field(*w, 2).SetTlsData(block);
  w->CommitFieldThreadData();
  EXPECT_EQ(Field(*w, 2).m_pThreadUpdate, block);
  EXPECT_EQ(Field(*w, 1).m_pThreadUpdate, nullptr);
  w->ClearFieldThreadData();
  EXPECT_EQ(Field(*w, 2).m_pThreadData, nullptr);
  EXPECT_EQ(Field(*w, 2).m_pThreadUpdate, nullptr);
  EXPECT_EQ(CDioTlsData::LiveCount(), live) << "the dropped block is released";
}

// The bounds are in the order left, right, top, bottom, which is not the order of a RECT: {10, 30,
// 110, 50} becomes {10, 110, 30, 50}.
struct BoundsCase {
  int field;
  bool found;
  float bounds[4];
};

class FieldBounds : public FieldsTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(FieldBounds, AreTheRegionRectangle) {
  auto w = WindowWithFields(2);
  // No expected bound is -1, so a value that was not written fails the comparison.
  float out[4] = {-1, -1, -1, -1};
  ASSERT_EQ(w->GetTemplateFieldBounds(GetParam().field, out), GetParam().found);
  if (!GetParam().found) return;
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], GetParam().bounds[i]) << i;
}

// Field 0 is refused here, although the background calls take it for the window itself.
INSTANTIATE_TEST_SUITE_P(Fields, FieldBounds,
                         ::testing::Values(BoundsCase{0, false, {}}, BoundsCase{-1, false, {}}, BoundsCase{3, false, {}},
                                           BoundsCase{1, true, {10, 110, 0, 20}},
                                           BoundsCase{2, true, {10, 110, 30, 50}}),
                         [](const auto& info) {
                           // gtest does not allow a minus sign in a test name, so -1 becomes
                           // MinusField1.
                           const int f = info.param.field;
                           return (f < 0 ? std::string("Minus") : std::string()) + "Field" + std::to_string(f < 0 ? -f : f);
                         });

// ---- drawing a field's background in its pass ----

class RecordingDrawHost : public ITextDrawHost {
public:
  // Answers from a field, so a test can choose the pass that backgrounds belong to; with true they
  // belong to the pass drawn with side set to true.
  bool FrontToBack(const CWindow2D&) const override { return frontToBack; }
  void DrawBackgroundObject(void* object, int mode, const RECT& rect, const FrameValues*, CGL*) override {
    // The rectangle is copied, so it can still be checked after the draw call has returned.
    drawn.push_back({object, mode, rect});
  }
  struct Drawn {
    void* object;
    int mode;
    RECT rect;
  };
  bool frontToBack = true;
  std::vector<Drawn> drawn;
};

class FieldBackgroundDraw : public kesto::testing::HostDeviceTest {
protected:
  // The device is ready before the draw host is registered, and the host is removed before the
  // device is taken down.
  void SetUp() override {
    HostDeviceTest::SetUp();
    CWindow2D::SetDrawHost(&draws);
  }
  void TearDown() override {
    CWindow2D::SetDrawHost(nullptr);
    HostDeviceTest::TearDown();
  }
  RecordingDrawHost draws;
};

// Separates the reasons for not drawing: the wrong pass is E_FAIL, a negative field E_INVALIDARG,
// and a field that is missing or has no background E_POINTER. Only the last two cases may reach
// the host.
TEST_F(FieldBackgroundDraw, DrawsOnlyInItsPassAndOnlyWhatExists) {
  auto w = WindowWithFields(2);
  auto background = Solid(0x00FF00, 1.0f);
  auto image = Image("f.png");
  w->SetBackground(background.get(), CVelmar2dCGWnd::bkgColour);
  Field(*w, 2).m_nBkgMode = CVelmar2dCGWnd::bkgImage;
  Field(*w, 2).m_pBkgObject = static_cast<CPrimitive*>(image.get());
  // Chosen so that position and size come from different places: the window's background starts at
  // the drawn corner (40, 60) and takes its size from m_rcText, which gives right 40 + 200 = 240
  // and bottom 60 + 85 = 145.
  w->m_DrawnRect[0] = 40;
  w->m_DrawnRect[1] = 60;
  w->m_rcText = RECT{0, 0, 200, 85};

  struct Case {
    int field;
    bool side;
    HRESULT result;
  };
  const Case cases[] = {{0, false, E_FAIL}, {-1, true, E_INVALIDARG}, {1, true, E_POINTER},
                        {9, true, E_POINTER}, {0, true, S_OK},       {2, true, S_OK}};
  for (const Case& c : cases)
    EXPECT_EQ(w->DrawFieldBackground(c.field, c.side, nullptr, host), c.result) << "field " << c.field;
  EXPECT_EQ(w->DrawFieldBackground(0, true, nullptr, nullptr), E_POINTER) << "no device";

  // The count is asserted because the lines below index the list. It also proves that none of the
  // refused calls drew anything.
  ASSERT_EQ(draws.drawn.size(), 2u);
  EXPECT_EQ(draws.drawn[0].object, static_cast<void*>(static_cast<CPrimitive*>(background.get())));
  EXPECT_EQ(draws.drawn[0].mode, CVelmar2dCGWnd::bkgColour);
  EXPECT_EQ(draws.drawn[0].rect.left, 40);
  EXPECT_EQ(draws.drawn[0].rect.top, 60);
  EXPECT_EQ(draws.drawn[0].rect.right, 240);
  EXPECT_EQ(draws.drawn[0].rect.bottom, 145);
  EXPECT_EQ(draws.drawn[1].mode, CVelmar2dCGWnd::bkgImage);
  // A field uses its own rectangle, whose top is 30 for field 2, without the window's drawn corner
  // added.
  EXPECT_EQ(draws.drawn[1].rect.top, 30);
}

}  // namespace
}  // namespace kesto

/*
 * Exercises the content side of a text window: reading RTF from text or file, clearing, caret and
 * pick selection, bounds, scrolling, pixel aspect and continuous update. The fixture makes a
 * temporary folder tree, registers one FolderHost for all windows through a static setter, and
 * gives a ReadingWindow to a scene node that owns it. Tests call the window directly and then look
 * at the regions' text, the window's public fields and what the host or text manager recorded.
 * Region 0 holds the free text and regions from 1 up hold the fields. The content host, the video
 * format and the display aspect outlive a single test, so whoever changes them puts them back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scene/tests/SceneFakes.h"
#include "text2d/Window2D.h"

using namespace kesto;
using namespace kesto::testing;
namespace fs = std::filesystem;

namespace {

// A window that takes read text the plain way: characters into the engine at the caret.
class ReadingWindow : public CWindow2D {
public:
  using CWindow2D::CWindow2D;
  // Formatting calls are accepted and dropped, so a test sees just the characters that arrive and
  // not how they would look.
  HRESULT SetJustification(int32_t) override { return S_OK; }
  // The index is ignored; whichever hot key is asked for, the answer is the engine's current font.
  HRESULT GetHotKeyFont(int32_t, LOGFONTA& lf) override {
    lf = Engine().DLObject().GetFont();
    return S_OK;
  }
  HRESULT SetFont(const LOGFONTA&) override { return S_OK; }
  HRESULT GetColor(int32_t, int32_t, COLORREF& c) override {
    c = 0;
    return S_OK;
  }
  HRESULT SetColor(int32_t, COLORREF) override { return S_OK; }
  // The characters go to whichever template is active in the engine, so choosing the target field
  // has to happen before the text arrives here.
  HRESULT AddText(const char16_t* text) override {
    Engine().DLObject().AddWideText(text);
    return S_OK;
  }
};

// Answers the window's questions from public fields that a test sets beforehand, and keeps reports
// and delete requests so that they can be counted afterwards.
class FolderHost : public ITextContentHost {
public:
  std::vector<std::string> RtfFileFolders() const override { return folders; }
  uintmax_t MaxRtfFileSize() const override { return cap; }
  void Report(const std::string& text) override { reports.push_back(text); }
  // False means there is no answer and leaves out untouched, so the caller may read out after true
  // alone.
  bool ChannelPixelAspect(INodeChannel*, PixelAspectSource& out) const override {
    if (!hasChannelAspect) return false;
    out = channelAspect;
    return true;
  }
  bool MainFramePixelAspect(PixelAspectSource& out) const override {
    if (!hasMainFrame) return false;
    out = mainAspect;
    return true;
  }
  void DeleteEmbedded(CWindow2D&) override { ++embeddedDeletes; }
  std::vector<std::string> folders;
  // 1 << 20 is 1,048,576, far above the few bytes these tests write; the size case lowers it.
  uintmax_t cap = 1 << 20;
  std::vector<std::string> reports;
  bool hasChannelAspect = false, hasMainFrame = false;
  PixelAspectSource channelAspect, mainAspect;
  int embeddedDeletes = 0;
};

// Plays a text manager that either takes the events over or refuses them. The call is recorded
// before the decision, so refused calls appear in the list as well.
class TakingManager : public ITextManager {
public:
  HRESULT AddRegionText(int field, int mode, std::vector<std::unique_ptr<RtfEvent>>& events) override {
    calls.push_back({field, mode});
    // A refusal leaves the caller's list as it was, so the events still belong to the window and
    // it has to dispose of them.
    if (!accept) return E_FAIL;
    for (auto& e : events) taken.push_back(std::move(e));
    // Moving out of the unique_ptrs leaves null entries behind; clearing removes those too, so the
    // caller gets back an empty list.
    events.clear();
    return S_OK;
  }
  bool IsIdle() const override { return idle; }
  bool accept = true, idle = false;
  std::vector<std::pair<int, int>> calls;
  std::vector<std::unique_ptr<RtfEvent>> taken;
};

// Gives each test a fresh folder tree, host, scene and window. The static host pointer refers to a
// member of this fixture, which is why TearDown has to clear it before the fixture goes away.
class Window2DContent : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kesto-content-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The first three folders become the permitted ones below; "elsewhere" exists but is left out
    // of the host's list, for the cases that lead outside.
    for (const char* f : {"MESSAGES", "IMAGES", "MOVIES", "elsewhere"}) fs::create_directories(root / f);
    host.folders = {(root / "MESSAGES").string(), (root / "IMAGES").string(), (root / "MOVIES").string()};
    CWindow2D::SetContentHost(&host);
    window = new ReadingWindow(CWindow2D::kText);
    node = std::make_unique<NodeRef>(new CNode(window, &scene, true));
    (*node)->SetScene(&scene);
  }
  void TearDown() override {
    // The node goes first and takes the window with it while the host is still registered. The raw
    // window pointer is dangling from here on.
    node.reset();
    CWindow2D::SetContentHost(nullptr);
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path Write(const fs::path& relative, const std::string& text) {
    const fs::path p = root / relative;
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  CLegacyRowBased& Region(int i) { return *window->Engine().DLObject().Elements().GetTextRegionPtr(i); }
  std::u16string FreeText() { return Region(0).GetText(); }
  // Makes fields 1 to count, stacked 30 pixels apart: field 2 covers y 60 to 90 and holds "F2".
  // The name has one digit, so count must stay at 9 or below.
  void AddFields(int count) {
    for (int i = 1; i <= count; ++i) {
      window->Engine().DLObject().AddTemplate(RECT{0, i * 30, 100, i * 30 + 30}, i);
      window->Engine().DLObject().SetActiveTemplate(i);
      window->Engine().DLObject().AddWideText((u"F" + std::u16string(1, char16_t(u'0' + i))).c_str());
    }
    // Back to the free text; otherwise a later AddWideText would land in the last field.
    window->Engine().DLObject().SetActiveTemplate(0);
  }

  fs::path root;
  FolderHost host;
  FakeScene scene;
  ReadingWindow* window = nullptr;  // owned by the node
  std::unique_ptr<NodeRef> node;
};

// ---- SetRtfText ----

struct SourceCase {
  const char* name;
  // 1 takes data as the RTF itself and 2 takes it as a file path; the table expects other numbers
  // to be refused.
  int source;
  const char* data;
  HRESULT result;
  // Expected free text after the call. Each case starts from "OLD", so "OLD" here means that the
  // call changed nothing.
  std::u16string text;
};

class RtfSources : public Window2DContent, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(RtfSources, SourceDecidesWhatIsRead) {
  const SourceCase& c = GetParam();
  // The old text tells a call that checks its arguments first from one that clears the window and
  // then fails.
  window->Engine().DLObject().AddWideText(u"OLD");
  EXPECT_EQ(window->SetRtfText(0, c.source, 1, c.data), c.result);
  EXPECT_EQ(FreeText(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, RtfSources,
                         ::testing::Values(SourceCase{"TextReplaces", 1, "{\\rtf1 NEW}", S_OK, u"NEW"},
                                           SourceCase{"UnknownSource", 3, "{\\rtf1 NEW}", E_INVALIDARG, u"OLD"},
                                           SourceCase{"NoSourceZero", 0, "{\\rtf1 NEW}", E_INVALIDARG, u"OLD"},
                                           SourceCase{"NoData", 1, nullptr, E_POINTER, u"OLD"},
                                           SourceCase{"NoPath", 2, nullptr, E_POINTER, u"OLD"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only fields 1 to 3 exist, so field 4 is answered with the mode number itself, 1 or 2. Both are
// positive, so a caller that tests just for a failed HRESULT does not notice that nothing was
// written.
TEST_F(Window2DContent, MissingFieldAnswersTheModeAndChangesNothing) {
  AddFields(3);
  for (int mode : {1, 2}) {
    EXPECT_EQ(window->SetRtfText(4, 1, mode, "{\\rtf1 NEW}"), mode);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(Region(i).GetText(), u"F" + std::u16string(1, char16_t(u'0' + i)));
  }
}

TEST_F(Window2DContent, FieldTextReplacesOnlyThatField) {
  AddFields(3);
  // AddFields left template 0 active, so this goes into the free text, which a read into field 2
  // must not touch.
  window->Engine().DLObject().AddWideText(u"FREE");
  EXPECT_EQ(window->SetRtfText(2, 1, 1, "{\\rtf1 NEW}"), S_OK);
  EXPECT_EQ(Region(2).GetText(), u"NEW");
  EXPECT_EQ(Region(1).GetText(), u"F1");
  EXPECT_EQ(Region(3).GetText(), u"F3");
  EXPECT_EQ(FreeText(), u"FREE");
}

TEST_F(Window2DContent, AllFieldsClearsEveryFieldAndRaisesTheVersion) {
  AddFields(2);
  window->Engine().DLObject().AddWideText(u"FREE");
  const uint16_t before = window->m_wTextVersion;
  // Field -1 means the whole window: free text and fields are emptied and the RTF is read into the
  // free text. The version goes up by one for the call, not by one for each region cleared.
  EXPECT_EQ(window->SetRtfText(-1, 1, 1, "{\\rtf1 NEW}"), S_OK);
  EXPECT_EQ(window->m_wTextVersion, before + 1);
  EXPECT_EQ(FreeText(), u"NEW");
  EXPECT_EQ(Region(1).GetText(), u"");
  EXPECT_EQ(Region(2).GetText(), u"");
}

// Mode 2 appends. While the scene plays, it is refused before the text is touched unless the
// window is set to update continuously.
TEST_F(Window2DContent, AppendingToAPlayingWindowNeedsContinuousUpdate) {
  window->Engine().DLObject().AddWideText(u"OLD");
  scene.state = StatePlaying;
  EXPECT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 NEW}"), E_INVALIDARG);
  EXPECT_EQ(FreeText(), u"OLD");

  window->m_bContinuousUpdate = true;
  // The thread's display block and the number of live blocks are both noted before the read.
  // Comparing the pointer alone would miss a block that was swapped out again but not freed.
  CDioTlsData* renderBlock = CMyDisplayData::GetTlsData();
  const int blocks = CDioTlsData::LiveCount();
  EXPECT_EQ(window->SetRtfText(0, 1, 2, "{\\rtf1 NEW}"), S_OK);
  EXPECT_EQ(CMyDisplayData::GetTlsData(), renderBlock);  // the thread's block is back
  EXPECT_EQ(CDioTlsData::LiveCount(), blocks);           // and the reading block is gone
  EXPECT_FALSE(window->m_bReadingOnAir);
}

// The same replacing call runs twice. On air it must leave embedded objects alone, so the count
// stays at 0; with the scene stopped it asks the host once to delete them.
TEST_F(Window2DContent, PlayingReplaceKeepsEmbeddedObjects) {
  scene.state = StatePlaying;
  EXPECT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 NEW}"), S_OK);
  EXPECT_EQ(host.embeddedDeletes, 0);
  scene.state = 0;
  EXPECT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 NEW}"), S_OK);
  EXPECT_EQ(host.embeddedDeletes, 1);
}

TEST_F(Window2DContent, PendingEventsGoToTheManagerOrAreFreed) {
  TakingManager manager;
  window->m_pTextManager = &manager;
  window->m_PendingEvents.push_back(std::make_unique<RtfEvent>());
  EXPECT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 NEW}"), S_OK);
  // Comparing the whole list shows that the manager was asked exactly once, with field 0 and mode
  // 1 passed through unchanged.
  EXPECT_EQ(manager.calls, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(manager.taken.size(), 1u);
  EXPECT_TRUE(window->m_PendingEvents.empty());

  manager.accept = false;
  window->m_PendingEvents.push_back(std::make_unique<RtfEvent>());
  EXPECT_EQ(window->SetRtfText(0, 1, 1, "{\\rtf1 NEW}"), S_OK);
  // The refused event did not reach the manager, yet the window's list is empty below: events that
  // are not accepted are dropped, not kept for the next read.
  EXPECT_EQ(manager.taken.size(), 1u);
  EXPECT_TRUE(window->m_PendingEvents.empty());
  // The manager is local to this test while the window lives until TearDown, so the pointer must
  // be cleared here.
  window->m_pTextManager = nullptr;
}

// ---- text files ----

enum class Place { Messages, Images, Movies, Elsewhere, LinkOut, DotDot, Folder, Missing, TooBig };

struct FileCase {
  const char* name;
  Place place;
  bool read;
};

class RtfFiles : public Window2DContent, public ::testing::WithParamInterface<FileCase> {};

// Each accepted or refused path goes through the same call. A refusal must keep the old text and
// leave exactly one report.
TEST_P(RtfFiles, OnlyFilesInsideTheMediaFoldersAreRead) {
  const FileCase& c = GetParam();
  const std::string rtf = "{\\rtf1 FILE}";
  fs::path path;
  switch (c.place) {
    case Place::Messages: path = Write("MESSAGES/00000001.rtf", rtf); break;
    case Place::Images: path = Write("IMAGES/caption.rtf", rtf); break;
    case Place::Movies: path = Write("MOVIES/caption.rtf", rtf); break;
    case Place::Elsewhere: path = Write("elsewhere/secret.rtf", rtf); break;
    case Place::LinkOut:
      // Write runs first as an argument, so the target exists before the link. The link lies
      // inside MESSAGES but leads out, so checking its own location is not enough.
      fs::create_symlink(Write("elsewhere/secret.rtf", rtf), root / "MESSAGES/link.rtf");
      path = root / "MESSAGES/link.rtf";
      break;
    // As a string this path starts with the permitted folder; only after the parent step is
    // resolved does it turn out to lie in "elsewhere".
    case Place::DotDot:
      Write("elsewhere/secret.rtf", rtf);
      path = root / "MESSAGES/../elsewhere/secret.rtf";
      break;
    // The folder itself is inside the permitted tree, so it has to be refused for not being a
    // file.
    case Place::Folder: path = root / "MESSAGES"; break;
    case Place::Missing: path = root / "MESSAGES/none.rtf"; break;
    case Place::TooBig:
      // The text is 12 bytes long, so a cap of 8 refuses a file whose place would otherwise be
      // accepted.
      host.cap = 8;
      path = Write("MESSAGES/big.rtf", rtf);
      break;
  }
  window->Engine().DLObject().AddWideText(u"OLD");
  const HRESULT hr = window->SetRtfText(0, 2, 1, path.c_str());
  if (c.read) {
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(FreeText(), u"FILE");
    EXPECT_TRUE(host.reports.empty());
    return;
  }
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(FreeText(), u"OLD");
  ASSERT_EQ(host.reports.size(), 1u);
  // The report must hold the path as the caller wrote it. For the link and the parent steps,
  // naming just the resolved target would not pass.
  EXPECT_NE(host.reports[0].find(path.string()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, RtfFiles,
                         ::testing::Values(FileCase{"MessageFolder", Place::Messages, true},
                                           FileCase{"ImageFolder", Place::Images, true},
                                           FileCase{"MovieFolder", Place::Movies, true},
                                           FileCase{"OutsideTheFolders", Place::Elsewhere, false},
                                           FileCase{"LinkLeadingOut", Place::LinkOut, false},
                                           FileCase{"ParentStepsLeadingOut", Place::DotDot, false},
                                           FileCase{"AFolder", Place::Folder, false},
                                           FileCase{"NoSuchFile", Place::Missing, false},
                                           FileCase{"LargerThanTheCap", Place::TooBig, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file and its folder both exist here, so this fixes the meaning of an empty list: no folder
// is permitted, rather than every folder.
TEST_F(Window2DContent, NoConfiguredFoldersReadsNoFile) {
  host.folders.clear();
  const fs::path path = Write("MESSAGES/00000001.rtf", "{\\rtf1 FILE}");
  EXPECT_EQ(window->SetRtfText(0, 2, 1, path.c_str()), E_INVALIDARG);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_NE(host.reports[0].find("outside the message, image and movie folders"), std::string::npos);
}

// ---- clearing ----

TEST_F(Window2DContent, ClearsTakeGlyphsOrPicturesOrEverything) {
  // An int's address serves as the picture handle; the test needs a non-null pointer that
  // m_pLastInserted can be seen to drop.
  int picture = 0;
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  dl.AddWideText(u"AB");
  dl.AddBmp(CMyElementObj::kImage, &picture, 10, 10, "logo");
  dl.AddWideText(u"C");
  window->m_pLastInserted = &picture;

  // Of four elements, the glyphs A, B and C go, also the one behind the picture, which leaves one.
  window->DeleteTextElements();
  EXPECT_EQ(Region(0).LiveCount(), 1);  // the picture stays
  window->DeleteImages(false);
  EXPECT_EQ(Region(0).LiveCount(), 0);
  EXPECT_EQ(window->m_pLastInserted, nullptr);
  EXPECT_EQ(host.embeddedDeletes, 0);
  // The flag extends the call to embedded objects. The host is asked even though no picture is
  // left by now.
  window->DeleteImages(true);
  EXPECT_EQ(host.embeddedDeletes, 1);

  AddFields(2);
  dl.AddWideText(u"FREE");
  // Taken before both clears, so the later check for version + 1 also shows that clearing the
  // missing field 7 did not raise it.
  const uint16_t version = window->m_wTextVersion;
  window->ClearRegionText(7);  // no such field: nothing happens
  EXPECT_EQ(Region(1).GetText(), u"F1");
  window->ClearAllText();
  EXPECT_EQ(window->m_wTextVersion, version + 1);
  EXPECT_EQ(FreeText(), u"");
  EXPECT_EQ(Region(1).GetText(), u"");
  EXPECT_EQ(Region(2).GetText(), u"");
}

// ---- caret, selection and picking ----

TEST_F(Window2DContent, CaretElementAndItsSelection) {
  CVelmar2dCGDLObject& dl = window->Engine().DLObject();
  // With no text there is nothing at the caret, and the answer is null rather than an empty
  // element.
  EXPECT_EQ(window->GetElementAtCaret(), nullptr);
  dl.AddWideText(u"AB");
  dl.CtrlHomeCursor();
  Region(0).MoveRight(false);
  ElementPtr e = window->GetSelectedCharOrImage();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetCode(), u'A');
  EXPECT_FALSE(window->IsElementSelected(e.get()));
  // The return value is the new state, so true means now selected. Null has no state to flip and
  // gives false.
  EXPECT_TRUE(window->ToggleCharacterSelection(e.get()));
  EXPECT_TRUE(window->IsElementSelected(e.get()));
  EXPECT_FALSE(window->ToggleCharacterSelection(nullptr));
  Region(0).MoveRight(false);  // the end of the row
  EXPECT_EQ(window->GetElementAtCaret(), nullptr);
}

struct PickCase {
  const char* name;
  int pick;
  // Row handle expected after the pick; -1 means that no row is selected.
  int rowHandle;
  bool handleSelected, templateSelected;
};

class Picks : public Window2DContent, public ::testing::WithParamInterface<PickCase> {};

TEST_P(Picks, PickNamesSelectRowsFrameOrFields) {
  const PickCase& c = GetParam();
  // Four returns make five rows with handles 0 to 4. Row picks count from 310, so 312 is handle 2,
  // 314 is the last row and 315 is already past the text.
  window->Engine().DLObject().SetWideText(u"a\rb\rc\rd\re");
  // Field picks run from 400 for two numbers: 401 is the second field and 402 belongs to none.
  window->m_nFirstTemplatePick = 400;
  window->m_nTemplatePickCount = 2;
  AddFields(2);
  // A row is selected beforehand, so the cases that expect -1 show that any other pick drops the
  // old row selection.
  window->m_nSelectedRowHandle = 4;
  window->SelectByPickId(c.pick, 0, 0);
  EXPECT_EQ(window->m_nSelectedRowHandle, c.rowHandle);
  EXPECT_EQ(window->m_bHandleSelected, c.handleSelected);
  EXPECT_EQ(window->m_bTemplateSelected, c.templateSelected);
}

INSTANTIATE_TEST_SUITE_P(Table, Picks,
                         ::testing::Values(PickCase{"RowHandleTwo", 312, 2, false, false},
                                           PickCase{"LastRow", 314, 4, false, false},
                                           PickCase{"PastTheRows", 315, -1, false, false},
                                           PickCase{"FrameBody", 309, -1, true, false},
                                           PickCase{"SecondField", 401, -1, false, true},
                                           PickCase{"PastTheFields", 402, -1, false, false},
                                           PickCase{"TitleBar", 308, -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- bounds ----

TEST_F(Window2DContent, EmptyWindowKeepsTheFullScrollRanges) {
  // Both ranges start at an unlikely 5, so that the reset to the maximum can be seen.
  window->m_nHScrollRange = window->m_nVScrollRange = 5;
  // -2 asks for the text alone, -1 adds the window's own rectangle, and 0 or more asks for one
  // row.
  const RECT all = window->GetTextBounds(-2);
  // Without text the result is inverted, left greater than right, so a caller has to test for that
  // before using its width.
  EXPECT_GT(all.left, all.right);  // nothing to bound
  EXPECT_EQ(window->m_nHScrollRange, CWindow2D::kMaxScrollRange);
  EXPECT_EQ(window->m_nVScrollRange, CWindow2D::kMaxScrollRange);
  const RECT withWindow = window->GetTextBounds(-1);
  EXPECT_EQ(withWindow.left, 0);
  EXPECT_EQ(withWindow.top, 0);
  EXPECT_EQ(withWindow.right, window->m_nWidth);
  EXPECT_EQ(withWindow.bottom, window->m_nHeight);
}

TEST_F(Window2DContent, BoundsSkipBlanksAndReportTheExtremeElement) {
  CLegacyRowBased& region = Region(0);
  region.SetText(u"A B\rCD");
  region.UpdateIfNeeded();
  // One rectangle for each entry in reading order: A, the blank, B, C, D. The blank reaches to x
  // 5000, so counting it would show at once. The loop below has no bounds check, so the list must
  // match the text.
  const RECT places[] = {{0, 0, 10, 20}, {10, 0, 5000, 20}, {20, 0, 30, 20}, {0, 30, 40, 50}, {40, 30, 60, 60}};
  int i = 0;
  for (const Paragraph& p : region.Paragraphs())
    for (const CLegacyRowEntry& e : p.entries) {
      const RECT& r = places[i++];
      // Place takes a width and a height, not the right and bottom edges kept in the table.
      e.m_Element->Place(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
  RECT extreme{};
  const RECT all = window->GetTextBounds(-2, &extreme);
  EXPECT_EQ(all.left, 0);
  EXPECT_EQ(all.top, 0);
  EXPECT_EQ(all.right, 60);  // the wide space takes no part
  EXPECT_EQ(all.bottom, 60);
  // The extreme element is D at 40,30 to 60,60, the one that reaches furthest right and furthest
  // down.
  EXPECT_EQ(extreme.left, 40);
  EXPECT_EQ(extreme.bottom, 60);
  const RECT firstRow = window->GetTextBounds(0);
  // Row 0 alone ends at B's right edge, 30; C and D are in the next row.
  EXPECT_EQ(firstRow.right, 30);
  EXPECT_EQ(firstRow.bottom, 20);
}

TEST_F(Window2DContent, RectanglesAreCutToTheViewport) {
  const int viewport[4] = {0, 0, 720, 486};
  std::copy(viewport, viewport + 4, window->m_Viewport);
  // The size is limited, not the position: 900 wide becomes 720 and 850 high becomes 486, counted
  // from the rectangle's own corner, so right is 100 + 720 = 820 and bottom is 50 + 486 = 536.
  const RECT cut = window->ClipRectToViewport(RECT{100, 50, 1000, 900});
  EXPECT_EQ(cut.left, 100);
  EXPECT_EQ(cut.top, 50);
  EXPECT_EQ(cut.right, 820);
  EXPECT_EQ(cut.bottom, 536);
  const RECT inside = window->ClipRectToViewport(RECT{10, 10, 20, 20});
  EXPECT_EQ(inside.right, 20);
  EXPECT_EQ(inside.bottom, 20);
}

struct ScrollCase {
  const char* name;
  int kind;
  // The element is 60 wide and 40 high in a 200 by 100 window. A crawl at 500 has its centre at
  // 530, and 530 - 100 gives 430; a roll at 300 has its centre at 320, and 320 - 50 gives 270.
  int place;  // where the caret's element starts along the scroll direction
  int position;
};

class ScrollToCaret : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollToCaret, ElementOutOfViewIsCentred) {
  const ScrollCase& c = GetParam();
  // A window of its own, because the kind differs from case to case and the fixture's window has a
  // fixed one.
  CWindow2D w(c.kind);
  w.m_nWidth = 200;
  w.m_nHeight = 100;
  w.m_rcText = RECT{0, 0, 0, 0};
  CLegacyRowBased& region = w.Engine().DLObject().Active();
  region.SetText(u"AB");
  // Layout has to be finished before Place, so that no pending update moves the element again.
  region.UpdateIfNeeded();
  region.MoveTextStart(false);
  region.MoveRight(false);
  ElementPtr e = region.CurrentElement();
  ASSERT_NE(e, nullptr);
  if (c.kind == CWindow2D::kCrawl) e->Place(c.place, 0, 60, 40);
  else e->Place(0, c.place, 60, 40);
  w.Engine().m_nHScrollPos = w.Engine().m_nVScrollPos = 0;
  w.ScrollToCurrentElement();
  EXPECT_EQ(c.kind == CWindow2D::kCrawl ? w.Engine().m_nHScrollPos : w.Engine().m_nVScrollPos, c.position);
}

INSTANTIATE_TEST_SUITE_P(Table, ScrollToCaret,
                         ::testing::Values(ScrollCase{"CrawlPastTheRight", CWindow2D::kCrawl, 500, 430},
                                           ScrollCase{"CrawlInView", CWindow2D::kCrawl, 100, 0},
                                           ScrollCase{"RollBelow", CWindow2D::kRoll, 300, 270},
                                           ScrollCase{"StaticTextNeverScrolls", CWindow2D::kText, 500, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pixel aspect ----

struct AspectCase {
  const char* name;
  bool withChannel, hasChannelAspect, hasMainFrame;
  // Mode first, then raster aspect. Mode 1 gives 1.0 whatever the raster; in mode 0 a raster of
  // exactly 1.0 gives 0.9 and 1.2 is taken as it is.
  PixelAspectSource source;
  double aspect;
};

class PixelAspects : public Window2DContent, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(PixelAspects, EngineTakesTheDisplayAspect) {
  const AspectCase& c = GetParam();
  host.hasChannelAspect = c.hasChannelAspect;
  host.hasMainFrame = c.hasMainFrame;
  // Both sources carry the same values, so the two flags alone decide whether there is an answer.
  host.channelAspect = host.mainAspect = c.source;
  const double before = CMyDisplayData::M_dPixelAspect;
  // 0.5 is not the outcome of any case that gets an answer, so finding it afterwards means that
  // nothing was written.
  CMyDisplayData::M_dPixelAspect = 0.5;
  FakeChannel channel;
  window->SyncDisplayPixelAspect(c.withChannel ? &channel : nullptr);
  EXPECT_DOUBLE_EQ(CMyDisplayData::M_dPixelAspect, c.aspect);
  CMyDisplayData::M_dPixelAspect = before;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PixelAspects,
    ::testing::Values(AspectCase{"ChannelInPixelModeOne", true, true, false, {1, 1.2}, 1.0},
                      AspectCase{"ChannelSquareRasterNarrows", true, true, false, {0, 1.0}, 0.9},
                      AspectCase{"ChannelRasterAspect", true, true, false, {0, 1.2}, 1.2},
                      AspectCase{"MainFrameModeOne", false, false, true, {1, 0.9}, 1.0},
                      AspectCase{"MainFrameSquareNarrows", false, false, true, {0, 1.0}, 0.9},
                      AspectCase{"NoMainFrameChangesNothing", false, false, false, {0, 1.2}, 0.5}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- continuous update ----

TEST_F(Window2DContent, ContinuousUpdateByKindAndManager) {
  // Relies on the kinds being consecutive numbers, with those that can update continuously placed
  // first, up to kTimerDown.
  for (int kind = CWindow2D::kText; kind <= CWindow2D::kSpline; ++kind) {
    CWindow2D w(kind);
    EXPECT_EQ(w.SupportsContinuousUpdate(), kind <= CWindow2D::kTimerDown) << kind;
  }
  TakingManager manager;
  EXPECT_FALSE(window->IsContinuousUpdateActive());
  window->m_bContinuousUpdate = true;
  window->m_pTextManager = &manager;
  EXPECT_TRUE(window->IsContinuousUpdateActive());
  // The flag and the manager are still set; an idle manager is enough to end the active state.
  manager.idle = true;
  EXPECT_FALSE(window->IsContinuousUpdateActive());
  window->m_pTextManager = nullptr;
}

TEST_F(Window2DContent, LegacyOffsetOnlyForOldRecords) {
  EXPECT_DOUBLE_EQ(window->LegacyOffsetAdjust(true), 1.0);  // a fresh window
  window->m_bFresh = 0;
  window->m_nLoadedRecordVersion = 9;
  EXPECT_DOUBLE_EQ(window->LegacyOffsetAdjust(true), 1.0);
  // Version 8 gets the old correction while 9 does not. Without the vertical flag the result is 0,
  // whatever the raster.
  window->m_nLoadedRecordVersion = 8;
  EXPECT_DOUBLE_EQ(window->LegacyOffsetAdjust(false), 0.0);
  window->m_dInverseScaleY = 2.0;
  SceneRaster previous, raster;
  // The format is kept for all primitives, not for this window, so the previous one is saved here
  // and put back at the end.
  window->GetVideoFormat(&previous);
  raster.width = 720;
  raster.height = 486;
  CPrimitive::KeepVideoFormat(raster);
  EXPECT_DOUBLE_EQ(window->LegacyOffsetAdjust(true), -4.0);  // square pixels: -3 - (2 - 1)
  raster.aspectNum = 9;
  raster.aspectDen = 10;
  CPrimitive::KeepVideoFormat(raster);
  EXPECT_DOUBLE_EQ(window->LegacyOffsetAdjust(true), -1.5);  // -0.5 - (2 - 1)
  CPrimitive::KeepVideoFormat(previous);
}

}  // namespace

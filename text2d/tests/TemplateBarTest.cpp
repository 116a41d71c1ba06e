// The fill order of template fields and the template bar's model: spins, control rules, default
// content, Reset to Default, Prev/Next, Copy/Paste and the settings message.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/2DObjectPrimitive.h"
#include "elements/Background.h"
#include "outside/velmar2dcg/LegacyRowBased.h"
#include "outside/velmar2dcg/MyElementOL.h"
#include "outside/velmar2dcg/Velmar2dCGDLObject.h"
#include "platform/MessageHub.h"
#include "text2d/TemplateBar.h"
#include "text2d/TemplateData.h"
#include "text2d/tests/TextWindowSupport.h"

namespace kesto {
namespace {

// One entry found during a walk: a region (its number, -1 for none) or a 3D template.
struct Found {
  bool is3D;
  int32_t number;
};

// Adds the entries in the order of the walk and returns their numbers in the order the list gives
// them. If foundAt is passed, it receives for each place in the list the index the entry had in
// the walk.
std::vector<int32_t> FillOrder(const std::vector<Found>& walk, std::vector<size_t>* foundAt = nullptr) {
  CTemplateDataList list;
  std::vector<CTemplateData*> made;
  for (const Found& f : walk) {
    auto field = std::make_unique<CTemplateData>(nullptr, nullptr, nullptr, f.number);
    // The list takes ownership and returns the plain address. It is kept only to recognise the
    // entry below, while the list is still alive.
    made.push_back(f.is3D ? list.Add3DTemplate(std::move(field)) : list.AddRegion(std::move(field)));
  }
  std::vector<int32_t> numbers;
  for (const auto& field : list) {
    numbers.push_back(field->m_nFieldNumber);
    if (foundAt) {
      // Entries are matched by address, since equal numbers could not be told apart by value.
      for (size_t i = 0; i < made.size(); ++i)
        if (made[i] == field.get()) foundAt->push_back(i);
    }
  }
  return numbers;
}

TEST(TemplateFillOrderTest, PlacesEachFieldAsTheRuleSays) {
  struct Case {
    const char* what;
    std::vector<Found> walk;
    std::vector<int32_t> numbers;
  };
  // Zero is a real number and sorts first, while -1 means none: -1, 5, -1, 0 becomes 0, 5, -1, -1.
  // A 3D template found before region 4 still ends up behind it, but one found after an unnumbered
  // region stays behind that region instead of moving up to the numbered ones.
  const Case cases[] = {
      {"numbered ascending", {{false, 3}, {false, 1}, {false, 2}}, {1, 2, 3}},
      {"unnumbered at the end", {{false, -1}, {false, 5}, {false, -1}, {false, 0}}, {0, 5, -1, -1}},
      {"two 3D templates alone", {{true, 101}, {true, 102}}, {101, 102}},
      {"3D templates after numbered regions", {{true, 101}, {false, 4}, {true, 102}}, {4, 101, 102}},
      {"3D template after an unnumbered region found before it", {{false, -1}, {false, 2}, {true, 101}}, {2, -1, 101}},
      {"region numbered above 101 goes after the template", {{true, 101}, {false, 200}}, {101, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(FillOrder(c.walk), c.numbers) << c.what;
}

TEST(TemplateFillOrderTest, EqualNumbersFoundLaterComeFirst) {
  // Both regions numbered 2 look the same in the returned numbers, so the walk indices are needed
  // here. Index 1 must stand before index 0.
  std::vector<size_t> foundAt;
  EXPECT_EQ(FillOrder({{false, 2}, {false, 2}, {false, 1}, {false, -1}}, &foundAt),
            (std::vector<int32_t>{1, 2, 2, -1}));
  EXPECT_EQ(foundAt, (std::vector<size_t>{2, 1, 0, 3})) << "1, then the second 2, then the first 2, then none";
}

TEST(TemplateFillOrderTest, ListOwnsItsEntriesAndKnowsAutoFollow) {
  CTemplateDataList list;
  EXPECT_FALSE(list.HasAutoFollow());
  // The second argument says whether the region follows automatically. One such region is enough
  // for the whole list to answer true, and removing the fields resets that answer as well.
  list.AddRegion(std::make_unique<CTemplateData>(nullptr, nullptr, nullptr, 1), false);
  EXPECT_FALSE(list.HasAutoFollow());
  list.AddRegion(std::make_unique<CTemplateData>(nullptr, nullptr, nullptr, 2), true);
  EXPECT_TRUE(list.HasAutoFollow());
  EXPECT_EQ(list.GetCount(), 2u);
  // An index past the end gives null, so a caller can probe without asking for the count first.
  EXPECT_EQ(list.GetAt(5), nullptr);
  list.RemoveAllFields();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.HasAutoFollow());
}

TEST(TemplateDataTest, FieldTypeAndElementKinds) {
  auto window = testing::MakeTextWindow(0, 200, 100, u"x");
  CLegacyRowBased* region = window->Engine().DLObject().Elements().GetTextRegionPtr(0);
  // The element kind follows from what the entry was given: a window or just a region makes it a
  // 2D window field, and an entry with nothing reports type 0.
  CTemplateData ofWindow(nullptr, window.get(), region, 3);
  EXPECT_EQ(ofWindow.GetWindow(), window.get());
  EXPECT_EQ(ofWindow.Get3DTemplate(), nullptr);
  EXPECT_EQ(ofWindow.GetFieldType(), int32_t(TypeWindow2D));
  EXPECT_EQ(CTemplateData(nullptr, nullptr, region, 1).GetFieldType(), int32_t(TypeWindow2D)) << "region only";
  EXPECT_EQ(CTemplateData().GetFieldType(), 0);
  TemplateMatch match{nullptr, window.get(), region, 0, nullptr};
  // The match holds only the region's address, and the number is read from the region when the
  // entry is built. Setting it after the match but before the entry therefore still gives 7.
  region->m_nNumber = 7;
  CTemplateData found(match);
  EXPECT_EQ(found.m_nFieldNumber, 7);
  EXPECT_EQ(found.m_nRegionIndex, 0);
  EXPECT_EQ(found.GetWindow(), window.get());
}

// The bar over a caller-pumped hub, with a bound view that records the settings it reads back.
class TemplateBarTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The bar reaches its view through the hub set here for the whole process. TearDown has to
    // clear it again, because the hub is a member and goes away with the fixture.
    SetMessageHub(&hub);
    view = hub.AddReceiver("canvas");
    // Plays the canvas: the message only announces a change, and the view fetches the values from
    // the bar while it is still sending. This happens inside Commit, so tests can look at received
    // right after the call.
    hub.SetHandler(view, CTemplateBarDialog::kMsgSettingsChanged, [this](Message&) {
      EXPECT_TRUE(bar->IsSendingSettings());
      TemplateFieldSettings settings;
      // Each message overwrites lines, name, picked and pickedFlag, so they show the last one,
      // while received keeps the settings of all messages that were read back.
      if (bar->GetFieldSettings(&settings, &lines, &name, &picked, &pickedFlag)) received.push_back(settings);
      return LRESULT(0);
    });
    // The services capture the fixture and read its members when they are called, so a test can
    // put in another window after the bar has been built.
    CTemplateBarDialog::Services services;
    services.boundView = [this] { return view; };
    services.refreshControls = [this] { ++refreshes; };
    services.selectField = [this](bool backward) { steps.push_back(backward); };
    // The dialog writes the bar's own link and answers OK through the bar.
    services.runDBLink = [this](CTemplateBarDialog& dialog) {
      ++linkDialogs;
      TemplateFieldSettings& c = dialog.Controls();
      // Filling all three texts matters beyond this call: the bar opens the dialog again only if a
      // text is missing.
      c.link = {"dsn", "table", "field"};
      c.linkOption = 4;
      c.linkFlags = 1;
      return dialog.OnApplyDBLink() == 1;
    };
    services.selectedWindow = [this] { return window.get(); };
    services.showMessage = [this](const std::string& text) { messages.push_back(text); };
    bar = std::make_unique<CTemplateBarDialog>(std::move(services));
  }
  void TearDown() override { SetMessageHub(nullptr); }

  // No test pumps this hub, so a settings message has to be handled during the send for received
  // to fill. The hub is declared before the bar and therefore destroyed after it.
  QueueMessageHub hub{QueueMessageHub::Mode::CallerPumps};
  ReceiverId view = 0;
  std::unique_ptr<CTemplateBarDialog> bar;
  std::unique_ptr<CWindow2D> window;
  std::vector<TemplateFieldSettings> received;
  std::vector<std::string> lines, messages;
  std::string name, picked;
  bool pickedFlag = false;
  std::vector<bool> steps;
  int refreshes = 0, linkDialogs = 0;
};

TEST_F(TemplateBarTest, SpinsAreCorrectedAndWrittenBackWithoutTellingTheView) {
  struct Case {
    // A pointer to a member lets one table and one loop serve the number, priority and line spins.
    int32_t TemplateFieldSettings::*spin;
    int32_t typed, shown;
    bool sent;
  };
  // A value below the range becomes 1 and one above it becomes the upper limit: -2 gives 1 and
  // 12000 gives 9999 for the number, 1000 gives 999 for the priority. The number also accepts -1
  // and 0, and the priority accepts 0, so these are sent unchanged.
  const Case cases[] = {
      {&TemplateFieldSettings::number, -1, -1, true},     {&TemplateFieldSettings::number, 0, 0, true},
      {&TemplateFieldSettings::number, -2, 1, false},     {&TemplateFieldSettings::number, 12000, 9999, false},
      {&TemplateFieldSettings::priority, 0, 0, true},     {&TemplateFieldSettings::priority, -5, 1, false},
      {&TemplateFieldSettings::priority, 1000, 999, false}, {&TemplateFieldSettings::textLines, -1, 1, false},
      {&TemplateFieldSettings::textLines, 999, 999, true},
  };
  for (const Case& c : cases) {
    received.clear();
    // Fresh settings keep a value left by the previous case from being checked again in this one.
    bar->Controls() = TemplateFieldSettings{};
    bar->Controls().*c.spin = c.typed;
    const int before = refreshes;
    // A correction ends the commit: it returns false, sends nothing and refreshes the controls
    // instead. Only a value that was in range from the start goes to the view.
    EXPECT_EQ(bar->Commit(), c.sent) << c.typed;
    EXPECT_EQ(bar->Controls().*c.spin, c.shown) << c.typed;
    EXPECT_EQ(received.size(), c.sent ? 1u : 0u) << c.typed;
    if (!c.sent) EXPECT_GT(refreshes, before) << "the corrected value is shown";
    if (c.sent) EXPECT_EQ(received.back().*c.spin, c.shown);
  }
  // The corrected value goes out with the next change.
  bar->Controls().number = 12000;
  EXPECT_FALSE(bar->Commit());
  // OnCheck sets the member and commits by itself. The number is already 9999 in the controls by
  // now, so this commit finds nothing to correct and sends both values.
  bar->OnCheck(&TemplateFieldSettings::autoErase, true);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().number, 9999);
  EXPECT_TRUE(received.back().autoErase);
}

TEST_F(TemplateBarTest, RulesBetweenControls) {
  // Switching to numeric moves the justification to the right as a side effect, and the last
  // message at the end of this test must still carry it.
  bar->OnNumeric(true);
  EXPECT_EQ(bar->Controls().justification, TemplateFieldSettings::kRight);
  bar->OnSizeToFit(true);
  bar->OnWordWrap(true);
  EXPECT_TRUE(bar->Controls().wordWrap);
  EXPECT_FALSE(bar->Controls().sizeToFit) << "word wrap clears size to fit";
  bar->OnSizeToFit(true);
  EXPECT_FALSE(bar->Controls().wordWrap) << "and the other way round";
  bar->OnExternalUpdate(true);
  EXPECT_TRUE(bar->Controls().remoteUpdate) << "Ext. Update checks Zlt Update";
  bar->OnRemoteUpdate(false);
  EXPECT_FALSE(bar->Controls().externalUpdate) << "clearing Zlt Update clears Ext. Update";
  bar->OnAutoFollow(true);
  // Zero is the amount a field starts with when auto follow is switched on, and -1 marks it as
  // off. Between the two the amount is limited like a spin: 5000 is cut to 2000 and that commit
  // sends nothing.
  EXPECT_EQ(bar->Controls().autoFollowAmount, 0);
  bar->Controls().autoFollowAmount = 5000;
  EXPECT_FALSE(bar->Commit());
  EXPECT_EQ(bar->Controls().autoFollowAmount, 2000);
  bar->OnAutoFollow(false);
  EXPECT_EQ(bar->Controls().autoFollowAmount, -1);
  // The last message comes from switching auto follow off. It carries the complete settings, so
  // results of the earlier calls are visible in it: right justification from numeric, and size to
  // fit, which was set after word wrap.
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().justification, TemplateFieldSettings::kRight);
  EXPECT_TRUE(received.back().sizeToFit);
}

TEST_F(TemplateBarTest, DBLinkWithAnEmptyTextOpensTheDialog) {
  // The check box cannot simply be set while texts are missing. The bar runs the dialog service,
  // which writes "dsn", "table" and "field" with flag 1, and only the accepted dialog turns the
  // link on and sends it.
  bar->OnLinkCheck(true);
  EXPECT_EQ(linkDialogs, 1) << "the link texts are empty";
  EXPECT_TRUE(bar->LinkChecked()) << "the check box follows the dialog's flags";
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().link[1], "table");
  EXPECT_EQ(received.back().linkOption, 4);
  // Clearing the box keeps the three texts. That is why checking it again below finds them
  // complete and the dialog count stays at 1.
  bar->OnLinkCheck(false);
  EXPECT_EQ(linkDialogs, 1);
  EXPECT_FALSE(bar->LinkChecked());
  bar->OnLinkCheck(true);
  EXPECT_EQ(linkDialogs, 1) << "all three texts set: the box just checks";
  EXPECT_TRUE(bar->LinkChecked());
}

TEST_F(TemplateBarTest, TooLongLinkTextIsReportedAndNotApplied) {
  // A text over the limit is treated differently from a spin out of range: the commit is refused
  // with one message and the text stays as typed, so the user can shorten it.
  bar->Controls().link[0] = std::string(80, 'x');
  EXPECT_FALSE(bar->Commit());
  EXPECT_TRUE(received.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(bar->Controls().link[0].size(), 80u) << "never cut";
}

TEST_F(TemplateBarTest, DefaultContentAddDeleteAndChoice) {
  bar->ComboText() = "";
  bar->OnAddLine();
  EXPECT_TRUE(bar->DefaultLines().empty()) << "an empty text is not added";
  // An added line becomes the selected one, so after three additions the selection is at index 2,
  // where the deletions start.
  for (const char* text : {"one", "two", "three"}) {
    bar->ComboText() = text;
    bar->OnAddLine();
  }
  EXPECT_EQ(bar->SelectedLine(), 2);
  bar->OnDeleteLine();
  EXPECT_EQ(bar->DefaultLines(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(bar->SelectedLine(), 1) << "the new last line";
  // Deleting index 0 of "one", "two" moves "two" up to index 0, and the selection stays on that
  // place. Once the last line is gone there is nothing to select and the index becomes -1.
  bar->OnChooseLine(0);
  bar->OnDeleteLine();
  EXPECT_EQ(bar->SelectedLine(), 0) << "the same position again";
  EXPECT_EQ(bar->DefaultLines(), (std::vector<std::string>{"two"}));
  bar->OnDeleteLine();
  EXPECT_TRUE(bar->DefaultLines().empty());
  EXPECT_EQ(bar->SelectedLine(), -1);
  bar->ComboText() = "x";
  bar->OnAddLine();
  // Cleared so that the single message counted below is the one sent by choosing the line.
  received.clear();
  bar->OnChooseLine(0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(picked, "x");
  EXPECT_TRUE(pickedFlag);
  EXPECT_EQ(lines, (std::vector<std::string>{"x"}));
  // Another change sends a second message, and the view's flag is overwritten with false. Only the
  // message sent by the choice itself reports a picked line.
  bar->OnCheck(&TemplateFieldSettings::allCaps, true);
  EXPECT_FALSE(pickedFlag) << "the picked flag is reported once";
}

TEST_F(TemplateBarTest, ResetToDefault) {
  // The values are moved away from their defaults first, so that a member the reset leaves out
  // would show in the message.
  TemplateFieldSettings& c = bar->Controls();
  c.number = 12;
  c.priority = 7;
  c.textLines = 3;
  c.justification = TemplateFieldSettings::kCenter;
  c.autoErase = c.numeric = c.wordWrap = c.allCaps = c.remoteUpdate = c.externalUpdate = true;
  c.link = {"dsn", "t", "f"};
  c.linkOption = 9;
  c.linkFlags = 1;
  c.autoFollow = true;
  c.autoFollowAmount = 40;
  // The argument tells whether the engine writes from right to left and decides only the
  // justification compared here: false gives none, true gives right. All values go out together in
  // one message.
  bar->OnResetToDefault(false);
  ASSERT_EQ(received.size(), 1u);
  // This refers to an element of received. The next message adds another element and may move them
  // all, so r must not be read after the second reset.
  const TemplateFieldSettings& r = received.back();
  EXPECT_EQ(r.justification, TemplateFieldSettings::kNone);
  // Reset puts the number to 0, a real number, and not to -1, which stands for an unnumbered
  // field. Priority and line count go to 1 and the follow amount to -1, its value while auto
  // follow is off.
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.priority, 1);
  EXPECT_EQ(r.textLines, 1);
  EXPECT_FALSE(r.autoErase || r.numeric || r.wordWrap || r.sizeToFit || r.allCaps || r.remoteUpdate ||
               r.externalUpdate || r.autoFollow);
  EXPECT_EQ(r.autoFollowAmount, -1);
  EXPECT_EQ(r.link[0], "dsn") << "the data source stays";
  EXPECT_EQ(r.link[1], "");
  EXPECT_EQ(r.link[2], "");
  EXPECT_EQ(r.linkOption, 1);
  EXPECT_EQ(r.linkFlags, 0);
  bar->OnResetToDefault(true);
  EXPECT_EQ(received.back().justification, TemplateFieldSettings::kRight) << "a right-to-left engine";
}

TEST_F(TemplateBarTest, PrevNextByPositionArrowAndShift) {
  struct Case {
    int32_t position, arrow;
    bool shift, backward;
  };
  // Without an arrow the position decides: 0 goes back and 1 goes forward. An arrow overrides it,
  // so +1 at position 0 still goes forward. Shift turns the forward arrow round, as the last case
  // shows.
  const Case cases[] = {{0, 0, false, true}, {1, 0, false, false}, {1, -1, false, true},
                        {0, +1, false, false}, {1, +1, true, true}};
  for (const Case& c : cases) {
    steps.clear();
    bar->OnPrevNext(c.position, c.arrow, c.shift);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], c.backward) << c.position << " " << c.arrow << " " << c.shift;
  }
}

// The database-link dialog's template arrows: each scroll code sets the direction, and only the end of
// the scroll moves to the next field.
TEST_F(TemplateBarTest, TheLinkDialogsTemplateStepsGoTheWayTheirScrollCodeSays) {
  using B = CTemplateBarDialog;
  struct Case {
    int code, position;
    bool backward;
  };
  // Line, page, top and bottom codes carry their direction themselves, so page down goes forward
  // even at position 0. The two thumb codes have none and take it from the position: 0 is back, 1
  // is forward.
  const Case cases[] = {{B::kScrollLineUp, 0, true},        {B::kScrollLineDown, 1, false},
                        {B::kScrollPageUp, 0, true},        {B::kScrollPageDown, 0, false},
                        {B::kScrollTop, 0, true},           {B::kScrollBottom, 0, false},
                        {B::kScrollThumbPosition, 0, true}, {B::kScrollThumbPosition, 1, false},
                        {B::kScrollThumbTrack, 0, true}};
  for (const Case& c : cases) {
    steps.clear();
    bar->OnStepTemplate(c.code, c.position);
    EXPECT_TRUE(steps.empty()) << "a field is selected only when the scroll ends";
    // The end code always comes with position 0 here, also after a line down that must go forward.
    // The direction is therefore the one remembered from the call before, and this position must
    // not change it.
    bar->OnStepTemplate(B::kScrollEnd, 0);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0], c.backward) << c.code << " " << c.position;
  }
}

TEST_F(TemplateBarTest, CopyAndPasteSettingsLinesAndBackground) {
  window = testing::MakeTextWindow(0, 200, 100, u"x");
  CBackground source(int32_t(BkgSolid), COLORREF(0x123456), 0.5f);
  window->SetBackground(&source, BkgSolid);
  TemplateFieldSettings& c = bar->Controls();
  c.name = "headline";
  c.number = 4;
  c.font.lfHeight = -40;
  bar->ComboText() = "kept";
  bar->OnAddLine();
  EXPECT_FALSE(bar->CanPaste());
  EXPECT_EQ(bar->PreviewColour(), COLORREF(0x123456));
  bar->OnCopy();
  EXPECT_TRUE(bar->CanPaste());

  // Another field, another window without a background.
  window = testing::MakeTextWindow(0, 200, 100, u"y");
  // Loading empty settings and no lines makes sure that the name, number, font and "kept" seen
  // after the paste come from the copy.
  bar->LoadField(TemplateFieldSettings{}, {});
  EXPECT_FALSE(bar->CanClearBackground());
  EXPECT_EQ(bar->PreviewColour(), CTemplateBarDialog::kNoBackgroundColour);
  received.clear();
  bar->OnPaste();
  // Paste sends the settings and the default lines in a single message.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.back().name, "headline");
  EXPECT_EQ(received.back().number, 4);
  EXPECT_EQ(received.back().font.lfHeight, -40);
  EXPECT_EQ(lines, (std::vector<std::string>{"kept"}));
  ASSERT_TRUE(bar->CanClearBackground());
  auto* pasted = dynamic_cast<CBackground*>(window->GetBackgroundObject());
  ASSERT_NE(pasted, nullptr);
  EXPECT_NE(pasted, &source) << "the window has a copy of its own";
  // Compares the contents, after the check above has shown that the objects are two different
  // ones.
  EXPECT_FALSE(pasted->Differs(source));
}

TEST_F(TemplateBarTest, CopyAndPasteAnImageBackgroundAndThePreviewOfEachKind) {
  using Preview = CTemplateBarDialog::BackgroundPreview;
  window = testing::MakeTextWindow(0, 200, 100, u"x");
  EXPECT_EQ(bar->Preview().kind, Preview::kNone);
  EXPECT_EQ(bar->Preview().colour, CTemplateBarDialog::kNoBackgroundColour);

  CBackground solid(int32_t(BkgSolid), COLORREF(0x204060), 1.0f);
  window->SetBackground(&solid, BkgSolid);
  EXPECT_EQ(bar->Preview().kind, Preview::kSolid);
  EXPECT_EQ(bar->Preview().colour, COLORREF(0x204060));

  // The window keeps the address it is given, as the preview below returns the same one. The
  // background therefore has to exist for as long as the window uses it.
  CBackground ramp(int32_t(BkgSolid), COLORREF(0), 1.0f);
  ramp.mode = 1;
  const COLORREF corners[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  // Sets the anchors 0, 3, 6 and 9 to the four corner colours. In a COLORREF red is the lowest
  // byte, so 0x0000FF is red and 0xFF0000 is blue.
  for (int i = 0; i < 4; ++i) ramp.anchors.m_Anchors[3 * i].m_Color = corners[i];
  window->SetBackground(&ramp, BkgGradient);
  ASSERT_EQ(bar->Preview().kind, Preview::kRamp) << "a ramp shows its colours, not one";
  EXPECT_EQ(bar->Preview().background, &ramp) << "the ramp draws its own preview";

  C2DObjectPrimitive picture;
  picture.imagePath = "/pictures/logo.png";
  picture.SetDrawMode(1);
  // A picture goes in through the engine together with its mode. The bar has to copy both, and the
  // mode is checked again on the second window after the paste.
  ASSERT_TRUE(window->Engine().SetBKG(&picture, CVelmar2dCGWnd::bkgImage));
  ASSERT_EQ(bar->Preview().kind, Preview::kImage);
  EXPECT_EQ(bar->Preview().imagePath, "/pictures/logo.png");
  bar->OnCopy();

  window = testing::MakeTextWindow(0, 200, 100, u"y");
  bar->OnPaste();
  // The cast tells which kind of background the window now has: it gives null for a colour
  // background, so the paste must have created a picture object.
  auto* pasted = dynamic_cast<C2DObjectPrimitive*>(window->GetBackgroundObject());
  ASSERT_NE(pasted, nullptr) << "a picture background is pasted too, not only colours";
  EXPECT_NE(pasted, &picture) << "the window has a copy of its own";
  EXPECT_EQ(pasted->imagePath, "/pictures/logo.png");
  EXPECT_EQ(pasted->drawMode, 1);
  EXPECT_EQ(window->Engine().m_nBkgMode, CVelmar2dCGWnd::bkgImage);
  EXPECT_TRUE(bar->CanClearBackground());
}

// The bar's drops and hot keys, each with the services the program gives it.
class TemplateBarDropTest : public TemplateBarTest {
protected:
  void SetUp() override {
    // The base part comes first, because it creates the hub, the view and the bar whose services
    // are replaced at the end of this method.
    TemplateBarTest::SetUp();
    // This set starts empty, so the bound view and the selected window have to be given again.
    CTemplateBarDialog::Services s;
    s.boundView = [this] { return view; };
    s.selectedWindow = [this] { return window.get(); };
    s.resetWindowText = [this] { ++resets; };
    s.droppedFontStyle = [this](void* style, LOGFONTA* font, EFFPAR*) {
      // The dropped record is recognised by its address alone. For another one the font stays
      // untouched and the false result makes the bar turn the drop down.
      if (style != &styleRecord) return false;
      font->lfHeight = -55;
      return true;
    };
    s.hotKeyFont = [this](int digit, bool shift, LOGFONTA* font, EFFPAR*) {
      // The key is noted before it is looked up, so refused keys are listed too. Only Shift+2 has
      // a style here.
      hotKeys.push_back(std::to_string(digit) + (shift ? "+shift" : ""));
      if (digit != 2 || !shift) return false;
      font->lfHeight = -12;
      return true;
    };
    // The server holds just the one still named in serverHolds; a different name is refused before
    // the user is asked anything.
    s.checkTaviskStill = [this](const std::string& still) { return still == serverHolds; };
    s.askStretchOrCentre = [this](bool tavisk) { asked.push_back(tavisk); };
    s.importBackground = [this](const std::string& path, int32_t mode, bool tavisk) {
      // Packs the path, the mode and the source into one text for comparing: a centred still from
      // the server becomes "Still 7:1:server".
      imported.push_back(path + ":" + std::to_string(mode) + (tavisk ? ":server" : ""));
      return true;
    };
    bar->SetServices(std::move(s));
  }
  LRESULT DropPicture(const std::string& path, bool tavisk) {
    // The picture exists only during this call and is passed by address, while the import follows
    // after a later answer. The bar therefore needs its own copy of the path and the server flag.
    const CTemplateBarDialog::DroppedPicture picture{path, tavisk};
    return bar->OnBrowserDrop(CTemplateBarDialog::kDropPicture, LPARAM(&picture));
  }

  int styleRecord = 0;  // stands for the browser's record
  std::string serverHolds = "Still 7";
  int resets = 0;
  std::vector<std::string> hotKeys, imported;
  std::vector<bool> asked;
};

TEST_F(TemplateBarDropTest, AFontStyleDroppedOrTypedAsAHotKeyBecomesTheBarsFont) {
  EXPECT_EQ(bar->OnBrowserDrop(CTemplateBarDialog::kDropFontStyle, LPARAM(&styleRecord)), 1);
  ASSERT_EQ(received.size(), 1u) << "the change is committed";
  EXPECT_EQ(received.back().font.lfHeight, -55);
  EXPECT_EQ(resets, 1) << "the window's text takes the default font";

  // The address of this variable plays a record that no longer has a style. Together with the null
  // record and the unknown kind it must give 0 and send nothing, so the message count stays at 1.
  int gone = 0;
  EXPECT_EQ(bar->OnBrowserDrop(CTemplateBarDialog::kDropFontStyle, LPARAM(&gone)), 0);
  EXPECT_EQ(bar->OnBrowserDrop(CTemplateBarDialog::kDropFontStyle, 0), 0);
  EXPECT_EQ(bar->OnBrowserDrop(7, LPARAM(&styleRecord)), 0) << "an unknown kind";
  EXPECT_EQ(received.size(), 1u);

  EXPECT_FALSE(bar->OnFontHotKey(4, false)) << "no style has the key";
  EXPECT_EQ(received.size(), 1u);
  // A hot key takes the same way as a drop once a style is found: the font is set, the window text
  // reset and the change sent, which brings both counts to 2.
  EXPECT_TRUE(bar->OnFontHotKey(2, true));
  EXPECT_EQ(hotKeys, (std::vector<std::string>{"4", "2+shift"}));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received.back().font.lfHeight, -12);
  EXPECT_EQ(resets, 2);
  EXPECT_FALSE(bar->OnFontHotKey(10, false));
}

TEST_F(TemplateBarDropTest, APictureAsksStretchOrCentreAndAServerStillIsCheckedFirst) {
  struct Case {
    const char* what;
    std::string path;
    bool tavisk;
    LRESULT taken;
    std::vector<bool> asked;
    int32_t answer;
    std::vector<std::string> imported;
  };
  // The answer is handed on as the mode, 1 for centred and 0 for stretched. In the last two cases
  // the drop returns 0 and asks nothing, and the answer that still follows must import nothing.
  const Case cases[] = {
      {"a file, centred", "/pictures/a.png", false, 1, {false}, 1, {"/pictures/a.png:1"}},
      {"a file, stretched", "/pictures/b.png", false, 1, {false}, 0, {"/pictures/b.png:0"}},
      {"a still the server holds", "Still 7", true, 1, {true}, 1, {"Still 7:1:server"}},
      {"a still the server cannot give", "Still 9", true, 0, {}, 1, {}},
      {"no path", "", false, 0, {}, 1, {}},
  };
  for (const Case& c : cases) {
    asked.clear();
    imported.clear();
    EXPECT_EQ(DropPicture(c.path, c.tavisk), c.taken) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    // Between the drop and the answer the bar holds the picture as pending. The answer uses it up,
    // so the same picture cannot be imported twice.
    EXPECT_EQ(bar->HasPendingPicture(), c.taken == 1) << c.what;
    bar->OnStretchOrCentre(c.answer);
    EXPECT_EQ(imported, c.imported) << c.what;
    EXPECT_FALSE(bar->HasPendingPicture()) << c.what;
  }
  // An answer without a dropped picture imports nothing.
  bar->OnStretchOrCentre(0);
  EXPECT_TRUE(imported.empty());
}

TEST_F(TemplateBarTest, ShowingClosingAndThePlaceAboveTheBottomBar) {
  bool server = true, mainShown = false, flag = true;
  std::vector<std::pair<bool, bool>> shows;
  // The bar reaches from 500 to 700 and the bottom bar starts at 650, an overlap of 50. Moving up
  // by that amount gives 450 to 650 with the height unchanged.
  RECT rect{100, 500, 300, 700};
  LONG bottomTop = 650;
  CTemplateBarDialog::Services s;
  s.serverMode = [&server] { return server; };
  s.mainWindowVisible = [&mainShown] { return mainShown; };
  s.showWindow = [&shows](bool show, bool minimised) { shows.emplace_back(show, minimised); };
  s.windowRect = [&rect] { return rect; };
  s.moveWindow = [&rect](const RECT& r) { rect = r; };
  s.bottomBarTop = [&bottomTop](LONG* top) {
    *top = bottomTop;
    return true;
  };
  s.setShowFlag = [&flag](bool on) { flag = on; };
  // This local bar hides the fixture's bar of the same name. It has its own services, which work
  // on the local variables above.
  CTemplateBarDialog bar(std::move(s));
  // Under automation a request to show the bar is dropped while the main window is hidden. It is
  // not made up for later, so ShowBar has to be called again.
  bar.ShowBar();
  EXPECT_TRUE(shows.empty()) << "automation has not shown the main window yet";
  EXPECT_FALSE(bar.IsVisible());
  mainShown = true;
  bar.ShowBar(true);
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0], std::make_pair(true, true)) << "a minimised placement shows minimised";
  bar.OnRelayout();
  EXPECT_EQ(rect.top, 450);
  EXPECT_EQ(rect.bottom, 650) << "moved up by the overlap";
  bar.OnRelayout();
  EXPECT_EQ(rect.top, 450) << "no overlap, no move";
  bar.OnClose();
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_FALSE(flag) << "the main frame learns the bar is hidden";
  EXPECT_EQ(shows.back(), std::make_pair(false, false));
  ASSERT_TRUE(bar.HasStoredPlacement());
  // The rectangle is changed behind the bar's back, so a top of 450 after showing can only come
  // from the placement stored on closing.
  rect = RECT{0, 0, 10, 10};
  server = false;
  bar.ShowBar();
  EXPECT_EQ(rect.top, 450) << "the stored placement comes back";
}

TEST_F(TemplateBarTest, PickupAsksTheBoundViewForItsFontAndEchoesTheStep) {
  std::vector<int32_t> macros;
  CTemplateBarDialog::Services s;
  s.boundView = [this] { return view; };
  s.recordMacro = [&macros](int32_t code, int32_t) { macros.push_back(code); };
  // A settings message sent by this second bar would fail the test, because the view's handler
  // from the fixture checks whether the fixture's own bar is sending.
  CTemplateBarDialog pickup(std::move(s));
  hub.SetHandler(view, CTemplateBarDialog::kMsgPickupFont, [](Message& m) {
    // The message carries the addresses of the bar's font and effects, and the view writes its
    // values straight into them. They are used during the handler only, and 1 tells the bar that
    // it got an answer.
    reinterpret_cast<LOGFONTA*>(m.wParam)->lfHeight = -55;
    reinterpret_cast<EFFPAR*>(m.lParam)->m_FaceColor = 0x00FF00;
    return LRESULT(1);
  });
  pickup.OnPickup();
  EXPECT_EQ(pickup.Controls().font.lfHeight, -55);
  EXPECT_EQ(pickup.Controls().effects.m_FaceColor, COLORREF(0x00FF00));
  EXPECT_EQ(macros, (std::vector<int32_t>{CTemplateBarDialog::kPickupMacroCode}));
  EXPECT_EQ(pickup.LanguageLabel(), "...") << "a field without a language";
  pickup.OnLinkFlagsChanged(1);
  EXPECT_TRUE(pickup.LinkChecked()) << "message 1209 refreshes the DB Link box";
}

TEST(TemplateRegionSettingsTest, RoundTripThroughTheRegion) {
  auto window = testing::MakeTextWindow(0, 200, 100, u"x");
  CLegacyRowBased& region = *window->Engine().DLObject().Elements().GetTextRegionPtr(0);
  TemplateFieldSettings s;
  s.name = "score";
  s.number = 12;
  s.priority = 3;
  s.textLines = 2;
  s.justification = TemplateFieldSettings::kPageCenter;
  // Both are set on purpose although they exclude each other, to see which one the region keeps.
  s.wordWrap = s.sizeToFit = true;
  s.numeric = s.allCaps = s.autoErase = true;
  s.remoteUpdate = true;
  s.externalUpdate = false;
  s.link = {"a", "b", "c"};
  s.linkOption = 5;
  s.linkFlags = 1;
  WriteRegionSettings(s, region);
  // Reading into fresh settings makes sure that the values compared below have gone through the
  // region.
  TemplateFieldSettings back;
  ReadRegionSettings(region, back);
  EXPECT_EQ(back.name, "score");
  EXPECT_EQ(back.number, 12);
  // The number is kept a second time as the template id in the region's own settings, and the two
  // must agree.
  EXPECT_EQ(region.m_Settings.m_TemplateId, 12);
  EXPECT_EQ(back.priority, 3);
  EXPECT_EQ(back.textLines, 2);
  EXPECT_EQ(back.justification, TemplateFieldSettings::kPageCenter);
  EXPECT_TRUE(back.sizeToFit);
  EXPECT_FALSE(back.wordWrap) << "the engine lets size to fit win";
  EXPECT_TRUE(back.numeric && back.allCaps && back.autoErase && back.remoteUpdate);
  EXPECT_FALSE(back.externalUpdate);
  EXPECT_EQ(back.link[2], "c");
  EXPECT_EQ(back.linkOption, 5);
  EXPECT_EQ(back.linkFlags, 1);
}

}  // namespace
}  // namespace kesto

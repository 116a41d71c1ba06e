// The one message-box path, the prompt position, the modal suppressor and the warning boxes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "app/Logger.h"
#include "app/MainFrame.h"
#include "app/MessageBoxes.h"
#include "app/WarningBox.h"
#include "app/tests/OffscreenApplication.h"
#include "app/tests/TestSupport.h"
#include "app/ui/ShellBoxes.h"
#include "platform/Profile.h"

namespace kesto {
namespace {

// Shows nothing: remembers each box and where it would have opened, and moves it as an operator would.
class RecordingDisplay : public BoxDisplay {
public:
  // The style is the one that reached the display, with the flags the path added. The place is the
  // system's unless a placement chose another.
  struct Shown {
    std::string text;
    std::string caption;
    unsigned style = 0;
    bool placed = false;
    POINT at{0, 0};
  };
  std::vector<Shown> shown;
  POINT system{100, 100};
  SIZE box{300, 120};
  // While this is empty the operator leaves the box where it opened, and that place is what gets
  // reported at the end.
  std::optional<POINT> movedTo;  // where the operator leaves it
  SIZE screen{1920, 1080};
  std::function<void()> whileShown;

  // The order follows a real box: onCreate chooses the place, whileShown runs with the box up, and
  // onDestroy gets the final place. The box is remembered last, so whileShown does not find it in
  // the list yet. The answer is the default one for the style, Yes for a Yes/No box.
  int Show(const std::string& text, const std::string& caption, unsigned style, const BoxPlacement* placement) override {
    Shown s{text, caption, style, placement != nullptr, system};
    if (placement != nullptr && placement->onCreate) s.at = placement->onCreate(system, box);
    if (whileShown) whileShown();
    if (placement != nullptr && placement->onDestroy) placement->onDestroy(movedTo.value_or(s.at));
    shown.push_back(s);
    return DefaultAnswer(style);
  }
  SIZE ScreenSize() const override { return screen; }
  // These go to a list of their own, so a test can tell a notice from a box that waited for an
  // answer.
  void ShowWithoutWaiting(const std::string& text, const std::string& caption, unsigned) override {
    notices.push_back(caption + ": " + text);
  }
  std::vector<std::string> notices;
};

class ShellBoxesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_path.SetDisplay(&m_display);
    m_logger.SetOn(true);
    m_path.Services().logger = &m_logger;
    m_path.Services().reportToPlugins = [this](int kind, const std::string& text) {
      m_reports.push_back(std::to_string(kind) + " " + text);
    };
  }
  // The switch is set by a free function and belongs to no fixture, so a test that turned it on
  // would silence the warnings of the tests after it.
  void TearDown() override { SetSuppressWarnings(false); }

  testing::ConfigFolder m_folder;
  testing::FakeLogLibrary m_library;
  // Declared after the library it installs, so it is destroyed first, while that library still
  // exists.
  testing::ScopedLogLibrary m_installed{&m_library};
  CLogger m_logger;
  RecordingDisplay m_display;
  // SetUp gives the path the addresses of the logger and the display. Both are declared earlier
  // and so outlive it.
  MessageBoxPath m_path{nullptr};
  std::vector<std::string> m_reports;
};

TEST_F(ShellBoxesTest, EveryBoxIsReportedAndLoggedAtTheLevelOfItsKind) {
  // The kind is the number reported to the plugins and the level is the one written to the log. A
  // box without an icon counts as information: kind 2, level 3.
  struct Case {
    unsigned style;
    int kind;
    int level;
  } cases[] = {{MB_OK | MB_ICONWARNING, 3, 7},
               {MB_OK | MB_ICONSTOP, 4, 15},
               {MB_YESNO | MB_ICONQUESTION, 1, 1},
               {MB_OK | MB_ICONINFORMATION, 2, 3},
               {MB_OK, 2, 3}};
  for (const Case& c : cases) {
    // Both lists are emptied for each case, so exactly one log line and one report must come from
    // the single box below.
    m_library.lines.clear();
    m_reports.clear();
    m_path.DoMessageBox("box text", c.style);
    ASSERT_EQ(m_library.lines.size(), 1u);
    EXPECT_EQ(m_library.lines[0].category, "MessageBox");
    EXPECT_EQ(m_library.lines[0].level, c.level) << c.style;
    EXPECT_EQ(m_reports, std::vector<std::string>{std::to_string(c.kind) + " box text"});
    // None of the styles in the table has this flag, so it must have been added on the way to the
    // display.
    EXPECT_TRUE(m_display.shown.back().style & MB_TOPMOST);
  }
  // The engine's questions take the same path.
  EXPECT_EQ(m_path.Ask("Continue?", "Kesto", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(m_display.shown.back().text, "Continue?");
}

TEST_F(ShellBoxesTest, AQuestionKeepsItsOwnCaptionAndTheRestCarryTheTitle) {
  m_path.Ask("Save the changes?", "Save Animation", MB_YESNO);
  // An empty caption is replaced by the program's title. DoMessageBox takes no caption at all and
  // ends with the same title.
  m_path.Ask("No caption", "", MB_OK);
  m_path.DoMessageBox("Class-library box", MB_OK);
  ASSERT_EQ(m_display.shown.size(), 3u);
  EXPECT_EQ(m_display.shown[0].caption, "Save Animation");
  EXPECT_EQ(m_display.shown[1].caption, "Kesto");
  EXPECT_EQ(m_display.shown[2].caption, "Kesto");
  EXPECT_EQ(m_reports.size(), 3u);  // every one of them still takes the whole path
}

TEST_F(ShellBoxesTest, TheAnimationReadyPromptOpensWhereItWasLeft) {
  m_display.movedTo = POINT{640, 300};
  m_path.DoMessageBox("Animation Ready. Continue?", MB_YESNO);
  // The default of -1 would show that nothing was saved. The first box opened at the system's
  // place, and 640, 300 is where the operator left it.
  EXPECT_EQ(GetProfileInt(kPromptPositionSection, "X", -1), 640);
  EXPECT_EQ(GetProfileInt(kPromptPositionSection, "Y", -1), 300);
  // The operator no longer moves the box, so 640, 300 can now come only from the saved values and
  // not from this display.
  m_display.movedTo.reset();
  m_path.DoMessageBox("Animation Ready. Continue?", MB_YESNO);
  EXPECT_EQ(m_display.shown.back().at.x, 640);
  EXPECT_EQ(m_display.shown.back().at.y, 300);
  // Other boxes never move.
  m_path.DoMessageBox("Something else", MB_OK);
  // No placement reached the display, so a box with another text neither uses nor overwrites the
  // saved place.
  EXPECT_FALSE(m_display.shown.back().placed);
}

TEST_F(ShellBoxesTest, ASavedPlaceOffTheScreenIsRefused) {
  const POINT system{10, 20};
  const SIZE box{300, 120}, screen{1920, 1080};
  EXPECT_EQ(PlacePrompt(POINT{1700, 100}, system, box, screen).x, 10);   // off the right edge
  EXPECT_EQ(PlacePrompt(POINT{100, 1000}, system, box, screen).y, 20);   // off the bottom edge
  EXPECT_EQ(PlacePrompt(POINT{-5, 100}, system, box, screen).x, 10);     // left of the screen
  EXPECT_EQ(PlacePrompt(POINT{1600, 900}, system, box, screen).x, 1600); // just inside
  EXPECT_EQ(PlacePrompt(std::nullopt, system, box, screen).x, 10);
}

TEST_F(ShellBoxesTest, TheCanvasContextIsCurrentAgainAfterABox) {
  bool current = true;
  int restored = 0;
  m_path.Services().canvasContextCurrent = [&] { return current; };
  m_path.Services().makeCanvasContextCurrent = [&] { ++restored; };
  bool inBox = false;
  // The flag is read while the box is up, because it is false again as soon as DoMessageBox
  // returns.
  m_display.whileShown = [&] { inBox = MessageBoxPath::InMessageBox(); };
  m_path.DoMessageBox("text", MB_OK);
  EXPECT_TRUE(inBox);
  EXPECT_FALSE(MessageBoxPath::InMessageBox());
  EXPECT_EQ(restored, 1);
  // The context was not current before this box, so there is nothing to restore and the count
  // stays at 1.
  current = false;
  m_path.DoMessageBox("text", MB_OK);
  EXPECT_EQ(restored, 1);
}

TEST_F(ShellBoxesTest, TheSuppressorAnswersPromptsWhenItsLibraryIsThere) {
  ModalSuppressor suppressor;
  std::vector<std::pair<std::string, COLORREF>> status;
  m_path.SetSuppressor(&suppressor);
  m_path.Services().statusPaneText = [&](const std::string& text, COLORREF colour) { status.emplace_back(text, colour); };
  suppressor.SetModalSuppressor(true, "KestoMainFrame");
  // The rest of the test means nothing without the library, so a missing one stops it here.
  ASSERT_TRUE(suppressor.IsLoaded()) << "libModalSuppressor.so beside the tests";
  EXPECT_EQ(suppressor.GetModalSuppressorState(), 1);
  const size_t before = m_display.shown.size();
  // The display is not asked, so these answers come from the path itself: Yes for the question and
  // Retry for the box after it.
  EXPECT_EQ(m_path.DoMessageBox("Overwrite the message?", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(m_path.DoMessageBox("Retry the board?", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(m_display.shown.size(), before);  // nothing was shown
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0].first, "Prompt suppressed: Overwrite the message?");
  EXPECT_EQ(status[0].second, RGB(225, 0, 0));

  suppressor.SetModalSuppressor(false);
  EXPECT_EQ(suppressor.GetModalSuppressorState(), 0);
  m_path.DoMessageBox("Shown again", MB_OK);
  EXPECT_EQ(m_display.shown.size(), before + 1);
  // Unloading is a step of its own after switching off, and IsLoaded() reports on the library
  // rather than on the state.
  suppressor.UnloadModalSuppressor();
  EXPECT_FALSE(suppressor.IsLoaded());
}

TEST_F(ShellBoxesTest, ABoxOfARemoteRequestIsShownWithoutWaitingAndReported) {
  std::vector<std::pair<std::string, COLORREF>> status;
  m_path.Services().statusPaneText = [&](const std::string& text, COLORREF colour) { status.emplace_back(text, colour); };
  // AskUser has no path parameter, so it needs the path registered here. The registration is taken
  // back below, before the fixture that owns the path is gone.
  SetPrompt(&m_path);
  {
    // The inner block limits the request: boxes count as remote while this object lives, and its
    // list of prompts must be read before the block ends.
    RemoteRequestScope request;
    // The engine's question and the class library's box take the same road.
    EXPECT_EQ(AskUser("Delete the clip?", "Clips", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(m_path.DoMessageBox("Board not found", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(request.Prompts(), (std::vector<std::string>{"Delete the clip?", "Board not found"}));
  }
  SetPrompt(nullptr);
  EXPECT_TRUE(m_display.shown.empty()) << "a modal box was shown";
  EXPECT_EQ(m_display.notices, (std::vector<std::string>{"Clips: Delete the clip?", "Kesto: Board not found"}));
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[1].first, "Prompt answered for a remote request: Board not found");
  EXPECT_EQ(status[1].second, kSuppressedPromptColour);
  // Answering without waiting does not skip the report. The question goes out as kind 1, and the
  // error as kind 4, since MB_ICONERROR is the same value as MB_ICONSTOP.
  EXPECT_EQ(m_reports, (std::vector<std::string>{"1 Delete the clip?", "4 Board not found"}));
}

TEST_F(ShellBoxesTest, WithoutTheLibrarySuppressionStaysOff) {
  // The library is looked for in the test's own folder, which does not hold it. The folder is set
  // for the whole class, so it is put back at the end.
  DynamicLibrary::SetLibraryFolder(m_folder.Path());
  ModalSuppressor suppressor;
  suppressor.SetModalSuppressor(true);
  EXPECT_FALSE(suppressor.IsLoaded());
  EXPECT_EQ(suppressor.GetModalSuppressorState(), 0);
  DynamicLibrary::SetLibraryFolder({});
}

// ---- warnings ----

TEST_F(ShellBoxesTest, TheWarningBoxTakesItsButtonsFromTheType) {
  // Types 0 to 5 number the button sets as the system's message boxes do, and the results are the
  // usual ids, such as 6 for Yes. Type 9 is no such set: it shows a lone OK whose result is 0.
  struct Case {
    unsigned type;
    std::vector<std::pair<std::string, int>> shown;  // captions and results of buttons 2, 3, 4
  } cases[] = {
      {0, {{"&OK", 1}}},
      {1, {{"&OK", 1}, {"&Cancel", 2}}},
      {2, {{"&Abort", 3}, {"&Retry", 4}, {"&Ignore", 5}}},
      {3, {{"&Yes", 6}, {"&No", 7}, {"&Cancel", 2}}},
      {4, {{"&Yes", 6}, {"&No", 7}}},
      {5, {{"&Retry", 4}, {"&Cancel", 2}}},
      {9, {{"&OK", 0}}},
  };
  testing::Application();
  uint8_t skip = 0;
  for (const Case& c : cases) {
    CWarningAllDialog model("Check the scene", &skip, c.type);
    WarningAllDialogView view(model);
    std::vector<std::pair<std::string, int>> shown;
    for (int id = 2; id <= 4; ++id) {
      QPushButton* button = view.Button(id);
      ASSERT_NE(button, nullptr);
      // The three buttons exist for every type, and those a type does not use are hidden. Skipping
      // them leaves the visible ones in order.
      if (button->isHidden()) continue;
      shown.emplace_back(button->text().toStdString(), model.OnButton(id));
    }
    EXPECT_EQ(shown, c.shown) << c.type;
  }
  // A press ends the box with its result.
  CWarningAllDialog model("Check", &skip, 2);
  WarningAllDialogView view(model);
  // With type 2 the buttons 2, 3 and 4 are Abort, Retry and Ignore, so this press must give 5.
  view.Button(4)->click();
  EXPECT_EQ(view.result(), 5);
}

TEST_F(ShellBoxesTest, SkipStateLinkAndSuppression) {
  testing::Application();
  // The shared preference gives the skip state and takes each click.
  WriteProfileInt(kWarningOptionsSection, "SkipWarnings", 1);
  // A null pointer in place of the skip byte makes the dialog use the shared preference, which was
  // just set to 1.
  CWarningAllDialog shared("text", nullptr, 0);
  EXPECT_TRUE(shared.GetSkipState());
  {
    WarningAllDialogView view(shared);
    // The box starts checked, so one click clears it. The preference is 0 at once, with no button
    // pressed to confirm.
    view.SkipBox()->click();
  }
  EXPECT_EQ(GetProfileInt(kWarningOptionsSection, "SkipWarnings", -1), 0);

  // A caller's own byte.
  uint8_t skip = 0;
  CWarningAllDialog own("text", &skip, 0);
  own.OnSkipClicked(true);
  EXPECT_EQ(skip, 1);
  // The caller's byte took the click, so the shared preference still holds the 0 from before.
  EXPECT_EQ(GetProfileInt(kWarningOptionsSection, "SkipWarnings", -1), 0);

  // A link without text shows its address; without an address the link is disabled.
  own.SetLink("", "https://velmar.example/help");
  EXPECT_EQ(own.LinkText(), "https://velmar.example/help");
  CWarningAllDialog plain("text", &skip, 0);
  WarningAllDialogView plainView(plain);
  EXPECT_FALSE(plainView.LinkLabel()->isEnabled());

  // Suppressed warnings end the box as Cancel and leave the text in green on the status line.
  skip = 0;
  std::vector<std::pair<std::string, COLORREF>> status;
  auto pane = [&](const std::string& text, COLORREF colour) { status.emplace_back(text, colour); };
  CWarningAllDialog quiet("Font missing", &skip, 1);
  // A value here is the result of a box that never opens, and 2 is Cancel. The skip byte is set to
  // 1 as well, although nobody clicked.
  EXPECT_EQ(quiet.OnInitDialog(true, pane), 2);
  EXPECT_EQ(skip, 1);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].second, RGB(0, 255, 0));
  CWarningAllDialog shownBox("Font missing", nullptr, 1);
  // No value means that the box should go on and open.
  EXPECT_FALSE(shownBox.OnInitDialog(false, pane).has_value());
}

TEST_F(ShellBoxesTest, Message1182FollowsTheSkipAndSuppressRules) {
  std::string text = "The font is missing";
  uint8_t frameByte = 0;
  int runs = 0;
  // This stands in for the box and answers 1, the result of OK. The counter shows whether a box
  // would have come up at all.
  auto run = [&](CWarningAllDialog&) {
    ++runs;
    return 1;
  };
  WriteProfileInt(kWarningOptionsSection, "SkipWarnings", 0);
  EXPECT_EQ(RunWarningMessage(0, &text, true, frameByte, run), 1);
  EXPECT_EQ(runs, 1);
  // Without a canvas the answer is 0 and the box is not run, and a null text on the next line
  // gives the same answer.
  EXPECT_EQ(RunWarningMessage(0, &text, false, frameByte, run), 0);  // no canvas to warn about
  EXPECT_EQ(RunWarningMessage(0, nullptr, true, frameByte, run), 0);
  // Skipped warnings answer 1 without a box.
  WriteProfileInt(kWarningOptionsSection, "SkipWarnings", 1);
  EXPECT_EQ(RunWarningMessage(0, &text, true, frameByte, run), 1);
  EXPECT_EQ(runs, 1);
  // The frame's own byte instead of the shared preference.
  EXPECT_EQ(RunWarningMessage(1, &text, true, frameByte, [](CWarningAllDialog&) { return 2; }), 0);
  // The shared preference is still 1, yet the call above ran its box and turned Cancel into 0.
  // With a first argument of 1 the frame's byte decides, and setting it now gives 1.
  frameByte = 1;
  EXPECT_EQ(RunWarningMessage(1, &text, true, frameByte, [](CWarningAllDialog&) { return 2; }), 1);
  // Suppressed warnings: 0 and no box.
  SetSuppressWarnings(true);
  // Suppression is stronger than skipping: the preference is still 1 and would have answered 1,
  // but the answer is 0.
  EXPECT_EQ(RunWarningMessage(0, &text, true, frameByte, run), 0);
  EXPECT_EQ(runs, 1);
}

TEST_F(ShellBoxesTest, TheMessageWarningIsAnnouncedAndShownUnlessSuppressed) {
  // The hooks write into one list, so the comparison below checks their order as well as their
  // texts.
  std::vector<std::string> calls;
  MessageWarning::Hooks hooks;
  hooks.announce = [&](int kind, const std::string& text) { calls.push_back("announce " + std::to_string(kind) + " " + text); };
  hooks.logger = &m_logger;
  hooks.create = [&](const std::string& text) {
    calls.push_back("create " + text);
    // True tells the warning that its window is open, which is why the second message closes it
    // before announcing itself.
    return true;
  };
  hooks.destroy = [&] { calls.push_back("destroy"); };
  MessageWarning warning(std::move(hooks));
  warning.ShowMessageWarning("Cannot read 12");
  warning.ShowMessageWarning("Cannot read 13");  // the first closes first
  EXPECT_EQ(calls, (std::vector<std::string>{"announce 2 Cannot read 12", "create Cannot read 12", "destroy",
                                             "announce 2 Cannot read 13", "create Cannot read 13"}));
  ASSERT_FALSE(m_library.lines.empty());
  EXPECT_EQ(m_library.lines.back().category, "MessageBox");
  EXPECT_EQ(m_library.lines.back().level, 3);
  calls.clear();
  // The window is reported as already closed, so the next message has nothing to destroy and no
  // such call appears below.
  warning.Closed();
  SetSuppressWarnings(true);
  warning.ShowMessageWarning("Cannot read 14");
  // Suppression holds back the window but not the announcement, so those who listen still learn of
  // the message.
  EXPECT_EQ(calls, std::vector<std::string>{"announce 2 Cannot read 14"});
  EXPECT_FALSE(warning.IsOpen());
}

}  // namespace
}  // namespace kesto

// The movie properties dialog's rules: the 30-second limit at 25, 29.97 and 30 frames per second, the
// refusals of OK and of the "Set" buttons, Goto's range, the linked boxes and "In&vert Alpha".
#include "media/ui/MovieDialog.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesto {
namespace {

// A view without widgets: it records what the dialog asks for in lists and counters, and answers
// the dialog's questions about the movie from frames and rate, which a test sets beforehand.
class View : public IMovieDialogView {
public:
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void LoadPreview(const std::string& path, int frameIndex) override { loads.push_back({path, frameIndex}); }
  void ClearPreview() override { ++clears; }
  void ShowPreviewFrame(int frame) override { shown.push_back(frame); }
  int PreviewFrameCount() const override { return frames; }
  float PreviewFrameRate() const override { return rate; }
  void Refresh() override { ++refreshes; }
  int frames = 0;
  float rate = 0;
  std::vector<std::string> errors;
  std::vector<std::pair<std::string, int>> loads;
  std::vector<int> shown;
  int clears = 0, refreshes = 0;
};

// The dialog keeps a pointer to the view, so view is declared first and thus destroyed last. The
// path is assigned directly, which loads nothing; a test calls UpdatePreview itself to have the
// frame count and limit worked out.
struct Fixture {
  View view;
  CMovieDialog dialog;
  Fixture(int frames, float rate) {
    view.frames = frames;
    view.rate = rate;
    dialog.SetView(&view);
    dialog.MoviePath = "/movies/clip.avi";
  }
};

TEST(MovieDialogTest, TheLimitIsThirtySecondsAtEachRate) {
  // The limit is 30 seconds times the rate, cut to whole frames: 25 gives 750, 30 gives 900, and
  // 29.97 gives 899.1, hence 899. The rows sit on the limit and above it, since a movie of exactly
  // the limit draws no warning.
  struct Case {
    float rate;
    int frames;
    int maxFrames;
    bool warned;
  } cases[] = {
      {25.f, 750, 750, false}, {25.f, 751, 750, true}, {29.97f, 1200, 899, true}, {29.97f, 899, 899, false},
      {30.f, 900, 900, false}, {30.f, 901, 900, true},
  };
  for (const Case& c : cases) {
    Fixture f(c.frames, c.rate);
    f.dialog.UpdatePreview();
    EXPECT_EQ(f.dialog.MaxFrames, c.maxFrames) << c.rate;
    EXPECT_EQ(f.view.errors.size(), c.warned ? 1u : 0u) << c.rate << " " << c.frames;
    if (c.warned)
      EXPECT_EQ(f.view.errors[0], "This movie exceeds maximum length restrictions!\nMovie clip selection length is limited to 30.00 seconds");
    // The out point goes to the movie's last frame even when the movie is too long: 1200 frames
    // give 1199, not 899. The warning does not shorten the selection; OK refuses it later.
    EXPECT_EQ(f.dialog.OutPoint, c.frames - 1);
  }
}

TEST(MovieDialogTest, OkRefusesTooLongSelectionsWithBothCheckLines) {
  Fixture f(1200, 29.97f);
  f.dialog.UpdatePreview();
  // UpdatePreview has already warned about the 1200 frames, so its message is dropped to leave
  // only those of OK.
  f.view.errors.clear();
  f.dialog.InPoint = 0;
  f.dialog.OutPoint = 1199;
  f.dialog.LoopToFrame = 0;
  f.dialog.Loop = true;
  EXPECT_FALSE(f.dialog.OnOK());
  ASSERT_EQ(f.view.errors.size(), 1u);
  // The length is out minus in, 1199 - 0 = 1199 frames, and 1199 / 29.97 is 40.01 seconds. The
  // loop from 1199 back to 0 is just as long, so both the start-to-end and the loop line appear in
  // one message.
  EXPECT_EQ(f.view.errors[0],
            "You have selected 40.01 seconds (1199 frames).\nMovie clip selection length is limited to 30.00 seconds "
            "(899 frames).\nCheck Start to End settings.\nCheck Loop settings.");
  // 30 fps: length 900 against 900 is accepted, looping to 850.
  Fixture g(1000, 30.f);
  // The 1000 frames exceed the limit of 900 as well, yet OK judges the selection and not the
  // movie's length. The loop part is 900 - 850 = 50 frames.
  g.dialog.UpdatePreview();
  g.dialog.InPoint = 0;
  g.dialog.OutPoint = 900;
  g.dialog.LoopToFrame = 850;
  g.dialog.Loop = true;
  EXPECT_TRUE(g.dialog.OnOK());
}

TEST(MovieDialogTest, OkRefusalsInOrder) {
  // Each row breaks one rule: no path, first frame equal to last, last frame 200 in a movie of
  // 100, loop frame 11 past last frame 10, and a negative loop frame, which is refused even when
  // the frame count is 0.
  struct Case {
    const char* path;
    int in, out, loopTo, frames;
    const char* text;
  } cases[] = {
      {"", 0, 10, 0, 100, "Valid Filename not Specified"},
      {"m.avi", 10, 10, 0, 100, "First Frame is invalid"},
      {"m.avi", 5, 200, 5, 100, "Last Frame is invalid"},
      {"m.avi", 0, 10, 11, 100, "Loop-To Frame is invalid"},
      {"m.avi", 0, 10, -1, 0, "Loop-To Frame is invalid"},
  };
  for (const Case& c : cases) {
    View view;
    CMovieDialog dialog;
    dialog.SetView(&view);
    dialog.MoviePath = c.path;
    dialog.InPoint = c.in;
    dialog.OutPoint = c.out;
    dialog.LoopToFrame = c.loopTo;
    dialog.FrameCount = c.frames;
    // Far above the lengths in the table, so that the length limit cannot be what refuses a row.
    dialog.MaxFrames = 10000;
    EXPECT_FALSE(dialog.OnOK());
    // One message per attempt: OK stops at the first rule that fails.
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0], c.text);
  }
  // A file the preview cannot read has no frame count: the frame-count tests are off.
  View view;
  CMovieDialog dialog;
  dialog.SetView(&view);
  dialog.MoviePath = "x.avi";
  dialog.OutPoint = 50;
  dialog.MaxFrames = 0;  // and without a rate every length is refused, without a division by zero
  EXPECT_FALSE(dialog.OnOK());
  EXPECT_NE(view.errors.at(0).find("You have selected 0.00 seconds (50 frames)"), std::string::npos);
}

TEST(MovieDialogTest, SetButtonsGotoAndInOutSetters) {
  Fixture f(100, 25.f);
  f.dialog.UpdatePreview();
  f.dialog.OutPoint = 40;
  // Frame 50 lies past the last frame 40, so it can serve neither as first frame nor as loop
  // target.
  f.dialog.PreviewFrame = 50;
  f.dialog.OnSetFirst();
  f.dialog.OnSetLoopTo();
  ASSERT_EQ(f.view.errors.size(), 2u);
  EXPECT_EQ(f.view.errors[0], "First Frame must be earlier than Last Frame.");
  EXPECT_EQ(f.view.errors[1], "Movie Cannot Loop to a Frame Beyond the Final Frame.");
  // Assigned directly, past the checks of the setters, so that preview frame 50 now lies before
  // the first frame and is refused as the last.
  f.dialog.InPoint = 60;
  f.dialog.OnSetLast();
  EXPECT_EQ(f.view.errors.back(), "Last Frame must be later than First Frame.");
  // Goto: a value equal to the frame count is taken, a greater one is not.
  f.dialog.OnGoto(100);
  EXPECT_EQ(f.dialog.PreviewFrame, 100);
  f.dialog.OnGoto(101);
  EXPECT_EQ(f.dialog.PreviewFrame, 100);
  // The setters: last before first on a fresh dialog.
  CMovieDialog fresh;
  // The last frame goes in first because SetInPoint ignores a value that is not below it. Setting
  // the first frame also moves the preview there, to 20.
  fresh.SetOutPoint(80);
  fresh.SetInPoint(20);
  EXPECT_EQ(fresh.GetOutPoint(), 80);
  EXPECT_EQ(fresh.GetInPoint(), 20);
  EXPECT_EQ(fresh.PreviewFrame, 20);
  fresh.SetInPoint(80);  // not below the last frame: ignored
  EXPECT_EQ(fresh.GetInPoint(), 20);
  fresh.OnReset();
  EXPECT_EQ(fresh.OutPoint, -1);
}

TEST(MovieDialogTest, InvertAlphaByExactExtensionAndLinkedBoxes) {
  CMovieDialog dialog;
  // The extension is compared with its case, so "a.MOV" does not enable the box although "a.mov"
  // does.
  const std::pair<const char*, bool> cases[] = {{"a.mov", true}, {"a.MOV", false}, {"a.avi", false}, {"", false}};
  for (const auto& [path, enabled] : cases) {
    dialog.MoviePath = path;
    EXPECT_EQ(dialog.InvertAlphaEnabled(), enabled) << path;
  }
  // The two boxes are linked in both directions: setting one switches the other on, and clearing
  // the other switches the first off.
  dialog.OnExtUpdate(true);
  EXPECT_TRUE(dialog.ZltUpdate);
  dialog.OnZltUpdate(false);
  EXPECT_FALSE(dialog.ExtUpdate);
  for (int mode : {0, 1, 2}) {
    dialog.SetInterlaceMode(mode);
    EXPECT_EQ(dialog.GetInterlaceMode(), mode);
  }
  // The trailing blanks belong to the text, so a comparison without them would fail.
  EXPECT_EQ(dialog.FormatRate(), "29.97    ");
}

TEST(MovieDialogTest, BrowsingResetsTheFramesOfAFirstFile) {
  Fixture f(300, 25.f);
  // The fixture fills in a path; it is emptied so that the browsed file counts as the first one
  // and the old in point 5 is reset to 0.
  f.dialog.MoviePath.clear();
  f.dialog.InPoint = 5;
  f.dialog.OnBrowsed("/data/Movies/new.avi");
  // The remembered folder keeps its closing slash and is static, so it outlives this dialog.
  EXPECT_EQ(CMovieDialog::RememberedFolder(), "/data/Movies/");
  EXPECT_EQ(f.dialog.InPoint, 0);
  EXPECT_EQ(f.dialog.OutPoint, 299);
  ASSERT_FALSE(f.view.loads.empty());
  EXPECT_EQ(f.view.loads.back().second, 1);  // the preview loads at PreviewFrame + 1
  // With the preview off, updating clears the view and sets the frame count to 0, although the
  // view would still answer 300.
  f.dialog.EnablePreview = false;
  f.dialog.UpdatePreview();
  EXPECT_EQ(f.dialog.FrameCount, 0);
  EXPECT_EQ(f.view.clears, 1);
}

}  // namespace
}  // namespace kesto

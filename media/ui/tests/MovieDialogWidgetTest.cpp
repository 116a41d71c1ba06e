// The movie dialog's window and the fill button's previews over fixture movies written here: frame
// counts and rates from the movie readers the program installs, preview frames with their colours,
// and the dialog's limit and "In&vert Alpha" from real files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QSlider>

#include "media/tests/MovieFixtures.h"
#include "media/ui/MovieDialog.h"
#include "media/ui/MovieDialogWidget.h"
#include "properties/ui/FillButtonServices.h"
#include "widgets/FillButton.h"

namespace kesto {
namespace {

using testing::MovieFolder;
using testing::MovieShape;

// Shares one application among the tests and leaves it undestroyed. Its argc and argv are static
// because QApplication refers to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "movie_dialog_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// Writes the same short movie in two containers for each test and installs the services through
// which the fill button and the dialog read them.
class MovieDialogWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    // These services are shared by the whole process, so TearDown takes them out again.
    InstallFillButtonServices(true, [] { return true; });
    shape.frames = 12;
    shape.fps = 25;
    avi = movies.Movie("clip.avi", shape);
    // A copy that differs only in container, encoder and pixel format. Both files thus have 12
    // frames at 25 per second, and the tests can run the same checks over either path.
    MovieShape mov = shape;
    mov.container = "mov", mov.encoder = "qtrle", mov.pixels = MoviePixels::Rgb24;
    qt = movies.Movie("clip.mov", mov);
  }
  void TearDown() override { InstallFillButtonServices(false); }
  MovieFolder movies;
  MovieShape shape;
  std::string avi, qt;
};

TEST_F(MovieDialogWidgetTest, TheFillButtonStepsThroughAFixtureMovie) {
  for (const std::string& path : {avi, qt}) {
    SCOPED_TRACE(path);
    CFillButton button;
    ASSERT_TRUE(button.SetFile(path, 0, false));
    int count = 0;
    float rate = 0;
    button.GetFrameInfo(&count, &rate);
    EXPECT_EQ(count, 12);
    EXPECT_NEAR(rate, 25.f, 0.01);
    // The first frame, one in between and the last: 12 frames are numbered 0 to 11.
    for (int frame : {0, 3, 11}) {
      ASSERT_TRUE(button.ShowFrame(frame));
      const QImage& preview = button.Preview();
      ASSERT_EQ(preview.size(), QSize(80, 80));
      // One point near the top and one near the bottom of the 80 by 80 preview, well away from the
      // middle where the two colours meet. The tolerance of 3 leaves room for rounding in coding
      // and scaling.
      const QColor top = preview.pixelColor(40, 10), bottom = preview.pixelColor(40, 70);
      EXPECT_NEAR(top.red(), testing::TopColour(frame).r, 3) << frame;
      EXPECT_NEAR(top.green(), testing::TopColour(frame).g, 3) << frame;
      EXPECT_NEAR(bottom.blue(), testing::BottomColour(frame).b, 3) << frame;
    }
    int width = 0, height = 0, bits = 0;
    EXPECT_TRUE(button.GetPictureInfo(width, height, bits));
    // The size reported is that of the movie's own picture, 16 by 8, not that of the preview.
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
  }
}

TEST_F(MovieDialogWidgetTest, TheDialogReadsTheMovieAndChecksItsSelection) {
  for (const std::string& path : {avi, qt}) {
    SCOPED_TRACE(path);
    CMovieDialog model;
    model.MoviePath = path;
    // Set before the window is built, so the selection already ends on the last of the 12 frames
    // when the window reads the movie.
    model.SetOutPoint(11);
    MovieDialogWidget window(model);
    window.quietErrors = true;
    EXPECT_TRUE(model.HasMovie);
    EXPECT_EQ(model.FrameCount, 12);
    // The limit follows from the rate alone, 25 times 30 seconds, however short the movie is.
    EXPECT_EQ(model.MaxFrames, 750);
    EXPECT_EQ(window.Slider()->maximum(), 11);
    EXPECT_EQ(window.InvertAlphaBox()->isEnabled(), path == qt);
    window.Slider()->setValue(4);
    EXPECT_EQ(model.PreviewFrame, 4);
    // Takes the preview frame the slider has just set; 4 is accepted because it lies before the
    // last frame, 11.
    model.OnSetFirst();
    EXPECT_EQ(model.InPoint, 4);
    // The model was changed directly, so the controls are brought up to date before the dialog is
    // accepted.
    window.Refresh();
    window.done(QDialog::Accepted);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_TRUE(window.errors.empty());
  }
  // An empty file name is refused and the dialog stays open.
  CMovieDialog empty;
  MovieDialogWidget window(empty);
  window.quietErrors = true;
  // Starts from a known result, so the check below shows that the refused done() did not record an
  // acceptance.
  window.setResult(QDialog::Rejected);
  window.done(QDialog::Accepted);
  EXPECT_NE(window.result(), QDialog::Accepted);
  ASSERT_EQ(window.errors.size(), 1u);
  EXPECT_EQ(window.errors[0], "Valid Filename not Specified");
}

}  // namespace
}  // namespace kesto

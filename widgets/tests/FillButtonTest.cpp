// The fill button: the file kind by extension, tooltips, what a click does per colour role, an asset
// dropped from the browser as MIME data, and a movie's preview frames.
#include "widgets/FillButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "widgets/BrowserDropTarget.h"

namespace kesto {
namespace {

// Drives a fill button through its state, its clicks and its drops while a recording set of
// services answers in place of dialogs, movies and the scene. The fixture installs those services
// before each test and takes them away afterwards; a test sets their public fields to choose the
// answers, calls the button, then reads back what was recorded. Pictures are real files in a
// temporary folder, whereas movies come from memory and need no file on disk. Clicks are decided
// by the button's state, and the tests check that decision both directly and through the button.
QApplication& App() {
  static int argc = 1;
  static char name[] = "fill_button_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform variable has to be set before this line, because Qt reads it while constructing
  // the application. Its last argument, 0, keeps a value the environment already has.
  static QApplication* app = qApp != nullptr ? qApp : new QApplication(argc, argv);
  return *app;
}

// A movie of solid frames: frame i is grey level 10 × i.
class FakeMovie : public IFillMovieReader {
public:
  explicit FakeMovie(int frames) : m_frames(frames) {}
  int FrameCount() const override { return m_frames; }
  float FrameRate() const override { return 25.f; }
  int Width() const override { return 16; }
  int Height() const override { return 8; }
  int BitsPerPixel() const override { return 24; }
  // The grey level tells a test which frame it got: frame 5 gives 50. QColor takes components up
  // to 255, so an index above 25 would give no valid colour.
  QImage Frame(int index) override {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(QColor(10 * index, 10 * index, 10 * index));
    return image;
  }

private:
  int m_frames;
};

// Answers the button's requests from public fields and notes the calls in counters and lists. The
// defaults describe the ordinary case: a scene and a main window exist, a movie has ten frames,
// the colour dialog is confirmed, and there is no file choice or gradient preset.
class Services : public IFillButtonServices {
public:
  bool HasSceneDocument() override { return scene; }
  // Counts the attempt even when the open fails. A negative frame count stands for a movie that
  // cannot be opened; otherwise the caller receives and owns a new reader.
  std::unique_ptr<IFillMovieReader> OpenMovie(const std::string&, bool quickTime) override {
    ++movies;
    lastQuickTime = quickTime;
    return frames < 0 ? nullptr : std::make_unique<FakeMovie>(frames);
  }
  void OpenPaletteDialog(CFillButton&, FillClickAction action) override { palette.push_back(action); }
  void SendSheetFileRequest(CFillButton&) override { ++sheet; }
  // Keeps the path the dialog was opened with, so a test can see that the button passed its
  // current file. An empty answer means the user cancelled.
  std::string ChooseFile(QWidget*, const std::string& current) override {
    shownPath = current;
    return choose;
  }
  // On a cancel the output colour is left untouched and just the count goes up.
  bool ChooseColor(QWidget*, COLORREF, const std::array<COLORREF, 16>&, COLORREF& chosen) override {
    ++colourDialogs;
    if (cancelColour) return false;
    chosen = RGB(1, 2, 3);
    return true;
  }
  void ShowMessage(QWidget*, const std::string& text, const std::string& title) override { messages.push_back(title + ": " + text); }
  bool HasMainWindow() override { return mainWindow; }
  // The comma expression counts the call and then answers true, whatever the count is.
  bool EditBackgroundRamp(CFillButton&) override { return ++backgroundEdits, true; }
  // The source flag is noted before the preset is looked at, so refused requests appear in the
  // list too.
  bool GradientPreset(bool fromPalette, FillBackground& out) override {
    presetFromPalette.push_back(fromPalette);
    if (!preset) return false;
    out = *preset;
    return true;
  }
  void FinishGradientEdit(CFillButton&) override { ++finished; }
  // Fills the whole picture with the first anchor's red part and drops green and blue. One pixel
  // is then enough to tell the gradient from a file's picture.
  QImage RampPicture(const AnchorInformation& anchors, int, QSize size) override {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(GetRValue(anchors.m_Anchors[0].m_Color), 0, 0));
    return image;
  }
  bool scene = true, mainWindow = true;
  int backgroundEdits = 0, finished = 0;
  // Left empty, this makes GradientPreset refuse.
  std::optional<FillBackground> preset;
  std::vector<bool> presetFromPalette;
  // Frame count for the next movie opened; -1 makes the open fail.
  int frames = 10;
  int movies = 0, sheet = 0, colourDialogs = 0;
  bool lastQuickTime = false, cancelColour = false;
  std::vector<FillClickAction> palette;
  std::string choose, shownPath;
  std::vector<std::string> messages;
};

// Holds the services and the temporary folder for one test. Buttons are locals of the test body,
// so they are gone before TearDown withdraws the services.
class FillButtonTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    SetFillButtonServices(&services);
    char pattern[] = "/tmp/kesto-fill-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test writes pictures
    // without a folder of its own.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The global pointer refers to a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
    SetFillButtonServices(nullptr);
    std::filesystem::remove_all(dir);
  }
  // Writes a small readable picture with red at 200, PNG whatever the name's extension, and
  // returns its full path.
  std::string WritePicture(const char* name) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    const std::string path = (dir / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  Services services;
  std::filesystem::path dir;
};

// Case does not matter in the extension. A name that is nothing but an extension, such as ".avi",
// has no stem and falls back to Picture, as "p.png" does; an empty path is None.
TEST_F(FillButtonTest, KindByExtension) {
  const std::pair<const char*, FillFileKind> cases[] = {
      {"", FillFileKind::None},          {"a.Tavisk", FillFileKind::Tavisk}, {"x.TAVISK", FillFileKind::Tavisk},
      {".Tavisk", FillFileKind::Picture}, {"clip.avi", FillFileKind::Avi},   {".avi", FillFileKind::Picture},
      {"m.MOV", FillFileKind::QuickTime}, {"n.kqn", FillFileKind::NodeObject}, {"p.png", FillFileKind::Picture},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(FillButtonState::KindOf(path), kind) << path;
}

TEST_F(FillButtonTest, TooltipsFollowTheKind) {
  CFillButton button;
  button.SetColor(RGB(12, 34, 56));
  EXPECT_EQ(button.toolTip().toStdString(), "RGB(12, 34, 56)");
  const std::string picture = WritePicture("face.png");
  EXPECT_TRUE(button.SetFile(picture, 0, false));
  EXPECT_EQ(button.toolTip().toStdString(), picture);
  EXPECT_FALSE(button.Preview().isNull());
  AnchorInformation ramp;
  // Setting a ramp must drop the file's path from the tooltip text.
  button.SetRamp(ramp, 0);
  EXPECT_EQ(button.State().TooltipText(), "");
}

// The fill type is looked at first and the role second: role 3 edits the background ramp on a
// colour fill (2) but asks the sheet for a file on a file fill (1). Either argument being false,
// or ClickDisabled, turns every case in the table into None.
TEST_F(FillButtonTest, ClickRoutingPerRole) {
  struct Case {
    int fillType, role;
    FillClickAction expected;
  } cases[] = {
      {2, -1, FillClickAction::SystemColor},     {2, 5, FillClickAction::SystemColor},
      {2, 2, FillClickAction::SystemColorCancelIsOne}, {2, 3, FillClickAction::BackgroundRamp},
      {2, 4, FillClickAction::None},             {2, 0, FillClickAction::PaletteDialog},
      {2, 1, FillClickAction::PaletteDialog},    {1, 3, FillClickAction::SheetFileRequest},
      {1, 0, FillClickAction::BrowseFile},       {3, 0, FillClickAction::RampDialog},
  };
  for (const Case& c : cases) {
    FillButtonState state;
    state.FillType = c.fillType;
    state.ColorRole = c.role;
    EXPECT_EQ(state.ClickAction(true, true), c.expected) << c.fillType << " " << c.role;
    EXPECT_EQ(state.ClickAction(false, true), FillClickAction::None);
    EXPECT_EQ(state.ClickAction(true, false), FillClickAction::None);
    state.ClickDisabled = true;
    EXPECT_EQ(state.ClickAction(true, true), FillClickAction::None);
  }
  // Through the button: the system dialog sets the colour; a cancel in role 2 answers 1 (Click false).
  CFillButton button;
  // A new button starts as a colour fill whose role leads to the system dialog, so no state has to
  // be set first.
  EXPECT_TRUE(button.Click());
  EXPECT_EQ(button.State().Color, RGB(1, 2, 3));
  button.State().ColorRole = 2;
  services.cancelColour = true;
  EXPECT_FALSE(button.Click());
  button.State().ColorRole = 0;
  button.Click();
  button.State().FillType = 1;
  button.State().ColorRole = 3;
  button.Click();
  EXPECT_EQ(services.sheet, 1);
  // One entry proves that just the role 0 click reached the palette; the sheet request went its
  // own way.
  EXPECT_EQ(services.palette, (std::vector<FillClickAction>{FillClickAction::PaletteDialog}));
  // No scene document: nothing happens.
  services.scene = false;
  // Role and type go back to values that would open the colour dialog, so the missing scene is the
  // one thing left that can stop it.
  button.State().ColorRole = -1;
  button.State().FillType = 2;
  const int before = services.colourDialogs;
  button.Click();
  EXPECT_EQ(services.colourDialogs, before);
}

// A chosen file moves the file mode from 1 to 2 and emits fileChanged once. A cancel returns
// false, keeps the path and emits nothing, though the dialog was still given the current path.
TEST_F(FillButtonTest, BrowsingTakesTheFileAndTellsTheParent) {
  CFillButton button;
  int changes = 0;
  QObject::connect(&button, &CFillButton::fileChanged, [&] { ++changes; });
  button.State().FillType = 1;
  services.choose = WritePicture("chosen.png");
  button.SetFileMode(1);
  EXPECT_TRUE(button.BrowseFile());
  EXPECT_EQ(button.State().Path, services.choose);
  EXPECT_EQ(button.State().FileMode, 2);
  EXPECT_EQ(changes, 1);
  services.choose.clear();
  EXPECT_FALSE(button.BrowseFile());
  EXPECT_EQ(services.shownPath, button.State().Path);
  EXPECT_EQ(changes, 1);
}

TEST_F(FillButtonTest, SameFileAgainInModeOneShowsTheBareFace) {
  CFillButton button;
  const std::string picture = WritePicture("again.png");
  button.SetFile(picture, 0, false);
  // Changing the mode alone keeps the preview. It is the second SetFile with the same path that
  // clears it, and that call still reports success.
  button.SetFileMode(1);
  EXPECT_FALSE(button.Preview().isNull());
  EXPECT_TRUE(button.SetFile(picture, 0, false));
  EXPECT_TRUE(button.Preview().isNull());
}

TEST_F(FillButtonTest, AMimeDropOfAnAssetSetsTheFile) {
  CFillButton button;
  // Must be set before the first paint, since the target is registered there; grab() forces that
  // paint without showing the window.
  button.State().AcceptDrops = true;
  button.resize(40, 40);
  button.grab();  // the first paint registers the drop target
  ASSERT_NE(button.DropTarget(), nullptr);
  int changes = 0;
  QObject::connect(&button, &CFillButton::fileChanged, [&] { ++changes; });
  const std::string picture = WritePicture("dropped.png");
  // The events below hold a plain pointer to this data, so the owner has to outlive both of them.
  std::unique_ptr<QMimeData> data(CBrowserDropTarget::MakeMimeData({1, "Dropped", picture}));
  // The drop target watches the button's events (there is no drag in flight here, so the drop is handed
  // to the watcher as the event loop would).
  QObject* watcher = button.DropTarget();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  watcher->eventFilter(&button, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  watcher->eventFilter(&button, &drop);
  EXPECT_EQ(button.State().Path, picture);
  EXPECT_EQ(changes, 1);
  // A font asset is not taken by a fill button; a Tavisk record names the clip.
  std::unique_ptr<QMimeData> font(CBrowserDropTarget::MakeMimeData({3, "Font", "x.ttf"}));
  EXPECT_FALSE(button.DropTarget()->Accepts(font.get()));
  // The record's name becomes the file name and its type the extension.
  EXPECT_EQ(FillButtonState::DropPath("Clip 7", "Tavisk"), "Clip 7.Tavisk");
  // A picture that cannot be read shows its text under "Cannot read texture file".
  std::unique_ptr<QMimeData> bad(CBrowserDropTarget::MakeMimeData({1, "Bad", (dir / "missing.png").string()}));
  QDropEvent badDrop(QPointF(10, 10), Qt::CopyAction, bad.get(), Qt::LeftButton, Qt::NoModifier);
  watcher->eventFilter(&button, &badDrop);
  ASSERT_EQ(services.messages.size(), 1u);
  // rfind with position 0 tests for a prefix; the fake service puts the title before the text, so
  // this checks the title.
  EXPECT_EQ(services.messages[0].rfind(kCannotReadTextureTitle, 0), 0u);
  // The unreadable picture still counts as a change: the drop signals although a message was
  // shown.
  EXPECT_EQ(changes, 2);
}

TEST_F(FillButtonTest, MoviePreviewSteppingAndItsLimits) {
  CFillButton button;
  // The path need not exist, because the services supply the movie. An .avi must ask for the
  // reader with the QuickTime flag off.
  EXPECT_TRUE(button.SetFile("/movies/clip.avi", 0, false));
  EXPECT_FALSE(services.lastQuickTime);
  int count = 0;
  float rate = 0;
  button.GetFrameInfo(&count, &rate);
  EXPECT_EQ(count, 10);
  EXPECT_FLOAT_EQ(rate, 25.f);
  EXPECT_EQ(button.Preview().size(), QSize(80, 80));
  EXPECT_TRUE(button.ShowFrame(5));
  // Frame 5 is grey 10 × 5 = 50, read at the middle of the 80 by 80 preview.
  EXPECT_EQ(qGray(button.Preview().pixel(40, 40)), 50);
  EXPECT_FALSE(button.ShowFrame(10));  // the frame count itself is past the end
  // A refused frame clears the preview instead of leaving frame 5 on show. The movie's size and
  // depth can still be asked for afterwards.
  EXPECT_TRUE(button.Preview().isNull());
  EXPECT_FALSE(button.ShowFrame(-1));
  int w = 0, h = 0, bits = 0;
  EXPECT_TRUE(button.GetPictureInfo(w, h, bits));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(bits, 24);
  // A QuickTime movie that does not open says so and shows one black pixel.
  services.frames = -1;
  // With the frame count at -1 the open returns no reader, which leads to the message and the
  // one-pixel preview.
  button.SetFile("/movies/bad.mov", 0, false);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find(kPreviewNotAvailableText), std::string::npos);
  EXPECT_EQ(button.Preview().size(), QSize(1, 1));
}

TEST_F(FillButtonTest, ANodeObjectThumbnailShorterThanItsPictureIsRefused) {
  CFillButton button;
  const std::string shortFile = (dir / "short.kqn").string();
  // The temporary stream is closed at the end of this statement, so all 1000 bytes are on disk
  // before the button reads them.
  std::ofstream(shortFile, std::ios::binary) << std::string(1000, 'x');
  button.SetFile(shortFile, 0, false);
  EXPECT_TRUE(button.Preview().isNull());
  const std::string full = (dir / "full.kqn").string();
  {
    std::ofstream out(full, std::ios::binary);
    // A full thumbnail is side × side pixels of four bytes with nothing in front of them. The
    // bytes start at zero, so the one set below is the sole colour.
    std::string pixels(size_t(kNodeObjectSide) * kNodeObjectSide * 4, '\0');
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = char(255);  // red in the first byte
    out << pixels;
  }
  button.SetFile(full, 0, false);
  ASSERT_FALSE(button.Preview().isNull());
  // Red and blue are swapped.
  EXPECT_EQ(qBlue(button.Preview().pixel(3, 3)), 255);
  EXPECT_EQ(qRed(button.Preview().pixel(3, 3)), 0);
}

TEST_F(FillButtonTest, SetFillTypeTwoAlwaysReappliesTheColour) {
  CFillButton button;
  button.SetColor(RGB(5, 5, 5));
  // Writing the state directly bypasses SetColor and leaves the old tooltip. SetFillType(2) must
  // refresh it even though the button is already a colour fill.
  button.State().Color = RGB(6, 6, 6);
  button.SetFillType(2);
  EXPECT_EQ(button.toolTip().toStdString(), "RGB(6, 6, 6)");
}

// The background role: the colour dialog's gradient becomes the button's background, a file fill then
// shows that gradient instead of its file, and the edit's end reaches the sheet.
TEST_F(FillButtonTest, BackgroundRoleTakesTheGradientAndShowsItOverAFile) {
  CFillButton button;
  button.resize(40, 30);
  // Without a main window nothing is edited or taken over.
  services.mainWindow = false;
  EXPECT_FALSE(button.EditBackgroundRamp());
  AnchorInformation red;
  red.m_Anchors[0].m_Color = RGB(200, 0, 0);
  button.SetBackgroundGradient(red, 3);
  // The drawing case 3 was not taken, because there was no main window.
  EXPECT_EQ(button.Background().drawingCase, 0);
  services.mainWindow = true;
  EXPECT_TRUE(button.EditBackgroundRamp());
  EXPECT_EQ(services.backgroundEdits, 1);
  // The colours are taken although the case number is out of range, and the case stays 0.
  button.SetBackgroundGradient(red, 12);  // outside the nine cases
  EXPECT_EQ(button.Background().drawingCase, 0);
  EXPECT_EQ(button.Background().anchors.m_Anchors[0].m_Color, RGB(200, 0, 0));

  // No preset: nothing changes.
  const std::string picture = WritePicture("back.png");
  button.SetFile(picture, 0, false);
  EXPECT_FALSE(button.TakeGradientPreset(true));
  EXPECT_EQ(button.State().FileMode, 0);
  FillBackground preset;
  // Mode 0 and alpha 0.5 are chosen to differ from what the button must end with: taking a preset
  // sets mode 1 and full alpha but keeps the drawing case.
  preset.mode = 0;
  preset.alpha = 0.5f;
  preset.anchors.m_Anchors[0].m_Color = RGB(90, 0, 0);
  preset.anchors.m_Anchors[0].m_Enabled = 1;
  preset.drawingCase = 2;
  services.preset = preset;
  EXPECT_TRUE(button.TakeGradientPreset(false));
  EXPECT_EQ(services.presetFromPalette, (std::vector<bool>{true, false}));
  EXPECT_EQ(button.Background().mode, 1);
  EXPECT_EQ(button.Background().alpha, 1.0f);
  EXPECT_EQ(button.Background().drawingCase, 2);
  EXPECT_EQ(button.State().FileMode, 3);
  // A file set in mode 3 keeps the path but shows the gradient.
  const std::string other = WritePicture("other.png");
  EXPECT_TRUE(button.SetFile(other, 4, false));
  EXPECT_EQ(button.State().Path, other);
  EXPECT_EQ(button.State().FrameIndex, 4);
  ASSERT_FALSE(button.Preview().isNull());
  // Red 90 is the preset's first anchor; the file's own picture would show 200.
  EXPECT_EQ(qRed(button.Preview().pixel(0, 0)), 90);
  EXPECT_EQ(button.State().FillType, 1);

  // A solid button keeps its mode.
  CFillButton solid;
  EXPECT_TRUE(solid.TakeGradientPreset(true));
  EXPECT_EQ(solid.State().FileMode, 0);

  // Disabled by hand here so that the end of the edit can be seen to enable the button again.
  button.setEnabled(false);
  button.FinishGradientEdit();
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(services.finished, 1);
}

}  // namespace
}  // namespace kesto

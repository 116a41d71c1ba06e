/*
 * Drives the safe-title adjustment against a real main frame, mostly through the dialog's model
 * and finally through its Qt window. The six values run x, y, width and height in pixels, then
 * width and height as percentages of the canvas. An edit reaches the frame at once, so the tests
 * read results from the frame and not from the dialog. Tests that use the model directly call
 * OnInitDialog before any edit, and OnCancel goes back to the values the dialog started with.
 * Areas also travel through a small binary file and through the settings folder.
 */
#include <gtest/gtest.h>

#include <QDoubleSpinBox>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/MainFrame.h"
#include "app/SafeTitleAdjust.h"
#include "app/tests/OffscreenApplication.h"
#include "app/tests/TestSupport.h"
#include "app/ui/SafeTitleAdjustDlg.h"
#include "platform/Archive.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Values = CSafeTitleAdjust::Values;

// A frame on a 720x486 canvas in a settings folder of its own.
class SafeTitleTest : public ::testing::Test {
protected:
  std::unique_ptr<CMainFrame> MakeFrame(SIZE canvas = {720, 486}) {
    auto frame = std::make_unique<CMainFrame>(m_folder.Path().string(), m_folder.Path() / "files");
    frame->ApplyCanvasSize(canvas, true);
    return frame;
  }
  fs::path File(const char* name) const { return m_folder.Path() / name; }
  // Writes the version as four bytes and then the bare floats, with no count, in the machine's own
  // byte order. Six floats give 4 + 6 * 4 = 28 bytes; other counts make a malformed record.
  static void WriteRecord(const fs::path& path, int32_t version, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&version), 4);
    for (float v : values) out.write(reinterpret_cast<const char*>(&v), 4);
  }
  // The tolerance absorbs float rounding: 48.6 has no exact float form, so a value read back from
  // a file differs slightly from the double expected here.
  static void ExpectValues(const Values& actual, const Values& expected) {
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << "value " << i;
  }

  // A fixture member outlives the frames made in a test body, so the folder still exists when a
  // frame saves its settings on destruction.
  testing::ConfigFolder m_folder;
};

TEST_F(SafeTitleTest, ResetCentreAndEditsMoveTheFrameValuesAtOnce) {
  auto frame = MakeFrame();
  // The percentages go in as 0, so the checks below pass only if the dialog works them out from
  // the pixels.
  frame->SetSafeTitleValues({10, 20, 300, 200, 0, 0});
  CSafeTitleAdjust dialog(frame.get());
  bool cleared = false;
  dialog.clearCanvasSafeRect = [&] { cleared = true; };
  dialog.OnInitDialog();
  // The percentages are computed from the pixel values at the start.
  EXPECT_NEAR(dialog.Control(CSafeTitleAdjust::kWidthPercent).value, 300 * 100.0 / 720, 1e-9);
  EXPECT_NEAR(dialog.Control(CSafeTitleAdjust::kHeightPercent).value, 200 * 100.0 / 486, 1e-9);

  dialog.OnReset();
  EXPECT_TRUE(cleared);
  // Reset leaves a tenth of the canvas free on each side: 720 * 0.1 = 72 and 486 * 0.1 = 48.6,
  // with 80 percent of each dimension between the margins.
  ExpectValues(frame->GetSafeTitleValues(), {72, 48.6, 576, 388.8, 80, 80});

  struct Edit {
    CSafeTitleAdjust::Field field;
    double value;
    Values frame;
  };
  // The edits build on one another, so their order matters. A size and its percentage follow each
  // other: 50 percent of 720 gives 360, and a height of 243 gives 50 percent of 486. The width of
  // 1000 is held at 720, which is 100 percent.
  const Edit edits[] = {
      {CSafeTitleAdjust::kWidthPercent, 50, {72, 48.6, 360, 388.8, 50, 80}},
      {CSafeTitleAdjust::kHeight, 243, {72, 48.6, 360, 243, 50, 50}},
      {CSafeTitleAdjust::kX, 5, {5, 48.6, 360, 243, 50, 50}},
      {CSafeTitleAdjust::kHeightPercent, 10, {5, 48.6, 360, 48.6, 50, 10}},
      {CSafeTitleAdjust::kWidth, 1000, {5, 48.6, 720, 48.6, 100, 10}},  // the control's range holds
  };
  for (const Edit& e : edits) {
    dialog.OnValueChanged(e.field, e.value);
    ExpectValues(frame->GetSafeTitleValues(), e.frame);
  }
  // The width is still the full 720 here, which would centre to x = 0; at 360 the expected x is
  // (720 - 360) / 2 = 180.
  dialog.OnValueChanged(CSafeTitleAdjust::kWidth, 360);
  dialog.OnCenter();
  EXPECT_NEAR(frame->GetSafeTitleValues()[0], 180, 1e-9);
  EXPECT_NEAR(frame->GetSafeTitleValues()[1], (486 - 48.6) * 0.5, 1e-3);

  dialog.OnCancel();
  // Cancel undoes the whole series of edits, but the percentages come back as computed from the
  // pixels, about 41.67 and 41.15, not as the zeros first set.
  ExpectValues(frame->GetSafeTitleValues(), {10, 20, 300, 200, 300 * 100.0 / 720, 200 * 100.0 / 486});
}

TEST_F(SafeTitleTest, CancelGivesBackAnUnsetArea) {
  auto frame = MakeFrame();
  const Values unset = frame->GetSafeTitleValues();
  // A new frame marks the area as unset with a negative x; the test means nothing without that
  // starting state.
  ASSERT_LT(unset[0], 0);
  CSafeTitleAdjust dialog(frame.get());
  dialog.OnInitDialog();
  dialog.OnReset();
  dialog.OnCancel();
  EXPECT_EQ(frame->GetSafeTitleValues()[0], -1.0);
  EXPECT_EQ(frame->GetSafeTitleValues()[3], -1.0);
}

TEST_F(SafeTitleTest, FilesRoundTripAndKeepToTheirVersion) {
  auto frame = MakeFrame();
  CSafeTitleAdjust dialog(frame.get());
  dialog.OnInitDialog();
  dialog.OnReset();
  const fs::path saved = File("area.saf");
  dialog.SaveFile(saved.string());
  EXPECT_EQ(fs::file_size(saved), CSafeTitleAdjust::kFileBytes);

  // Overwrites all six values, so only a real load can bring the saved ones back.
  frame->SetSafeTitleValues({1, 2, 3, 4, 5, 6});
  std::string error;
  ASSERT_TRUE(frame->LoadSafeTitleFile(saved.string(), error)) << error;
  ExpectValues(frame->GetSafeTitleValues(), {72, 48.6, 576, 388.8, 80, 80});

  struct Case {
    const char* name;
    int32_t version;
    size_t floats;
    bool loads;
  };
  // The record is judged by version and by length: three floats make 16 bytes and sixty make 244,
  // against 28 for six.
  const Case cases[] = {
      {"v0.saf", 0, 6, true},       // older versions read the same record
      {"v2.saf", 2, 6, false},      // a newer version is refused
      {"short.saf", 1, 3, false},   // cut off
      {"long.saf", 1, 60, false},   // not a safe-title record
  };
  for (const Case& c : cases) {
    const Values before = {7, 8, 9, 10, 11, 12};
    // Values that differ from the file's 33s show whether a refused file left the frame untouched.
    frame->SetSafeTitleValues(before);
    WriteRecord(File(c.name), c.version, std::vector<float>(c.floats, 33.0f));
    // Without this, a message left by an earlier case could satisfy the check for an error text.
    error.clear();
    EXPECT_EQ(frame->LoadSafeTitleFile(File(c.name).string(), error), c.loads) << c.name;
    if (c.loads) {
      ExpectValues(frame->GetSafeTitleValues(), {33, 33, 33, 33, 33, 33});
    } else {
      EXPECT_FALSE(error.empty()) << c.name;
      ExpectValues(frame->GetSafeTitleValues(), before);
    }
  }
  EXPECT_FALSE(frame->LoadSafeTitleFile(File("missing.saf").string(), error));
}

TEST_F(SafeTitleTest, ASaveThatCannotBeWrittenIsReported) {
  auto frame = MakeFrame();
  CSafeTitleAdjust dialog(frame.get());
  dialog.OnInitDialog();
  fs::create_directories(File("folder.saf"));
  // Neither target can be opened for writing: the first is itself a directory, the second lies in
  // a folder that does not exist and must not be created by the attempt.
  for (const fs::path& target : {File("folder.saf"), File("missing") / "area.saf"})
    EXPECT_THROW(dialog.SaveFile(target.string()), ArchiveException) << target;
  EXPECT_FALSE(fs::exists(File("missing")));
}

TEST_F(SafeTitleTest, TheSettingsKeepTheAreaAcrossResolutions) {
  {
    auto frame = MakeFrame();
    frame->SetSafeTitleValues({72, 48.6, 576, 388.8, 80, 80});
  }  // the frame saves on its way out
  auto frame = MakeFrame({1920, 1080});
  frame->SerializeSafeTitle(true);
  // The area keeps its share of the canvas, not its pixels: 72 / 720 of 1920 is 192, and 388.8 /
  // 486 of 1080 is 864. The percentages therefore stay at 80.
  ExpectValues(frame->GetSafeTitleValues(), {192, 108, 1536, 864, 80, 80});
}

TEST_F(SafeTitleTest, TheWindowFollowsTheModelAndCancelRestores) {
  testing::Application();
  auto frame = MakeFrame();
  frame->SetSafeTitleValues({10, 20, 300, 200, 0, 0});
  CSafeTitleAdjustDlg window(nullptr, frame.get());
  window.Spin(CSafeTitleAdjust::kWidthPercent)->setValue(50);
  EXPECT_DOUBLE_EQ(window.Spin(CSafeTitleAdjust::kWidth)->value(), 360);
  EXPECT_DOUBLE_EQ(frame->GetSafeTitleValues()[2], 360);

  const fs::path saved = File("window.saf");
  // Stands in for the file chooser and ignores its argument, so Save and Recall use the same path.
  window.choosePath = [&](bool) { return QString::fromStdString(saved.string()); };
  window.Save();
  window.Spin(CSafeTitleAdjust::kX)->setValue(99);
  window.Recall();
  EXPECT_DOUBLE_EQ(window.Spin(CSafeTitleAdjust::kX)->value(), 10);
  EXPECT_DOUBLE_EQ(frame->GetSafeTitleValues()[0], 10);

  window.reject();
  // The recalled file holds a width of 360, so 300 shows that rejecting returns to the values from
  // before the window opened, not to the last ones loaded.
  EXPECT_DOUBLE_EQ(frame->GetSafeTitleValues()[2], 300);
}

}  // namespace
}  // namespace kesto

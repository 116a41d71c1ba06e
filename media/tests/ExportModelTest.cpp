/*
 * Checks the save dialog's data model and the pixel and field helpers of the export, with no
 * window, canvas or movie. The dialog tests build a CAnimationSaveDlg, feed it a filter position,
 * typed entries or channel figures, and read its public fields back. LastFilterIndex() is shared
 * between dialogs and outlives them, so a test that depends on the starting format sets it before
 * constructing one, and several put it back to 1 at the end. The external-parameter test is the
 * one that goes through a file, written to the test's temporary folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "media/AnimationSaveDlg.h"

namespace kesto {
namespace {

// In these rows the position equals the type id up to 26. Position 27 is the wildcard entry with
// id -1, and a position past the end gives 0, so 0 and -1 must stay distinct.
TEST(ExportModelTest, FileTypesKeepTheirPositionsAndIds) {
  const struct { int position; int typeId; const char* filter; const char* extension; } cases[] = {
    {1, 1, "Kesto (*.kst)", "kst"}, {2, 2, "QuickTime Movie (*.mov)", "mov"}, {3, 3, "AVI Files (*.avi)", "avi"},
    {18, 18, "PNG (*.png)", "png"}, {23, 23, "Tiff (*.tif)", "tif"}, {24, 24, "Quantel (*.vpb)", "vpb"},
    {26, 26, "XWD (*.xwd)", "xwd"}, {27, -1, "All Files (*.*)", "*"},
  };
  // Set before the dialog is built, because a new dialog starts on the remembered position.
  LastFilterIndex() = 1;
  CAnimationSaveDlg dlg;
  ASSERT_EQ(dlg.FilterCount(), 27);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(dlg.TypeIdAt(c.position), c.typeId);
    EXPECT_STREQ(ExportFileTypeAt(c.position)->filter, c.filter);
    dlg.SetFilterIndex(c.position);
    EXPECT_EQ(dlg.DefaultExtension(), c.extension);
    EXPECT_EQ(LastFilterIndex(), c.position);
  }
  EXPECT_EQ(dlg.TypeIdAt(28), 0);
  const std::string& buffer = dlg.FilterBuffer();
  // The explicit length 20 is needed because the literal holds null bytes. The 18 bytes compared
  // are the 13 of the label, its null and the first four of the pattern.
  EXPECT_EQ(buffer.substr(0, 18), std::string("Kesto (*.kst)\0*.kst\0", 20).substr(0, 18));
  // A Windows filter string is a row of null-terminated strings closed by one more null, hence two
  // at the end.
  EXPECT_EQ(buffer.substr(buffer.size() - 2), std::string("\0\0", 2));
}

// This constructor takes its list from the remembered position: 24 gives a single entry, which
// sits at position 1 but keeps type id 24, and 18 gives an empty list.
TEST(ExportModelTest, SecondConstructorOffersQuantelOnlyAfterIt) {
  LastFilterIndex() = 24;
  // With -1 for both ends the range collapses to the third argument, frame 7.
  CAnimationSaveDlg quantel(-1, -1, 7);
  EXPECT_EQ(quantel.FilterCount(), 1);
  EXPECT_EQ(quantel.TypeIdAt(1), 24);
  EXPECT_EQ(quantel.StartFrame, 7);
  EXPECT_EQ(quantel.EndFrame, 7);
  EXPECT_EQ(quantel.FrameLimit, 1);
  LastFilterIndex() = 18;
  CAnimationSaveDlg other(5, 3, 0);
  EXPECT_EQ(other.FilterCount(), 0);
  // The end 3 lies before the start 5 and is raised to it.
  EXPECT_EQ(other.EndFrame, 5);
  LastFilterIndex() = 1;
}

TEST(ExportModelTest, DefaultNames) {
  LastFilterIndex() = 18;
  CAnimationSaveDlg dlg;
  // A name made of digits is padded to eight places, an old extension is replaced, and other names
  // just gain the extension of the current filter.
  EXPECT_EQ(dlg.DefaultName("123"), "00000123.png");
  EXPECT_EQ(dlg.DefaultName("clip.old"), "clip.png");
  EXPECT_EQ(dlg.DefaultName("Opening titles"), "Opening titles.png");
  LastFilterIndex() = 1;
}

TEST(ExportModelTest, ValidationRefusesEachRuleInOrder) {
  CAnimationSaveDlg dlg;
  dlg.FrameLimit = 50;
  // The first row breaks two rules, since 51 is over the limit and also after the end 50; the
  // range message must win. Later rows pass the earlier checks and fail at the next one, for
  // example width 100 is accepted so that height 1 is reached.
  const struct { CAnimationSaveDlg::Entries entries; const char* refusal; } cases[] = {
    {{"51", "50", "720", "486"}, "Start Frame must be between 0 and 50"},
    {{"x", "50", "720", "486"}, "Start Frame must be between 0 and 50"},
    {{"0", "51", "720", "486"}, "End Frame must be between 0 and 50"},
    {{"10", "9", "720", "486"}, "End Frame must not be less than Start Frame"},
    {{"0", "50", "99", "486"}, "Image Width must be greater than or equal to 100"},
    {{"0", "50", "100", "1"}, "Image Height must be greater than 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const auto refusal = dlg.Validate(c.entries);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, c.refusal);
  }
  // Blank frame entries are accepted and the range stands at 0 to 50. Width 100 and height 2 are
  // the smallest whole numbers that pass.
  EXPECT_FALSE(dlg.Validate({"", "", "100", "2"}).has_value());
  EXPECT_EQ(dlg.StartFrame, 0);
  EXPECT_EQ(dlg.EndFrame, 50);
  EXPECT_EQ(dlg.Width, 100);
}

TEST(ExportModelTest, ImageTypeTakesCurrentFrameAndClearsFieldRender) {
  LastFilterIndex() = 3;
  CAnimationSaveDlg dlg;
  CAnimationSaveDlg::ChannelInfo channel;
  channel.frameCount = 90;
  channel.currentFrame = 12;
  dlg.Open(channel);
  const auto movie = dlg.UpdateRange(channel);
  EXPECT_EQ(movie.start, 0);
  EXPECT_EQ(movie.end, 90);
  EXPECT_TRUE(dlg.FieldRender);
  // Switching from a movie type to a still type narrows the range from 0..90 to the current frame,
  // 12, and turns field rendering off.
  dlg.SetFilterIndex(18);
  const auto still = dlg.UpdateRange(channel);
  EXPECT_EQ(still.start, 12);
  EXPECT_EQ(still.end, 12);
  EXPECT_FALSE(dlg.FieldRender);
  // An explicit choice made after the switch must survive the next UpdateRange, although the type
  // is still an image.
  dlg.SetFieldRender(true);
  dlg.UpdateRange(channel);
  EXPECT_TRUE(dlg.FieldRender);  // the operator's click holds
  LastFilterIndex() = 1;
}

TEST(ExportModelTest, MessageTypeTakesTheRangeOverAllTransitions) {
  LastFilterIndex() = 1;
  CAnimationSaveDlg dlg;
  CAnimationSaveDlg::ChannelInfo channel;
  channel.frameCount = 90;
  // More than one transition makes the range end at the last transition frame, 149, instead of the
  // frame count, 90. The limit becomes 149 + 1 = 150.
  channel.transitionCount = 2;
  channel.lastTransitionFrame = 149;
  dlg.Open(channel);
  const auto range = dlg.UpdateRange(channel);
  EXPECT_TRUE(dlg.UseTransitionRange);
  EXPECT_EQ(range.end, 149);
  EXPECT_EQ(dlg.FrameLimit, 150);
  EXPECT_FALSE(dlg.Validate({"999", "999", "720", "486"}).has_value());  // the fields are not read
  EXPECT_EQ(dlg.EndFrame, 149);
  // Back at one transition the frame count decides again, so the flag must be recomputed on each
  // update and not stay set.
  channel.transitionCount = 1;
  EXPECT_EQ(dlg.UpdateRange(channel).end, 90);
  EXPECT_FALSE(dlg.UseTransitionRange);
}

TEST(ExportModelTest, FieldRulePerFrameAndStandard) {
  // A range 0..10: frames 0 and 9 whole, the others two fields.
  for (int frame = 0; frame <= 10; ++frame) {
    // The second whole frame is end - 1, here 9, and not the end itself; frame 10 is split.
    const auto modes = FieldModesForFrame(frame, 0, 10, true, true, false);
    if (frame == 0 || frame == 9) EXPECT_EQ(modes, std::vector<int>{0}) << frame;
    else EXPECT_EQ(modes, (std::vector<int>{1, 2})) << frame;
  }
  // Turning the fifth argument off or the sixth on swaps the two fields, and turning the fourth
  // off gives one whole read.
  EXPECT_EQ(FieldModesForFrame(5, 0, 10, true, false, false), (std::vector<int>{2, 1}));
  EXPECT_EQ(FieldModesForFrame(5, 0, 10, true, true, true), (std::vector<int>{2, 1}));
  EXPECT_EQ(FieldModesForFrame(5, 0, 10, false, true, false), std::vector<int>{0});
  // The movie writer keeps both ends whole.
  EXPECT_EQ(MovieFieldModesForFrame(2, 0, 2, true, true, false), std::vector<int>{0});
  // Frame 1 is end - 1 here, which FieldModesForFrame would keep whole; the movie rule splits it.
  EXPECT_EQ(MovieFieldModesForFrame(1, 0, 2, true, true, false), (std::vector<int>{1, 2}));
}

TEST(ExportModelTest, AlphaTables) {
  const auto& invert = InvertTable();
  EXPECT_EQ(invert[0], 255);
  EXPECT_EQ(invert[200], 55);
  // The index is alpha + 256 * colour, so the alpha runs fastest.
  const auto& table = UnpremultiplyTable();
  EXPECT_EQ(table[0 + 256 * 10], 255);     // alpha 0
  EXPECT_EQ(table[255 + 256 * 77], 77);    // opaque keeps the colour
  EXPECT_EQ(table[128 + 256 * 64], 128);   // 255 / 128 * 64 + 0.5
  EXPECT_EQ(table[100 + 256 * 200], 255);  // clamped
  uint8_t pixel[4] = {64, 32, 200, 128};  // R G B A
  UnpremultiplyToBgra(pixel, 1);
  // The result is in place and in the order B, G, R, A. Blue 200 at alpha 128 would be 398 and is
  // clamped, green 32 gives 64 and red 64 gives 128.
  EXPECT_EQ(pixel[0], 255);  // B clamped
  EXPECT_EQ(pixel[1], 64);
  EXPECT_EQ(pixel[2], 128);
  EXPECT_EQ(pixel[3], 128);
  // Rounding goes to the nearest multiple, not upwards: 719 rises to 720 but 485 falls to 484.
  EXPECT_EQ(RoundToMultiple(719, 8), 720);
  EXPECT_EQ(RoundToMultiple(485, 4), 484);
}

TEST(ExportModelTest, InterleaveTakesEvenRowsFromTheFirstField) {
  // One pixel of four bytes by four rows. The result lands in the first argument, which keeps its
  // odd rows and takes rows 0 and 2 from the other.
  std::vector<uint8_t> second(4 * 4, 2), first(4 * 4, 1);
  InterleaveFields(second, first, 1, 4);
  EXPECT_EQ(second, (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2}));
}

TEST(ExportModelTest, ExternalRecordIsReadWithItsSizeChecked) {
  const std::string folder = ::testing::TempDir();
  std::vector<unsigned char> record(1080, 0);
  const std::u16string path = u"/tmp/out.png";
  // The path is stored as 16-bit units, low byte first; the high bytes stay zero from the fill,
  // which also ends the string.
  for (size_t i = 0; i < path.size(); ++i) record[2 * i] = uint8_t(path[i]);
  record[520] = '.', record[522] = 'p', record[524] = 'n', record[526] = 'g';
  record[1032] = 18;
  // Numbers are little-endian: 0xD0 + 2 * 256 = 720 for the width and 0xE6 + 1 * 256 = 486 for the
  // height.
  record[1040] = 3, record[1044] = 9, record[1048] = 0xD0, record[1049] = 2, record[1052] = 0xE6, record[1053] = 1;
  record[1061] = 1;
  const std::string file = folder + "/external.rec";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 1080);
  LastFilterIndex() = 1;
  CAnimationSaveDlg dlg;
  ASSERT_TRUE(dlg.LoadExternalParameters(file, "/home/docs"));
  EXPECT_EQ(dlg.ExternalExtension, "png");
  EXPECT_EQ(dlg.GetExportPath(), "/tmp/out.png");
  EXPECT_FALSE(dlg.PathNotAnsi);
  EXPECT_EQ(dlg.StartFrame, 3);
  EXPECT_EQ(dlg.EndFrame, 9);
  EXPECT_EQ(dlg.Width, 720);
  EXPECT_EQ(dlg.Height, 486);
  EXPECT_EQ(dlg.FilterIndex(), 18);
  EXPECT_EQ(LastFilterIndex(), 18);
  // Byte 2 is the low half of the second character, so the 't' of "/tmp" changes.
  record[2] = 0xE9;  // a character outside ASCII: the export goes to the documents-folder file
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 1080);
  ASSERT_TRUE(dlg.LoadExternalParameters(file, "/home/docs"));
  EXPECT_TRUE(dlg.PathNotAnsi);
  EXPECT_EQ(dlg.GetExportPath(), "/home/docs/IMEExport.png");
  // Reopening truncates the file, leaving it 80 bytes short of a record. The load must fail and
  // leave ExternalParameters false.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 1000);
  EXPECT_FALSE(dlg.LoadExternalParameters(file, "/home/docs"));
  EXPECT_FALSE(dlg.ExternalParameters);
  LastFilterIndex() = 1;
}

}  // namespace
}  // namespace kesto

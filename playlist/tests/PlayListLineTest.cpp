// Playlist lines: fields by column and by name, blank and empty lines, and the EFFECT rules with the
// cut transitions a line holds as their user; the stored transition record and the playlist's
// registry values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "effects/CutEffect.h"
#include "effects/CutEffectRecord.h"
#include "platform/Registry.h"
#include "platform/testing/ArchiveBytes.h"
#include "playlist/PlayListLine.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

// The columns are pointers into set.table, so the set is declared first and must outlive each line
// built from them. Lines are locals of the tests and are therefore gone before the host is
// unregistered.
struct LineFixture : ::testing::Test {
  LineFixture() : set(BuildStandardColumnSet(PlayListChannelChoices(false, false))) {
    for (const ColumnInfo& column : set.table) {
      if (column.id < 0) break;
      columns.push_back(&column);
    }
  }
  PlayListColumnSet set;
  std::vector<const ColumnInfo*> columns;
  testing::FakePlayListHost host;
};

// Ten fields exist, with ids 0 to 9. Their first texts come from the columns, so a new speed field
// holds three blanks and a new in time holds a zero timecode, not empty strings.
TEST_F(LineFixture, ANewLineHoldsTheColumnDefaults) {
  CPlayListLine line(columns);
  ASSERT_EQ(line.FieldCount(), 10);
  EXPECT_EQ(line.FieldText(plcol::kSpeed), "   ");
  EXPECT_EQ(line.FieldText(plcol::kInTime), "00:00:00:00");
  EXPECT_EQ(line.FieldText(plcol::kQuon), "  ");
  // Columns without header (in, out time and 9) make disabled fields.
  EXPECT_EQ(line.IsEnabled(plcol::kControl), 1);
  EXPECT_EQ(line.IsEnabled(plcol::kInTime), 0);
  EXPECT_EQ(line.IsEnabled(plcol::kQuon), 0);
  int32_t params[kEffectParamCount] = {};
  ASSERT_TRUE(line.GetEffectParams(plcol::kEffect, params));
  EXPECT_EQ(params[9], -1);
  EXPECT_EQ(line.firstOfGroup, 1);
  EXPECT_EQ(line.backColour, 0xFFFFFFu);
  EXPECT_EQ(line.targetTimecode, 0xFFFFFFFFu);
  // The speed's blanks count until the grid disables the field, as it does on blank lines.
  EXPECT_FALSE(line.IsEmpty());
  line.SetEnabled(plcol::kSpeed, false);
  EXPECT_TRUE(line.IsEmpty());
}

// With ids 0 to 9 valid, the calls try -1, 10, 11 and 42. Functions that report success return
// false, and those that return a value give 0.
TEST_F(LineFixture, ColumnsOutOfRangeChangeNothing) {
  CPlayListLine line(columns);
  std::string* text = nullptr;
  EXPECT_FALSE(line.GetField(10, &text));
  EXPECT_FALSE(line.GetField(-1, &text));
  EXPECT_FALSE(line.SetField(10, "x"));
  CPlayListField::Flags* flags = nullptr;
  EXPECT_FALSE(line.GetFieldFlags(42, &flags));
  EXPECT_EQ(line.IsEnabled(11), 0);
  EXPECT_EQ(line.GetItemData(11), 0u);
  int32_t params[kEffectParamCount] = {};
  EXPECT_FALSE(line.SetEffectParams(10, params));
  // GetField hands out the address of the stored text. A write through it skips SetField, and with
  // that the cut to the column's limit.
  ASSERT_TRUE(line.GetField(plcol::kFileName, &text));
  *text = "direct";  // the field's own text object
  EXPECT_EQ(line.FieldText(plcol::kFileName), "direct");
}

// Names match whatever their case, as "file name" and "speed" show. Quon is a field of the line
// but cannot be reached by name.
TEST_F(LineFixture, FieldsByNameCaptionFirstThenAutomationNames) {
  CPlayListLine line(columns);
  EXPECT_TRUE(line.SetFieldByName("file name", "a.kst"));
  EXPECT_EQ(line.FieldText(plcol::kFileName), "a.kst");
  EXPECT_TRUE(line.SetFieldByName("Parameter", "00:00:05:00"));
  EXPECT_EQ(line.FieldText(plcol::kParameter), "00:00:05:00");
  EXPECT_TRUE(line.SetFieldByName("speed", "5"));
  EXPECT_EQ(line.FieldText(plcol::kSpeed), "5");
  EXPECT_FALSE(line.SetFieldByName("Quon", "1"));
  // A custom caption is found before the automation names.
  set.table[size_t(plcol::kFirstCustom)].header->SetCaption("CONTROL");
  set.AddCustomColumn("CONTROL");
  std::vector<const ColumnInfo*> withCustom = columns;
  withCustom.push_back(&set.table[size_t(plcol::kFirstCustom)]);
  CPlayListLine custom(withCustom);
  // Hiding the header after the line was built still takes effect, because the line looks at its
  // columns through pointers. The name now finds the custom caption and Control stays empty.
  set.table[size_t(plcol::kControl)].header->Show(false);  // Control's own header hidden
  EXPECT_TRUE(custom.SetFieldByName("control", "Delay"));
  EXPECT_EQ(custom.FieldText(plcol::kFirstCustom), "Delay");
  EXPECT_EQ(custom.FieldText(plcol::kControl), "");
}

// In the first two columns the limit equals the length of the default text: 11 characters for a
// timecode, so 15 are cut to the first 11, and three blanks for the speed, so "12345" becomes
// "123". The file name is held to the general field limit.
TEST_F(LineFixture, TextsAreCutAtTheirColumnsLimit) {
  CPlayListLine line(columns);
  line.SetField(plcol::kInTime, "00:00:00:000000");
  EXPECT_EQ(line.FieldText(plcol::kInTime), "00:00:00:00");
  line.SetField(plcol::kSpeed, "12345");
  EXPECT_EQ(line.FieldText(plcol::kSpeed), "123");
  line.SetField(plcol::kFileName, std::string(5000, 'x'));
  EXPECT_EQ(line.FieldText(plcol::kFileName).size(), kPlayListFieldLimit);
}

// Each step changes one condition: text in a column without header, text in a shown column, the
// same field disabled, enabled again, and then its header hidden.
TEST_F(LineFixture, EmptyMeansNoShownEnabledTextAfterTheLineCell) {
  CPlayListLine line(columns);
  line.SetField(plcol::kInTime, "00:00:01:00");  // no header: does not count
  // The three default blanks would count as text, so they are removed before the first check.
  line.SetField(plcol::kSpeed, "");
  EXPECT_TRUE(line.IsEmpty());
  line.SetField(plcol::kControl, "End");
  EXPECT_FALSE(line.IsEmpty());
  line.SetEnabled(plcol::kControl, false);
  EXPECT_TRUE(line.IsEmpty());
  line.SetEnabled(plcol::kControl, true);
  set.table[size_t(plcol::kControl)].header->Show(false);
  EXPECT_TRUE(line.IsEmpty());
  line.SetSelected(true);
  EXPECT_TRUE(line.IsSelected(plcol::kFileName));
  // ResetFields puts the column defaults back and drops the selection, so the speed has its blanks
  // again. ClearAllTexts differs in leaving even the in time empty.
  line.ResetFields();
  EXPECT_EQ(line.FieldText(plcol::kControl), "");
  EXPECT_EQ(line.FieldText(plcol::kSpeed), "   ");
  EXPECT_FALSE(line.IsSelected(plcol::kFileName));
  line.ClearAllTexts();
  EXPECT_EQ(line.FieldText(plcol::kInTime), "");
}

// The result does not tell whether transitions were made: a single name returns false although
// both are created and the field is rewritten as "Dissolve/Dissolve". A pair such as "Wipe/None"
// returns true.
TEST_F(LineFixture, OneNameIsTheTransitionBothWays) {
  // Transitions are made only for a channel the host knows, so both this number and the line's
  // channel field must be set first.
  host.channels = {1};
  CPlayListLine line(columns);
  line.SetField(plcol::kChannel, "1");
  EXPECT_FALSE(line.ApplyEffectText("Dissolve"));
  ASSERT_NE(line.GetInEffect(), nullptr);
  ASSERT_NE(line.GetOutEffect(), nullptr);
  EXPECT_EQ(line.GetInEffect()->GetName(), "Dissolve");
  EXPECT_EQ(line.GetOutEffect()->GetName(), "Dissolve");
  EXPECT_EQ(line.FieldText(plcol::kEffect), "Dissolve/Dissolve");
  EXPECT_EQ(line.GetInEffect()->UserCount(), 1);  // the line's use only
  // The two sides share a name but not their parameters: only the out transition is marked
  // primary.
  EXPECT_FALSE(line.GetInEffect()->GetParams()->primary);
  EXPECT_TRUE(line.GetOutEffect()->GetParams()->primary);
  ASSERT_FALSE(host.setups.empty());
  EXPECT_EQ(host.setups.back().channel, 1);
  EXPECT_EQ(host.setups.back().out, "Dissolve");

  EXPECT_TRUE(line.ApplyEffectText("Wipe/None"));
  EXPECT_EQ(line.GetInEffect()->GetName(), "Wipe");
  // The text reads in first, then out. "None" leaves that side null, and the transition held there
  // before is dropped.
  EXPECT_EQ(line.GetOutEffect(), nullptr);

  // An unknown name clears both sides, including the Wipe set just before, and the field then says
  // "None/None".
  EXPECT_FALSE(line.ApplyEffectText("Sparkle"));
  EXPECT_EQ(line.GetInEffect(), nullptr);
  EXPECT_EQ(line.FieldText(plcol::kEffect), "None/None");
}

// Neither a squeeze text nor an empty one changes the field, which still reads "Fsq-In" after both
// calls. For channel 2 the pair itself is valid, but without the channel nothing is created and no
// set-up reaches the host.
TEST_F(LineFixture, SqueezeTextsAndMissingChannelsMakeNoTransitions) {
  host.channels = {1};
  CPlayListLine line(columns);
  line.SetField(plcol::kChannel, "1");
  line.SetField(plcol::kEffect, "Fsq-In");
  EXPECT_FALSE(line.ApplyEffectText("Fsq-In"));
  EXPECT_FALSE(line.ApplyEffectText(""));
  EXPECT_EQ(line.GetInEffect(), nullptr);
  EXPECT_EQ(line.FieldText(plcol::kEffect), "Fsq-In");
  line.SetField(plcol::kChannel, "2");  // no such channel
  line.ApplyEffectText("Push/Push");
  EXPECT_EQ(line.GetInEffect(), nullptr);
  EXPECT_TRUE(host.setups.empty());
}

// The new transition takes over frames and primary from the one it replaces: 40 frames survive the
// change from Push to Hinge.
TEST_F(LineFixture, AReplacedTransitionKeepsItsLengthAndSide) {
  host.channels = {3};
  CPlayListLine line(columns);
  line.SetField(plcol::kChannel, "3");
  line.SetInEffect("Push");
  line.GetInEffect()->GetParams()->frames = 40;
  line.GetInEffect()->GetParams()->primary = true;
  line.SetInEffect("Hinge");
  EXPECT_EQ(line.GetInEffect()->GetName(), "Hinge");
  EXPECT_EQ(line.GetInEffect()->GetParams()->frames, 40);
  EXPECT_TRUE(line.GetInEffect()->GetParams()->primary);
  // Writing to the parameters directly is not checked. The 5000 is rejected only at the next
  // replacement, which falls back to the default length.
  line.GetInEffect()->GetParams()->frames = 5000;
  line.SetInEffect("Static");
  EXPECT_EQ(line.GetInEffect()->GetParams()->frames, kDefaultCutEffectFrames);
}

// Parsing needs both names: "Dissolve" alone is refused, while "Dissolve/None" makes a record for
// the in side only. "None/None" is accepted yet leaves no records, so the text built from them is
// empty.
TEST_F(LineFixture, ParameterRecordsFromTheEffectText) {
  host.channels = {1};
  CPlayListLine line(columns);
  line.SetField(plcol::kChannel, "1");
  EXPECT_FALSE(line.ParseCutEffectParams("Dissolve"));
  EXPECT_EQ(line.GetCutEffectText(), "");
  EXPECT_TRUE(line.ParseCutEffectParams("Dissolve/None"));
  ASSERT_NE(line.GetInParams(), nullptr);
  EXPECT_EQ(line.GetOutParams(), nullptr);
  EXPECT_EQ(line.GetCutEffectText(), "Dissolve/None");
  EXPECT_TRUE(line.ParseCutEffectParams("None/None"));
  EXPECT_EQ(line.GetCutEffectText(), "");

  // The line's own records give a new transition its values.
  line.ParseCutEffectParams("Wipe/Push");
  line.GetInParams()->frames = 33;
  line.GetInParams()->direction = 2;
  // The text is rebuilt from the two records as "Wipe/Push", and the new transitions then take
  // their values from those same records.
  line.ApplyEffectText(line.GetCutEffectText());
  EXPECT_EQ(line.GetInEffect()->GetParams()->frames, 33);
  EXPECT_EQ(line.GetInEffect()->GetParams()->direction, 2);
  // Both records pass to the caller, which leaves the line without any. The returned pair has to
  // be kept to check them.
  auto handed = line.ClearCutEffectParams(false);
  EXPECT_NE(handed.first, nullptr);
  EXPECT_NE(handed.second, nullptr);
  EXPECT_EQ(line.GetInParams(), nullptr);
  EXPECT_EQ(line.GetCutEffectText(), "");
  EXPECT_EQ(line.GetInEffect()->GetParams()->frames, 33);  // the transition keeps its own copy
}

// Each parameter differs from the others, so two values swapped between storing and loading would
// show.
TEST(CutEffectRecord, StoresTheWordTheNameAndTheParameters) {
  CCutEffectParams params;
  params.frames = 24;
  params.primary = true;
  params.interpolation = 5;
  params.direction = 3;
  const auto bytes = testing::Store([&](Archive& ar) { StoreCutEffectRecord(ar, nullptr, &params, "Page Turn"); });
  ASSERT_GE(bytes.size(), 4u);
  // The first word is stored low byte first, so byte 0 begins its low half and byte 2 its high
  // half.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 1);  // primary in the high half
  CCutEffectParams read;
  std::string name;
  EXPECT_EQ(testing::Load(bytes, [&](Archive& ar) { name = LoadCutEffectRecord(ar, read); }), 0u);
  EXPECT_EQ(name, "Page Turn");
  EXPECT_EQ(read.frames, 24);
  EXPECT_TRUE(read.primary);
  EXPECT_EQ(read.interpolation, 5);
  EXPECT_EQ(read.direction, 3);

  // Nothing without parameters or a name.
  EXPECT_TRUE(testing::Store([&](Archive& ar) { StoreCutEffectRecord(ar, nullptr, nullptr, "Wipe"); }).empty());
  EXPECT_TRUE(testing::Store([&](Archive& ar) { StoreCutEffectRecord(ar, nullptr, &params, ""); }).empty());
}

// Storing does not check the name, so "Sparkle" gives a record that is refused only on loading. A
// record three bytes short is reported as a bad format too.
TEST(CutEffectRecord, UnknownNamesAndShortRecordsAreBadFormats) {
  CCutEffectParams params;
  const auto unknown = testing::Store([&](Archive& ar) { StoreCutEffectRecord(ar, nullptr, &params, "Sparkle"); });
  CCutEffectParams read;
  EXPECT_EQ(testing::CauseOf(unknown, [&](Archive& ar) { LoadCutEffectRecord(ar, read); }), ArchiveException::badFormat);
  auto cut = testing::Store([&](Archive& ar) { StoreCutEffectRecord(ar, nullptr, &params, "Wipe"); });
  cut.resize(cut.size() - 3);
  EXPECT_EQ(testing::CauseOf(cut, [&](Archive& ar) { LoadCutEffectRecord(ar, read); }), ArchiveException::badFormat);
}

TEST(CutEffectRecord, TheDefaultLinesTransitionsUnderInAndOut) {
  // The process id in the folder name keeps test runs that happen at the same time apart.
  const auto folder = std::filesystem::temp_directory_path() / ("kesto-playlist-cuts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The registry is pointed at the test folder before the first key is opened, so the values go
  // there. It is pointed away again before the folder is deleted.
  Registry::SetFolder(folder);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kPlayListCutEffectsKey, &key), LONG(ERROR_SUCCESS));
  CCutEffect* saved = CreateCutEffect("Push", 21, false, nullptr);
  saved->GetParams()->direction = 1;
  // The second argument chooses the direction: false stores the transition, true loads into it.
  ASSERT_TRUE(SerializeCutEffectValue(*saved, false, key, "IN"));
  // Created with 15 frames and no direction set, so the 21 and the 1 checked below can only come
  // from the stored value.
  CCutEffect* loaded = CreateCutEffect("Push", 15, false, nullptr);
  ASSERT_TRUE(SerializeCutEffectValue(*loaded, true, key, "IN"));
  EXPECT_EQ(loaded->GetParams()->frames, 21);
  EXPECT_EQ(loaded->GetParams()->direction, 1);
  CCutEffect* other = CreateCutEffect("Push", 9, false, nullptr);
  SerializeCutEffectValue(*other, true, key, "OUT");  // nothing stored there: it keeps its values
  EXPECT_EQ(other->GetParams()->frames, 9);
  RegCloseKey(key);
  // No line is the user of these transitions, so the test gives up each one itself.
  saved->ReleaseUser();
  loaded->ReleaseUser();
  other->ReleaseUser();
  Registry::SetFolder({});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kesto

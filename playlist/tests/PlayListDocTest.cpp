// Playlists as documents: the ".ply" chain byte for byte, older and damaged files, the title and status
// line, the automation members, the layout text, the CONTROL and FILE NAME rules with the line
// defaults, the cut-effect editing of a line and the display settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utime.h>

#include "effects/CutEffectDlg.h"
#include "platform/CommandTarget.h"
#include "platform/MessageHub.h"
#include "platform/Registry.h"
#include "playlist/PlayListDialog.h"
#include "playlist/PlayListDisplay.h"
#include "playlist/PlayListDoc.h"
#include "playlist/PlayListFile.h"
#include "playlist/PlayListView.h"
#include "playlist/tests/PlayListFakes.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Earlier content is cut off first, so a test can write the same path again and again without
// leftovers of a longer file.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The window answers the cut-effect dialog as the test says.
class WindowRecorder : public CPlayListDialog::View {
public:
  // Without an answer the dialog counts as cancelled. Otherwise the answer edits the dialog and
  // OnOK decides, so the dialog's own range checks take part in the test.
  bool RunCutEffectDialog(CCutEffectDlg& dialog) override {
    ++dialogs;
    if (!answer) return false;
    answer(dialog);
    return dialog.OnOK();
  }
  void ResizeFrameWidth(int32_t change) override { widthChange = change; }
  std::function<void(CCutEffectDlg&)> answer;
  int dialogs = 0;
  int32_t widthChange = 0;
};

// One playlist document with its view and window over a scratch settings folder.
struct Playlist {
  // The fake grid and the recorder are attached after Create but before OnNewDocument and
  // OnInitialUpdate, so the first fill of the window already has them. The layout text names,
  // hides and sizes columns; empty means the standard set.
  Playlist(MessageHub& hub, const std::string& layout = {}) : doc(new CPlayListDoc(hub)) {
    view = std::make_unique<CPlayListView>(*doc, hub, layout);
    view->Create();
    Window().Grid().SetView(&grid);
    Window().SetView(&recorder);
    doc->OnNewDocument();
    view->OnInitialUpdate();
  }
  // The view refers to the document, so it goes before the reference is released. It must also go
  // before grid and recorder, which its window points to; left to the member order they would be
  // destroyed first.
  ~Playlist() {
    view.reset();
    doc->Release();
  }
  CPlayListDialog& Window() { return *view->GetWindow(); }
  CPlayListCtrl& Grid() { return Window().Grid(); }
  // The row has to exist, as the result is dereferenced unchecked.
  CPlayListLine& Line(int32_t row) { return *Grid().GetLineAt(row); }
  CPlayListDoc* doc;
  std::unique_ptr<CPlayListView> view;
  testing::FakeGridView grid;
  WindowRecorder recorder;
};

struct PlayListDocFixture : ::testing::Test {
  PlayListDocFixture() : hub(QueueMessageHub::Mode::CallerPumps) {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kesto-pldoc-XXXXXX";
    folder = mkdtemp(pattern);
    // Set before any playlist is made, so that stored settings go to this test's folder and none
    // carry over from another test.
    setenv("KESTO_CONFIG_DIR", (folder / "config").c_str(), 1);
    fs::create_directories(folder / "config");
    SetMessageHub(&hub);
    // The display settings belong to the process, not to a window, so values left by an earlier
    // test are dropped here.
    ResetPlaylistDisplaySettings();
  }
  ~PlayListDocFixture() override {
    SetMessageHub(nullptr);
    unsetenv("KESTO_CONFIG_DIR");
    fs::remove_all(folder);
  }
  // A playlist with cut effects, custom columns and "TC Relative To".
  void Fill(Playlist& p) {
    CPlayListLine& first = p.Line(0);
    first.SetField(plcol::kControl, "Wait For Key");
    first.SetField(plcol::kFileName, "00000012.kst");
    first.SetField(plcol::kEffect, "Dissolve/Wipe");
    // The two halves get different values (20 frames against 7, primary on the out effect only),
    // so a reader that swaps them is caught.
    auto in = CreateCutEffectParams("Dissolve");
    in->frames = 20;
    auto out = CreateCutEffectParams("Wipe");
    out->frames = 7;
    out->direction = 2;
    out->primary = true;
    // The names in the text and the order of the two records belong together: Dissolve is the in
    // effect, Wipe the out effect. A file in which they disagree is refused, see
    // DamagedFilesAreRefusedWhole.
    first.SetCutEffectParams("Dissolve/Wipe", std::move(in), std::move(out));
    // Ten different values, so a shift by one place shows: the last has to come back as 10.
    const int32_t values[kEffectParamCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    first.SetEffectParams(plcol::kEffect, values);
    first.SetField(plcol::kFirstCustom, "Headline");
    first.SetField(plcol::kFirstCustom + 1, "Anchor name");
    CPlayListLine& second = p.Line(1);
    second.SetField(plcol::kControl, "Delay");
    second.SetField(plcol::kParameter, "00:00:05:00");
    second.SetField(plcol::kEffect, "Push/None");
    second.SetField(plcol::kChannel, "2");
    p.Window().Timecodes().SetRelativeTo("01:00:00:00");
  }
  QueueMessageHub hub;
  testing::FakePlayListHost host;
  fs::path folder;
};

// Names the two custom columns that Fill writes, kFirstCustom and the one after it.
const std::string kTwoCustom = "C:Title,C:Name,";

// Three files are made: made.ply from the filled playlist, show.ply from that one reopened,
// again.ply from show.ply reopened. The byte comparison is between the last two, as the first open
// may still change fields.
TEST_F(PlayListDocFixture, PlaylistFileReopensByteForByte) {
  const fs::path made = folder / "made.ply", first = folder / "show.ply", second = folder / "again.ply";
  {
    Playlist p(hub, kTwoCustom);
    Fill(p);
    ASSERT_TRUE(p.doc->OnSaveDocument(made.string()));
  }
  {
    // A playlist as it is once opened (reading empties the SPEED of lines that are no squeeze lines).
    Playlist p(hub, kTwoCustom);
    ASSERT_TRUE(p.doc->OnOpenDocument(made.string()));
    ASSERT_TRUE(p.doc->OnSaveDocument(first.string()));
  }
  const std::string bytes = ReadAll(first);
  // Document, view, window and grid format words, then the line count.
  ASSERT_GE(bytes.size(), 20u);
  // The four words are 32 bits each with the low byte first: 1, 1, 2 and 3, 16 bytes in all. The
  // length is given because the text holds zero bytes.
  EXPECT_EQ(bytes.substr(0, 16), std::string("\1\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0", 16));
  // The line count follows as text with a line break, which is 4 bytes at offset 16 and explains
  // the minimum of 20 above.
  EXPECT_EQ(bytes.substr(16, 4), "500\n");
  Playlist reread(hub, kTwoCustom);
  ASSERT_TRUE(reread.doc->OnOpenDocument(first.string()));
  CPlayListLine& line = reread.Line(0);
  EXPECT_EQ(line.FieldText(plcol::kControl), "Wait For Key");
  EXPECT_EQ(line.FieldText(plcol::kFirstCustom + 1), "Anchor name");
  EXPECT_EQ(line.GetCutEffectText(), "Dissolve/Wipe");
  ASSERT_NE(line.GetInParams(), nullptr);
  ASSERT_NE(line.GetOutParams(), nullptr);
  EXPECT_EQ(line.GetInParams()->frames, 20);
  EXPECT_EQ(line.GetOutParams()->direction, 2);
  EXPECT_TRUE(line.GetOutParams()->primary);
  EXPECT_FALSE(line.GetInParams()->primary);
  // Cleared first, so the 10 checked below can only come from the file.
  int32_t values[kEffectParamCount] = {};
  line.GetEffectParams(plcol::kEffect, values);
  EXPECT_EQ(values[9], 10);
  EXPECT_EQ(reread.Window().Timecodes().GetRelativeTo(), "01:00:00:00");
  EXPECT_TRUE(reread.Window().Timecodes().IsRelativeChecked());
  // Filling the lines from a file does not count as a change.
  EXPECT_FALSE(reread.doc->IsModified());
  ASSERT_TRUE(reread.doc->OnSaveDocument(second.string()));
  EXPECT_EQ(ReadAll(second), bytes);
  // Nothing of the temporary sibling is left.
  size_t files = 0;
  // The walk is not recursive and the config entry is a folder, so just the three saved playlists
  // are counted.
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);
}

// An older file: no format words, no effect values, a relative-to text.
std::string OlderFile() {
  // The count of 2 is followed by ten texts for each line: the first line is filled, the second is
  // empty.
  std::string bytes = "2\n";
  const char* first[] = {"", "Preload", "", "Dissolve(Sabr)", "", "old.kst", "00:00:00:00", "00:00:01:00", "1", ""};
  for (const char* text : first) bytes += std::string(text) + "\n";
  for (int i = 0; i < 10; ++i) bytes += "\n";
  bytes += "0\n";
  // Appended as a character, since a zero byte inside a C string would end it and be lost.
  bytes += '\0';
  return bytes;
}

TEST_F(PlayListDocFixture, OlderFilesByNameAndByDateReadWithoutFormatWords) {
  // The extension is in capitals, so the check has to ignore case.
  const fs::path byName = folder / "news.CPL";
  WriteAll(byName, OlderFile());
  const fs::path byDate = folder / "news.ply";
  // The bytes are the same as in news.CPL, and .ply is also the current extension, so only the
  // file time set below marks this one as older.
  WriteAll(byDate, OlderFile());
  struct utimbuf times {};
  times.actime = times.modtime = 915000000;  // December 1998
  ASSERT_EQ(utime(byDate.c_str(), &times), 0);
  EXPECT_TRUE(IsOlderPlayListFile(byName.string()));
  EXPECT_TRUE(IsOlderPlayListFile(byDate.string()));
  for (const fs::path& path : {byName, byDate}) {
    Playlist p(hub);
    ASSERT_TRUE(p.doc->OnOpenDocument(path.string())) << path;
    // The count comes from the file and is not filled up to the usual 500 lines.
    EXPECT_EQ(p.Grid().GetLineCount(), 2);
    // Old wording is translated on reading: "Preload" becomes "Skip", and "Dissolve(Sabr)" loses
    // its bracketed part.
    EXPECT_EQ(p.Line(0).FieldText(plcol::kControl), "Skip");
    EXPECT_EQ(p.Line(0).FieldText(plcol::kEffect), "Dissolve");
    EXPECT_EQ(p.Line(0).FieldText(plcol::kFileName), "old.kst");
    // Written again it is a current file.
    const fs::path current = folder / "current.ply";
    ASSERT_TRUE(p.doc->OnSaveDocument(current.string()));
    // The first format word, 1, now stands where the older file had its line count.
    EXPECT_EQ(ReadAll(current).substr(0, 4), std::string("\1\0\0\0", 4));
  }
  // Only the file's own name counts, not the folders above it.
  const fs::path inOldFolder = folder / "archive.cpl" / "today.ply";
  fs::create_directories(inOldFolder.parent_path());
  // No today.ply is ever written, only its folder, so a path without a file also counts as not
  // older.
  EXPECT_FALSE(IsOlderPlayListFile(inOldFolder.string()));
}

TEST_F(PlayListDocFixture, DamagedFilesAreRefusedWhole) {
  const fs::path good = folder / "good.ply";
  {
    Playlist p(hub);
    Fill(p);
    ASSERT_TRUE(p.doc->OnSaveDocument(good.string()));
  }
  const std::string bytes = ReadAll(good);
  // Changes the first match only. The expectation makes a case fail when its text is not found;
  // otherwise the undamaged file would be tested without notice.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string copy = bytes;
    const size_t at = copy.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) copy.replace(at, from.size(), to);
    return copy;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"line count past the file", replaced("500\n", "99999\n")},
      {"line count no number", replaced("500\n", "many\n")},
      {"grid format unknown", replaced(std::string("\3\0\0\0", 4), std::string("\4\0\0\0", 4))},
      {"records not those of the EFFECT text", replaced("Dissolve/Wipe\n", "Wipe/Dissolve\n")},
      {"group names a line it does not hold", replaced("\n0\n", "\n1\n1\n600\n")},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / "damaged.ply";
    WriteAll(path, c.bytes);
    Playlist p(hub);
    // This mark is not in the file. If it is still there after the failed open, the playlist in
    // memory was left alone.
    p.Line(3).SetField(plcol::kControl, "End");
    host.messages.clear();
    EXPECT_FALSE(p.doc->OnOpenDocument(path.string())) << c.name;
    EXPECT_EQ(p.Line(3).FieldText(plcol::kControl), "End") << c.name;
    EXPECT_EQ(p.Line(0).FieldText(plcol::kControl), "") << c.name;
    EXPECT_EQ(p.Grid().GetLineCount(), kPlayListLineCount) << c.name;
    // One refusal gives one message to the user; the list is cleared before each open.
    EXPECT_EQ(host.messages.size(), 1u) << c.name;
  }
}

TEST_F(PlayListDocFixture, TitleFollowsTakeAndAirLinesAndStatus) {
  Playlist p(hub);
  EXPECT_EQ(p.doc->GetTitle(), "Playlist1 - Stopped | Current Take Line: 0 | Current Air Line: N/A");
  // The low 16 bits carry the take line and the high 16 bits the air line: 3 and 5 here.
  p.doc->SetLineNumbers(3u | (5u << 16));
  EXPECT_EQ(p.doc->GetTitle(), "Playlist1 - Stopped | Current Take Line: 3 | Current Air Line: 5");
  // The window's status reaches the document; the plain title stays.
  p.doc->SetStatusText("Wait For Key");
  EXPECT_EQ(p.doc->GetPlainTitle(), "Playlist1");
  EXPECT_EQ(p.doc->GetTitle(), "Playlist1 - Wait For Key | Current Take Line: 3 | Current Air Line: 5");
  // Both halves are 0xFFFF, which is no line number: the take line keeps its 3.
  p.doc->SetLineNumbers(0xFFFFFFFFu);
  EXPECT_NE(p.doc->GetTitle().find("Take Line: 3"), std::string::npos);
  p.doc->SetTitle("Evening");
  p.doc->SetStatusText("Stopped");
  // rfind from position 0 giving 0 means that the title starts with this text.
  EXPECT_EQ(p.doc->GetTitle().rfind("Evening - Stopped", 0), 0u);
  // Save is disabled for MOS playlists.
  CCmdUI save(kFileSaveCommand);
  p.doc->SetTitle("MOS Playlist 7");
  // The result says that the command was handled, not that it is available; that is in
  // save.enabled.
  ASSERT_TRUE(p.doc->OnUpdateCommand(&save));
  EXPECT_FALSE(save.enabled);
  // The message folder resolves message numbers.
  p.doc->messageFolder = "D:\\Messages\\";
  // The blanks are trimmed, the number is padded to eight digits and gets ".kst": " 12 " becomes
  // 00000012.kst. A text that is no number is joined to the folder as it stands.
  EXPECT_EQ(p.doc->GetMessagePath(" 12 "), "D:\\Messages\\00000012.kst");
  EXPECT_EQ(p.doc->GetMessagePath("Weather.kst"), "D:\\Messages\\Weather.kst");
  p.doc->messageFolder.clear();
  // Without a folder the text is only trimmed, with neither padding nor extension.
  EXPECT_EQ(p.doc->GetMessagePath(" 12 "), "12");
}

TEST_F(PlayListDocFixture, AutomationReadsAndChangesLines) {
  Playlist p(hub);
  IDispatch* doc = p.doc;
  Variant result;
  ASSERT_EQ(InvokeByName(doc, "Add", DISPATCH_METHOD,
                         {Variant("Delay"), Variant("00:00:02:00"), Variant("Cut"), Variant(""), Variant("7"),
                          Variant(""), Variant(""), Variant("1"), Variant(""), Variant(int32_t(0x00FF00)), Variant()},
                         &result),
            S_OK);
  // Add answers -1 even though the line was entered: the count below is 2, and item 0 has the file
  // "7".
  EXPECT_EQ(result.IntValue(), -1);
  // Each field is its name, "\r", the value and "\n". Unlike Add, this member answers the index of
  // the new line, here 1.
  ASSERT_EQ(InvokeByName(doc, "AddWithParam", DISPATCH_METHOD,
                         {Variant("CONTROL\rWait For Key\nFILE NAME\r12\n"), Variant(), Variant()}, &result),
            S_OK);
  EXPECT_EQ(result.IntValue(), 1);
  EXPECT_EQ(p.Line(1).FieldText(plcol::kControl), "Wait For Key");
  EXPECT_EQ(p.Line(1).FieldText(plcol::kFileName), "12");
  ASSERT_EQ(InvokeByName(doc, "Count", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.IntValue(), 2);

  ASSERT_EQ(InvokeByName(doc, "GetItem", DISPATCH_METHOD, {Variant(int32_t(0))}, &result), S_OK);
  // The item is used only until the next GetItem overwrites result.
  IDispatch* item = result.DispatchValue();
  ASSERT_NE(item, nullptr);
  Variant value;
  ASSERT_EQ(InvokeByName(item, "File", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.Str(), "7");
  ASSERT_EQ(InvokeByName(item, "Color", DISPATCH_PROPERTYGET, {}, &value), S_OK);
  EXPECT_EQ(value.IntValue(), 0x00FF00);
  ExcepInfo error;
  // The members of an item can be read but not set: the call raises an exception that carries
  // kSetNotSupported.
  EXPECT_EQ(InvokeByName(item, "Control", DISPATCH_PROPERTYPUT, {Variant("End")}, nullptr, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.code, kSetNotSupported);
  // The lines run from 0 to 499, so 500 is one past the end. The call still succeeds and hands
  // back a null object, which a client has to check for.
  ASSERT_EQ(InvokeByName(doc, "GetItem", DISPATCH_METHOD, {Variant(int32_t(500))}, &result), S_OK);
  EXPECT_EQ(result.DispatchValue(), nullptr);

  // AddField fills a new playlist field by field.
  ASSERT_EQ(InvokeByName(doc, "AddField", DISPATCH_METHOD,
                         {Variant("Control"), Variant("Delay"), Variant::Bool(true), Variant::Bool(false), Variant()}, &result),
            S_OK);
  EXPECT_EQ(result.IntValue(), 0);
  ASSERT_EQ(InvokeByName(doc, "AddField", DISPATCH_METHOD,
                         {Variant("Effect"), Variant("Dissolve/None"), Variant::Bool(false), Variant::Bool(true), Variant()},
                         &result),
            S_OK);
  EXPECT_EQ(p.Line(0).FieldText(plcol::kControl), "Delay");
  EXPECT_EQ(p.Line(0).FieldText(plcol::kFileName), "");
  EXPECT_EQ(p.Line(1).FieldText(plcol::kControl), "");
  EXPECT_EQ(p.Line(0).GetCutEffectText(), "Dissolve/None");

  // Lines through the view: the air line and the caption.
  ASSERT_EQ(InvokeByName(doc, "AirLine", DISPATCH_PROPERTYPUT, {Variant(int32_t(4))}, nullptr), S_OK);
  ASSERT_EQ(InvokeByName(doc, "AirLine", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.IntValue(), 4);
  ASSERT_EQ(InvokeByName(doc, "Caption", DISPATCH_PROPERTYPUT, {Variant("Late news")}, nullptr), S_OK);
  // A caption replaces the whole title, with no status and no line numbers after it.
  EXPECT_EQ(p.doc->GetTitle(), "Late news");
  // A document without its view answers -1.
  CPlayListDoc* alone = new CPlayListDoc(hub);
  ASSERT_EQ(InvokeByName(alone, "AddWithParam", DISPATCH_METHOD, {Variant("CONTROL\rEnd\n"), Variant(), Variant()}, &result), S_OK);
  // The call itself succeeds; only the value -1 tells the client that no line was added.
  EXPECT_EQ(result.IntValue(), -1);
  ASSERT_EQ(InvokeByName(alone, "Count", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.IntValue(), -1);
  alone->Release();
}

TEST_F(PlayListDocFixture, ChangeNotificationsMakeTheDocumentModifiedUntilSaved) {
  Playlist p(hub);
  // The third argument tells the direction. Two messages with 1 and one with 0 still leave the
  // document modified, so a single step back does not cancel both changes.
  SendMessage(p.view->GetReceiver(), plmsg::kUndoChanged, 1, 0);
  SendMessage(p.view->GetReceiver(), plmsg::kUndoChanged, 1, 0);
  SendMessage(p.view->GetReceiver(), plmsg::kUndoChanged, 0, 0);
  EXPECT_TRUE(p.doc->IsModified());
  ASSERT_TRUE(p.doc->OnSaveDocument((folder / "saved.ply").string()));
  EXPECT_FALSE(p.doc->IsModified());
  // Saving through the document also clears the counter kept in the view.
  EXPECT_EQ(p.view->GetChangeCounter(), 0);
  // While an automation client holds the document its frame is minimised instead of closed.
  p.doc->AddRef();
  EXPECT_FALSE(p.doc->CanCloseFrame());
  p.doc->Release();
  EXPECT_TRUE(p.doc->CanCloseFrame());
}

TEST_F(PlayListDocFixture, LayoutTextNamesHidesAndSizesColumns) {
  // Blanks and case do not matter when a caption is looked up: " effect " finds "Effect". Of five
  // custom names only four are taken. Widths 0 and 1024 are refused, and the header keeps its 250.
  struct Case {
    std::string layout;
    int32_t customColumns;
    const char* hidden;  // a caption that loses its header, or none
    const char* sized;   // a caption whose header gets the width
    int32_t width;
  } cases[] = {
      {"C:Title,C:Name,", 2, nullptr, nullptr, 0},
      {"C:A,C:B,C:C,C:D,C:E,", 4, nullptr, nullptr, 0},
      {"H: effect ,", 0, "Effect", nullptr, 0},
      {"H:Speed,H:,", 0, nullptr, nullptr, 0},  // the speed header has no caption: nothing hidden
      {"S:File Name;200,", 0, nullptr, "File Name", 200},
      {"S:File Name;0,", 0, nullptr, "File Name", 250},
      {"S:File Name;1024,", 0, nullptr, "File Name", 250},
      {"C:Only", 0, nullptr, nullptr, 0},  // no "," after the name
  };
  for (const Case& c : cases) {
    Playlist p(hub, c.layout);
    PlayListColumnSet& columns = p.Window().Columns();
    EXPECT_EQ(columns.customCount, c.customColumns) << c.layout;
    for (int32_t i = 0; i < c.customColumns; ++i) EXPECT_EQ(columns.table[size_t(plcol::kFirstCustom + i)].id, plcol::kFirstCustom + i);
    // Ten columns are fixed. Hiding takes away a column's header but not the column, so the count
    // stays the same.
    EXPECT_EQ(p.Grid().GetColumnCount(), 10 + c.customColumns) << c.layout;
    int32_t headers = 0;
    for (const ColumnInfo& column : columns.table) {
      // A negative id ends the used part of the table.
      if (column.id < 0) break;
      if (column.header) ++headers;
      if (c.hidden && column.id == plcol::kEffect) EXPECT_EQ(column.header, nullptr) << c.layout;
      if (c.sized && column.header && column.header->GetCaption() == c.sized) EXPECT_EQ(column.header->Width(), c.width) << c.layout;
    }
    // Seven of the fixed columns have a header. Two custom names give 7 + 2 = 9, and hiding Effect
    // gives 7 - 1 = 6.
    EXPECT_EQ(headers, 7 + c.customColumns - (c.hidden ? 1 : 0)) << c.layout;
  }
}

TEST_F(PlayListDocFixture, ControlChangesSwitchTheParameterEditor) {
  Playlist p(hub);
  struct Case {
    const char* control;
    const char* parameter;
    uintptr_t editor;
    bool enabled;
  } cases[] = {
      {"Loop", "000,000", kParameterEditorLoop, true},        {"Delay", "00:00:00:00", kParameterEditorTimeCode, true},
      {"Timecode", "00:00:00:00", kParameterEditorTimeCode, true}, {"Goto", "", kParameterEditorNumeric, true},
      {"Wait For Key", "", kParameterEditorNone, false},      {"End", "", kParameterEditorNone, false},
  };
  for (const Case& c : cases) {
    p.Grid().ChangeCell(4, plcol::kControl, c.control);
    EXPECT_EQ(p.Line(4).FieldText(plcol::kParameter), c.parameter) << c.control;
    // The kind of editor is kept as the item data of the PARAMETER cell.
    EXPECT_EQ(p.Line(4).GetItemData(plcol::kParameter), c.editor) << c.control;
    EXPECT_EQ(p.Line(4).IsEnabled(plcol::kParameter) != 0, c.enabled) << c.control;
  }
  // A line that follows the first line of its group carries no control, GPI lines excepted.
  p.Line(6).firstOfGroup = 0;
  p.Grid().ChangeCell(6, plcol::kControl, "Delay");
  EXPECT_EQ(p.Line(6).FieldText(plcol::kControl), "");
  p.Grid().ChangeCell(6, plcol::kControl, "GPI");
  EXPECT_EQ(p.Line(6).FieldText(plcol::kControl), "GPI");
}

TEST_F(PlayListDocFixture, LineDefaultsFillDroppedFilesAndRoundTripThroughTheRegistry) {
  const fs::path clip = folder / "clip.vid";
  // The second 32-bit word is 0x5A, which is 90 frames. At 30 frames a second that is the OUT TIME
  // 00:00:03:00 expected below.
  WriteAll(clip, std::string("\x09\0\0\0\x5A\0\0\0", 8));  // 90 frames
  {
    Playlist p(hub);
    // No defaults: a dropped file gets "Delay" with a zero timecode and its length as OUT TIME.
    const RECT cell = p.Grid().GetItemRect(2);
    const CPlayListButton* file = p.Window().Columns().table[plcol::kFileName].header;
    const POINT at{file->GetRect().left + 2, cell.top + 2};
    ASSERT_TRUE(p.Window().IsFileCellAt(at));
    p.Window().OnDropFile(at, clip.string());
    EXPECT_EQ(p.Line(2).FieldText(plcol::kFileName), clip.string());
    EXPECT_EQ(p.Line(2).FieldText(plcol::kControl), "Delay");
    EXPECT_EQ(p.Line(2).FieldText(plcol::kParameter), "00:00:00:00");
    EXPECT_EQ(p.Line(2).FieldText(plcol::kOutTime), "00:00:03:00");
    // A file that cannot be read is still entered.
    p.Window().OnDropFile(POINT{at.x, at.y + p.grid.itemHeight}, (folder / "missing.vid").string());
    EXPECT_EQ(p.Line(3).FieldText(plcol::kOutTime), "00:00:00:00");
    // Set As Default takes the selected cells only.
    CPlayListLine& line = p.Line(2);
    line.SetField(plcol::kChannel, "2");
    line.SetField(plcol::kControl, "Wait For Key");
    // The cells are selected by setting their flags directly. CHANNEL and CONTROL are marked but
    // EFFECT is not, so the effect default has to stay empty.
    CPlayListField::Flags* flags = nullptr;
    line.GetFieldFlags(plcol::kChannel, &flags);
    flags->selected = 1;
    line.GetFieldFlags(plcol::kControl, &flags);
    flags->selected = 1;
    p.Grid().SetTargetCell(2, plcol::kChannel);
    p.Grid().UpdateFocus();
    p.Window().OnViewCommand(plcmd::kSetAsDefault);
    EXPECT_EQ(p.Window().LineDefaults().channel, "2");
    EXPECT_EQ(p.Window().LineDefaults().control, "Wait For Key");
    EXPECT_EQ(p.Window().LineDefaults().effect, "");
  }
  // The first playlist is already destroyed, so these defaults can only have come from the stored
  // settings.
  Playlist again(hub);
  EXPECT_EQ(again.Window().LineDefaults().channel, "2");
  EXPECT_EQ(again.Window().LineDefaults().control, "Wait For Key");
  again.Line(7).SetField(plcol::kFileName, "9");
  again.Grid().NotifyCell(7, plcol::kFileName);
  EXPECT_EQ(again.Line(7).FieldText(plcol::kControl), "Wait For Key");
  EXPECT_EQ(again.Line(7).FieldText(plcol::kChannel), "2");
  // Default CHANNEL "0" empties and disables EFFECT and SPEED of a new line.
  again.Window().LineDefaults().channel = " 0 ";
  again.Line(8).SetField(plcol::kEffect, "Dissolve");
  again.Line(8).SetField(plcol::kFileName, "10");
  again.Window().ApplyLineDefaults(&again.Line(8), 8);
  EXPECT_EQ(again.Line(8).FieldText(plcol::kChannel), "0");
  EXPECT_EQ(again.Line(8).FieldText(plcol::kEffect), "");
  EXPECT_EQ(again.Line(8).IsEnabled(plcol::kEffect), 0);
}

TEST_F(PlayListDocFixture, CutEffectDialogEditsBothEffectsOfALine) {
  Playlist p(hub);
  p.Line(5).SetField(plcol::kEffect, "Dissolve/None");
  // Runs inside RunCutEffectDialog, before OnOK. The dialog has to arrive with the line's text
  // already split at the slash.
  p.recorder.answer = [](CCutEffectDlg& dialog) {
    EXPECT_TRUE(dialog.IsLineForm());
    EXPECT_EQ(dialog.lineIn.name, "Dissolve");
    EXPECT_EQ(dialog.lineOut.name, "None");
    // The flag picks the half: false is the in effect, true the out effect. Each name is set
    // before the values that belong to it.
    dialog.SetLineEffect(false, "Wipe");
    dialog.lineIn.params.frames = 40;
    dialog.lineIn.params.direction = 3;
    dialog.SetLineEffect(true, "Push");
    dialog.lineOut.params.frames = 12;
  };
  p.Window().EditLineCutEffects(5);
  EXPECT_EQ(p.recorder.dialogs, 1);
  // The two names are joined again as in/out in the EFFECT field, and the records follow them.
  EXPECT_EQ(p.Line(5).FieldText(plcol::kEffect), "Wipe/Push");
  ASSERT_NE(p.Line(5).GetInParams(), nullptr);
  ASSERT_NE(p.Line(5).GetOutParams(), nullptr);
  EXPECT_EQ(p.Line(5).GetInParams()->frames, 40);
  EXPECT_EQ(p.Line(5).GetInParams()->direction, 3);
  EXPECT_EQ(p.Line(5).GetOutParams()->frames, 12);
  // A length out of range is refused and changes nothing.
  p.recorder.answer = [](CCutEffectDlg& dialog) { dialog.lineOut.params.frames = 5000; };
  p.Window().EditLineCutEffects(5);
  EXPECT_EQ(p.Line(5).GetOutParams()->frames, 12);
}

// A frame that records what the view asks of it.
class RecordingFrame : public CPlayListView::Frame {
public:
  void DockBottomLeft() override { ++docked; }
  void Minimise() override { ++minimised; }
  void Close() override { ++closed; }
  int docked = 0, minimised = 0, closed = 0;
};

TEST_F(PlayListDocFixture, TemplateKeepsOnePlaylistOpen) {
  const fs::path saved = folder / "first.ply";
  {
    Playlist p(hub);
    Fill(p);
    ASSERT_TRUE(p.doc->OnSaveDocument(saved.string()));
  }
  // The template takes its surroundings as callbacks: one that stops playback and one that gives a
  // new view its frame and grid.
  CPlaylistDocTemplate docTemplate(hub);
  int stops = 0;
  // Holding the frames by pointer keeps their addresses valid when the list grows, and a closed
  // frame stays here so that its counters can still be read.
  std::vector<std::unique_ptr<RecordingFrame>> frames;
  std::vector<std::unique_ptr<testing::FakeGridView>> grids;
  docTemplate.stopPlaylist = [&stops] { ++stops; };
  docTemplate.createFrame = [&](CPlayListView& view) {
    frames.push_back(std::make_unique<RecordingFrame>());
    grids.push_back(std::make_unique<testing::FakeGridView>());
    view.SetFrame(frames.back().get());
    view.GetWindow()->Grid().SetView(grids.back().get());
  };
  // An empty path opens a new, empty playlist.
  CPlayListDoc* first = docTemplate.OpenDocumentFile("");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(docTemplate.GetView()->GetWindow()->Grid().GetLineCount(), kPlayListLineCount);
  EXPECT_EQ(frames.back()->docked, 1);  // no stored placement: docked at the bottom left
  EXPECT_EQ(FirstPlayListDialog(), docTemplate.GetView()->GetWindow());
  // Opening a second playlist stops and closes the first.
  CPlayListDoc* second = docTemplate.OpenDocumentFile(saved.string());
  ASSERT_NE(second, nullptr);
  // The count covers both opens so far.
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(frames.front()->closed, 1);
  // The title takes the file's name without its folder.
  EXPECT_EQ(second->GetTitle().rfind("first.ply - Stopped", 0), 0u);
  EXPECT_EQ(docTemplate.GetView()->GetWindow()->Grid().GetLineAt(0)->FieldText(plcol::kControl), "Wait For Key");
  // While an automation client holds it, it stays open: its frame is minimised, nothing else opens.
  second->AddRef();
  // Null here means that nothing was opened: the held playlist could not be closed to make room.
  EXPECT_EQ(docTemplate.OpenDocumentFile(""), nullptr);
  EXPECT_EQ(frames.back()->minimised, 1);
  EXPECT_EQ(docTemplate.GetDocument(), second);
  // Gives back the client's reference; with it still held, the next open would stop at the
  // minimised frame and never read the bad file.
  second->Release();
  // A file that cannot be read leaves no playlist open.
  WriteAll(folder / "bad.ply", "nonsense");
  // The old playlist is closed before the new file is read, so a failed read leaves none. That
  // differs from OnOpenDocument on an open document, which keeps its lines.
  EXPECT_EQ(docTemplate.OpenDocumentFile((folder / "bad.ply").string()), nullptr);
  EXPECT_EQ(docTemplate.GetDocument(), nullptr);
}

TEST(PlayListDisplay, FontGivesLineHeightAndSettingsSetColours) {
  ResetPlaylistDisplaySettings();
  EXPECT_EQ(GetLineHeight(false), 22);
  SetPlaylistFontSize(12);
  // Size and name are both needed before the font changes the height, so the order of the two
  // calls does not matter to the result.
  EXPECT_EQ(GetLineHeight(false), 22);  // no font name yet
  SetPlaylistFontName("  Liberation Sans ");
  EXPECT_EQ(GetLineHeight(false), 27);
  EXPECT_EQ(GetTextOffset(), 9);
  // 12 points are stored as 120 tenths.
  EXPECT_EQ(GetPlaylistFont().tenthsOfPoint, 120);
  // With true the height does not follow the font.
  EXPECT_EQ(GetLineHeight(true), 22);
  // The count shows whether a font was built again. The same name in other case and without the
  // blanks must reuse the present one; GetPlaylistFont is called in between so that a pending
  // rebuild would show.
  const int32_t builds = PlaylistFontBuildCount();
  SetPlaylistFontName("LIBERATION SANS");
  GetPlaylistFont();
  EXPECT_EQ(PlaylistFontBuildCount(), builds);
  // A text value is converted to a number, and the air entry is colour 4.
  EXPECT_TRUE(SetPlaylistSetting("Themes.Playlist.Air", Variant("255")));
  EXPECT_EQ(GetPlaylistColor(4), 255u);
  // The key is found whatever its case. "green" is no number and gives 0, yet the setting still
  // counts as accepted.
  EXPECT_TRUE(SetPlaylistSetting("themes.playlist.cue", Variant("green")));
  EXPECT_EQ(GetPlaylistColor(2), 0u);
  EXPECT_EQ(PlayListDisplayColour(4), 255u);
  // A key outside the playlist's own settings is refused.
  EXPECT_FALSE(SetPlaylistSetting("Themes.Other", Variant(int32_t(1))));
  // Each byte is added for itself and stops at 0xFF: 80+40=C0, F0+40 would be 130 and becomes FF,
  // 10+40=50. Nothing is carried into the next byte.
  EXPECT_EQ(AddColors(0x80F010, 0x404040), 0xC0FF50u);
  // Subtraction stops at 0 in the same way: 80-40=40, F0-40=B0, and 10-40 becomes 00.
  EXPECT_EQ(SubtractColors(0x80F010, 0x404040), 0x40B000u);
  // This test has no fixture to clean up after it, so it puts the shared settings back itself.
  ResetPlaylistDisplaySettings();
}

}  // namespace
}  // namespace kesto

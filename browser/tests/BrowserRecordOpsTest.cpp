// The record operations of the browser document over fixture data sources: the information dialogs'
// text rules, the edit, add, save and delete flows of font styles, messages and pictures, and the file
// deletions that follow a record's removal (only inside the asset folders).
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "assets_db/DataSources.h"
#include "assets_db/tests/ScratchDatabase.h"
#include "browser/BrowserDoc.h"
#include "browser/RecordDialogs.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The stored form of the keywords puts a blank before the words and a period after them, and the
// display form takes both off again. Dates are formatted from a time value, and hot keys are
// looked up in one fixed list of texts.
TEST(BrowserRecordDialogs, KeywordsDatesAndHotKeys) {
  EXPECT_EQ(KeywordsForStorage("red green"), " red green.");
  EXPECT_EQ(KeywordsForDisplay(KeywordsForStorage("red green")), "red green");
  // Surplus blanks on both sides of the words go as well, not just the single one that storing
  // adds; an empty text stays empty.
  EXPECT_EQ(KeywordsForDisplay("   sky  ."), "sky");
  EXPECT_EQ(KeywordsForDisplay(""), "");
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March. Noon keeps the day clear of
  // either midnight, and tm_isdst -1 lets mktime work out daylight saving itself.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 7;
  when.tm_hour = 12;
  when.tm_isdst = -1;
  EXPECT_EQ(FormatRecordDate(int64_t(std::mktime(&when))), "March 07,2026");
  // The list is "None", then ten Alt choices at 1 to 10, then ten Alt + Shift choices at 11 to 20.
  // A digit's index is therefore 1 or 11 plus the digit: Alt + Shift + 2 is 11 + 2 = 13.
  ASSERT_EQ(HotKeyChoices().size(), 21u);
  EXPECT_EQ(HotKeyChoices()[0], "None");
  EXPECT_EQ(HotKeyChoices()[1], "Alt + 0");
  EXPECT_EQ(HotKeyChoices()[20], "Alt + Shift + 9");
  // The lookup ignores case, and a text outside the list gives -1 rather than the index of "None".
  EXPECT_EQ(HotKeyChoiceIndex("alt + shift + 2"), 13);
  EXPECT_EQ(HotKeyChoiceIndex("Ctrl + 1"), -1);
}

TEST(BrowserRecordDialogs, PathPickerAndSplitTables) {
  struct Case {
    const char *folder, *current, *result;
  };
  // The pick keeps the file name of the current path and puts it behind the new folder, adding a
  // separator only where the folder doesn't end in one. A current path without a separator yields
  // the folder alone. The last row mixes the styles: the result follows the folder's slash while
  // the old path is still split at its backslash.
  const Case cases[] = {
      {"D:\\New", "C:\\Old\\msg0001.kst", "D:\\New\\msg0001.kst"},
      {"D:\\", "C:\\Old\\msg0001.kst", "D:\\msg0001.kst"},
      {"D:\\New", "msg0001.kst", "D:\\New"},
      {"/srv/new", "/srv/old/msg0001.kst", "/srv/new/msg0001.kst"},
      {"/srv/new/", "C:\\Old\\msg0001.kst", "/srv/new/msg0001.kst"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathAfterFolderPick(c.folder, c.current), c.result) << c.folder << " " << c.current;
  // The first output starts as "x" to show that a text without a separator clears it, with the
  // whole text going to the second output.
  std::string before = "x", after;
  SplitAtLastSeparator("no separator", before, after, '\\');
  EXPECT_EQ(before, "");
  EXPECT_EQ(after, "no separator");
  SplitAtLastSeparator("a\\b\\c", before, after, '\\');
  EXPECT_EQ(before, "a\\b");
  EXPECT_EQ(after, "c");
}

TEST(BrowserRecordDialogs, FontStyleDescription) {
  FontStyleRecord r;
  std::strcpy(r.font.lfFaceName, "Arial");
  r.font.lfHeight = -24;
  r.edge = "kept";
  // 7 lies outside the known kinds 0 to 3, so the edge text set above has to survive the call
  // while the other texts are filled from the font.
  r.effects.m_EdgeType[0] = 7;
  FillFontStyleDescription(&r);
  EXPECT_EQ(r.typeface, "Arial");
  EXPECT_EQ(r.height, "-24");
  EXPECT_EQ(r.edge, "kept") << "an unknown edge kind leaves the text";
  EXPECT_GT(r.lastModified, 0);
  // The position in this table is the edge kind itself, so the order of the texts matters.
  const char* const edges[] = {"None", "Border", "Shadow", "Offset"};
  for (int kind = 0; kind < 4; ++kind) {
    r.effects.m_EdgeType[0] = kind;
    FillFontStyleDescription(&r);
    EXPECT_EQ(r.edge, edges[kind]);
  }
}

// Each test gets its own scratch folder with two blank databases, registered as the data sources
// "Fonts" and "Assets", a scripted prompt in place of message boxes, and a document whose one
// asset folder is "Messages". No dialog runner is set here; a test that needs one installs it.
class BrowserRecordOpsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = testing::MakeScratchFolder();
    // Comes before the data sources are registered, so that their names go into the scratch
    // folder's ODBC settings and not into the user's.
    UseOdbcIniIn(m_folder);
    Registry::SetFolder(m_folder / "settings");
    SetPrompt(&m_prompt);
    for (const char* name : {"Fonts", "Assets"}) {
      const std::string file = (m_folder / (std::string(name) + ".db")).string();
      std::string error;
      // A failed assertion here leaves SetUp and skips the test body, but TearDown still runs, so
      // it has to cope with a document that was never made.
      ASSERT_TRUE(CreateBlankDatabase(file, &error)) << error;
      ASSERT_TRUE(RegisterDataSource(name, file, &error)) << error;
    }
    fs::create_directories(m_folder / "Messages");
    BrowserDocHost host;
    host.fontPreference = [] { return std::string("Fonts"); };
    host.messagePreference = [] { return std::string("Assets"); };
    // This list decides which files may be deleted along with their record; a file elsewhere on
    // disk is kept.
    host.assetFolders = [this] { return std::vector<std::string>{(m_folder / "Messages").string()}; };
    m_doc = std::make_unique<CBrowserDoc>(std::move(host));
    ASSERT_TRUE(m_doc->OnNewDocument());
  }
  void TearDown() override {
    // The document goes first, while the prompt, the settings and the databases it works with are
    // still there; the folder goes last.
    m_doc.reset();
    // The runners outlive a test, and their lambdas hold references to the test's local variables,
    // so they must be cleared before the next test.
    SetRecordDialogRunners({});
    SetPrompt(nullptr);
    Registry::SetFolder({});
    ::unsetenv("ODBCSYSINI");
    // With an error code remove_all reports a failure without throwing, so a leftover file can't
    // fail a test during clean-up.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  std::string MakeFile(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "message";
    return file.string();
  }
  // Adds a record without showing the dialog and returns the document's own entry, found again by
  // its path. The pointer belongs to the document's list: fetch a new one after the record has
  // been deleted or the list read again.
  MessageRecord* AddMessage(const std::string& title, const std::string& path) {
    MessageRecord r;
    r.title = title;
    r.pathAndFile = path;
    m_doc->AddMessageRecord(&r, false, true);
    const int at = m_doc->messages.IndexOfPath(path);
    return m_doc->GetMessageAt(at);
  }
  // Returns the texts of the questions so far, in the order asked, so that a test can compare the
  // whole conversation at once.
  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const auto& q : m_prompt.Asked()) texts.push_back(q.text);
    return texts;
  }

  fs::path m_folder;
  ScriptedPrompt m_prompt;
  std::unique_ptr<CBrowserDoc> m_doc;
};

TEST_F(BrowserRecordOpsTest, FontInformationRoundTripAndHotKeyNone) {
  FontStyleRecord style;
  style.styleName = "Banner";
  style.keywords = " red green.";
  std::string shownKeywords;
  // The first runner serves font styles, the second messages and pictures. This one plays the
  // user: it notes the keywords as shown, changes two fields and returns true for OK.
  SetRecordDialogRunners({[&](FontRecordDialog& d) {
                            shownKeywords = d.keywords;
                            d.hotKey = "NONE";
                            d.keywords = "blue";
                            return true;
                          },
                          {}});
  m_doc->AddFontStyle(&style, true, nullptr);
  EXPECT_EQ(shownKeywords, "red green");
  ASSERT_EQ(m_doc->fontStyles.GetSize(), 1);
  FontStyleRecord* stored = m_doc->GetFontStyleAt(0);
  // The dialog handed back plain "blue"; the leading blank and the period are put on again when
  // the record takes over its values.
  EXPECT_EQ(stored->keywords, " blue.");
  EXPECT_EQ(m_doc->FindFontStyleIndexById(stored->id), 0);
  EXPECT_EQ(m_doc->FindFontStyleIndexById(stored->id + 100), -1);

  // Editing: the RGB font number 0 always shows the dialog; "None" leaves the hot key empty.
  stored->hotKey = "Alt + 3";
  // The runner set above is still installed and answers "NONE" again, which clears the hot key
  // whatever its case.
  EXPECT_TRUE(m_doc->EditFontStyle(stored, false, true));
  EXPECT_EQ(stored->hotKey, "");
  // Returning false stands for Cancel. The edit then reports false too, and the record keeps its
  // hot key.
  SetRecordDialogRunners({[](FontRecordDialog&) { return false; }, {}});
  stored->hotKey = "Alt + 3";
  EXPECT_FALSE(m_doc->EditFontStyle(stored, true, false));
  EXPECT_EQ(stored->hotKey, "Alt + 3") << "cancel changes nothing";
  EXPECT_FALSE(m_doc->EditFontStyle(nullptr, true, false));

  // An RGB font style goes to the external editor when that takes it.
  int editorNumber = 0;
  stored->rgbFontNumber = 5;
  stored->thumbnailFromFont = 0;
  CBrowserDoc* doc = m_doc.get();
  (void)doc;
  // This runner fails the test if it is called, which proves that the external editor replaces the
  // dialog and doesn't just come before it.
  SetRecordDialogRunners({[](FontRecordDialog&) -> bool { ADD_FAILURE() << "no dialog for an RGB font"; return true; }, {}});
  // The host's hooks are moved into a document when it is made, so a second document is needed to
  // try one with an editor hook.
  BrowserDocHost host;
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Assets"); };
  host.openInFontEditor = [&](const std::string& source, int32_t number) {
    EXPECT_EQ(source, "Fonts");
    editorNumber = number;
    return true;
  };
  CBrowserDoc other(std::move(host));
  ASSERT_TRUE(other.OnNewDocument());
  // The result is false although the editor took the font: true is kept for an accepted dialog.
  // The editor receives the data source's name and the RGB font number 5, and the style is marked
  // to take its thumbnail from the font.
  EXPECT_FALSE(other.EditFontStyle(stored, false, true));
  EXPECT_EQ(editorNumber, 5);
  EXPECT_EQ(stored->thumbnailFromFont, 1);
}

TEST_F(BrowserRecordOpsTest, DeleteFontStyleAsksByName) {
  FontStyleRecord named, unnamed;
  named.styleName = "Title";
  m_doc->AddFontStyle(&named, false, nullptr);
  m_doc->AddFontStyle(&unnamed, false, nullptr);
  ASSERT_EQ(m_doc->fontStyles.GetSize(), 2);
  // Scripted answers are used up in order: No goes to the question about "Title", Yes to the one
  // about the unnamed style.
  m_prompt.Answer(IDNO);
  m_prompt.Answer(IDYES);
  FontStyleRecord* title = m_doc->FindFontStyle("Title");
  // The list's order isn't assumed; of the two entries, the one that isn't "Title" must be the
  // unnamed style.
  FontStyleRecord* empty = m_doc->GetFontStyleAt(m_doc->GetFontStyleAt(0) == title ? 1 : 0);
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->styleName, "");
  m_doc->DeleteFontStyle(title, false, true);
  EXPECT_EQ(m_doc->fontStyles.GetSize(), 2) << "No keeps the style";
  m_doc->DeleteFontStyle(empty, false, true);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Delete \"Title\" from browser?", "Delete this font from browser?"}));
  ASSERT_EQ(m_doc->fontStyles.GetSize(), 1);
  // The second argument asks for a reload and the third for the question. With both off the
  // database row is deleted but the list keeps its entry, until the sort below, called with true,
  // reads the list again.
  m_doc->DeleteFontStyle(m_doc->GetFontStyleAt(0), false, false);
  EXPECT_EQ(m_doc->fontStyles.GetSize(), 1) << "no reload without reload or ask";
  m_doc->SortFontStyles(true);
  EXPECT_EQ(m_doc->fontStyles.GetSize(), 0);
}

// What a message delete does depends on the file state kept in the record and on whether the file
// lies in an asset folder. No answers are scripted for the first three deletions, and the prompt
// then lets them go ahead.
TEST_F(BrowserRecordOpsTest, MessageDeleteFlowsByFileState) {
  const std::string inside = MakeFile(m_folder / "Messages" / "msg0001.kst");
  const std::string outside = MakeFile(m_folder / "Elsewhere" / "msg0002.kst");
  MessageRecord* first = AddMessage("First", inside);
  ASSERT_NE(first, nullptr);

  // State 2: only the first question, the file untouched.
  first->fileState = FileMissing;
  m_doc->DeleteMessageRecord(first, true, true);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Delete \"First\" from browser?"}));
  EXPECT_TRUE(fs::exists(inside));
  EXPECT_EQ(m_doc->messages.GetSize(), 0);

  // State 1 inside the folders: both questions, the file goes.
  first = AddMessage("First", inside);
  ASSERT_NE(first, nullptr);
  first->fileState = FileExists;
  m_doc->DeleteMessageRecord(first, true, true);
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_EQ(m_prompt.Asked().back().text, "Delete \"" + inside + "\" from disk?");

  // State 1 outside the folders: the path is named and the file kept; the row still goes.
  MessageRecord* second = AddMessage("Second", outside);
  ASSERT_NE(second, nullptr);
  second->fileState = FileExists;
  // In place of the second question comes a notice that names the path. It stops only the file
  // deletion; the record is removed all the same.
  m_doc->DeleteMessageRecord(second, true, true);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(m_prompt.Asked().back().caption, "Cannot Delete Message!");
  EXPECT_NE(m_prompt.Asked().back().text.find(outside), std::string::npos);
  EXPECT_EQ(m_doc->messages.GetSize(), 0);

  // No to the first question ends it; without ask the row goes silently.
  second = AddMessage("Second", outside);
  // Counting from here leaves out the earlier questions. The refused delete adds one and the
  // silent delete none, hence asked + 1 below.
  const size_t asked = m_prompt.Asked().size();
  m_prompt.Answer(IDNO);
  m_doc->DeleteMessageRecord(second, true, true);
  EXPECT_EQ(m_doc->messages.GetSize(), 1);
  m_doc->DeleteMessageRecord(m_doc->GetMessageAt(0), true, false);
  EXPECT_EQ(m_prompt.Asked().size(), asked + 1);
  EXPECT_EQ(m_doc->messages.GetSize(), 0);
}

TEST_F(BrowserRecordOpsTest, MessageEditUpdateTakeOverAndRemoveForFile) {
  const std::string path = MakeFile(m_folder / "Messages" / "msg0003.kst");
  MessageRecord* record = AddMessage("Old", path);
  ASSERT_NE(record, nullptr);
  // The id is kept because the update may rebuild the list; the record is then looked up by id and
  // not through the old pointer.
  const int id = record->id;
  EXPECT_EQ(m_doc->FindMessageIndexById(id), 0);
  SetRecordDialogRunners({{}, [](AssetRecordDialog& d) {
                            EXPECT_STREQ(d.Caption(), "Message Information");
                            d.title = "New";
                            d.keywords = "red green";
                            return true;
                          }});
  ASSERT_TRUE(m_doc->EditMessageRecord(record));
  m_doc->UpdateMessageRecord(record);
  record = m_doc->GetMessageAt(m_doc->FindMessageIndexById(id));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->title, "New");
  EXPECT_EQ(record->keywords, " red green.");

  // The first argument is an index into the list, and false means the file is gone. An index past
  // the end, such as 5 below, is ignored.
  m_doc->SetMessageFileState(0, false);
  EXPECT_EQ(record->fileState, FileMissing);
  m_doc->SetMessageFileState(5, true);  // outside the list: nothing

  MessageRecord target;
  EXPECT_FALSE(m_doc->TakeOverMessageRecord("C:\\none.kst", &target));
  std::string upper = path;
  // The upper-case path shows that paths are matched without regard to case. The cast matters
  // because toupper is undefined for negative char values.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Taking over copies the found record into the target and deletes its row. The list shows that
  // only after the reload by SortMessages(true).
  EXPECT_TRUE(m_doc->TakeOverMessageRecord(upper, &target));
  EXPECT_EQ(target.title, "New");
  m_doc->SortMessages(true);
  EXPECT_EQ(m_doc->messages.GetSize(), 0) << "the found row was deleted";

  // Two records may share one path. Removing by file takes out both in a single call, again with
  // the path in different case.
  AddMessage("A", path);
  AddMessage("B", path);
  ASSERT_EQ(m_doc->messages.GetSize(), 2);
  MessageRecord sample;
  sample.pathAndFile = upper;
  m_doc->RemoveMessageRecordsForFile(&sample);
  EXPECT_EQ(m_doc->messages.GetSize(), 0);
}

TEST_F(BrowserRecordOpsTest, PictureDialogKeepsTheMainWindowAbove) {
  std::vector<bool> topMost;
  BrowserDocHost host;
  host.fontPreference = [] { return std::string("Fonts"); };
  host.messagePreference = [] { return std::string("Assets"); };
  // Records each switch of the main window's topmost state, so that the order around the dialog
  // can be checked.
  host.mainWindowTopMost = [&](bool on) { topMost.push_back(on); };
  CBrowserDoc doc(std::move(host));
  ASSERT_TRUE(doc.OnNewDocument());
  SetRecordDialogRunners({{}, [](AssetRecordDialog& d) {
                            EXPECT_STREQ(d.Caption(), "Graphic File Information");
                            EXPECT_STREQ(d.PickerTitle(), "Path to bitmap file");
                            return false;
                          }});
  BitmapRecord picture;
  picture.title = "Logo";
  picture.pathAndFile = "C:\\Images\\logo.png";
  doc.AddBitmapRecord(&picture, true, true);
  // The state is switched on for the dialog and off again afterwards, even when the dialog is
  // cancelled.
  EXPECT_EQ(topMost, (std::vector<bool>{true, false}));
  EXPECT_EQ(doc.pictures.GetSize(), 0) << "cancel stores nothing";
  doc.AddBitmapRecord(&picture, false, true);
  ASSERT_EQ(doc.pictures.GetSize(), 1);
  EXPECT_EQ(doc.FindBitmapIndexById(doc.GetBitmapAt(0)->id), 0);
  doc.SetBitmapFileState(0, false);
  EXPECT_EQ(doc.GetBitmapAt(0)->fileState, FileMissing);
  m_prompt.Answer(IDYES);
  doc.DeleteBitmapRecord(doc.GetBitmapAt(0), true, true);
  EXPECT_EQ(doc.pictures.GetSize(), 0);
  EXPECT_FALSE(doc.EditBitmapRecord(nullptr));
}

}  // namespace
}  // namespace kesto

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "browser/tests/BrowserTestScratch.h"
#include "browser/ui/RecordInformationDialog.h"

namespace kesto {
namespace {

// Drives the real dialog widgets without a user: key events go straight to a text box, and
// accept() takes the place of the OK button.
TEST(BrowserRecordDialogWidgets, HotKeysAreCapturedAndTheBoxesStored) {
  testing::BrowserTestApp();
  FontRecordDialog model;
  model.styleName = "Banner";
  model.hotKey = "alt + 1";
  FontRecordDialogWidget dialog(model);
  EXPECT_EQ(dialog.windowTitle(), "Font Information");
  EXPECT_EQ(dialog.HotKeyBox()->currentText(), "Alt + 1") << "the stored hot key in any case";
  // Relies on the style name being the first line edit among the dialog's children; a box added
  // before it would make the test type into the wrong field.
  QLineEdit* name = dialog.findChildren<QLineEdit*>().front();
  QKeyEvent altThree(QEvent::KeyPress, Qt::Key_3, Qt::AltModifier, "3");
  QApplication::sendEvent(name, &altThree);
  EXPECT_EQ(dialog.HotKeyBox()->currentText(), "Alt + 3");
  QKeyEvent altShiftFive(QEvent::KeyPress, Qt::Key_5, Qt::AltModifier | Qt::ShiftModifier, "5");
  QApplication::sendEvent(name, &altShiftFive);
  EXPECT_EQ(dialog.HotKeyBox()->currentText(), "Alt + Shift + 5");
  // With Shift held, the key event carries the shifted character and not the digit, so & has to be
  // traced back to 7.
  QKeyEvent altShiftSeven(QEvent::KeyPress, Qt::Key_Ampersand, Qt::AltModifier | Qt::ShiftModifier, "&");
  QApplication::sendEvent(name, &altShiftSeven);
  EXPECT_EQ(dialog.HotKeyBox()->currentText(), "Alt + Shift + 7") << "the shifted character of the digit";
  // Each captured key replaces the one before, so pressing 5 again makes it the value that
  // accept() writes to the model.
  QApplication::sendEvent(name, &altShiftFive);
  name->setText("Renamed");
  dialog.accept();
  EXPECT_EQ(model.styleName, "Renamed");
  EXPECT_EQ(model.hotKey, "Alt + Shift + 5");

  AssetRecordDialog picture;
  MessageRecord record;
  record.title = "Logo";
  record.keywords = " red green.";
  // The second argument true makes this the picture version of the dialog, as its caption shows;
  // with messages the same model has another caption.
  picture.Load(record, true);
  AssetRecordDialogWidget pictureDialog(picture);
  EXPECT_EQ(pictureDialog.windowTitle(), "Graphic File Information");
  bool shown = false;
  // Searches all the text boxes, so the check doesn't depend on where the keywords box stands.
  for (QLineEdit* edit : pictureDialog.findChildren<QLineEdit*>()) shown = shown || edit->text() == "red green";
  EXPECT_TRUE(shown) << "keywords shown without their blank and period";
  pictureDialog.accept();
  // Values travel in two steps: accept() moves them from the boxes to the model, and Store moves
  // them from the model to the record, putting the blank and the period back.
  picture.Store(record);
  EXPECT_EQ(record.keywords, " red green.");
}

}  // namespace
}  // namespace kesto

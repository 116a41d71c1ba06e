// The browser document's operations on single records: the information dialogs, adding, writing back
// and deleting font styles, messages and pictures, with the list reloads that follow.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "assets_db/BrowserLock.h"
#include "assets_db/odbc/Odbc.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserShell.h"
#include "browser/RecordDialogs.h"
#include "browser/RgbFontDialogs.h"
#include "outside/velmar2dcg/BitmapFontRecord.h"
#include "platform/Prompt.h"

namespace kesto {

namespace {

// Whole seconds, so two changes made within the same second carry the same time.
int64_t Now() { return int64_t(std::time(nullptr)); }

// Puts the value in place of the first "%s" only. The value is inserted as plain text and not
// scanned again, so percent signs in a title stay as typed. With the title Intro, the delete
// question reads: Delete "Intro" from browser?
std::string WithValue(const char* pattern, const std::string& value) {
  std::string text(pattern);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Texts for WithValue, which fills in the record's name. They have to keep their "%s", or the
// message would not say which entry is meant.
constexpr const char* kWrittenRefresh = "An unknown error occurred writing \"%s\" to the database.\n"
                                        "Refresh the browser to ensure the entry was changed";
constexpr const char* kAddedRefresh = "An unknown error occurred adding \"%s\" to the database.\n"
                                      "Refresh the browser to ensure an entry was created";

// Every write of a row runs here: a database failure is shown with the driver's text, any other with
// the operation's own text. True when the write went through.
template <class Write>
bool Guarded(Write&& write, const std::string& otherFailure) {
  try {
    write();
    return true;
  } catch (const odbc::OdbcError& error) {
    // Both handlers end in the false below, so a caller learns that the write failed but not why;
    // the operator has been told by then. An exception not derived from std::exception passes on
    // to the caller.
    AskUser(error.what(), "Kesto", MB_OK | MB_ICONERROR);
  } catch (const std::exception&) {
    AskUser(otherFailure, "Kesto", MB_OK | MB_ICONWARNING);
  }
  return false;
}

bool Confirmed(const std::string& question) { return AskUser(question, "Kesto", MB_YESNO | MB_ICONQUESTION) == IDYES; }

// Compares byte by byte and does not normalise the paths: "a/b" and "a\b" count as different
// files. The equal lengths checked first keep b[i] within range. The casts matter because tolower
// is undefined for negative char values.
bool SamePathNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Answers the position of the first record with this id, passing over null entries, or -1. A
// position holds only until the list is next reloaded or reordered.
template <class List>
int FindIndexById(const List& list, int id) {
  for (int i = 0; i < list.GetSize(); ++i)
    if (list.GetAt(i) != nullptr && list.GetAt(i)->id == id) return i;
  return -1;
}

}  // namespace

// Derives the descriptive fields of the record from its font and effects, and stamps the time.
void FillFontStyleDescription(FontStyleRecord* record) {
  if (record == nullptr) return;
  // The face name may fill all LF_FACESIZE bytes without a terminator, so its length is bounded
  // here.
  record->typeface = std::string(record->font.lfFaceName, strnlen(record->font.lfFaceName, LF_FACESIZE));
  record->lastModified = Now();
  static const char* const kEdges[] = {"None", "Border", "Shadow", "Offset"};
  const int edge = record->effects.m_EdgeType[0];
  // An edge type outside 0 to 3 leaves the text the record already had, as there is no name for it
  // in the table.
  if (edge >= 0 && edge <= 3) record->edge = kEdges[edge];
  // The sign is kept: an lfHeight of -48 becomes "-48".
  record->height = std::to_string(record->font.lfHeight);
}

// A function set in the host decides alone, even when it answers an empty list; the shell is asked
// only when none is set. StoredPaths follows the same rule, including for a null answer.
std::vector<std::string> CBrowserDoc::AssetFolders() const {
  if (m_host.assetFolders) return m_host.assetFolders();
  return GetBrowserShell().AssetFolders();
}

const Paths* CBrowserDoc::StoredPaths() const {
  if (m_host.storedPaths) return m_host.storedPaths();
  return GetBrowserShell().StoredPaths();
}

// ---- font styles ----

bool CBrowserDoc::StoreRgbFont(FontStyleRecord& style, BitmapFontRecord& font, const char* failure) {
  // Takes no lock itself: SaveFontStyle, AddFontStyle and CreateRGBFont call it while holding the
  // browser lock. The two flags tell two failures apart. If the write threw, Guarded has already
  // shown a message and ran is false; if AddBitmapFont merely answered false, ran is true and the
  // message is shown here, so the operator sees one message either way.
  bool stored = false;
  const bool ran = Guarded([&] { stored = m_bitmapFontDatabase.AddBitmapFont(font); }, failure);
  // A font that was not stored keeps the style on the number it had.
  if (!stored) {
    if (ran) AskUser(failure, "Kesto", MB_OK | MB_ICONWARNING);
    return false;
  }
  // Read after the add, so that the style points at the number under which the font was stored.
  style.rgbFontNumber = font.FontNumber();
  return true;
}

// True only when the information dialog was confirmed and its fields were copied into the record;
// writing the row is then up to the caller. The routes that open an RGB font editor answer false.
// A style with font number 0 has no RGB font to edit and gets the dialog even without
// forceInformation.
bool CBrowserDoc::EditFontStyle(FontStyleRecord* record, bool forceInformation, bool allowExternalEditor) {
  if (record == nullptr) return false;
  if (forceInformation || record->rgbFontNumber == 0) {
    FontRecordDialog dialog;
    dialog.Load(*record);
    if (!RunFontRecordDialog(dialog)) return false;
    dialog.Store(*record);
    // The choice at index 0 is kept as an empty text, so the record does not hold a key for it.
    if (HotKeyChoiceIndex(record->hotKey) == 0) record->hotKey.clear();
    return true;
  }
  // Tried in order: the external editor, the host's own editor, the built-in one. An external
  // editor that answers false falls through to the next.
  if (allowExternalEditor && m_host.openInFontEditor && m_host.openInFontEditor(GetFontDSN(), record->rgbFontNumber)) {
    // Set on the record in memory only; no row is written here.
    record->thumbnailFromFont = 1;
    return false;
  }
  if (m_host.rgbFontEditor) {
    m_host.rgbFontEditor(*this, record->rgbFontNumber, *record);
    return false;
  }
  CDisplayRGBFont editor(this, record->rgbFontNumber, record);
  RunDisplayRGBFont(editor);
  return false;
}

// The bitmap font is stored before the style row, because storing it changes rgbFontNumber and the
// row has to carry the new number. If the font cannot be stored, the row is still written with its
// former number.
void CBrowserDoc::SaveFontStyle(FontStyleRecord* record) {
  if (record == nullptr) return;
  {
    // Held over both writes and released at the closing brace, before the list is reloaded.
    CBrowserLock lock;
    record->lastModified = Now();
    // Null for a style without a font attached; then only the row is written. ImportRGBFontFolder
    // attaches its filled font this way before saving.
    if (BitmapFontRecord* font = record->effects.GetBitmapFontPointer())
      StoreRgbFont(*record, *font,
                   "An unknown error occurred adding the font to the database.\n"
                   "Refresh the browser to ensure an entry was created");
    Guarded([&] { m_fontDatabase.UpdateFontStyle(*record); }, WithValue(kWrittenRefresh, record->styleName));
  }
  SortFontStyles(ascending);
}

// Asks first when ask is set; a refusal leaves rows and list untouched.
void CBrowserDoc::DeleteFontStyle(FontStyleRecord* record, bool reload, bool ask) {
  if (record == nullptr) return;
  if (ask) {
    const std::string question = record->styleName.empty() ? std::string("Delete this font from browser?")
                                                           : WithValue("Delete \"%s\" from browser?", record->styleName);
    if (!Confirmed(question)) return;
  }
  {
    CBrowserLock lock;
    // Copied before the record is handed to the removal. Zero means that the style has no RGB
    // font.
    const int32_t rgbFont = record->rgbFontNumber;
    Guarded([&] { m_fontDatabase.RemoveFontStyle(*record); }, "The font style could not be deleted.");
    if (rgbFont != 0) Guarded([&] { m_bitmapFontDatabase.DeleteBitmapFont(rgbFont); }, "The RGB font could not be deleted.");
  }
  // After a question the list is reloaded even if reload is false. A caller that passes false for
  // both has to reload the list itself. Messages and pictures differ: there only reload counts.
  if (reload || ask) SortFontStyles(ascending);
}

// The description is filled in before the dialog loads the record, so the dialog shows it.
// Cancelling stores no row, but the description and time set on the record remain.
void CBrowserDoc::AddFontStyle(FontStyleRecord* record, bool showDialog, BitmapFontRecord* rgbFont) {
  if (record == nullptr) return;
  FillFontStyleDescription(record);
  if (showDialog) {
    FontRecordDialog dialog;
    dialog.Load(*record);
    if (!RunFontRecordDialog(dialog)) return;
    dialog.Store(*record);
  }
  {
    CBrowserLock lock;
    // Null when there is no font to store; CreateRGBFont passes null because it has already stored
    // its font and set the number.
    if (rgbFont != nullptr) {
      // Clearing the whole field and copying at most LF_FACESIZE - 1 bytes keeps a terminator at
      // the end: of a 40-character style name the first 31 remain.
      std::memset(record->font.lfFaceName, 0, LF_FACESIZE);
      std::strncpy(record->font.lfFaceName, record->styleName.c_str(), LF_FACESIZE - 1);
      StoreRgbFont(*record, *rgbFont,
                   "An unknown error occurred adding the RGB character to the database.\n"
                   "Refresh the browser to ensure an entry was created");
    }
    Guarded([&] { m_fontDatabase.InsertFontStyle(*record); },
            "An unknown error occurred adding the RGB font to the database.\n"
            "Refresh the browser to ensure an entry was created");
  }
  SortFontStyles(ascending);
}

int CBrowserDoc::FindFontStyleIndexById(int id) const { return FindIndexById(fontStyles, id); }

// ---- messages ----

void CBrowserDoc::AskDeleteRecordFile(const AssetFileRecord& record, const char* failureCaption) {
  // Goes by the state held in the record, without looking at the disk: a file not marked as
  // existing raises no question.
  if (record.fileState != FileExists) return;
  if (!Confirmed(WithValue("Delete \"%s\" from disk?", record.pathAndFile))) return;
  std::string reason;
  // A file that could not be deleted is reported with its reason, but nothing is returned: the
  // caller goes on to remove the row, as it does when the operator keeps the file.
  if (!DeleteAssetFile(record.pathAndFile, AssetFolders(), StoredPaths(), &reason))
    AskUser(record.pathAndFile + "\n" + reason, failureCaption, MB_OK | MB_ICONWARNING);
}

// The dialog works on its own fields and Store copies them back only after confirmation, so
// cancelling leaves the record as it was. No row is written here.
bool CBrowserDoc::EditMessageRecord(MessageRecord* record) {
  if (record == nullptr) return false;
  AssetRecordDialog dialog;
  dialog.Load(*record, false);
  if (!RunAssetRecordDialog(dialog)) return false;
  dialog.Store(*record);
  return true;
}

void CBrowserDoc::UpdateMessageRecord(MessageRecord* record) {
  if (record == nullptr) return;
  record->lastModified = Now();
  Guarded([&] { m_messageDatabase.UpdateMessage(*record); }, WithValue(kWrittenRefresh, record->title));
  // Runs after a failed write as well, so the reload does not depend on the outcome.
  SortMessages(ascending);
}

// Without ask the row is removed silently, and both the file and its watch are left alone.
void CBrowserDoc::DeleteMessageRecord(MessageRecord* record, bool reload, bool ask) {
  if (record == nullptr) return;
  if (ask) {
    if (!Confirmed(WithValue("Delete \"%s\" from browser?", record->title))) return;
    AskDeleteRecordFile(*record, "Cannot Delete Message!");
    // The watch ends whether or not the file was deleted, since the record is about to leave the
    // browser.
    messages.Watch().RemoveWatch(record->pathAndFile);
  }
  Guarded([&] { m_messageDatabase.RemoveMessage(*record); }, "The message could not be deleted.");
  if (reload) SortMessages(ascending);
}

void CBrowserDoc::AddMessageRecord(MessageRecord* record, bool showDialog, bool reload) {
  if (record == nullptr) return;
  record->lastModified = Now();
  // Cancelling the dialog returns before the insert, so neither a row nor a reload follows.
  if (showDialog && !EditMessageRecord(record)) return;
  Guarded([&] { m_messageDatabase.InsertMessage(*record); }, WithValue(kAddedRefresh, record->title));
  if (reload) SortMessages(ascending);
}

// For a record that is complete as given: unlike AddMessageRecord it keeps lastModified as passed,
// shows no dialog and reloads unconditionally.
void CBrowserDoc::AddMessageRecordAndReload(MessageRecord* record) {
  if (record == nullptr) return;
  Guarded([&] { m_messageDatabase.InsertMessage(*record); }, WithValue(kAddedRefresh, record->title));
  SortMessages(ascending);
}

// Removes the row of each listed message with the sample's path, ignoring case, so several records
// of one file go together. The reload waits until the loop is done, because it would change the
// list being walked.
void CBrowserDoc::RemoveMessageRecordsForFile(const MessageRecord* sample) {
  if (sample == nullptr) return;
  bool deleted = false;
  for (int i = 0; i < messages.GetSize(); ++i) {
    MessageRecord* record = messages.GetAt(i);
    if (record == nullptr || !SamePathNoCase(record->pathAndFile, sample->pathAndFile)) continue;
    // Guarded stands left of the "||" on purpose: the other way round, the first success would
    // skip the remaining removals.
    deleted = Guarded([&] { m_messageDatabase.RemoveMessage(*record); }, "The message could not be deleted.") || deleted;
  }
  if (deleted) SortMessages(ascending);
}

// Moves the descriptive texts of an existing record to the target, then removes the old row. The
// copying comes first, while the found record still holds its texts. True means the texts were
// taken over, even if the removal failed and was reported. The list is not reloaded here.
bool CBrowserDoc::TakeOverMessageRecord(const std::string& pathAndFile, MessageRecord* target) {
  if (target == nullptr) return false;
  const int index = messages.IndexOfPath(pathAndFile);
  MessageRecord* found = messages.GetAt(index);
  if (found == nullptr) return false;
  target->keywords = found->keywords;
  target->author = found->author;
  target->title = found->title;
  target->subject = found->subject;
  target->guidText = found->guidText;
  target->comments = found->comments;
  Guarded([&] { m_messageDatabase.RemoveMessage(*found); }, "The message could not be deleted.");
  return true;
}

int CBrowserDoc::FindMessageIndexById(int id) const { return FindIndexById(messages, id); }

// Changes the record in memory only; nothing is written to the database, and an index without a
// record is ignored.
void CBrowserDoc::SetMessageFileState(int index, bool present) {
  if (MessageRecord* record = messages.GetAt(index)) record->fileState = present ? FileExists : FileMissing;
}

// ---- pictures ----

bool CBrowserDoc::EditBitmapRecord(BitmapRecord* record) {
  if (record == nullptr) return false;
  AssetRecordDialog dialog;
  dialog.Load(*record, true);
  if (!RunAssetRecordDialog(dialog)) return false;
  dialog.Store(*record);
  return true;
}

void CBrowserDoc::UpdateBitmapRecord(BitmapRecord* record) {
  if (record == nullptr) return;
  record->lastModified = Now();
  Guarded([&] { m_pictureDatabase.UpdateBitmap(*record); }, WithValue(kWrittenRefresh, record->title));
  SortBitmaps(ascending);
}

// Follows the same steps as DeleteMessageRecord, except that there is no watch to end.
void CBrowserDoc::DeleteBitmapRecord(BitmapRecord* record, bool reload, bool ask) {
  if (record == nullptr) return;
  if (ask) {
    if (!Confirmed(WithValue("Delete \"%s\" from browser?", record->title))) return;
    AskDeleteRecordFile(*record, "Cannot Delete Image!");
  }
  Guarded([&] { m_pictureDatabase.RemoveBitmap(*record); }, "The picture could not be deleted.");
  if (reload) SortBitmaps(ascending);
}

void CBrowserDoc::AddBitmapRecord(BitmapRecord* record, bool showDialog, bool reload) {
  if (record == nullptr) return;
  record->lastModified = Now();
  if (showDialog) {
    // The host is told before and after the dialog. The answer is kept in a variable so that the
    // second call also happens when the operator cancels.
    if (m_host.mainWindowTopMost) m_host.mainWindowTopMost(true);
    const bool confirmed = EditBitmapRecord(record);
    if (m_host.mainWindowTopMost) m_host.mainWindowTopMost(false);
    if (!confirmed) return;
  }
  Guarded([&] { m_pictureDatabase.InsertBitmap(*record); }, WithValue(kAddedRefresh, record->title));
  if (reload) SortBitmaps(ascending);
}

int CBrowserDoc::FindBitmapIndexById(int id) const { return FindIndexById(pictures, id); }

void CBrowserDoc::SetBitmapFileState(int index, bool present) {
  if (BitmapRecord* record = pictures.GetAt(index)) record->fileState = present ? FileExists : FileMissing;
}

}  // namespace kesto

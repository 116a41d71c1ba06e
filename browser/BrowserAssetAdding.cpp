/*
 * Turns message files, pictures and font styles into browser records, and brings stored assets
 * back onto the canvas. A message is described first (number, title, keywords, author);
 * StoreMessageRecord then has the host capture the canvas and writes the record through the
 * document. Dropped files are handled as one batch: the list's watch is off while they are added,
 * and the list is reloaded once at the end. The scene, the main window and the canvas are reached
 * through structs of callbacks, and an empty callback means that the step is skipped or refused.
 */
#include "browser/BrowserAssetAdding.h"

#include <pwd.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "assets_db/Thumbnails.h"
#include "browser/BrowserDragDrop.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/Guid.h"
#include "properties/StyleDoc.h"
#include "document/TimelineDoc.h"
#include "assets_db/odbc/Odbc.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserLayout.h"

namespace kesto {

// Appends until 250 characters are reached, then cuts the overshoot: the two-character marker, a
// blank and a 300-character text make 303, cut to 250. Without texts the bare marker remains,
// which still counts as produced.
std::string ProduceMessageKeywords(const std::vector<std::string>& texts) {
  std::string keywords = kProducedKeywordsMarker;
  for (const std::string& text : texts) {
    keywords += ' ';
    keywords += text;
    if (keywords.size() >= kMaxProducedKeywords) break;
  }
  if (keywords.size() > kMaxProducedKeywords) keywords.resize(kMaxProducedKeywords);
  return keywords;
}

// The marker counts at position 0 alone. Empty keywords give false, so SaveMessageToBrowser tests
// for them separately.
bool AreProducedKeywords(const std::string& keywords) { return keywords.rfind(kProducedKeywordsMarker, 0) == 0; }

std::string CurrentUserName() {
  // A user without a password entry gives an empty name. The entry lies in storage that a later
  // lookup may overwrite, hence the copy into a string.
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr || entry->pw_name == nullptr) return {};
  std::string name = entry->pw_name;
  if (name.size() > 256) name.resize(256);
  return name;
}

// The capture comes before any change to the document: when it fails, no record is removed, added
// or updated.
bool StoreMessageRecord(CBrowserDoc& doc, const MessageStoreHost& host, bool saveScene, bool isNew,
                        MessageRecord& record, bool sceneSaved) {
  if (!host.hasCanvas || !host.hasCanvas() || !host.saveAndCapture) return false;
  // With saveScene true and sceneSaved false the host gets false and saves the scene; a
  // thumbnail-only update passes true whatever sceneSaved says.
  const bool alreadySaved = saveScene ? sceneSaved : true;
  std::string newPath;
  if (!host.saveAndCapture(alreadySaved, isNew, &record.largeThumbnail, &newPath)) return false;
  // A newly chosen name may belong to a file that already has records; they are removed before
  // this record is written, so they do not stay beside it.
  if (!newPath.empty()) {
    record.pathAndFile = newPath;
    doc.RemoveMessageRecordsForFile(&record);
  }
  if (isNew) doc.AddMessageRecordAndReload(&record);
  else doc.UpdateMessageRecord(&record);
  return true;
}

void SaveMessageToBrowser(CBrowserDoc& doc, const MessageStoreHost& host, const std::string& path) {
  if (!host.hasCanvas || !host.hasCanvas()) return;
  MessageRecord record;
  record.lastModified = int64_t(std::time(nullptr));
  bool sceneSaved = false;
  bool tookOver = false;
  try {
    if (!path.empty()) {
      sceneSaved = true;
      record.pathAndFile = path;
      // A name that is no number gives message number 0 and the file's title; a name read as 42
      // gives number 42 and the title "42".
      const int number = host.fileNameNumber ? host.fileNameNumber(path) : -1;
      record.messageNumber = number < 0 ? 0 : number;
      record.title = number < 0 ? FileTitleOf(path) : std::to_string(number);
      struct stat status {};
      // The file's own time replaces the current time set above, which stays when the file's
      // status cannot be read.
      if (::stat(path.c_str(), &status) == 0) record.lastModified = int64_t(status.st_mtime);
      // When a stored record is taken over, its author stays, and a failure further down reloads
      // the list.
      tookOver = doc.TakeOverMessageRecord(path, &record);
    } else {
      record.messageNumber = host.messageNumber ? host.messageNumber() : 0;
      record.pathAndFile = host.messagePath ? host.messagePath() : std::string();
      record.title = std::to_string(record.messageNumber);
    }
    // Typed keywords of a stored record stay; produced ones follow the scene's texts.
    if (!tookOver || record.keywords.empty() || AreProducedKeywords(record.keywords))
      record.keywords = ProduceMessageKeywords(host.sceneTexts ? host.sceneTexts() : std::vector<std::string>{});
    if (!tookOver) record.author = CurrentUserName();
    record.fileState = FileExists;
    StoreMessageRecord(doc, host, true, true, record, sceneSaved);
  } catch (const odbc::OdbcError& e) {
    // The limit of 260 applies to the error text alone, before the fixed sentence is put in front
    // of it.
    std::string text = e.what();
    if (text.size() > 260) text.resize(260);
    if (host.showMessage) host.showMessage("File was saved but was not added to browser:\n" + text);
    if (tookOver) doc.SortMessages(doc.ascending);
  } catch (const std::exception&) {
    if (tookOver) doc.SortMessages(doc.ascending);
  }
}

// The thumbnail is made first, so a file that cannot be read leaves no record behind.
bool AddPictureFile(CBrowserDoc& doc, const std::string& path, bool reload) {
  BitmapRecord record;
  if (!MakeThumbnail(&record.largeThumbnail, path, kPictureThumbnailSide)) return false;
  record.pathAndFile = path;
  record.title = FileTitleOf(path);
  record.lastModified = int64_t(std::time(nullptr));
  record.author = CurrentUserName();
  doc.AddBitmapRecord(&record, false, reload);
  return true;
}

void MakeFontStyleRecord(FontStyleRecord& record, const LOGFONTA& font, const EFFPAR& effects,
                         const CFontStyleList* fontList) {
  std::memset(record.textureBlock, 0, sizeof record.textureBlock);
  record.thumbnailFromFont = 1;
  // The font and effects go into the record first, because the description, the texture block and
  // the sample are all made from the record's copies.
  record.font = font;
  record.effects = effects;
  FillFontStyleDescription(&record);
  CopyTextureBlock(record.effects, record.textureBlock, false);
  MakeFontSampleBitmap(record.effects, record.font, &record.largeThumbnail, kFontSampleSide);
  // A bitmap-font style keeps its GUID unless a style of the list has it already.
  const bool bitmapFont = effects.GetBitmapFontPointer() != nullptr;
  // Without a list nothing can be compared, so a new GUID is made then too. It goes into the
  // record's copy of the effects; the caller's effects keep the old one, and SaveCurrentFontStyle
  // detects the change by comparing the two.
  if (!bitmapFont || fontList == nullptr || fontList->FindByGuid(effects.m_StyleGuid) != nullptr) {
    const GUID guid = NewGuid();
    std::memcpy(record.effects.m_StyleGuid, &guid, 16);
  }
  record.id = fontList ? fontList->GetSize() : 0;
  record.rgbFontNumber = 0;
  if (bitmapFont) record.styleName = font.lfFaceName;
}

bool SaveCurrentFontStyle(CBrowserDoc& doc, CStyleDoc* style, CTimelineDoc* scene) {
  if (style == nullptr) return false;
  FontStyleRecord record;
  MakeFontStyleRecord(record, style->StyleFont(), style->StyleEffects(), &doc.fontStyles);
  doc.AddFontStyle(&record, false, record.effects.GetBitmapFontPointer());
  // With equal GUIDs there is nothing to pass on. Otherwise the style document takes the new one
  // before the views are told. The hint points into a local record, so a view must not keep the
  // pointer.
  if (std::memcmp(record.effects.m_StyleGuid, style->StyleEffects().m_StyleGuid, 16) == 0) return true;
  std::memcpy(style->StyleEffects().m_StyleGuid, record.effects.m_StyleGuid, 16);
  if (scene != nullptr) scene->UpdateAllViews(nullptr, kHintStyleEffects, &record.effects);
  return true;
}

int32_t DroppedMessageNumber(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t begin = slash == std::string::npos ? 0 : slash + 1;
  // Guards the subtraction below, which would wrap for a name shorter than four characters.
  // "/m/0042.kst" leaves "0042" and gives 42; ".kst" leaves nothing and gives 0.
  if (path.size() < begin + 4) return 0;
  const std::string digits = path.substr(begin, path.size() - 4 - begin);
  // Nine digits at most keep the number in range; anything else is no number.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return int32_t(std::stol(digits));
}

void AddDroppedFiles(CBrowserDoc& doc, int kindShown, const std::vector<std::string>& files,
                     const DroppedFilesHost& host) {
  if (files.empty()) return;
  const bool pictures = kindShown == kAssetPictures;
  const bool canvas = host.hasCanvas && host.hasCanvas();
  // Messages need the canvas, since their records carry a thumbnail of it; picture files can be
  // added without one.
  if (!canvas && kindShown == kAssetMessages) return;
  // The shown list's files are watched again once the list is reloaded.
  if (pictures) doc.pictures.SetWatchSwitch(false);
  else doc.messages.SetWatchSwitch(false);
  for (const std::string& path : files) {
    // An overlong path is skipped alone; the rest of the batch goes on.
    if (path.size() > 260) continue;
    if (pictures && IsPictureFile(path)) {
      AddPictureFile(doc, path, false);
      continue;
    }
    // Any other file is taken as a message: the main window reads it with its own checks.
    if (host.openMessage && host.openMessage(DroppedMessageNumber(path), path) != 0 && host.saveMessage)
      host.saveMessage(path);
  }
  if (pictures) {
    doc.pictures.SetWatchSwitch(true);
    doc.SortBitmaps(doc.ascending);
  } else {
    doc.messages.SetWatchSwitch(true);
    doc.SortMessages(doc.ascending);
  }
}

bool PasteEnabled(int kindShown, const std::vector<std::string>& files) {
  if (kindShown == kAssetPictures) return std::any_of(files.begin(), files.end(), IsPictureFile);
  if (kindShown != kAssetMessages) return false;
  return std::any_of(files.begin(), files.end(), [](const std::string& path) {
    // Case is ignored, so "news.kst" passes too; the length test keeps the pointer from starting
    // before the text.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".KST") == 0;
  });
}

std::string ImportTitleOf(const AssetFileRecord& record) {
  return record.title.empty() ? FileTitleOf(record.pathAndFile) : record.title;
}

// The event follows a successful import and has no influence on the result.
bool ImportRecordPicture(const AssetFileRecord& record, const CanvasImportHost& host) {
  if (!host.importImage || !host.importImage(record.pathAndFile, ImportTitleOf(record), kImportPictureFile))
    return false;
  if (host.fireEvent) host.fireEvent(kEventPictureImported);
  return true;
}

bool ImportTaviskStill(const AssetFileRecord& record, const CanvasImportHost& host) {
  const std::string title = ImportTitleOf(record);
  std::string name;
  if (!host.taviskStillName || !host.taviskStillName(title, name)) return false;
  // A store that does not answer returns false silently above, while a missing still is reported
  // to the operator. The name serves for this test alone; the import gets the path and the title.
  if (name.empty()) {
    if (host.showMessage) host.showMessage("Tavisk File Does Not Exist");
    return false;
  }
  return host.importImage && host.importImage(record.pathAndFile, title, kImportTaviskStill);
}

// The title goes out as stored, without the file-name fallback of ImportTitleOf, because the path
// holds a file id here.
bool ImportQuantelImage(const AssetFileRecord& record, const CanvasImportHost& host) {
  return host.importImage && host.importImage(record.pathAndFile, record.title, kImportQuantelImage);
}

}  // namespace kesto

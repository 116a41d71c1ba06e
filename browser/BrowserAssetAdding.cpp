#include "browser/BrowserAssetAdding.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "assets_db/Thumbnails.h"
#include "assets_db/odbc/Odbc.h"
#include "browser/BrowserDoc.h"
#include "browser/BrowserLayout.h"

namespace kesto {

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

bool AreProducedKeywords(const std::string& keywords) { return keywords.rfind(kProducedKeywordsMarker, 0) == 0; }

std::string CurrentUserName() {
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr || entry->pw_name == nullptr) return {};
  std::string name = entry->pw_name;
  if (name.size() > 256) name.resize(256);
  return name;
}

bool StoreMessageRecord(CBrowserDoc& doc, const MessageStoreHost& host, bool saveScene, bool isNew,
                        MessageRecord& record, bool sceneSaved) {
  if (!host.hasCanvas || !host.hasCanvas() || !host.saveAndCapture) return false;
  const bool alreadySaved = saveScene ? sceneSaved : true;
  std::string newPath;
  if (!host.saveAndCapture(alreadySaved, isNew, &record.largeThumbnail, &newPath)) return false;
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
      const int number = host.fileNameNumber ? host.fileNameNumber(path) : -1;
      record.messageNumber = number < 0 ? 0 : number;
      record.title = number < 0 ? FileTitleOf(path) : std::to_string(number);
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0) record.lastModified = int64_t(status.st_mtime);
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
    std::string text = e.what();
    if (text.size() > 260) text.resize(260);
    if (host.showMessage) host.showMessage("File was saved but was not added to browser:\n" + text);
    if (tookOver) doc.SortMessages(doc.ascending);
  } catch (const std::exception&) {
    if (tookOver) doc.SortMessages(doc.ascending);
  }
}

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

}  // namespace kesto

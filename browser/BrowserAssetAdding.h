#pragma once
// The operator's work turned into browser records: a message file (saved or current) with its number,
// title, keywords and canvas thumbnail, and a picture file with a 78-pixel thumbnail.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDib;

namespace kesto {

class CBrowserDoc;
struct MessageRecord;

// Produced keywords begin with this marker; any others were typed by the operator and are kept.
inline constexpr const char* kProducedKeywordsMarker = "\\\\";
inline constexpr size_t kMaxProducedKeywords = 250;
inline constexpr int kPictureThumbnailSide = 78;

// The marker, then a blank and each text, cut to 250 characters.
std::string ProduceMessageKeywords(const std::vector<std::string>& texts);
bool AreProducedKeywords(const std::string& keywords);
// The login name of the user running the program (at most 256 characters), or empty.
std::string CurrentUserName();

// What storing a message needs of the active scene document and its canvas view.
struct MessageStoreHost {
  std::function<bool()> hasCanvas;  // an active scene document with a canvas view
  std::function<int(const std::string& path)> fileNameNumber;  // -1: the name is not a number
  std::function<int32_t()> messageNumber;
  std::function<std::string()> messagePath;
  std::function<std::vector<std::string>()> sceneTexts;
  // Saves the scene unless `alreadySaved` (asking for a name when `askName`), renders the canvas and
  // draws the thumbnail; the file name chosen, when a new one was, goes to `newPath`. False on failure.
  std::function<bool(bool alreadySaved, bool askName, CDib* thumbnail, std::string* newPath)> saveAndCapture;
  std::function<void(const std::string&)> showMessage;
};

// Adds or refreshes the record of a message file; an empty path stores the current scene.
void SaveMessageToBrowser(CBrowserDoc& doc, const MessageStoreHost& host, const std::string& path);
// Captures the thumbnail, saves when needed and writes the record (`isNew`: added, else updated).
// False when nothing was stored.
bool StoreMessageRecord(CBrowserDoc& doc, const MessageStoreHost& host, bool saveScene, bool isNew,
                        MessageRecord& record, bool sceneSaved);
// Adds a picture record for a file; false when the picture cannot be read.
bool AddPictureFile(CBrowserDoc& doc, const std::string& path, bool reload);

}  // namespace kesto

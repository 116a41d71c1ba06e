#pragma once
// The operator's work turned into browser records: a message file (saved or current) with its number,
// title, keywords and canvas thumbnail, and a picture file with a 78-pixel thumbnail.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CDib;
struct EFFPAR;

namespace kesto {

class CBrowserDoc;
class CFontStyleList;
class CStyleDoc;
class CTimelineDoc;
struct AssetFileRecord;
struct FontStyleRecord;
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

// A new font style of a font and its effects: description, texture block, 100-pixel sample, a GUID
// no style of the list has yet, the list's size as its key.
void MakeFontStyleRecord(FontStyleRecord& record, const LOGFONTA& font, const EFFPAR& effects,
                         const CFontStyleList* fontList);
// "&Save to database" of the font kind: the properties document's current style becomes a style of the
// browser; when it got a new GUID the properties document takes it and the scene's views hear of it.
// False without a properties document.
bool SaveCurrentFontStyle(CBrowserDoc& doc, CStyleDoc* style, CTimelineDoc* scene);

// What adding files dropped on or pasted into the browser needs around it.
struct DroppedFilesHost {
  // The main frame has a canvas view.
  std::function<bool()> hasCanvas;
  // Hands a message file to the main window (0x465); non-zero when it opened it.
  std::function<LRESULT(int32_t number, const std::string& path)> openMessage;
  // The opened message file becomes a browser record.
  std::function<void(const std::string& path)> saveMessage;
};
// The number of a message file: the decimal digits between the last folder separator and the last
// four characters (0 when they are none or too many).
int32_t DroppedMessageNumber(const std::string& path);
// Adds every usable file of a shell file list to the kind shown (messages or pictures).
void AddDroppedFiles(CBrowserDoc& doc, int kindShown, const std::vector<std::string>& files,
                     const DroppedFilesHost& host);
// "&Paste" is enabled while messages or pictures are shown and the clipboard's file list holds a
// picture file (pictures) or a ".KST" file (messages).
bool PasteEnabled(int kindShown, const std::vector<std::string>& files);

// What bringing a browser asset onto the canvas needs.
struct CanvasImportHost {
  // The active scene's canvas view imports a picture: a file (kind 0), a Tavisk still (33150) or a
  // Quantel file id (33154), named by the title. False when nothing was made.
  std::function<bool(const std::string& path, const std::string& title, int32_t kind)> importImage;
  // Raises an application event to the document, the plug-ins and the automation clients.
  std::function<void(int32_t event)> fireEvent;
  // The Tavisk store's name of a still (empty when it has none); false when the store does not answer.
  std::function<bool(const std::string& title, std::string& name)> taviskStillName;
  std::function<void(const std::string& text)> showMessage;
};
inline constexpr int32_t kImportPictureFile = 0, kImportTaviskStill = 33150, kImportQuantelImage = 33154;
inline constexpr int32_t kEventPictureImported = 6;
// The record's title, or without one the file name without folder and extension.
std::string ImportTitleOf(const AssetFileRecord& record);
bool ImportRecordPicture(const AssetFileRecord& record, const CanvasImportHost& host);
bool ImportTaviskStill(const AssetFileRecord& record, const CanvasImportHost& host);
bool ImportQuantelImage(const AssetFileRecord& record, const CanvasImportHost& host);

}  // namespace kesto

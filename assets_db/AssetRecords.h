#pragma once
// One row of the asset databases in memory: a font style, a message or a picture, how a row becomes a
// record and a record a row, the two stored byte forms of a font style (the packed effect data and the
// texture block), and the check whether a style's font is present on this machine.

#include <cstdint>
#include <string>
#include <vector>

#include "outside/velmar2dcg/Dib.h"
#include "outside/velmar2dcg/Effpar.h"
#include "platform/WinTypes.h"

namespace kesto {

class CFontStyleRecordset;
class CMessageRecordset;
class CBitmapRecordset;

inline constexpr size_t kPackedEffectDataSize = 1616;
inline constexpr size_t kTextureBlockSize = EFFPAR::kTextureSectionSize;  // 1400
inline constexpr size_t kMaxRecordText = 254;

// Availability of a style's font.
enum FontAvailability : int32_t { FontNotChecked = 0, FontPresent = 1, FontMissing = 2 };
// File state of a message or picture record.
enum RecordFileState : int32_t { FileExists = 1, FileMissing = 2 };

struct FontStyleRecord {
  int32_t id = 0;
  CDib largeThumbnail;
  CDib smallThumbnail;  // not stored
  std::string styleName, typeface, comments, keywords, height, edge;
  int64_t lastModified = 0;  // seconds since 1970
  LOGFONTA font{};
  int32_t unused1 = 0;
  EFFPAR effects;
  std::string hotKey;
  std::string morventFontFile;  // empty for an installed font
  int32_t availability = FontPresent;
  int32_t unused2 = 0;
  int32_t rgbFontNumber = 0;  // FontRecordID of the style's RGB bitmap font, 0 for none
  uint8_t textureBlock[kTextureBlockSize] = {};
  int32_t thumbnailFromFont = 1;
};

// What message and picture rows have in common.
struct AssetFileRecord {
  int32_t id = 0;
  CDib largeThumbnail;
  CDib smallThumbnail;  // not stored
  std::string author, title, comments, keywords, subject, pathAndFile;
  int64_t lastModified = 0;
  int32_t fileState = FileExists;
  std::string guidText;
};

struct MessageRecord : AssetFileRecord {
  int32_t messageNumber = 0;
};

// A picture has no number.
struct BitmapRecord : AssetFileRecord {};

// Readers fill the record from the current row and move on: false when the recordset cannot be opened
// (after its message box) or stands on no row. Writers edit the current row or add a new one; database
// errors are thrown (odbc::OdbcError) to the caller. Writers cut the record's texts to 254 characters.
bool ReadFontStyle(CFontStyleRecordset& rs, FontStyleRecord& record);
void UpdateFontStyleRow(CFontStyleRecordset& rs, FontStyleRecord& record);
void AddFontStyleRow(CFontStyleRecordset& rs, FontStyleRecord& record);
bool ReadMessage(CMessageRecordset& rs, MessageRecord& record);
void UpdateMessageRow(CMessageRecordset& rs, MessageRecord& record);
void AddMessageRow(CMessageRecordset& rs, MessageRecord& record);
bool ReadBitmap(CBitmapRecordset& rs, BitmapRecord& record);
void UpdateBitmapRow(CBitmapRecordset& rs, BitmapRecord& record);
void AddBitmapRow(CBitmapRecordset& rs, BitmapRecord& record);

// The packed effect data of edges 1 to 5, the further integers 1 to 4 and the style's GUID.
std::vector<uint8_t> PackEffectData(const EFFPAR& effects);
// Brings the bytes to 1616 first (cut, or zeros added).
void UnpackEffectData(std::vector<uint8_t> bytes, EFFPAR& effects);

// Copies the texture section between the effects and a texture block. Into the effects, an edge whose
// switch is on gets its use-texture flag (an off switch leaves the flag alone).
void CopyTextureBlock(EFFPAR& effects, uint8_t* block, bool toEffects);

// Whether the style's font is present here; stored in the record and returned. `changed`, when given,
// becomes 1 if the availability changed (or was not yet checked).
int32_t CheckFontAvailable(FontStyleRecord& record, int32_t* changed = nullptr);
// The installed font families (fontconfig), read once.
bool IsFontFamilyInstalled(const std::string& family);

}  // namespace kesto
